/// A stacked pair of multiline text measured as a whole from its two parts, and where the parts and the bar between
/// them go once the layout has placed the pair.
#pragma once

#include "kernel/db/entities/text/PvMTextFormat.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/gi/PvGiTextStyle.h"

#include <optional>
#include <utility>

class PvGiContext;

/// One part, measured as a fragment of its own on a line: distances from its start on its baseline.
struct MTextPartMeasures {
    double boxWidth = 0.0;
    double advance = 0.0;
    double height = 0.0; ///< Of the ink, with an overline's or underline's reach.
    double minX = 0.0;
    double maxX = 0.0;
    double end = 0.0; ///< The pen's x after the last character.
    double leftOverhang = 0.0;
    double rightOverhang = 0.0;
};

/// The parts and the bar of a stack placed at a point.
struct MTextStackPlacement {
    PvGePoint2d upper;
    PvGePoint2d lower;
    std::optional<std::pair<PvGePoint2d, PvGePoint2d>> bar;
};

struct MTextStack {
    PvMTextRun::Stacking stacking = PvMTextRun::Stacking::Fraction;
    double size = 0.0; ///< The text height of both parts.
    MTextPartMeasures upper;
    MTextPartMeasures lower;
    double width = 0.0;
    double height = 0.0; ///< From the lower part's bottom to the upper part's top.
    double advance = 0.0;
    double minX = 0.0;
    /// How far the lower part is right of the upper one so that their alignment characters stand one above the other.
    double shift = 0.0;

    /// `at` is the point that the layout gave the stack: its start, on the baseline of the lower part's box bottom.
    MTextStackPlacement place(const PvGePoint2d& at) const;
};

/// Measures with the fonts of the context, in the style of the text that a run's format changes.
class MTextStackMeasurer
{
public:
    MTextStackMeasurer(const PvGiTextStyle& base, PvGiContext& context) : m_base(base), m_context(context) {}

    MTextStack measure(const PvMTextRun& run) const;
    /// A slanted part measured upright, when `upright`; a part in a font that is not a shape font always is, but its
    /// slant then widens it when it is decorated.
    MTextPartMeasures measurePart(PvStringView text, const PvMTextFormat& format, bool upright = false) const;

private:
    PvGiTextStyle styleOf(const PvMTextFormat& format) const;
    double slantOf(const PvMTextFormat& format) const;
    void measureOneAboveOther(const PvMTextRun& run, MTextStack& stack) const;
    void measureDiagonal(const PvMTextRun& run, MTextStack& stack) const;

    const PvGiTextStyle& m_base;
    PvGiContext& m_context;
};
