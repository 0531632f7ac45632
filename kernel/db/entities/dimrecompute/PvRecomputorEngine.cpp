#include "kernel/db/entities/dimrecompute/PvRecomputorEngine.h"

#include "kernel/db/entities/text/PvDbMText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

/// A chord that spans the whole circle stops just short of it, so that acos stays defined.
constexpr double kLargestCosine = 0.9999999999;
constexpr double kZeroRadius = 1e-10;

double widthOf(const PvGeExtents3d& box)
{
    return box.maxPoint().x - box.minPoint().x;
}

double heightOf(const PvGeExtents3d& box)
{
    return box.maxPoint().y - box.minPoint().y;
}

} // namespace

PvGeExtents3d pvDimTextBoxUnturned(PvDbMText* text, const PvGePoint3d& fallback)
{
    if (!text)
        return {fallback, fallback};
    const PvGeVector3d direction = text->direction();
    text->setDirection(PvGeVector3d::kXAxis);
    const std::optional<PvGeExtents3d> extents = text->getGeomExtents();
    text->setDirection(direction);
    return extents.value_or(PvRecomputorEngine::kEmptyBox);
}

void PvRecomputorEngine::transformPoints(const PvGeMatrix3d& matrix)
{
    dimLineStart = matrix * dimLineStart;
    dimLineEnd = matrix * dimLineEnd;
    dimLineStart.z = 0.0;
    dimLineEnd.z = 0.0;
}

void PvRecomputorEngine::setArrowParams(double size1, double size2, double fitSize, bool flip1, bool flip2)
{
    arrowSize1 = size1;
    arrowSize2 = size2;
    arrowFitSize = fitSize;
    flipArrow1 = flip1;
    flipArrow2 = flip2;
}

void PvRecomputorEngine::calcTextExtents(PvDbMText* text, bool force)
{
    if (force || !textExtents.isValidExtents())
        textExtents = pvDimTextBoxUnturned(text, textPosition);
}

void PvRecomputorEngine::calcInspectionExtents(PvDbMText* label, PvDbMText* rate, bool force)
{
    if (!force && labelExtents.isValidExtents())
        return;
    labelExtents = pvDimTextBoxUnturned(label, textPosition);
    if (force || !rateExtents.isValidExtents())
        rateExtents = pvDimTextBoxUnturned(rate, textPosition);
}

void PvRecomputorEngine::calcTextBox()
{
    if (!inspectionLabelShown && !inspectionRateShown) {
        if (!textExtents.isValidExtents()) {
            textBox = kEmptyBox;
            return;
        }
        const PvGeVector3d grow(textGap, textGap, 0.0);
        textBox = {textExtents.minPoint() - grow, textExtents.maxPoint() + grow};
        return;
    }
    const double height = std::max({heightOf(textExtents), heightOf(rateExtents), heightOf(labelExtents)});
    double halfWidth = textGap + totalTextWidth() / 2.0;
    const double halfHeight = height / 2.0;
    if (inspectionFramed)
        halfWidth += halfHeight;
    const double z = textPosition.z;
    textBox = {{textPosition.x - halfWidth, textPosition.y - (halfHeight + textGap), z},
               {textPosition.x + halfWidth, textPosition.y + (halfHeight + textGap), z}};
}

double PvRecomputorEngine::textBoxExtentAlongLine() const
{
    if (!textBox.isValidExtents())
        return 0.0;
    const PvGeVector3d line = splitPoint1 - splitPoint2;
    const double angle =
        PvGeVector3d::kXAxis.angleTo(line.isZeroLength() ? PvGeVector3d::kXAxis : line, PvGeVector3d::kZAxis);
    const double turn = 2.0 * std::numbers::pi - angle + textAngle;
    const PvGePoint3d& lo = textBox.minPoint();
    const PvGePoint3d& hi = textBox.maxPoint();
    const std::array<PvGePoint3d, 4> corners = {PvGePoint3d(lo.x, lo.y, 0.0), PvGePoint3d(hi.x, lo.y, 0.0),
                                                PvGePoint3d(hi.x, hi.y, 0.0), PvGePoint3d(lo.x, hi.y, 0.0)};
    const PvGePoint3d center(textPosition.x, textPosition.y, 0.0);
    double least = std::numeric_limits<double>::max();
    double most = std::numeric_limits<double>::lowest();
    for (PvGePoint3d corner : corners) {
        corner.rotateBy(turn, PvGeVector3d::kZAxis, center);
        least = std::min(least, corner.x);
        most = std::max(most, corner.x);
    }
    return most - least;
}

