// Where an angular dimension's text stands: on the arc, beside a leg, along a leg, beyond the arc's ends, above or
// below the arc by DIMTAD, or where the user put it by the DIMTMOVE rule.
#include "kernel/db/entities/dimrecompute/PvAngularRecomputorEngine.h"

#include "kernel/geometry/curves/PvGeLineSeg2d.h"

#include <algorithm>
#include <cmath>

namespace {

enum Justification : std::int16_t { Centered = 0, BesideLeg2 = 1, BesideLeg1 = 2, AlongLeg1 = 3, AlongLeg2 = 4 };
enum VerticalPlace : std::int16_t { OnLine = 0, Above = 1, Outside = 2, Jis = 3, Below = 4 };

bool isAlongLeg(std::int16_t dimjust)
{
    return dimjust == AlongLeg1 || dimjust == AlongLeg2;
}

/// The counter-clockwise turn from the angle `from` to the angle `to`, in [0, 2π).
double turnFrom(double from, double to)
{
    const double turn = std::fmod(to - from, kPvTwoPi);
    return turn < 0 ? turn + kPvTwoPi : turn;
}

} // namespace

void PvAngularRecomputorEngine::placeTextDefault(double offset)
{
    const auto readAlongArc = [this] {
        textUpDirection = radialAt(textPosition);
        textDirection = pvDimUnit((textPosition - arcCenter).crossProduct(PvGeVector3d::kZAxis));
    };
    if (dimjust == Centered) {
        textPosition = arcMidPoint;
        readAlongArc();
    } else if (dimjust == BesideLeg2 || dimjust == BesideLeg1) {
        const double halfText =
            textIsTurned() ? chordAngleOnArc(textBoxExtentAlongLine() / 2) : chordAngleOnArc(textWidth(true) / 2);
        double turn = halfText + gapTurn() + arrow2Angle;
        if (dimtad != OnLine && !textIsTurned())
            turn -= chordAngleOnArc(2 * textGap);
        textPosition = dimjust == BesideLeg2 ? pvDimTurned(splitPoint2, -turn, arcCenter)
                                             : pvDimTurned(splitPoint1, turn, arcCenter);
        readAlongArc();
    } else if (isAlongLeg(dimjust)) {
        const PvGePoint3d& end = dimjust == AlongLeg1 ? splitPoint1 : splitPoint2;
        const PvGePoint3d& origin = dimjust == AlongLeg1 ? dimLineStart : dimLineEnd;
        PvGeVector3d along = (textWidth(true) / 2 + offset) * radialAt(end);
        textUpDirection = pvDimUnit(along.crossProduct(PvGeVector3d::kZAxis));
        if (origin.distanceTo(arcCenter) > radius)
            along.negate();
        textPosition = end + along;
        textDirection = along;
        splitCount = 1;
    }
    textDirection.tryNormalize();
    flipTextDirection();
}

void Pv2LineAngularRecomputorEngine::placeTextDefault(double offset)
{
    calcTextBox();
    if (!isAlongLeg(dimjust)) {
        calcTextBox();
        return PvAngularRecomputorEngine::placeTextDefault(offset);
    }
    // As the angular form, but a two-line dimension tests the side of its text by the second leg's origin for leg 1,
    // and never turns the text for leg 2.
    const PvGePoint3d& end = dimjust == AlongLeg1 ? splitPoint1 : splitPoint2;
    PvGeVector3d along = (textWidth(true) / 2 + offset) * radialAt(end);
    textUpDirection = pvDimUnit(along.crossProduct(PvGeVector3d::kZAxis));
    if (dimjust == AlongLeg1 && dimLineEnd.distanceTo(arcCenter) > radius)
        along.negate();
    textPosition = end + along;
    textDirection = pvDimUnit(along);
    splitCount = 1;
    flipTextDirection();
}

void PvAngularRecomputorEngine::flipTextDirection()
{
    const auto upsideDown = [](double angleToXAxis) {
        return angleToXAxis > kPvHalfPi && angleToXAxis < 3 * kPvHalfPi;
    };
    bool reverse = false;
    if (dimjust >= AlongLeg1)
        reverse = upsideDown(pvDimAngleBetween(textDirection, textXAxis));
    else if (!textIsTurned())
        reverse = pvDimAngleBetween(arcMidPoint - arcCenter, textXAxis) < kPvPi;
    if (reverse)
        textDirection.negate();
}

