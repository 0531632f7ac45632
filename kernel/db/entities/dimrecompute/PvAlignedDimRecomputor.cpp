#include "kernel/db/entities/dimrecompute/PvAlignedDimRecomputor.h"

#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvError.h"

#include <cmath>
#include <numbers>

PV_DEFINE_CLASS(PvAlignedDimRecomputor);
PV_DEFINE_CLASS(PvRotatedDimRecomputor);

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kZero = 1e-10;
constexpr double kLargestAlignedOblique = 1e17;
constexpr double kLargestRotatedOblique = 1e10;

bool isZero(double value)
{
    return std::abs(value) <= kZero;
}

double cross(const PvGeVector3d& u, const PvGeVector3d& v)
{
    return u.x * v.y - u.y * v.x;
}

PvGeVector3d rotated(PvGeVector3d v, double angle)
{
    return v.rotateBy(angle, PvGeVector3d::kZAxis);
}

} // namespace

// Aligned

double PvAlignedDimRecomputor::largestOblique() const
{
    return kLargestAlignedOblique;
}

void PvAlignedDimRecomputor::readLinearData(const PvDbAlignedDimension& dimension,
                                            const PvDbDimensionObjectContextData* data)
{
    extLine1Point = dimension.xLine1Point();
    extLine2Point = dimension.xLine2Point();
    dimLinePoint = data ? data->defPoint() : dimension.dimLinePoint();
    oblique = dimension.oblique();
    if (!(std::abs(oblique) <= largestOblique()))
        oblique = 0.0;
    jogSymbolOn = pvGetDimJogSymbolOn(dimension);
    jogSymbolPosition = pvGetDimJogSymbolPosition(dimension);
    jogSymbolHeight = pvGetDimJogSymbolHeight(dimension);
}

PvDbAlignedDimension& PvAlignedDimRecomputor::linearOf(PvDbDimension& dimension) const
{
    return *pvStrictCast<PvDbAlignedDimension>(&dimension);
}

void PvAlignedDimRecomputor::getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::getDimParams(dimension, data);
    readLinearData(linearOf(const_cast<PvDbDimension&>(dimension)), data);
}

void PvAlignedDimRecomputor::mapLengths(const LengthMap& map)
{
    PvDimRecomputor::mapLengths(map);
    extLine1Point = map.world(extLine1Point);
    extLine2Point = map.world(extLine2Point);
    jogSymbolPosition = map.world(jogSymbolPosition);
}

void PvAlignedDimRecomputor::setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::setDimParams(dimension, data);
    PvDbAlignedDimension& linear = linearOf(dimension);
    if (!data || data->isDefaultContextData())
        linear.setDimLinePoint(dimLinePoint);
    if (data)
        data->setDefPoint(dimLinePoint);
    if (jogSymbolOn && linear.database())
        pvSetDimJogSymbolPosition(linear, jogSymbolPosition);
}

void PvAlignedDimRecomputor::preprocessDimPoints(const PvDbDimStyleTableRecord& style)
{
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    const PvGePoint3d p1 = toPlane * extLine1Point;
    const PvGePoint3d p2 = toPlane * extLine2Point;
    const PvGePoint3d d = toPlane * dimLinePoint;
    // A dimension line that follows the text stays where the text put it.
    if ((userTextPosition && style.dimtmove() == 0) || p1.isEqualTo(p2))
        return;
    const PvGeVector3d along = p1 - p2;
    PvGeVector3d across = PvGeVector3d::kZAxis.crossProduct(along);
    if (across.isZeroLength())
        return;
    if (!isZero(oblique))
        across = rotated(across, oblique - kPi / 2.0);
    PvGePoint3d moved = p2;
    // Extension lines parallel to the dimension line meet it nowhere: the point stays.
    if (!intersectLines(moved, p2, d, across, along))
        return;
    moved.z = p2.z;
    dimLinePoint = PvGeMatrix3d::planeToWorld(normal) * moved;
}

PvGeVector3d PvAlignedDimRecomputor::originsInPlane() const
{
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    PvGeVector3d between = toPlane * extLine1Point - toPlane * extLine2Point;
    between.z = 0.0;
    return between;
}

