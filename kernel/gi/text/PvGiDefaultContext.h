/// The context that turns text and shapes into the geometry of their fonts, and measures them.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/runtime/PvArray.h"

#include <optional>

/// Holds no state: every call builds what it needs on the stack. Measurements are cached per thread.
class PvGiDefaultContext : public PvGiContext
{
    PV_DECLARE_CLASS(PvGiDefaultContext, PvGiContext);

public:
    /// Simplex at size 1, which the built-in stroke font stands in for when no file is found.
    PvGiTextStyle getDefaultTextStyle() const override;

    void drawText(PvGiConveyorGeometry& destination, const PvGiText& text) override;
    void drawShape(PvGiConveyorGeometry& destination, const PvGiShape& shape) override;
    PvGePoint3d drawText(PvGiCommonDraw& draw, PvStringView text, const PvGiTextStyle& style,
                         PvGiTextFlags flags) override;
    PvGePoint3d drawShape(PvGiCommonDraw& draw, std::uint16_t number, const PvGiTextStyle& style) override;

    /// One character of a text that a device draws with its own text output, and where its pen stands along the
    /// text's axes, in their units.
    struct PlacedCharacter {
        char32_t character = 0;
        PvGePoint2d pen;
    };
    /// The characters of a text in a TrueType font, where drawText would put them, each from the font's own file;
    /// nothing for a text that the font must shape, that is set downwards, that is underlined, overlined or struck
    /// through, or that has a character from a big font or a font that stands in.
    std::optional<PvArray<PlacedCharacter>> placeCharacters(const PvGiText& text) const;

    PvGiTextExtents textExtentsBox(const PvGiTextStyle& style, PvStringView text, PvGiTextFlags flags) override;
    PvGiTextExtents shapeExtentsBox(const PvGiTextStyle& style, std::uint16_t number) override;

    /// Whether TrueType glyphs come as filled outlines whatever the fill setting.
    virtual bool glyphFillOutput() const { return false; }
    /// Whether the characters of a vertical style in a TrueType font are set one below the other, each centred on a
    /// column one capital wide. Otherwise such a text stays on its line, as references of drawings show it.
    virtual bool verticalGlyphLayout() const { return false; }
};