void PvAngularRecomputorEngine::offsetTextByDimtad()
{
    if (dimtad == OnLine) {
        clipAtText = true;
        return;
    }
    if (dimtad > Below)
        return;
    if (hasTextRotation && !horizontalText && dimjust > BesideLeg1)
        return;
    const double frameGap = textFramed ? textGap : 0;
    const PvGeVector3d middle = arcMidPoint - arcCenter;
    // A horizontal text's box reaches off the arc by its corner, by how far the text is turned from the vertical.
    const auto cornerReach = [&](const PvGeVector3d& up) {
        const double tilt = up.angleTo(PvGeVector3d::kYAxis);
        return std::sin(tilt) * textWidth(true) / 2 + std::cos(tilt) * textHeight(true) / 2 + frameGap;
    };
    double distance = textHeight(false) / 2 + textGap + frameGap;
    if (dimtad == Outside) {
        const bool alongLeg = dimjust >= AlongLeg1;
        if ((alongLeg && extLine1Distance < radius) || (!alongLeg && extLine1Distance >= radius))
            textUpDirection.negate();
        textUpDirection.tryNormalize();
        if (!alongLeg && horizontalText) {
            if (textUpDirection.isCodirectionalTo(PvGeVector3d::kXAxis))
                textUpDirection.negate();
            PvGeVector3d up = textUpDirection;
            if (up.y <= kPvDimZero)
                up.negate();
            distance = cornerReach(up);
        }
    } else {
        if (dimjust < AlongLeg1)
            textUpDirection = pvDimLeftNormal(textDirection);
        textUpDirection.tryNormalize();
        if (dimjust > BesideLeg1 && middle.y > 0)
            textUpDirection.negate();
        if (dimjust < AlongLeg1 && horizontalText) {
            if (dimtad == Jis) {
                if (middle.y < -kPvDimZero || (pvDimIsZero(middle.y) && middle.x > 0))
                    textUpDirection.negate();
                distance = cornerReach(textUpDirection);
            } else if (dimtad == Above) {
                textUpDirection = textYAxis;
            }
        }
        if (dimtad == Below)
            textUpDirection.negate();
    }
    textPosition += distance * textUpDirection;
    clipAtText = false;
    if (!hasTextRotation || horizontalText)
        extendExtLineForText();
}

void PvAngularRecomputorEngine::extendExtLineForText()
{
    if (!isAlongLeg(dimjust))
        return;
    PvGePoint3d& end = dimjust == AlongLeg1 ? splitPoint1 : splitPoint2;
    const PvGePoint3d& origin = dimjust == AlongLeg1 ? dimLineStart : dimLineEnd;
    const PvGeVector3d radial = radialAt(end);
    const PvGeVector3d fromOrigin = end - origin;
    PvGeVector3d away;
    if (radial.isCodirectionalTo(fromOrigin))
        away = radial;
    else if ((-radial).isCodirectionalTo(fromOrigin))
        away = -radial;
    else
        return;
    end += (textWidth(false) + textGap) * away;
}

void PvAngularRecomputorEngine::moveDimLineWithText(double)
{
    calcTextBox();
    textDirection = dimtih ? textXAxis : pvDimUnit((textPosition - arcCenter).crossProduct(PvGeVector3d::kZAxis));
    if (dimtad == Outside) {
        textUpDirection = pvDimLeftNormal(textDirection);
        if (textDirection.x < 0)
            textDirection.negate();
    } else {
        if (textDirection.x < 0)
            textDirection.negate();
        textUpDirection = pvDimLeftNormal(textDirection);
    }
    if (dimtad != OnLine && !textIsTurned()) {
        textPosition += (textHeight(true) / 2 + (textFramed ? textGap : 0)) * textUpDirection;
        clipAtText = false;
    }
    // The arc runs counter-clockwise from its start to its end, across the x axis where its end's angle is less.
    const double intoArc = turnFrom(startAngle, pvDimAngleOf(textPosition - arcCenter));
    if (intoArc > 0 && intoArc < turnFrom(startAngle, endAngle))
        textInside = true;
}

void PvAngularRecomputorEngine::moveTextAddLeader(double landing, double)
{
    const bool measured = textExtents.isValidExtents();
    if (measured)
        calcTextBox();
    clipAtText = false;
    textDirection = PvGeVector3d::kXAxis;
    hasLeader = true;
    // Text that stands on the arc's circle needs no leader to it.
    if (textHeight(true) > std::abs(radius - textPosition.distanceTo(arcCenter))) {
        hasLeader = false;
        return;
    }
    const double xmin = measured ? textBox.minPoint().x : textPosition.x;
    const double xmax = measured ? textBox.maxPoint().x : textPosition.x;
    const double ymin = measured ? textBox.minPoint().y : textPosition.y;
    double bendX = 0;
    if (dimtad < Outside || textIsTurned()) {
        if (arcMidPoint.x > textPosition.x) {
            leaderStart = {xmax, textPosition.y, 0};
            bendX = xmax + landing;
        } else {
            leaderStart = {xmin, textPosition.y, 0};
            bendX = xmin - landing;
        }
    } else {
        leaderStart = {xmax - textGap, ymin, 0};
        bendX = xmin;
    }
    leaderBend = {bendX, leaderStart.y, 0};
    leaderEnd = arcMidPoint;
}

void PvAngularRecomputorEngine::moveTextNoLeader(double)
{
    calcTextBox();
    if (dimtih || textPosition.isEqualTo(arcCenter)) {
        textDirection = textXAxis;
        horizontalText = true;
    } else {
        textDirection = pvDimUnit((textPosition - arcCenter).crossProduct(PvGeVector3d::kZAxis));
    }
    if (!textIsTurned() && textDirection.x < 0)
        textDirection.negate();
}

