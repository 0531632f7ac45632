#include "kernel/db/entities/text/MTextStack.h"

#include "kernel/db/entities/text/MTextCharacters.h"
#include "kernel/db/entities/text/PvMTextLayout.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/fonts/PvFont.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

/// A run's characters are measured as they are drawn, as they stand: no "%%" is a code of theirs, the signs that a
/// multiline text names so being read as it is cut into runs. Measured, the pen-up moves of a shape font count.
constexpr PvGiTextFlags kMeasured{PvGiTextFlag::Measuring, PvGiTextFlag::Raw};
constexpr PvGiTextFlags kInk{PvGiTextFlag::Raw};

constexpr double kEpsilon = 1e-10;
/// An overline reaches this many text heights above the baseline at least.
constexpr double kOverlineHeight = 1.2;
/// The slope of a diagonal fraction's bar, and its half length in text heights.
constexpr double kDiagonalBarAngle = 0.959931; // 55 degrees.
constexpr double kDiagonalBarHalfLength = 1.0;
/// The gap between the parts of a stack, in text heights: a third between a diagonal's parts and between the parts
/// one above the other, half of it on each side of the bar.
constexpr double kPartGap = 1.0 / 3.0;

bool isSlanted(double o)
{
    return std::abs(o) > kEpsilon;
}

bool isShapeFont(const PvGiTextStyle& style)
{
    return style.isShxFont();
}

PvStringView prefixThrough(PvStringView text, char16_t c)
{
    const std::size_t at = text.find(c);
    return at == PvStringView::npos ? PvStringView() : text.substr(0, at + 1);
}

} // namespace

/// The parts of a stack are set across, in vertical text too.
PvGiTextStyle MTextStackMeasurer::styleOf(const PvMTextFormat& format) const
{
    PvGiTextStyle style = pvMTextFragmentStyle(m_base, format, m_context.database());
    style.setVertical(false);
    return style;
}

/// tan(slant) times the text height: how far the top of a slanted character leans right.
double MTextStackMeasurer::slantOf(const PvMTextFormat& format) const
{
    return std::tan(styleOf(format).obliquingAngle()) * format.height;
}

MTextPartMeasures MTextStackMeasurer::measurePart(PvStringView text, const PvMTextFormat& format, bool upright) const
{
    MTextPartMeasures part;
    if (text.empty())
        return part;
    PvGiTextStyle style = styleOf(format);
    const double size = format.height;
    const bool shx = isShapeFont(style);
    const double slant = style.obliquingAngle();
    // Only a shape font is measured slanted; decorations are measured apart.
    const bool measuredUpright = upright || !shx;
    if (measuredUpright)
        style.setObliquingAngle(0.0);
    const bool underlined = style.isUnderlined() || style.isStriked();
    const bool overlined = style.isOverlined();
    style.setUnderlined(false);
    style.setOverlined(false);
    style.setStriked(false);

    const PvGiTextExtents box = m_context.textExtentsBox(style, text, kMeasured);
    double minX = box.min.x;
    double maxX = box.max.x;
    double minY = box.min.y;
    double maxY = box.max.y;
    part.end = box.endPosition.x;
    part.advance = std::max(part.end, maxX);
    if (overlined)
        maxY = std::max(kOverlineHeight * size, maxY);
    if (underlined && style.font())
        minY = std::min(style.font()->getUnderlinePos(size), minY);
    part.height = maxY - minY;
    if (shx) {
        const PvGiTextExtents ink = m_context.textExtentsBox(style, text, kInk);
        if (!startsWithCharacter(text, u' '))
            minX = ink.min.x;
        if (!endsWithCharacter(text, kIdeographicSpace))
            maxX = ink.max.x;
        part.end = part.advance = std::max(maxX, part.end);
    } else if (startsWithCharacter(text, kIdeographicSpace)) {
        maxX = 0.0;
    }
    if (startsWithCharacter(text, kNoBreakSpace))
        minX = 0.0;
    if (endsWithCharacter(text, u' ')) {
        const std::size_t end = text.find_last_not_of(u' ');
        if (end != PvStringView::npos)
            maxX = m_context.textExtentsBox(style, text.substr(0, end + 1), kInk).max.x;
    }
    if (measuredUpright && !upright && isSlanted(slant))
        minX = 0.0;
    part.minX = minX;
    part.maxX = maxX;
    part.boxWidth = maxX - minX;

    if (!upright && isSlanted(slant) && (underlined || overlined)) {
        const double o = std::tan(slant) * size;
        if (o < 0) {
            part.leftOverhang = o;
        } else {
            part.rightOverhang = shx ? std::max(0.0, part.maxX - part.end) : o;
        }
        if (!shx)
            part.advance += std::abs(o);
    }
    return part;
}

MTextStack MTextStackMeasurer::measure(const PvMTextRun& run) const
{
    MTextStack stack{.stacking = run.stacking, .size = run.format.height};
    stack.upper = measurePart(run.text, run.format);
    stack.lower = measurePart(run.lower, run.format);
    stack.height = stack.upper.height + stack.lower.height;
    if (run.stacking == PvMTextRun::Stacking::Diagonal)
        measureDiagonal(run, stack);
    else
        measureOneAboveOther(run, stack);
    stack.minX = std::min(stack.upper.minX, stack.lower.minX);
    // A part that starts with a blank keeps it when the parts are placed.
    if (startsWithCharacter(run.text, u' '))
        stack.upper.minX = 0.0;
    if (startsWithCharacter(run.lower, u' '))
        stack.lower.minX = 0.0;
    return stack;
}