void PvAlignedDimRecomputor::calcMeasurement(const PvDbDimStyleTableRecord&)
{
    measurement = originsInPlane().length() * dimlfac;
}

PvString PvAlignedDimRecomputor::formatMeasurement(const PvDbDimStyleTableRecord& style)
{
    return formatDimText(style);
}

void PvAlignedDimRecomputor::calcDimLinePoints(PvGePoint3d& extLine1Out, PvGePoint3d& dimLine1Out,
                                               PvGePoint3d& extLine2Out, PvGePoint3d& dimLine2Out,
                                               const PvGePoint3d& point, const PvGePoint3d& extLine1Origin,
                                               const PvGePoint3d& extLine2Origin) const
{
    extLine1Out = extLine1Origin;
    extLine2Out = extLine2Origin;
    dimLine2Out = point;
    dimLine1Out = extLine1Origin + (point - extLine2Origin);
}

// Rotated

double PvRotatedDimRecomputor::largestOblique() const
{
    return kLargestRotatedOblique;
}

PvDbAlignedDimension& PvRotatedDimRecomputor::linearOf(PvDbDimension& dimension) const
{
    return *pvStrictCast<PvDbRotatedDimension>(&dimension);
}

void PvRotatedDimRecomputor::getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::getDimParams(dimension, data);
    const auto& rotatedDimension = *pvStrictCast<PvDbRotatedDimension>(&dimension);
    rotation = rotatedDimension.rotation();
    readLinearData(rotatedDimension, data);
}

void PvRotatedDimRecomputor::preprocessDimPoints(const PvDbDimStyleTableRecord&)
{
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    PvGePoint3d p2 = toPlane * extLine2Point;
    PvGePoint3d d = toPlane * dimLinePoint;
    const double elevation = d.z;
    p2.z = d.z = 0.0;
    const PvGeVector3d across =
        rotated(PvGeVector3d::kYAxis, isZero(oblique) ? rotation : rotation + oblique - kPi / 2.0);
    const PvGeVector3d along = rotated(PvGeVector3d::kXAxis, rotation);
    PvGePoint3d moved = d;
    if (!intersectLines(moved, d, p2, along, across))
        return;
    moved.z = elevation;
    dimLinePoint = PvGeMatrix3d::planeToWorld(normal) * moved;
}

void PvRotatedDimRecomputor::calcMeasurement(const PvDbDimStyleTableRecord&)
{
    const PvGeVector3d across(-std::sin(rotation), std::cos(rotation), 0.0);
    measurement = std::abs(cross(across, originsInPlane())) * dimlfac;
}

void PvRotatedDimRecomputor::calcDimLinePoints(PvGePoint3d& extLine1Out, PvGePoint3d& dimLine1Out,
                                               PvGePoint3d& extLine2Out, PvGePoint3d& dimLine2Out,
                                               const PvGePoint3d& point, const PvGePoint3d& extLine1Origin,
                                               const PvGePoint3d& extLine2Origin) const
{
    extLine1Out = extLine1Origin;
    extLine2Out = extLine2Origin;
    dimLine2Out = point;
    const PvGeVector3d toOrigin = extLine2Origin - point;
    if (toOrigin.length() > kZero) {
        const PvGeVector3d along = rotated(toOrigin, isZero(oblique) ? kPi / 2.0 : -oblique);
        const double denominator = cross(toOrigin, along);
        if (isZero(denominator))
            return;
        const double s = cross(toOrigin, extLine1Origin - point) / denominator;
        dimLine1Out = point + along * s;
        return;
    }
    const PvGeVector3d along = rotated(PvGeVector3d::kXAxis, rotation);
    const PvGeVector3d across = rotated(PvGeVector3d::kYAxis, rotation + (isZero(oblique) ? 0.0 : oblique - kPi / 2.0));
    PvGePoint3d crossing = dimLine1Out;
    if (intersectLines(crossing, point, extLine1Origin, along, across)) {
        dimLine1Out.x = crossing.x;
        dimLine1Out.y = crossing.y;
    }
}
