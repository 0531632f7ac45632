#include "kernel/db/entities/dimrecompute/PvRadialRecomputorEngine.h"

#include "kernel/db/entities/dimrecompute/PvDimPlaneMath.h"
#include "kernel/geometry/curves/PvGeCircArc2d.h"

#include <cmath>
#include <utility>

namespace {

/// A radial line this close to the horizontal takes horizontal text beside it rather than on it.
constexpr double kNearHorizontal = kPvPi / 12;
/// DIMTVP below this, with DIMTAD 0, leaves aligned text close enough to the line to need no landing.
constexpr double kLandingTextLift = 0.7;
/// DIMTVP counts as zero up to this.
constexpr double kDimtvpZero = 1e-5;

enum VerticalPlace : std::int16_t { OnLine = 0, Above = 1, Outside = 2, Below = 4 };

/// The unsigned angle between a direction and the plane's X axis, folded to at most a right angle.
double angleFromHorizontal(const PvGeVector3d& direction)
{
    const double angle = direction.angleTo(PvGeVector3d::kXAxis);
    return angle > kPvHalfPi ? kPvPi - angle : angle;
}

} // namespace

void PvRadialRecomputorEngine::computeCircle()
{
    circleCenter = isRadial ? dimLineStart : pvMidpoint(dimLineStart, dimLineEnd);
}

void PvRadialRecomputorEngine::computeTextDirection()
{
    if (horizontalText) {
        textDirection = textXAxis;
    } else if (hasTextRotation) {
        textDirection = pvDimTurned(textXAxis, textAngle);
    } else {
        textDirection = radialDir.x < 0 ? -radialDir : radialDir;
        textDirection.tryNormalize();
        textAngle = pvDimAngleBetween(textXAxis, textDirection);
    }
}

void PvRadialRecomputorEngine::computeArrowDirections()
{
    arrowDir1 = pvDimUnit(radialDir);
    if (dimLineInside)
        arrowDir1.negate();
    arrowDir2 = -arrowDir1;
    // A flipped arrowhead that takes no room stands across the line, as a tick does.
    if (flipArrow1) {
        arrowDir1.negate();
        if (pvDimIsZero(arrowSize2))
            arrowDir1 = pvDimTurned(arrowDir1, kPvHalfPi);
    }
    if (flipArrow2) {
        arrowDir2.negate();
        if (pvDimIsZero(arrowSize1))
            arrowDir2 = pvDimTurned(arrowDir2, kPvHalfPi);
    }
}

bool PvRadialRecomputorEngine::isRadialNearHorizontal() const
{
    return angleFromHorizontal(radialDir) < kNearHorizontal;
}

bool PvRadialRecomputorEngine::needsTextOffset() const
{
    const bool dimtvpZero = std::abs(dimtvp) <= kDimtvpZero;
    if (dimtix && !textInside && horizontalText && dimtad == Above && dimtih && !userPositioned)
        return false;
    if (dimtad == OnLine && dimtvpZero)
        return false;
    if (hasTextRotation || (userPositioned && dimtmove == 2))
        return false;
    if (dimtad != OnLine && (!horizontalText || !textInside))
        return true;
    if (horizontalText && dimtmove != 2 && dimtad < Outside && dimatfit == 3)
        return false;
    if (dimtad >= Outside)
        return true;
    if (dimtad == Above)
        return false;
    return !dimtvpZero;
}

void PvRadialRecomputorEngine::offsetTextFromLine()
{
    if (!needsTextOffset())
        return;
    PvGeVector3d side;
    double distance = 0;
    if (horizontalText && textInside && dimatfit != 3) {
        side = pvDimUnit(pvDimLeftNormal(radialDir));
        if (side.y < 0)
            side.negate();
        if (dimtad == Below)
            side.negate();
        distance = horizontalTextOffset();
    } else {
        side = pvDimUnit(pvDimLeftNormal(textDirection));
        if (dimtad == Below)
            side.negate();
        if (dimtad == OnLine && std::abs(dimtvp) > kDimtvpZero)
            distance = textHeight(false) * dimtvp;
        else
            distance = textHeight(false) / 2 + textGap + (textFramed ? textGap : 0);
    }
    textPosition += distance * side;
    textOffsetApplied = true;
}

double PvRadialRecomputorEngine::horizontalTextOffset() const
{
    const double tilt = angleFromHorizontal(pvDimLeftNormal(dimLineEnd - dimLineStart));
    const double halfHeight = textHeight(true) / 2, halfWidth = textWidth(true) / 2;
    // atan2 keeps an empty box without a gap at an offset of 0, where h / w would be 0 / 0.
    return std::hypot(halfWidth, halfHeight) * std::cos(tilt - std::atan2(halfHeight, halfWidth)) +
           (textFramed ? textGap : 0);
}