double PvRecomputorEngine::textHeight(bool withGap) const
{
    double height = 0.0;
    if (fixedTextSize)
        height = fixedTextHeight;
    else if (hasInspectionParts())
        height = maxTextHeight();
    else if (textExtents.isValidExtents())
        height = heightOf(textExtents);
    else
        return 0.0;
    return withGap ? height + 2.0 * textGap : height;
}

double PvRecomputorEngine::textWidth(bool withGap) const
{
    const double gaps = withGap ? 2.0 * textGap : 0.0;
    if (fixedTextSize)
        return fixedTextWidth + gaps;
    if (inspectionFramed)
        return totalTextWidth() + maxTextHeight() + gaps;
    if (inspectionLabelShown || inspectionRateShown)
        return totalTextWidth() + gaps;
    if (!textExtents.isValidExtents())
        return 0.0;
    if (!withGap)
        return widthOf(textExtents);
    return textBox.isValidExtents() ? widthOf(textBox) : widthOf(textExtents) + gaps;
}

void PvRecomputorEngine::applyTextMovement(int dimtmove, double a, double b)
{
    switch (dimtmove) {
    case 0: moveDimLineWithText(a); break;
    case 1: moveTextAddLeader(a, b); break;
    case 2: moveTextNoLeader(b); break;
    default: break;
    }
}

void PvRecomputorEngine::setTextParams(int justification, int verticalPosition, double gap)
{
    dimjust = static_cast<std::int16_t>(justification);
    dimtad = static_cast<std::int16_t>(verticalPosition);
    textGap = std::abs(gap);
    textFramed = gap < 0.0;
}

void PvRecomputorEngine::setInspectionParams(bool labelShown, bool rateShown, bool framed)
{
    inspectionLabelShown = labelShown;
    inspectionRateShown = rateShown;
    inspectionFramed = framed;
    if (framed)
        textFramed = true;
}

void PvRecomputorEngine::applyFit(int dimatfit)
{
    dimLineInside = true;
    textInside = true;
    if (!textAndArrowsFit) {
        switch (dimatfit) {
        case 0: dimLineInside = textInside = false; break;
        case 1:
            // The arrowheads go out first.
            dimLineInside = false;
            textInside = textFits;
            break;
        case 2:
            // The text goes out first.
            textInside = false;
            dimLineInside = arrowsFit;
            break;
        case 3:
            // Best fit: where both fit alone, the wider keeps its place inside.
            dimLineInside = arrowsFit;
            textInside = textFits;
            if (arrowsFit && textFits) {
                dimLineInside = !textWiderThanArrows;
                textInside = textWiderThanArrows;
            }
            break;
        default: break;
        }
    }
    if (!textInside)
        splitCount = 1;
}

double PvRecomputorEngine::totalTextWidth() const
{
    double width = 0.0;
    for (const PvGeExtents3d* box : {&textExtents, &labelExtents, &rateExtents}) {
        if (box->isValidExtents())
            width += widthOf(*box);
    }
    if (inspectionLabelShown)
        width += 2.0 * textGap;
    if (inspectionRateShown)
        width += 2.0 * textGap;
    return width;
}

double PvRecomputorEngine::maxTextHeight() const
{
    return std::max({heightOf(textExtents), heightOf(rateExtents), heightOf(labelExtents)});
}

double PvRecomputorEngine::chordAngle(double chord, double radius)
{
    if (!(std::abs(radius) > kZeroRadius))
        return std::numbers::pi;
    const double cosine = std::clamp(1.0 - chord * chord / (2.0 * radius * radius), -kLargestCosine, kLargestCosine);
    return std::acos(cosine);
}
