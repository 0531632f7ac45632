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
};

/// How the text is to be laid out.
struct PvMTextLayoutSettings {
    double textHeight = 1.0;
    double referenceWidth = 0.0; ///< No wrapping at 0.
    std::uint8_t attachment = 1; ///< 1 to 9, top left to bottom right, row by row.
    double lineSpacingFactor = 1.0;
    bool exactSpacing = false;
};

struct PvMTextLayout {
    PvArray<PvMTextFragment> fragments;
    double width = 0.0;
    double height = 0.0;
};

/// Measures with the context's fonts, in the style given; runs change only its size, width and slant. Linear in the
/// length of the text: every run is measured once.
PvMTextLayout pvMTextLayOut(PvStringView contents, const PvMTextLayoutSettings& settings, const PvGiTextStyle& style,
                            PvGiContext& context);

/// The style in which a fragment is drawn.
PvGiTextStyle pvMTextFragmentStyle(const PvGiTextStyle& base, const PvMTextFormat& format);