void PvRadialRecomputorEngine::placeTextFromLeaderLength()
{
    if (pvDimIsZero(leaderLength) || !textExtents.isValidExtents())
        return;
    requestedTextPosition = dimLineEnd + std::abs(leaderLength) * radialDir;
    if (angleFromHorizontal(radialDir) >= kNearHorizontal) {
        const double side = radialDir.angleTo(textXAxis) > kPvHalfPi ? -1 : 1;
        requestedTextPosition += (textWidth(true) / 2 * side) * textXAxis;
    }
    textPosition = textAnchor = requestedTextPosition;
    leaderLength = 0;
}

void PvRadialRecomputorEngine::fitDefault(std::int16_t dimtmoveValue, std::int16_t dimatfitValue, bool dimtixValue,
                                          bool dimtofl)
{
    if (dimatfitValue == 3) {
        textInside = dimLineInside = false;
        if (dimtoh)
            horizontalText = true;
    } else if (dimtmoveValue == 1) {
        textInside = dimLineInside = leaderLength < 0;
        if (!hasTextRotation && (dimtixValue ? dimtih : dimtoh))
            horizontalText = true;
    } else {
        if (dimtixValue) {
            textInside = true;
            if (textWidth(false) > radius || radius < arrowFitSize)
                dimLineInside = false;
        } else if (!isRadial) {
            const bool fits = textWidth(true) + 2 * textGap + 2 * arrowFitSize <= 2 * radius;
            textInside = dimLineInside = fits;
        }
        if (pvDimIsZero(textAngle) && ((textInside && dimtih) || (!textInside && dimtoh)))
            horizontalText = true;
        // Horizontal text above the line would stand clear of it anyway.
        if (horizontalText && dimtad == Above)
            dimtad = OnLine;
    }
    if (!isRadial && ((textInside && dimLineInside) || dimtofl))
        farArrowShown = true;
}

void PvRadialRecomputorEngine::placeTextDefault()
{
    computeTextDirection();
    arrowTip1 = dimLineEnd;
    arrowTip2 = dimLineStart;
    splitCount = 0;
    if (textInside) {
        const double chordArrow = dimLineInside ? arrowSize1 : 0;
        const double farArrow = farArrowShown ? arrowSize2 : 0;
        const double free = dimLineEnd.distanceTo(dimLineStart) - chordArrow - farArrow;
        textPosition = dimLineEnd - (free / 2 + chordArrow) * radialDir;
    } else {
        double reach = 2 * arrowFitSize;
        if (leaderLength >= reach)
            reach = leaderLength;
        else if (!pvDimIsZero(leaderLength))
            reach = std::copysign(reach, leaderLength);
        if (hasTextRotation || horizontalText) {
            if (dimtad != OnLine && radialDir.y < 0)
                reach += textHeight(false);
            textAnchor = textPosition = dimLineEnd + reach * radialDir;
            const double beside = textWidth(false) / 2 + textGap + (needsTextOffset() ? 0 : arrowFitSize);
            double side = circleCenter.x < textAnchor.x ? 1 : -1;
            if (leaderLength < 0)
                side = -side;
            textPosition += (beside * side) * textXAxis;
        } else {
            const double along =
                reach > 0 ? textWidth(false) / 2 + reach + textGap : reach - (2 * arrowFitSize + 4 * textGap);
            textAnchor = textPosition = dimLineEnd + along * radialDir;
        }
    }
    offsetTextFromLine();
    if (textInside) {
        const bool lineWasInside = dimLineInside;
        if (checkTextInsideFits())
            dimLineInside = lineWasInside;
    }
    computeArrowDirections();
    requestedTextPosition = textPosition;
}

void PvRadialRecomputorEngine::setOuterLine(const PvGePoint3d& start, const PvGeVector3d& direction, double length)
{
    outerLineStart = start;
    outerLineEnd = start + length * direction;
    hasOuterLine = true;
}

void PvRadialRecomputorEngine::setFarOuterLine(const PvGePoint3d& start, const PvGeVector3d& direction, double length)
{
    farOuterLineStart = start;
    farOuterLineEnd = start + length * direction;
    hasFarOuterLine = true;
}

void PvRadialRecomputorEngine::setLanding(const PvGePoint3d& start, const PvGePoint3d& end)
{
    landingStart = start;
    landingEnd = end;
    hasLanding = true;
}