void PvAngularRecomputorEngine::placeTextOutside(double offset, double beyond)
{
    PvGeVector3d outward = bisector;
    PvGeVector3d alongCircle;
    if (dimjust == BesideLeg2) {
        outward = pvDimTurned(outward, angle / 2 + beyond);
        alongCircle = pvDimUnit(outward.crossProduct(-PvGeVector3d::kZAxis));
    } else {
        outward = pvDimTurned(outward, -(angle / 2 + beyond));
        alongCircle = pvDimUnit(outward.crossProduct(PvGeVector3d::kZAxis));
    }
    outward.tryNormalize();
    const PvGePoint3d foot = arcCenter + radius * outward;
    const double textLength = textWidth(false);
    textPosition = foot + (textLength / 2 + textGap) * alongCircle;
    textDirection = pvDimUnit(outward.crossProduct(PvGeVector3d::kZAxis));
    textUpDirection = outward;
    flipTextDirection();
    if (!textIsTurned()) {
        if (dimtad != OnLine) {
            // The text sits on a landing that follows the circle under it.
            offsetTextByDimtad();
            hasLanding = true;
            landingStart = foot;
            landingEnd = foot + (textLength + 2 * textGap) * alongCircle;
        }
        return;
    }
    landingStart = foot;
    hasLanding = true;
    PvGeVector3d across = textXAxis;
    const double bisectorY = bisectorDirection().y;
    if ((dimjust == BesideLeg2 && bisectorY > 0) || (dimjust != BesideLeg2 && bisectorY < 0))
        across.negate();
    textPosition = foot + (textLength / 2 + textGap + offset) * across;
    landingEnd = foot + offset * across;
    if (horizontalText && dimtad != OnLine) {
        textPosition += (textHeight(false) / 2 + textGap + (textFramed ? textGap : 0)) * textYAxis;
        landingEnd += (textLength + 2 * textGap) * across;
    }
}

void PvAngularRecomputorEngine::placeTextBeyondArrow()
{
    if (dimjust > BesideLeg1)
        return;
    placeTextOutside(std::max(arrowSize1, arrowSize2), chordAngleOnArc(arrowFitSize));
}

void PvAngularRecomputorEngine::placeTextBeyondTwoArrows()
{
    if (dimjust > BesideLeg1)
        return;
    placeTextOutside(std::max(arrowSize1, arrowSize2), 2 * chordAngleOnArc(arrowFitSize));
}

void PvAngularRecomputorEngine::intersectTextBoxWithOuterArc(std::vector<PvGePoint3d>& points)
{
    calcTextBox();
    const PvGeCircArc2d outside = arcBetween(endAngle, startAngle);
    for (const PvGeLineSeg2d& side : textBoxSides(textWidth(true) / 2, textHeight(true) / 2)) {
        for (const PvGePoint2d& cut : outside.intersectWith(side))
            points.emplace_back(cut.x, cut.y, 0);
    }
}

bool PvAngularRecomputorEngine::computeExtensionArc(std::int16_t dimtmove)
{
    if (!userPositioned || hasLeader)
        return false;
    const PvGePoint3d foot = arcCenter + radius * radialAt(textPosition);
    const PvGeCircArc2d dimensionArc = arcBetween(startAngle, endAngle);
    if (dimensionArc.isOn(foot.convert2d()))
        return false;
    if (dimtmove != 0 && std::abs(radius - textPosition.distanceTo(arcCenter)) > textHeight(true) / 2)
        return false;
    const bool nearLeg1 = foot.distanceTo(arrowTip1) < foot.distanceTo(arrowTip2);
    const PvGePoint3d& nearEnd = nearLeg1 ? arrowTip1 : arrowTip2;
    const double from = nearLeg1 ? startAngle : endAngle;
    const double towards = nearLeg1 ? -1 : 1;
    const double toFoot = foot.distanceTo(nearEnd);
    const double orderedStart = from;
    const auto finish = [&](double to) {
        extArcStartAngle = std::min(orderedStart, to);
        extArcEndAngle = std::max(orderedStart, to);
        return true;
    };
    extArcStartAngle = from;
    if (dimtmove != 0) {
        extArcEndAngle = from + towards * (chordAngleOnArc(toFoot) - chordAngleOnArc(textHeight(true) / 2));
    } else {
        const double halfText = textWidth(true) / 2;
        extArcEndAngle = from + towards * (chordAngleOnArc(toFoot) - chordAngleOnArc(halfText));
        // Text above the arc: the arc stops half the text short of its foot.
        if (dimtad != OnLine && !hasTextRotation && halfText < toFoot)
            return finish(extArcEndAngle);
    }
    std::vector<PvGePoint3d> cuts;
    intersectTextBoxWithOuterArc(cuts);
    if (cuts.size() < 2)
        return false;
    const double first = nearEnd.distanceTo(cuts[0]), second = nearEnd.distanceTo(cuts[1]);
    double nearest = first < second ? first : second;
    if (cuts.size() > 2)
        nearest = std::min(nearest, nearEnd.distanceTo(cuts[2]));
    return finish(from + towards * chordAngleOnArc(nearest));
}
