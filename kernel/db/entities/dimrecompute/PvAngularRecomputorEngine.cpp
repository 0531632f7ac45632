#include "kernel/db/entities/dimrecompute/PvAngularRecomputorEngine.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"

#include <utility>

PvAngularRecomputorEngine::PvAngularRecomputorEngine() = default;

void PvAngularRecomputorEngine::transformPoints(const PvGeMatrix3d& matrix)
{
    PvRecomputorEngine::transformPoints(matrix);
    vertex = pvDimFlat(matrix * vertex);
    arcPoint = pvDimFlat(matrix * arcPoint);
}

void PvAngularRecomputorEngine::setArrowParams(double size1, double size2, double fitSize, bool flip1, bool flip2)
{
    PvRecomputorEngine::setArrowParams(size1, size2, fitSize, flip1, flip2);
    arrow1Angle = chordAngleOnArc(arrowSize1);
    arrow2Angle = chordAngleOnArc(arrowSize2);
}

void PvAngularRecomputorEngine::orientExtensionLines()
{
    computeLegDirections();
    const PvGeVector3d toArcPoint = arcPoint - vertex;
    const double throughArcPoint =
        pvDimAngleBetween(extLine1Dir, toArcPoint) + pvDimAngleBetween(toArcPoint, extLine2Dir);
    if (!pvDimIsZero(throughArcPoint - pvDimAngleBetween(extLine1Dir, extLine2Dir))) {
        std::swap(dimLineStart, dimLineEnd);
        std::swap(extLine1Dir, extLine2Dir);
    }
    extLine1Dir.tryNormalize();
    extLine2Dir.tryNormalize();
    extLine1Distance = vertex.distanceTo(dimLineStart);
    radius = vertex.distanceTo(arcPoint);
}

void PvAngularRecomputorEngine::computeArcAngles()
{
    startAngle = pvDimAngleOf(splitPoint1 - arcCenter);
    endAngle = pvDimAngleOf(splitPoint2 - arcCenter);
    bisector = arcMidPoint.isEqualTo(arcCenter) ? -(extLine1Dir + extLine2Dir) : arcMidPoint - arcCenter;
    bisector.tryNormalize();
}

void PvAngularRecomputorEngine::arcPointFromText()
{
    orientExtensionLines();
    radius = textPosition.distanceTo(vertex);
    const double sweep = pvDimAngleBetween(extLine1Dir, extLine2Dir);
    const PvGeVector3d nearLeg1 = pvDimTurned(extLine1Dir, sweep / 3);
    const PvGeVector3d nearLeg2 = pvDimTurned(extLine2Dir, -sweep / 3);
    const PvGeVector3d toText = textPosition - vertex;
    const bool textNearerLeg1 = toText.angleTo(nearLeg2) > toText.angleTo(nearLeg1);
    arcPoint = vertex + radius * (textNearerLeg1 ? nearLeg2 : nearLeg1);
}

void PvAngularRecomputorEngine::setArrowSides()
{
    arrow1Inside = flipArrow1 ? !dimLineInside : dimLineInside;
    arrow2Inside = flipArrow2 ? !dimLineInside : dimLineInside;
}

void PvAngularRecomputorEngine::computeArrowDirections()
{
    const double side1 = arrow1Inside ? 1 : -1;
    const double side2 = arrow2Inside ? -1 : 1;
    arrowDir1 = pvDimTurned(side1 * pvDimLeftNormal(extLine1Dir), side1 * arrow1Angle / 2);
    arrowDir2 = pvDimTurned(side2 * pvDimLeftNormal(extLine2Dir), side2 * arrow2Angle / 2);
    // An arrowhead that takes no room and is flipped stands across its leg, as a tick does.
    if (flipArrow1 && pvDimIsZero(arrowSize1))
        arrowDir1 = pvDimTurned(arrowDir1, kPvHalfPi);
    if (flipArrow2 && pvDimIsZero(arrowSize2))
        arrowDir2 = pvDimTurned(arrowDir2, kPvHalfPi);
}

PvGeCircArc2d PvAngularRecomputorEngine::arcBetween(double fromAngle, double toAngle) const
{
    return PvGeCircArc2d(arcCenter.convert2d(), radius, fromAngle, toAngle);
}

void PvAngularRecomputorEngine::setOuterArc(PvGeCircArc2d& arc, bool& has, double fromAngle, double toAngle) const
{
    arc = arcBetween(fromAngle, toAngle);
    has = true;
}

