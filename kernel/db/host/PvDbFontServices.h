/// The font services of drawings: they find a text style's fonts through the host of its database.
#pragma once

#include "kernel/gi/fonts/PvFontServices.h"

class PvDbDatabase;
class PvDbHostAppServices;

/// Searches through the host's font map, its files and its fallbacks, tells the host of each substitution once per
/// name, and ends with a built-in font when nothing is found. Loaded fonts stay in the process's font table.
class PvDbFontServices final : public PvFontServices
{
    PV_DECLARE_CLASS(PvDbFontServices, PvFontServices);

public:
    /// Registers the services, the font table and the TrueType engine; stop takes them back.
    static void start();
    static void stop();

    PvSmartPtr<PvFont> defaultFont() override;
    void loadStyleFonts(PvGiTextStyle& style, PvRxObject* database) override;
    PvString getFontFilePath(const PvGiTextStyle& style, PvRxObject* database) override;
    PvString getBigFontFilePath(const PvGiTextStyle& style, PvRxObject* database) override;
    std::optional<PvTtfDescriptor> getTtfDescriptorFromFile(const PvString& path) override;

    /// Tells the host what was found wrong with font files since it was last told (a file that cannot be read as a
    /// font, one that changed while it was read), each once, and forgets the fonts whose files changed since they
    /// were opened, which lost the glyphs that they had not read yet. A conversion asks once a drawing is drawn.
    static void reportFontFileFailures(PvDbHostAppServices& host);

private:
    /// Under the table's lock.
    void searchStyleFonts(PvGiTextStyle& style, const PvDbDatabase& database, class PvFontTable& table);
    /// A style of shapes gets its file or the blank font, and no big font.
    void loadShapeFile(PvGiTextStyle& style, const PvDbDatabase& database, class PvFontTable& table,
                       const PvString& key);
};
