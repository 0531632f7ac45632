// The layout of radius and diameter dimensions whose text the user placed, and the cut of the dimension line where it
// passes through the text box.
#include "kernel/db/entities/dimrecompute/PvDimPlaneMath.h"
#include "kernel/db/entities/dimrecompute/PvRadialRecomputorEngine.h"
#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"

#include <utility>
#include <vector>

namespace {

/// DIMTVP below this, with DIMTAD 0, lifts the text so little that the line ends below its middle.
constexpr double kLowTextLift = 0.7;

PvGePoint3d toPoint(const PvGePoint2d& p)
{
    return {p.x, p.y, 0};
}

/// Whether `p` and `q` lie on either side of `point` along their line: their distances to it add up to theirs.
bool straddle(const PvGePoint3d& p, const PvGePoint3d& q, const PvGePoint3d& point)
{
    return pvDimIsZero(p.distanceTo(q) - p.distanceTo(point) - q.distanceTo(point));
}

/// The foot of the perpendicular from `point` on the line through `a` and `b`; nothing when they coincide.
std::optional<PvGePoint3d> footOnLine(const PvGePoint3d& point, const PvGePoint3d& a, const PvGePoint3d& b)
{
    const PvGeVector3d along = b - a;
    const double square = along.lengthSqrd();
    if (square <= kPvDimZero * kPvDimZero)
        return std::nullopt;
    return a + (along.dotProduct(point - a) / square) * along;
}

} // namespace

void PvRadialRecomputorEngine::locateUserText(std::int16_t dimtmoveValue)
{
    horizontalText = false;
    const PvGeLineSeg2d line(dimLineStart.convert2d(), dimLineEnd.convert2d());
    textInside = false;
    if (!dimLineStart.isEqualTo(dimLineEnd)) {
        const PvGeLine2d across = line.getPerpLine(requestedTextPosition.convert2d());
        textInside = line.intersectWith(across).has_value();
    }
    if (!hasTextRotation)
        horizontalText = dimtmoveValue != 2 && !textInside ? dimtoh : dimtih;
}

double PvRadialRecomputorEngine::sideAlongXAxis() const
{
    const PvGeVector3d towardsText = textInside ? -radialDir : radialDir;
    return towardsText.angleTo(textXAxis) > kPvHalfPi ? -1 : 1;
}

void PvRadialRecomputorEngine::placeUserText(std::int16_t dimtmoveValue)
{
    locateUserText(dimtmoveValue);
    if (dimtmoveValue == 2 || (dimatfit < 3 && textInside && dimtmoveValue != 1))
        return placeUserTextInsideMode();
    if (!textExtents.isValidExtents())
        return;
    const double clearance = dimtmoveValue == 0 && dimatfit == 2 && !textInside ? arrowFitSize : 2 * arrowFitSize;
    if (!horizontalText && !hasTextRotation) {
        if (const auto foot = footOnLine(requestedTextPosition, dimLineStart, dimLineEnd)) {
            const double reach = textWidth(false) / 2 + textGap + clearance;
            if (foot->distanceTo(dimLineEnd) < reach && foot->distanceTo(dimLineStart) > foot->distanceTo(dimLineEnd))
                requestedTextPosition = dimLineEnd + (reach * (textInside ? -1 : 1)) * radialDir;
            else
                requestedTextPosition = *foot;
        }
        textAnchor = requestedTextPosition;
        return;
    }
    const std::int16_t mode = dimtmoveValue == 0 && isRadialNearHorizontal() ? 1 : dimtmoveValue;
    const PvGeLine2d dimensionLine(dimLineStart.convert2d(), dimLineEnd.convert2d());
    const PvGeLine2d textLine(requestedTextPosition.convert2d(), textXAxis.convert2d());
    const auto crossing = dimLineStart.isEqualTo(dimLineEnd) ? std::nullopt : dimensionLine.intersectWith(textLine);
    if (!crossing) {
        const PvGePoint3d foot =
            footOnLine(requestedTextPosition, dimLineStart, dimLineEnd).value_or(requestedTextPosition);
        requestedTextPosition = textAnchor = foot;
        textAnchor += ((textWidth(false) / 2 + textGap) * (textInside ? 1 : -1)) * radialDir;
        // The anchor lies beside the foot: a build from the anchor would move the text along the line again.
        positionToKeep = foot;
        return;
    }
    const PvGePoint3d meet = toPoint(*crossing);
    textAnchor = meet;
    textFootInside =
        pvDimIsZero(dimLineStart.distanceTo(dimLineEnd) - meet.distanceTo(dimLineStart) - meet.distanceTo(dimLineEnd));
    double reach = textWidth(false) / 2 + textGap;
    if (dimtad == 0 || (dimtad == 1 && textFootInside))
        reach += arrowFitSize;
    const PvGeVector3d towardsText = textInside ? -radialDir : radialDir;
    double side = sideAlongXAxis();
    if (!textInside && requestedTextPosition.distanceTo(dimLineEnd) > requestedTextPosition.distanceTo(dimLineStart))
        side = -side;
    if (mode == 0 && meet.distanceTo(requestedTextPosition) < reach) {
        // A build from the text set aside could find it on the other side of the centre.
        positionToKeep = requestedTextPosition;
        requestedTextPosition = meet + (reach * side) * textXAxis;
    }
    const double toChord = meet.distanceTo(dimLineEnd);
    if (toChord < clearance) {
        const PvGeVector3d shift = (clearance - toChord) * towardsText;
        requestedTextPosition += shift;
        textAnchor += shift;
    }
}

