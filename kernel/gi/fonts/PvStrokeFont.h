/// The font that draws text for which no font file is found: a plain stroke font with a capital 21 units high.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/fonts/PvFont.h"

#include <unordered_map>
#include <vector>

/// Its letters are those of the Hershey Simplex font, converted when the system is built; the degree, plus-minus and
/// diameter signs are drawn here, at their Unicode points, at the codes 256 to 258 that "%%d", "%%p" and "%%c"
/// stand for and at the codes 127 to 129 where the shape fonts of the first version keep them, and so are the accented
/// letters of Latin-1, from their letters and accents. The GD&T variant adds the symbols at 130 to 132. A character
/// beyond ASCII that the font lacks is drawn from the installed outline font that has it, with capitals as high as the
/// font's own and the font's decorations; one that no font has draws as "?".
class PvStrokeFont final : public PvFont
{
    PV_DECLARE_CLASS(PvStrokeFont, PvFont);

public:
    /// Both are built once, on first use, and shared by every drawing.
    static PvSmartPtr<PvStrokeFont> simplex();
    static PvSmartPtr<PvStrokeFont> gdt();
    /// What was found wrong with the file of the outline font that both take the characters that they lack from, since
    /// the last call, for the host to be told: why it could not be read as a font, and which files could not be opened
    /// when glyphs were read from them. A file that could not be opened is tried again when a text next needs it.
    static std::vector<PvString> takeStandInReadingFailures();

    static constexpr double kAbove = 21.0;
    static constexpr double kBelow = 6.0;

    bool hasCharacter(char32_t character) const override;
    PvArray<char16_t> getAvailableChars() const override;

    std::optional<PvGeVector2d> drawCharacter(char32_t character, PvGiConveyorGeometry& destination,
                                              const PvTextProperties& properties) override;
    std::optional<PvGeVector2d> drawCharacter(char32_t character, PvGiCommonDraw& draw,
                                              const PvTextProperties& properties) override;
    std::optional<PvGeVector2d> getCharAdvance(char32_t character, const PvTextProperties& properties) override;

    double getAbove() const override { return kAbove; }
    double getBelow() const override { return kBelow; }

    /// One letter: its strokes, each a run of points, and how far it moves the pen.
    struct Glyph {
        std::vector<PvGePoint3d> points;
        std::vector<std::uint32_t> strokeEnds;
        double advance = 0.0;
    };

    /// Use simplex() or gdt(): the glyphs are built anew for each font made.
    explicit PvStrokeFont(bool withGdtSymbols);

private:
    const Glyph& glyphOf(char32_t character) const;
    /// Calls `stroke` with each run of points of the character and its decorations, and answers the advance.
    template <class StrokeSink>
    PvGeVector2d strokeCharacter(char32_t character, const PvTextProperties& properties, StrokeSink&& stroke) const;
    /// The outline font that is asked for the character, which may yet lack it; null for one of the font's own.
    class PvTrueTypeFont* standInFor(char32_t character) const;

    std::vector<Glyph> m_ascii; ///< From the space to the tilde.
    std::unordered_map<char32_t, Glyph> m_symbols;
};
