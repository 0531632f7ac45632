#include "kernel/db/entities/text/MTextLineMetrics.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEpsilon = 1e-10;

} // namespace

void MTextLineMetrics::addFragment(const MTextFragmentMeasures& fragment)
{
    maxTextHeight = std::max(maxTextHeight, fragment.textHeight);
    if (fragment.isStacked)
        maxStackHeight = std::max(maxStackHeight, fragment.measuredHeight);
    if (fragment.hasContent) {
        lastTextHeight = fragment.textHeight;
        if (!fragment.isStacked) {
            lowest = std::min(lowest, fragment.bottom);
            trailingBlank = fragment.advance - fragment.inkRight;
        }
    }
    if (fragment.top > highest)
        heightAtHighest = fragment.textHeight;
    highest = std::max(highest, std::max(fragment.textHeight, fragment.top));
    if (fragment.isStacked)
        inkRight = fragment.stackRight + advance;
    else if (std::abs(fragment.advance - fragment.trailingSpaceAdvance) > kEpsilon)
        inkRight = fragment.inkRight + advance;
    advance += fragment.advance;
    endsWithColumnBreak = fragment.columnBreakFollows;
}

MTextLineSpacing::MTextLineSpacing(std::int16_t style, double factor, double maxHeight, double textHeight, double width,
                                   double maxScaledHeight)
{
    const double a = maxHeight;
    const double b = textHeight;
    const double c = width;
    const double d = maxScaledHeight;
    values[kWidth] = c;
    values[kMaxHeight] = a;
    if (style != kAtLeast)
        values[kSpacing] = factor * 2 * b;
    else if (std::abs(c) > kEpsilon && a > c)
        values[kSpacing] = factor * (a + b + (d - b) / 3);
    else
        values[kSpacing] = factor * (a / 2 + d / 3 + 2 * b / 3);
}