void PvAngularRecomputorEngine::computeOuterArcs(double arrowSize, bool dimsoxd)
{
    const double arrowChord = chordAngleOnArc(arrowSize);
    const bool textBeside = !textInside && !userPositioned;
    const bool besideLeg1 = dimjust == 0 || dimjust == 2;
    const bool besideLeg2 = dimjust == 1;
    if (!dimLineInside && dimsoxd) {
        // Without arrowheads outside, a stretch of arc twice their size leads to the text beside the leg.
        if (textBeside && besideLeg1 && !arrow1Inside)
            setOuterArc(outerArc1, hasOuterArc1, startAngle - 2 * arrowChord, startAngle);
        if (textBeside && besideLeg2 && !arrow2Inside)
            setOuterArc(outerArc2, hasOuterArc2, endAngle, endAngle + 2 * arrowChord);
    } else if (!dimLineInside) {
        if (pvDimIsZero(arrowSize1) && pvDimIsZero(arrowSize2))
            return;
        if (!arrow1Inside)
            setOuterArc(outerArc1, hasOuterArc1, startAngle - arrow1Angle - arrowChord, startAngle - arrow1Angle);
        if (!arrow2Inside)
            setOuterArc(outerArc2, hasOuterArc2, endAngle + arrow2Angle, endAngle + arrow2Angle + arrowChord);
    } else if (textBeside) {
        if (besideLeg1)
            setOuterArc(outerArc1, hasOuterArc1, startAngle - arrowChord, startAngle);
        if (besideLeg2)
            setOuterArc(outerArc2, hasOuterArc2, endAngle, endAngle + arrowChord);
    }
    if (flipArrow1 && !arrow1Inside && !pvDimIsZero(arrow1Angle))
        setOuterArc(outerArc1, hasOuterArc1, startAngle - arrow1Angle - arrowChord, startAngle - arrow1Angle);
    if (flipArrow2 && !arrow2Inside && !pvDimIsZero(arrow2Angle))
        setOuterArc(outerArc2, hasOuterArc2, endAngle + arrow2Angle, endAngle + arrow2Angle + arrowChord);
}

void PvAngularRecomputorEngine::trimArcForArrows()
{
    arcStartAngle = arrow1Inside ? startAngle + arrow1Angle : startAngle;
    arcEndAngle = arrow2Inside ? endAngle - arrow2Angle : endAngle;
}

std::array<PvGePoint2d, 4> PvAngularRecomputorEngine::textBoxCorners(double halfWidth, double halfHeight) const
{
    return pvDimTurnedBox(textPosition, halfWidth, halfHeight, textAngle);
}

std::array<PvGeLineSeg2d, 4> PvAngularRecomputorEngine::textBoxSides(double halfWidth, double halfHeight) const
{
    const std::array<PvGePoint2d, 4> c = textBoxCorners(halfWidth, halfHeight);
    return {PvGeLineSeg2d(c[0], c[1]), PvGeLineSeg2d(c[1], c[2]), PvGeLineSeg2d(c[2], c[3]), PvGeLineSeg2d(c[3], c[0])};
}

void PvAngularRecomputorEngine::splitArcAroundText()
{
    const auto keepWhole = [this] {
        gapStartAngle = endAngle;
        gapEndAngle = startAngle;
        splitCount = 1;
    };
    if (!clipAtText)
        return keepWhole();
    calcTextBox();
    // The sides of the box itself, which may lie off centre around `textPosition`.
    const PvGePoint3d low = textBox.minPoint(), high = textBox.maxPoint();
    const PvGePoint3d corners[] = {{low.x, low.y, 0}, {low.x, high.y, 0}, {high.x, high.y, 0}, {high.x, low.y, 0}};
    PvGePoint2d turned[4];
    for (int i = 0; i < 4; ++i)
        turned[i] = pvDimTurned(corners[i], textAngle, textPosition).convert2d();
    const PvGeCircArc2d arc = arcBetween(startAngle, endAngle);
    std::vector<PvGePoint3d> cuts;
    for (int side = 0; side < 4; ++side) {
        for (const PvGePoint2d& cut : arc.intersectWith(PvGeLineSeg2d(turned[side], turned[(side + 1) % 4])))
            cuts.emplace_back(cut.x, cut.y, 0);
    }
    if (cuts.size() != 2)
        return keepWhole();
    const PvGeVector3d c0 = cuts[0] - arcCenter, c1 = cuts[1] - arcCenter;
    const bool inOrder = c0.crossProduct(c1).z >= 0;
    const PvGePoint3d& startCut = inOrder ? cuts[0] : cuts[1];
    const PvGePoint3d& endCut = inOrder ? cuts[1] : cuts[0];
    gapStartAngle = pvDimAngleOf(startCut - arcCenter);
    gapEndAngle = pvDimAngleOf(endCut - arcCenter);
    if (arrowSize1 > splitPoint1.distanceTo(startCut) || splitPoint2.distanceTo(endCut) < arrowSize2)
        dimLineInside = false;
}