void PvRadialRecomputorEngine::buildDefaultDimLine(bool)
{
    calcTextBox();
    const PvGePoint3d pastChordArrow = arrowTip1 + arrowSize1 * radialDir;
    if (textInside) {
        if (!textOffsetApplied && !pvDimIsZero(textWidth(true))) {
            clipAtText = true;
            clipDimLineAtText();
        } else {
            splitCount = 1;
            splitPoint1 = dimLineStart;
            dimLineStart = dimLineInside ? dimLineEnd - arrowSize2 * radialDir : arrowTip1;
        }
        if (!dimLineInside)
            setOuterLine(pastChordArrow, radialDir, arrowFitSize);
    } else {
        // The text stands two fit sizes out from the chord point (placeTextDefault): the line runs from past the
        // chord's arrowhead to there, which is one fit size unless the arrowhead is a tick or takes no room.
        const double reach =
            2 * arrowFitSize - arrowSize1 + (dimtad != OnLine && radialDir.y < 0 ? textHeight(false) : 0);
        if (hasTextRotation || !textOffsetApplied) {
            setOuterLine(pastChordArrow, radialDir, reach);
            if (horizontalText || hasTextRotation) {
                const PvGeVector3d across = radialDir.x > kPvDimZero ? textXAxis : -textXAxis;
                setLanding(outerLineEnd, outerLineEnd + arrowFitSize * across);
            }
        } else if (!horizontalText) {
            const bool fromTip = pvDimIsZero(arrowSize2) || flipArrow1;
            const PvGePoint3d start = fromTip ? arrowTip1 : arrowTip1 + arrowFitSize * radialDir;
            const double length = textWidth(true) + (fromTip ? 2 : 1) * arrowFitSize;
            setLanding(start, start + length * radialDir);
            if (dimtad == OnLine && !pvDimIsZero(dimtvp) && kLandingTextLift - dimtvp > kPvDimZero) {
                hasLanding = false;
                setOuterLine(pastChordArrow, radialDir, reach);
            }
        } else {
            const PvGeVector3d across = radialDir.x < 0 ? -textXAxis : textXAxis;
            if (pvDimIsZero(radialDir.y)) {
                setLanding(pastChordArrow, pastChordArrow + (textWidth(false) + 2 * textGap + reach) * across);
            } else {
                setOuterLine(pastChordArrow, radialDir, reach);
                const double length = textWidth(false) + textGap + (textFramed ? textGap : 0);
                setLanding(outerLineEnd, outerLineEnd + length * across);
            }
        }
    }
    if (pvDimIsZero(textWidth(false)) && hasLanding && !hasOuterLine) {
        setOuterLine(pastChordArrow, radialDir, arrowFitSize);
        hasLanding = false;
    }
    if (farArrowShown && !dimLineInside && !pvDimIsZero(arrowSize1))
        setFarOuterLine(arrowTip2 - arrowSize2 * radialDir, -radialDir, arrowFitSize);
}

void PvRadialRecomputorEngine::finishArrows()
{
    if (!flipArrow1 && !(flipArrow2 && farArrowShown))
        return;
    const bool settled = dimLineInside == textInside && !pvDimIsZero(arrowSize1);
    if (flipArrow1 && settled) {
        flipLineStart = arrowTip1 + arrowSize1 * arrowDir1;
        flipLineEnd = flipLineStart + arrowFitSize * arrowDir1;
        hasFlipLine = true;
    }
    if (farArrowShown && flipArrow2 && settled) {
        flipLineStart = arrowTip2;
        flipLineEnd = arrowTip2 - 2 * arrowFitSize * arrowDir2;
        hasFlipLine = true;
    }
}

std::optional<PvDimExtensionArc> pvDimExtensionArc(const PvGePoint3d& center, double radius,
                                                   const PvGePoint3d& chordPoint, double startAngle, double endAngle,
                                                   double dimexe, double dimexo)
{
    if (pvDimIsZero(endAngle - startAngle))
        return std::nullopt;
    const PvGeCircArc2d arc(center.convert2d(), radius, startAngle, endAngle);
    const PvGePoint2d chord = chordPoint.convert2d();
    if (arc.isOn(chord))
        return std::nullopt;
    const PvGePoint2d start = arc.startPoint(), end = arc.endPoint();
    const bool nearStart = chord.distanceTo(start) < chord.distanceTo(end);
    const double gap = chord.distanceTo(nearStart ? start : end);
    const double towards = nearStart ? -1 : 1;
    PvDimExtensionArc extension;
    extension.start = nearStart ? arc.startAng() : arc.endAng();
    extension.end = extension.start + towards * (PvRecomputorEngine::chordAngle(gap, radius) +
                                                 PvRecomputorEngine::chordAngle(dimexe, radius));
    if (dimexo < gap)
        extension.start += towards * PvRecomputorEngine::chordAngle(dimexo, radius);
    if (extension.end < extension.start)
        std::swap(extension.start, extension.end);
    return extension;
}

bool PvRadialRecomputorEngine::computeExtensionArc(double startAngle, double endAngle, double dimexe, double dimexo)
{
    const std::optional<PvDimExtensionArc> arc =
        pvDimExtensionArc(circleCenter, radius, arrowTip1, startAngle, endAngle, dimexe, dimexo);
    if (!arc)
        return false;
    extArcStart = arc->start;
    extArcEnd = arc->end;
    return true;
}