void PvRadialRecomputorEngine::placeUserTextInsideMode()
{
    arrowTip1 = dimLineEnd;
    arrowTip2 = dimLineStart;
    computeTextDirection();
    const bool tooSmall = (textInside && radius < arrowFitSize) || (!isRadial && 2 * radius < 2 * arrowFitSize);
    if (textExtents.isValidExtents()) {
        calcTextBox();
        textPosition = requestedTextPosition;
        offsetTextFromLine();
        const bool fits = needsTextOffset() ? true : checkTextInsideFits();
        clipAtText = true;
        if (tooSmall)
            dimLineInside = false;
        if (dimLineInside) {
            if (!textInside || fits) {
                lineThroughText = !textInside || fits;
                clipAtText = false;
            }
        } else {
            hasOuterLine = true;
            clipAtText = false;
        }
        if (!isRadial) {
            hasFarOuterLine = hasOuterLine;
            farArrowShown = true;
        }
    } else {
        dimLineInside = textInside;
        if (textInside && radius < arrowFitSize) {
            dimLineInside = false;
            if (!isRadial)
                farArrowShown = true;
        } else if (!isRadial) {
            if (2 * radius < 2 * arrowFitSize)
                dimLineInside = false;
            farArrowShown = true;
        }
        if (dimLineInside) {
            lineThroughText = true;
        } else {
            hasOuterLine = true;
            hasFarOuterLine = farArrowShown;
            lineThroughText = false;
        }
        clipAtText = false;
    }
    computeArrowDirections();
    splitCount = 0;
    clipDimLineAtText();
    buildOuterLines();
}

void PvRadialRecomputorEngine::applyTextMovement(int dimtmoveValue, double fitSize, double)
{
    if (dimatfit < 3 && textInside && dimtmoveValue != 1)
        return;
    computeTextDirection();
    textPosition = requestedTextPosition;
    arrowTip1 = dimLineEnd;
    arrowTip2 = dimLineStart;
    if (!textExtents.isValidExtents()) {
        textAnchor = requestedTextPosition;
        dimLineInside = textInside;
        computeArrowDirections();
        moveDimLineWithText(0);
        requestedTextPosition = textPosition;
        return;
    }
    if (!isRadial && !textInside)
        farArrowShown = true;
    std::int16_t mode = dimtmoveValue;
    bool offset = false;
    const bool turned = horizontalText || hasTextRotation;
    if (turned) {
        if (dimtmoveValue == 1)
            requestedTextPosition = textAnchor;
        if (isRadialNearHorizontal())
            mode = 1;
        else
            offset = true;
    }
    double side = sideAlongXAxis();
    textNearCenter = false;
    if (!textInside && requestedTextPosition.distanceTo(dimLineEnd) > requestedTextPosition.distanceTo(dimLineStart)) {
        textNearCenter = true;
        side = -side;
    }
    if (mode == 1 && turned) {
        double beside = textWidth(false) / 2 + textGap;
        if (offset && (dimtad == 0 || hasTextRotation || (dimtmoveValue == 1 && dimtad == 1 && textInside)))
            beside += arrowFitSize;
        textPosition = textAnchor + (beside * side) * textXAxis;
    }
    bool landingBesideText = false;
    if (needsTextOffset()) {
        offsetTextFromLine();
        landingBesideText = horizontalText;
    }
    const double landingReach =
        (mode != 0 ? textWidth(false) + textGap : textWidth(false) / 2) + (textFramed ? textGap : 0);
    if (offset && landingBesideText) {
        setLanding(textAnchor, requestedTextPosition + (landingReach * side) * textXAxis);
    } else if (offset) {
        if (mode == 1) {
            setLanding(textAnchor, requestedTextPosition + (arrowFitSize * side) * textXAxis);
        } else {
            const double halfText = textWidth(false) / 2 + textGap;
            const bool alongX = textXAxis.dotProduct(requestedTextPosition - textAnchor) > 0;
            setLanding(textAnchor, requestedTextPosition + ((alongX ? -1 : 1) * halfText) * textXAxis);
        }
    }
    if (dimatfit == 2 && dimtmoveValue == 0)
        dimLineInside = radius > fitSize;
    else
        dimLineInside = textInside || textNearCenter || textFootInside;
    computeArrowDirections();
    moveDimLineWithText(0);
    if (positionToKeep)
        requestedTextPosition = *positionToKeep;
}