void PvAngularRecomputorEngine::computeTextAngles()
{
    if (splitCount == 2) {
        textEndAngle = gapEndAngle;
        textStartAngle = gapStartAngle;
        return;
    }
    const double middle = pvDimAngleOf(textPosition - arcCenter);
    const double halfText = chordAngleOnArc(textWidth(false) / 2);
    gapAngle = chordAngleOnArc(textGap);
    textEndAngle = middle + gapAngle + halfText;
    textStartAngle = middle - gapAngle - halfText;
}

void PvAngularRecomputorEngine::finalArcPoint()
{
    const double third = angle / 3;
    const PvGePoint3d nearLeg1 = pvDimTurned(arrowTip1, third, arcCenter);
    const PvGePoint3d nearLeg2 = pvDimTurned(arrowTip2, -third, arcCenter);
    const double toLeg1 = textPosition.distanceTo(nearLeg1), toLeg2 = textPosition.distanceTo(nearLeg2);
    arcPoint = toLeg2 >= toLeg1 && !pvDimIsZero(toLeg1 - toLeg2) ? nearLeg2 : nearLeg1;
}

// The 3-point engine.

void Pv3PointAngularRecomputorEngine::computeLegDirections()
{
    extLine1Dir = dimLineStart - vertex;
    extLine2Dir = dimLineEnd - vertex;
    const PvGeVector3d toArcPoint = arcPoint - vertex;
    const auto isZero = [](const PvGeVector3d& v) { return v.length() < kPvDimZero; };
    // The smaller turn from `from` to the arc point, and its axis.
    const auto turnTowardsArcPoint = [&](const PvGeVector3d& from, double factor) {
        const double aboutPlusZ = pvDimAngleBetween(from, toArcPoint);
        const double aboutMinusZ = from.angleTo(toArcPoint, -PvGeVector3d::kZAxis);
        const bool plus = aboutPlusZ <= aboutMinusZ;
        return PvGeVector3d(from).rotateBy(factor * (plus ? aboutPlusZ : aboutMinusZ),
                                           plus ? PvGeVector3d::kZAxis : -PvGeVector3d::kZAxis);
    };
    if (isZero(extLine1Dir)) {
        if (isZero(extLine2Dir) || isZero(toArcPoint))
            extLine1Dir = extLine2Dir = PvGeVector3d::kYAxis;
        else
            extLine1Dir = turnTowardsArcPoint(extLine2Dir, 3);
    } else if (isZero(extLine2Dir)) {
        // Rebuilt with half the turn of the first leg's rebuild: the arc point then lies two thirds of the way.
        if (isZero(toArcPoint))
            extLine1Dir = extLine2Dir = PvGeVector3d::kYAxis;
        else
            extLine2Dir = turnTowardsArcPoint(extLine1Dir, 1.5);
    }
    extLine1Dir.tryNormalize();
    extLine2Dir.tryNormalize();
}

double Pv3PointAngularRecomputorEngine::measureAngle()
{
    orientExtensionLines();
    angle = pvDimAngleBetween(extLine1Dir, extLine2Dir);
    return angle;
}

void Pv3PointAngularRecomputorEngine::computeArcGeometry()
{
    measureAngle();
    arcCenter = vertex;
    PvGeVector3d middle = extLine1Dir + extLine2Dir;
    if (middle.isZeroLength())
        middle = pvDimLeftNormal(dimLineStart - dimLineEnd);
    splitPoint1 = arcCenter + radius * extLine1Dir;
    splitPoint2 = arcCenter + radius * extLine2Dir;
    middle.tryNormalize();
    if (angle > kPvPi)
        middle.negate();
    arcMidPoint = arcCenter + radius * middle;
    arrowTip1 = splitPoint1;
    arrowTip2 = splitPoint2;
}

void Pv3PointAngularRecomputorEngine::placeTextDefault(double offset)
{
    calcTextBox();
    PvAngularRecomputorEngine::placeTextDefault(offset);
}