void MTextStackMeasurer::measureOneAboveOther(const PvMTextRun& run, MTextStack& stack) const
{
    MTextPartMeasures& upper = stack.upper;
    MTextPartMeasures& lower = stack.lower;
    const double size = stack.size;
    const double o = slantOf(run.format);

    double alignedWidth = 0.0;
    double extraWidth = 0.0;
    if (run.alignAt != 0) {
        const PvStringView upperPrefix = prefixThrough(run.text, run.alignAt);
        const PvStringView lowerPrefix = prefixThrough(run.lower, run.alignAt);
        if (!upperPrefix.empty() && !lowerPrefix.empty()) {
            const double c = measurePart(upperPrefix, run.format).advance;
            const double d = measurePart(lowerPrefix, run.format).advance;
            stack.shift = c - d;
            if (isSlanted(stack.shift)) {
                alignedWidth = std::max(c, d) + std::max(upper.advance - c, lower.advance - d);
                extraWidth = std::max(0.0, alignedWidth - std::max(upper.advance, lower.advance));
            }
        }
    }

    const bool upperIsWider = upper.advance > lower.advance;
    const MTextPartMeasures& wider = upperIsWider ? upper : lower;
    stack.width = std::max(upper.boxWidth, lower.boxWidth);
    stack.advance = std::max(upper.advance, lower.advance) - wider.minX;
    if (isSlanted(o)) {
        const PvGiTextStyle style = styleOf(run.format);
        if (isShapeFont(style)) {
            const MTextPartMeasures upright =
                measurePart(upperIsWider ? run.text.view() : run.lower.view(), run.format, true);
            const double n = upright.maxX;
            const double m = upright.minX;
            const double slantedMax = wider.maxX;
            stack.advance = o < 0 ? std::max(upper.advance, lower.advance) + std::abs(o) -
                                        std::min(upper.minX, lower.minX) - (n - slantedMax)
                                  : slantedMax - m;
        } else {
            for (MTextPartMeasures* part : {&upper, &lower}) {
                part->boxWidth += part->rightOverhang - part->leftOverhang;
                part->minX += part->leftOverhang;
            }
            stack.width = std::max(upper.boxWidth, lower.boxWidth);
            stack.advance = stack.width + std::abs(o);
        }
    }
    stack.advance = std::max(alignedWidth, stack.advance);
    stack.width += extraWidth;
    stack.height += size * kPartGap;
}

void MTextStackMeasurer::measureDiagonal(const PvMTextRun& run, MTextStack& stack) const
{
    MTextPartMeasures& upper = stack.upper;
    MTextPartMeasures& lower = stack.lower;
    const double size = stack.size;
    const double o = slantOf(run.format);
    stack.width = upper.advance + lower.boxWidth;
    stack.advance = upper.advance + lower.advance;

    double w = lower.maxX;
    const MTextPartMeasures upright = o < 0 ? measurePart(run.lower, run.format, true) : MTextPartMeasures{};
    const double a = o < 0 ? upright.maxX - w : 0.0;
    if (isShapeFont(styleOf(run.format))) {
        w = o < 0 ? upright.end - lower.minX - o - a : w - lower.minX;
        stack.advance = w + upper.maxX - upper.minX + size * kPartGap;
        return;
    }
    // The bar of a diagonal in an outline font takes this part of a text height on its right, less when it leans
    // back.
    constexpr double kBarRoom = 1.4;
    upper.minX += upper.leftOverhang;
    lower.minX += lower.leftOverhang;
    double e = 0.0;
    double d = 0.0;
    if (o < 0) {
        e = upper.maxX - upper.minX;
        w = w - lower.minX;
        d = 3.0;
    } else {
        upper.maxX += o;
        e = upper.maxX - upper.minX;
        w = o + w - lower.minX;
        d = 12.0;
    }
    stack.advance = e + size * kPartGap + w + size * kBarRoom / d;
}

MTextStackPlacement MTextStack::place(const PvGePoint2d& at) const
{
    MTextStackPlacement placement;
    const double x = at.x;
    const double y = at.y;
    const double s = size;
    const double middle = y + height / 2;
    if (stacking == PvMTextRun::Stacking::Diagonal) {
        const double upperInk = upper.maxX - upper.minX;
        placement.upper = {x - upper.minX, y + height / 2};
        placement.lower = {x + upperInk + s * kPartGap - lower.minX, y};
        const PvGePoint2d centre(x + upperInk + s * kPartGap / 2, middle);
        const double dx = s * kDiagonalBarHalfLength * std::cos(kDiagonalBarAngle);
        const double dy = s * kDiagonalBarHalfLength * std::sin(kDiagonalBarAngle);
        placement.bar = std::pair{PvGePoint2d(centre.x - dx, centre.y - dy), PvGePoint2d(centre.x + dx, centre.y + dy)};
        return placement;
    }
    const bool centred = stacking == PvMTextRun::Stacking::Fraction;
    const double gap = s * kPartGap / 2;
    placement.lower = {(centred ? x + width / 2 - lower.boxWidth / 2 : x) - lower.minX, middle - gap - lower.height};
    placement.upper = {(centred ? x + width / 2 - upper.boxWidth / 2 : x) - upper.minX, y + gap + height / 2};
    if (centred)
        placement.bar = std::pair{PvGePoint2d(x, middle), PvGePoint2d(x + width, middle)};
    if (std::abs(shift) > kEpsilon) {
        if (shift < 0)
            placement.upper.x += -shift;
        else
            placement.lower.x += shift;
    }
    return placement;
}