void PvRadialRecomputorEngine::addSplitSegmentAtChord()
{
    ++splitCount;
    splitPoint1 = dimLineStart;
    dimLineStart = dimLineEnd + arrowSize2 * arrowDir1;
}

void PvRadialRecomputorEngine::moveDimLineWithText(double)
{
    arrowTip1 = dimLineEnd;
    arrowTip2 = dimLineStart;
    splitCount = 0;
    if (!textExtents.isValidExtents()) {
        setLanding(dimLineEnd + arrowSize2 * radialDir, requestedTextPosition);
        return;
    }
    if (farArrowShown && !dimLineInside)
        setFarOuterLine(arrowTip2 + arrowSize1 * arrowDir2, arrowDir2, arrowSize1);
    if (hasLanding) {
        outerLineStart = landingStart;
        hasOuterLine = true;
        if (textInside == dimLineInside || textNearCenter || textFootInside) {
            outerLineEnd = dimLineEnd + arrowSize2 * arrowDir1;
            return;
        }
        outerLineEnd = dimLineEnd;
        addSplitSegmentAtChord();
        return;
    }
    const PvGeVector3d towardsText = textInside || textNearCenter ? -radialDir : radialDir;
    bool split = false;
    if (textInside == dimLineInside) {
        outerLineStart = flipArrow1 ? dimLineEnd : dimLineEnd + arrowSize2 * towardsText;
    } else {
        outerLineStart = dimLineEnd;
        split = requestedTextPosition.distanceTo(dimLineEnd) < requestedTextPosition.distanceTo(dimLineStart);
    }
    const double halfAlong = textWidthAlongLine() / 2;
    if (textOffsetApplied) {
        const bool lowText = dimtad == 0 && !pvDimIsZero(dimtvp) && kLowTextLift - dimtvp > kPvDimZero;
        outerLineEnd = requestedTextPosition + (lowText ? -halfAlong : halfAlong) * towardsText;
    } else {
        outerLineEnd = horizontalText ? textAnchor : textAnchor - halfAlong * towardsText;
    }
    hasOuterLine = true;
    if (split)
        addSplitSegmentAtChord();
}

void PvRadialRecomputorEngine::moveTextNoLeader(double)
{
    const double halfAlong = textWidthAlongLine() / 2;
    const double toChord = textPosition.distanceTo(dimLineEnd), toFar = textPosition.distanceTo(dimLineStart);
    arrowTip1 = dimLineEnd;
    arrowTip2 = dimLineStart;
    splitCount = 0;
    if (!textExtents.isValidExtents()) {
        if (dimLineInside) {
            splitCount = 1;
            splitPoint1 = dimLineEnd - arrowSize2 * radialDir;
            if (farArrowShown)
                dimLineStart += arrowSize1 * radialDir;
        } else {
            setOuterLine(arrowTip1 + arrowSize2 * radialDir, radialDir, arrowSize2);
            if (farArrowShown)
                setFarOuterLine(arrowTip2 - arrowSize1 * radialDir, -radialDir, arrowSize1);
        }
        return;
    }
    dimLineInside = true;
    bool lineInsideWithoutTest = false;
    if (textInside) {
        PvGePoint3d first, second;
        if (intersectTextBox(first, second, true) != 0 &&
            !(toChord >= halfAlong && arrowFitSize + halfAlong <= toFar)) {
            clipAtText = false;
            dimLineInside = halfAlong > toChord && halfAlong > toFar;
            lineInsideWithoutTest = dimLineInside;
        }
    } else if (!(toChord >= halfAlong && toFar >= halfAlong)) {
        clipAtText = false;
        dimLineInside = toChord < halfAlong && halfAlong > toFar;
    }
    if (!lineInsideWithoutTest)
        clipAtText = textInside ? dimLineInside : false;
    computeArrowDirections();
    if (dimLineInside)
        clipDimLineAtText();
    else
        setOuterLine(dimLineEnd + arrowSize2 * arrowDir1, arrowDir1, arrowSize2);
}

void PvRadialRecomputorEngine::settleCenterArrow(bool dimtofl)
{
    if (isRadial) {
        farArrowShown = false;
    } else if (!dimLineInside) {
        farArrowShown = dimtofl;
        if (!dimtofl)
            hasFarOuterLine = false;
    } else if ((textInside && dimatfit == 3) || textNearCenter) {
        farArrowShown = false;
    }
}

