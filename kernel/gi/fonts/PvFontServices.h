/// Finds and loads the fonts that a text style names.
#pragma once

#include "kernel/gi/fonts/PvFont.h"

class PvGiTextStyle;

/// The search depends on a drawing and its host, which this layer does not know: the database registers the service.
class PvFontServices : public PvRxObject
{
    PV_DECLARE_CLASS(PvFontServices, PvRxObject);

    static constexpr PvStringView kServiceName = u"PvDbFontServices";

    /// Null when none is registered. Throws NotThatKindOfClass when something else has the name.
    static PvSmartPtr<PvFontServices> registered();

    /// Never null, and kept alive by the services.
    virtual PvSmartPtr<PvFont> defaultFont() = 0;
    /// Sets the style's fonts and their paths.
    virtual void loadStyleFonts(PvGiTextStyle& style, PvRxObject* database) = 0;
    /// Empty when the file is not found.
    virtual PvString getFontFilePath(const PvGiTextStyle& style, PvRxObject* database) = 0;
    virtual PvString getBigFontFilePath(const PvGiTextStyle& style, PvRxObject* database) = 0;
    /// The typeface, weight and slant of a TrueType file.
    virtual std::optional<PvTtfDescriptor> getTtfDescriptorFromFile(const PvString& path) = 0;
};
