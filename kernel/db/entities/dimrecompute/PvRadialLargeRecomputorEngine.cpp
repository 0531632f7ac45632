#include "kernel/db/entities/dimrecompute/PvRadialLargeRecomputorEngine.h"

#include "kernel/db/entities/dimrecompute/PvDimPlaneMath.h"
#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"
#include "kernel/db/entities/dimrecompute/PvRadialRecomputorEngine.h"
#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"

#include <vector>

namespace {

enum VerticalPlace : std::int16_t { OnLine = 0, Below = 4 };

} // namespace

void PvRadialLargeRecomputorEngine::transformPoints(const PvGeMatrix3d& matrix)
{
    for (PvGePoint3d* point : {&center, &chordPoint, &overrideCenter, &jogPoint})
        *point = pvDimFlat(matrix * *point);
}

void PvRadialLargeRecomputorEngine::placeJog()
{
    PvGeVector3d toCenter = center - chordPoint;
    const double radius = toCenter.length();
    if (radius < center.distanceTo(overrideCenter)) {
        // An override centre beyond the arc, on the far side of the centre: the line runs from the chord point away
        // from the centre.
        PvGePoint3d meet;
        if (PvDimRecomputor::intersectLines(meet, center, overrideCenter, pvDimLeftNormal(toCenter), toCenter) &&
            meet.distanceTo(overrideCenter) > radius && (meet - overrideCenter).isCodirectionalTo(toCenter))
            toCenter.negate();
    }
    lineDir = pvDimUnit(toCenter);
    const double side = pvDimAngleBetween(toCenter, center - overrideCenter);
    const PvGeVector3d jogDir = pvDimTurned(toCenter, side > kPvPi ? -jogAngle : jogAngle);
    // Lines that do not meet leave the jog at its point.
    chordJogCorner = overrideJogCorner = jogPoint;
    PvDimRecomputor::intersectLines(chordJogCorner, chordPoint, jogPoint, toCenter, jogDir);
    PvDimRecomputor::intersectLines(overrideJogCorner, overrideCenter, jogPoint, toCenter, jogDir);
    arrowBase = chordPoint + arrowSize1 * lineDir;
    const bool onLine = PvGeLine2d(chordPoint.convert2d(), toCenter.convert2d()).isOn(textPosition.convert2d());
    clipAtText = onLine || hasTextRotation || horizontalText;
}

void PvRadialLargeRecomputorEngine::computeTextDirectionLarge()
{
    if (hasTextRotation || horizontalText)
        return;
    textDirection = center - chordPoint;
    const double toXAxis = pvDimAngleBetween(textDirection, textXAxis);
    if (toXAxis > kPvHalfPi && toXAxis < 3 * kPvHalfPi)
        textDirection.negate();
}

void PvRadialLargeRecomputorEngine::offsetTextLarge(int dimtmove)
{
    PvGeVector3d up;
    double offset = 0;
    if (hasTextRotation || horizontalText) {
        if (dimtmove >= 2 || dimtad == OnLine || !horizontalText)
            return;
        // A horizontal text clears an inclined line by the reach of its box across it.
        const PvGeVector3d along = center - chordPoint;
        up = pvDimUnit(PvGeVector3d::kZAxis.crossProduct(along));
        const double tilt = along.angleTo(PvGeVector3d::kXAxis);
        offset = std::cos(tilt) * textHeight(true) / 2 + std::sin(tilt) * textWidth(true) / 2;
    } else {
        if (dimtad == OnLine)
            return;
        up = pvDimUnit(PvGeVector3d::kZAxis.crossProduct(textDirection));
        offset = textHeight(false) / 2 + textGap + (textFramed ? textGap : 0);
    }
    if (dimtad == Below)
        up.negate();
    textPosition += offset * up;
    clipAtText = false;
}

void PvRadialLargeRecomputorEngine::placeTextDefaultLarge(int dimtmove)
{
    const double chordSide = chordJogCorner.distanceTo(chordPoint);
    textPosition = chordPoint + (arrowSize1 + (chordSide - arrowSize1) / 2) * lineDir;
    offsetTextLarge(dimtmove);
    clipAtText = dimtad == OnLine || hasTextRotation || horizontalText;
}

void PvRadialLargeRecomputorEngine::splitAtTextLarge()
{
    hasTextGap = false;
    if (!clipAtText)
        return;
    const std::array<PvGePoint2d, 4> corners =
        pvDimTurnedBox(textPosition, textWidth(true) / 2, textHeight(true) / 2, textAngle);
    const PvGeLineSeg2d chordSide(chordJogCorner.convert2d(), chordPoint.convert2d());
    std::vector<PvGePoint3d> crossings;
    if (!chordJogCorner.isEqualTo(chordPoint)) {
        for (int side = 0; side < 4; ++side) {
            if (const auto cut = chordSide.intersectWith(PvGeLineSeg2d(corners[side], corners[(side + 1) % 4])))
                crossings.emplace_back(cut->x, cut->y, 0);
        }
    }
    if (crossings.size() == 2) {
        const bool firstFarther = crossings[0].distanceTo(chordPoint) > crossings[1].distanceTo(chordPoint);
        textGapStart = firstFarther ? crossings[0] : crossings[1];
        textGapEnd = firstFarther ? crossings[1] : crossings[0];
        hasTextGap = true;
        textGapCount = 2;
    } else if (crossings.size() == 1) {
        const PvGePoint3d& cut = crossings[0];
        hasTextGap = true;
        textGapCount = 1;
        textGapEnd = cut;
        textGapStart = cut.distanceTo(chordPoint) < cut.distanceTo(chordJogCorner) ? chordJogCorner : arrowBase;
    }
}

bool PvRadialLargeRecomputorEngine::computeExtensionArcLarge(double startAngle, double endAngle, double dimexe,
                                                             double dimexo)
{
    const std::optional<PvDimExtensionArc> arc =
        pvDimExtensionArc(center, center.distanceTo(chordPoint), chordPoint, startAngle, endAngle, dimexe, dimexo);
    if (!arc)
        return false;
    extArcStart = arc->start;
    extArcEnd = arc->end;
    return true;
}