int PvRadialRecomputorEngine::intersectTextBox(PvGePoint3d& first, PvGePoint3d& second, bool alongDimLine) const
{
    const std::array<PvGePoint2d, 4> corners =
        pvDimTurnedBox(textPosition, textWidth(true) / 2, textHeight(true) / 2, textAngle);
    PvGeLineSeg2d line;
    if (alongDimLine) {
        line = PvGeLineSeg2d(arrowTip1.convert2d(), arrowTip2.convert2d());
    } else {
        const double width = textWidth(true);
        const PvGeVector3d reach = width * (dimLineStart - dimLineEnd);
        line = PvGeLineSeg2d((textPosition - reach).convert2d(), (textPosition + reach).convert2d());
    }
    std::vector<PvGePoint3d> crossings;
    if (line.vector().length() > kPvDimZero) {
        for (int side = 0; side < 4; ++side) {
            if (const auto cut = line.intersectWith(PvGeLineSeg2d(corners[side], corners[(side + 1) % 4])))
                crossings.push_back(toPoint(*cut));
        }
    }
    switch (crossings.size()) {
    case 1: first = crossings[0]; return 1;
    case 2:
        first = crossings[0];
        second = crossings[1];
        return 2;
    case 4:
        // Through two corners, each counted by both of its sides.
        first = crossings[0];
        second = crossings[0].isEqualTo(crossings[1]) ? crossings[2] : crossings[1];
        return 2;
    default: return 0;
    }
}

double PvRadialRecomputorEngine::textWidthAlongLine()
{
    calcTextBox();
    if (!horizontalText && !hasTextRotation)
        return textWidth(true);
    PvGePoint3d first, second;
    return intersectTextBox(first, second, false) == 2 ? first.distanceTo(second) : 0;
}

bool PvRadialRecomputorEngine::checkTextInsideFits()
{
    PvGePoint3d p, q;
    const int crossings = intersectTextBox(p, q, true);
    dimLineInside = true;
    if (crossings < 2)
        return true;
    if (straddle(p, q, dimLineStart)) {
        const bool aroundBoth = straddle(p, q, dimLineEnd);
        if (!aroundBoth)
            dimLineInside = false;
        return aroundBoth;
    }
    if (straddle(p, q, dimLineEnd)) {
        dimLineInside = false;
    } else if (textInside) {
        const double fromFar = std::min(p.distanceTo(dimLineStart), q.distanceTo(dimLineStart));
        const double fromChord = std::min(p.distanceTo(dimLineEnd), q.distanceTo(dimLineEnd));
        if (arrowFitSize > fromFar || (!isRadial && arrowFitSize > fromChord))
            dimLineInside = false;
        if (isRadial && (p - dimLineStart).isCodirectionalTo(p - dimLineEnd))
            textInside = false;
    }
    return false;
}

void PvRadialRecomputorEngine::clipDimLineAtText()
{
    const auto withoutCrossing = [this] {
        splitPoint1 = dimLineEnd + arrowSize2 * arrowDir1;
        if (farArrowShown)
            dimLineStart -= arrowSize1 * arrowDir1;
        ++splitCount;
    };
    if (!clipAtText) {
        if (lineThroughText)
            withoutCrossing();
        return;
    }
    PvGePoint3d first, second;
    const int crossings = intersectTextBox(first, second, true);
    if (crossings == 0)
        return withoutCrossing();
    if (crossings == 1)
        second = first;
    if (second.distanceTo(dimLineStart) < first.distanceTo(dimLineStart))
        std::swap(first, second);
    if (isRadial || first.distanceTo(dimLineStart) > arrowFitSize) {
        splitPoint1 = first;
        if (farArrowShown)
            dimLineStart += arrowSize1 * radialDir;
        ++splitCount;
    }
    if (dimLineInside && second.distanceTo(dimLineEnd) < arrowFitSize)
        return;
    splitPoint2 = second;
    if (dimLineInside)
        dimLineEnd -= arrowSize2 * radialDir;
    if (splitCount++ == 0) {
        // The only segment is the one at the chord point.
        splitPoint1 = splitPoint2;
        dimLineStart = dimLineEnd;
    }
}

void PvRadialRecomputorEngine::buildOuterLines()
{
    if (hasOuterLine) {
        if (!pvDimIsZero(arrowSize2))
            setOuterLine(dimLineEnd + arrowSize2 * arrowDir1, arrowDir1, arrowSize2);
        else
            hasOuterLine = false;
    }
    if (hasFarOuterLine) {
        if (!pvDimIsZero(arrowSize1))
            setFarOuterLine(arrowTip2 - arrowSize1 * radialDir, -radialDir, arrowSize1);
        else
            hasFarOuterLine = false;
    }
}
