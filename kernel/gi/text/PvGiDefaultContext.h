/// The context that turns text and shapes into the geometry of their fonts, and measures them.
#pragma once

#include "kernel/gi/PvGiContext.h"

#include <optional>
#include <string>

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
    /// Neither stretched nor slanted: the width and the angle are not used.
    void drawText(PvGiCommonDraw& draw, const PvGePoint3d& position, double height, double width, double obliquingAngle,
                  PvStringView message) override;

    /// The characters of a text in a TrueType font, as drawText would draw them, for a device that draws each from
    /// the font's own file with its own text output; nothing for a text that the font must shape, that is set
    /// downwards, that is overlined or struck through or underlined in part, or that has a character from a big font
    /// or a font that stands in.
    std::optional<std::u32string> plainCharacters(PvStringView characters, bool raw, const PvGiTextStyle& style) const;
    /// Whether the characters of a text in a TrueType font are drawn each by itself in the style's font, one after the
    /// other along the baseline: the font need not shape the text, it is not set downwards, and there is no big font.
    bool setsCharactersInLine(PvStringView characters, bool raw, const PvGiTextStyle& style) const;

    PvGiTextExtents textExtentsBox(const PvGiTextStyle& style, PvStringView text, PvGiTextFlags flags) override;
    PvGiTextExtents shapeExtentsBox(const PvGiTextStyle& style, std::uint16_t number) override;

    /// Whether TrueType glyphs come as filled outlines whatever the fill setting.
    virtual bool glyphFillOutput() const { return false; }
    /// Whether the characters of a vertical style in a TrueType font are set one below the other, each centred on a
    /// column one capital wide. Otherwise such a text stays on its line, as references of drawings show it.
    virtual bool verticalGlyphLayout() const { return false; }
};
