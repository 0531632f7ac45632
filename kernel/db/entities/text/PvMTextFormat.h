/// Cuts the contents of a multiline text into runs of one format, as its format codes say.
#pragma once

#include "kernel/db/entities/text/ParagraphProps.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>
#include <optional>

/// The font that a "\f" or "\F" code chose: a typeface with its bits, or a font file.
struct PvMTextFont {
    PvString typeface;
    PvString fileName;
    PvString bigFontFileName; ///< Empty: the big font in force stays.
    bool bold = false;
    bool italic = false;
    std::uint8_t charset = 0;
    std::uint8_t pitchAndFamily = 0;
    bool setsCharset = false;

    bool operator==(const PvMTextFont&) const = default;
};

/// The format that a run of characters is drawn in. Sizes are absolute, in drawing units.
struct PvMTextFormat {
    double height = 1.0;
    double widthFactor = 1.0;
    double oblique = 0.0;  ///< Radians.
    double tracking = 1.0; ///< Multiplies the advance.
    /// None: the text's own.
    std::optional<PvCmEntityColor> color;
    bool underlined = false;
    bool overlined = false;
    bool striked = false;
    /// Where a run lower than its line sits: 0 on the baseline, 1 centred, 2 at the top.
    std::uint8_t verticalAlignment = 0;
    /// None: the text style's.
    std::optional<PvMTextFont> font;

    bool operator==(const PvMTextFormat&) const = default;
};

/// One run of characters in one format, or a break between them.
struct PvMTextRun {
    enum class Kind : std::uint8_t {
        Text,
        Tab,
        LineBreak,   ///< "\P": ends the paragraph.
        ColumnBreak, ///< "\N".
        Stacked,     ///< "\S": `text` over `lower`.
    };
    /// How a stacked pair is drawn.
    enum class Stacking : std::uint8_t { Fraction = '/', Tolerance = '^', Diagonal = '#' };

    Kind kind = Kind::Text;
    PvString text; ///< Still with its "%%" codes, which the fonts resolve.
    PvString lower;
    Stacking stacking = Stacking::Fraction;
    /// A character that both parts of a stack hold, at which they align one above the other; 0 for none.
    char16_t alignAt = 0;
    PvMTextFormat format;
    /// A Chinese or Japanese character, a run of its own: a line may break before and after it.
    bool isIdeograph = false;
    /// Where the run stands in the contents, with the codes before it since the run before; the last run of a
    /// paragraph takes the codes after it as well. The spans of a paragraph's runs follow one another.
    std::size_t sourceBegin = 0;
    std::size_t sourceEnd = 0;
};

/// A paragraph's runs and the formatting it asks for, which holds for the paragraphs after it until they change it.
struct PvMTextParagraph {
    PvArray<PvMTextRun> runs;
    ParagraphProps props;
    bool endsColumn = false;
};

/// A backslash before a letter that names no code, "\X" among them, stays as text, with the letter; a code cut off at
/// the end is dropped. Braces nest up to a bound, beyond which they only group. Runs
/// never hold a space after another character: a word ends at each space, so that the layout can break lines there.
/// Each ideograph is a run of its own, unless a no-break space holds it to what comes before.
PvArray<PvMTextParagraph> pvMTextParse(PvStringView contents, const PvMTextFormat& base);
