/// Places the runs of a multiline text in lines, wrapped to a width and attached to the text's location.
#pragma once

#include "kernel/db/entities/text/PvMTextFormat.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/gi/PvGiTextStyle.h"

class PvGiContext;

/// One run as it is drawn: where its pen starts, in the text's plane with the location at the origin.
struct PvMTextFragment {
    PvGePoint2d position;
    PvString text;
    PvMTextFormat format;
    /// A stacked run's bar, when it has one: from, to.
    std::optional<std::pair<PvGePoint2d, PvGePoint2d>> bar;
    /// A part of a stack, which is set across in vertical text too.
    bool isStackPart = false;
    /// The first fragment of a paragraph's first line, and the last of any line; horizontal text only.
    bool startsParagraph = false;
    bool endsLine = false;
};

/// How a multiline text is split into columns side by side. Files keep these only in round-trip data.
struct PvMTextColumnSettings {
    enum class Type : std::uint8_t { None, Static, Dynamic };

    Type type = Type::None;
    /// Dynamic columns only: the text runs into as many columns as it needs, each as high as the defined height.
    bool autoHeight = false;
    int count = 0;
    bool flowReversed = false; ///< Kept, not used in the layout.
    double gutter = 0.0;
    double width = 0.0;
    /// Dynamic columns without auto height: the height of each column.
    PvArray<double> heights;

    /// Of all columns with the gutters between them.
    double totalWidth() const { return gutter * (count - 1) + width * count; }
    bool operator==(const PvMTextColumnSettings&) const = default;
};

/// How the text is to be laid out.
struct PvMTextLayoutSettings {
    double textHeight = 1.0;
    double referenceWidth = 0.0; ///< No wrapping at 0.
    std::uint8_t attachment = 1; ///< 1 to 9, top left to bottom right, row by row.
    double lineSpacingFactor = 1.0;
    bool exactSpacing = false;
    PvMTextColumnSettings columns;
    /// The height of static columns and of dynamic ones with auto height.
    double definedHeight = 0.0;
    /// The text flows from top to bottom, in columns that follow one another to the right; the reference width
    /// then limits how long a column grows. The style given is vertical where its font has a vertical form; in any
    /// other font each run stands upright on its baseline at the top of its column.
    bool vertical = false;
    /// A word wider than a line is cut between its characters, as in the cells of a table.
    bool breaksLongWords = false;
    /// Whether the spacing of lines, or of vertical columns, is exact: the MText's own line spacing style.
    std::int16_t lineSpacingStyle() const { return exactSpacing ? 2 : 1; }

    bool operator==(const PvMTextLayoutSettings&) const = default;
};

/// A column's frame, in the text's plane with the location at the origin.
struct PvMTextColumnBox {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct PvMTextLayout {
    PvArray<PvMTextFragment> fragments;
    double width = 0.0;
    double height = 0.0;
    /// From the top of the text to the first line's baseline, and how far the first line's characters reach below
    /// it (0 where none does). Vertical text leaves both 0.
    double firstLineHeight = 0.0;
    double firstLineDescent = 0.0;
    /// How far the last line's characters reach below its baseline (0 where none does); 0 in vertical text.
    double lastLineDescent = 0.0;
    /// One box for each column filled, or one for the whole text when it has no columns.
    PvArray<PvMTextColumnBox> columns;
    /// The text was laid out to read from top to bottom, in columns: in its style's vertical form where it has one.
    bool vertical = false;
    /// Of a text in columns, the contents of each column: a text of its own, each paragraph in it beginning with
    /// the code of its properties.
    PvArray<PvString> columnContents;
};

/// Measures with the context's fonts, in the style given; runs change only its size, width and slant. Linear in the
/// length of the text: every run is measured once.
PvMTextLayout pvMTextLayOut(PvStringView contents, const PvMTextLayoutSettings& settings, const PvGiTextStyle& style,
                            PvGiContext& context);

/// The style in which a fragment is drawn; a font of the fragment's own is loaded for the drawing given.
PvGiTextStyle pvMTextFragmentStyle(const PvGiTextStyle& base, const PvMTextFormat& format, PvRxObject* database);

/// The contents for a version that cannot show paragraph formatting: indents and tabs become runs of blanks, a line
/// that wraps at the reference width ends in a paragraph break, and the paragraph codes go; other codes stay.
PvString pvMTextFlatten(PvStringView contents, const PvMTextLayoutSettings& settings, const PvGiTextStyle& style,
                        PvGiContext& context);
