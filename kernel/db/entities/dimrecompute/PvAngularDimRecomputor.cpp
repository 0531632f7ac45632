#include "kernel/db/entities/dimrecompute/PvAngularDimRecomputor.h"

#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimrecompute/PvAngularRecomputorEngine.h"
#include "kernel/db/entities/dimrecompute/PvDimPlaneMath.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/values/PvUnitsFormatter.h"
#include "kernel/geometry/curves/PvGeLine2d.h"

#include <string>
#include <utility>

namespace {

constexpr PvStringView kPlaceholder = u"<>";
constexpr PvStringView kDegreeCode = u"%%d";

enum AngularUnit : std::int16_t { Degrees = 0, DegreesMinutesSeconds = 1, Gradians = 2, Radians = 3, Surveyor = 4 };

/// The dimension's arc point, or that of the annotation scale's data being built.
PvGePoint3d arcPointOf(PvGePoint3d own, const PvDbDimensionObjectContextData* data)
{
    return data ? data->defPoint() : own;
}

/// DIMTP and DIMTM in radians: stored in degrees or gradians for those units, as they stand for the others.
double toleranceInRadians(double value, std::int16_t unit)
{
    switch (unit) {
    case Degrees:
    case DegreesMinutesSeconds: return value * kPvPi / 180;
    case Gradians: return value * kPvPi / 200;
    default: return value;
    }
}

} // namespace

// Reading and writing the dimension

void Pv3PointAngularDimRecomputor::getDimParams(const PvDbDimension& dimension,
                                                const PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::getDimParams(dimension, data);
    const auto& angular = *pvStrictCast<PvDb3PointAngularDimension>(&dimension);
    extLine1Point = angular.xLine1Point();
    extLine2Point = angular.xLine2Point();
    angleVertex = angular.centerPoint();
    dimLinePoint = arcPointOf(angular.arcPoint(), data);
    extArcOn = pvGetDimAngularExtArcOn(dimension);
}

void Pv3PointAngularDimRecomputor::mapLengths(const LengthMap& map)
{
    PvDimRecomputor::mapLengths(map);
    extLine1Point = map.world(extLine1Point);
    extLine2Point = map.world(extLine2Point);
    angleVertex = map.world(angleVertex);
}

void Pv3PointAngularDimRecomputor::setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::setDimParams(dimension, data);
    writeArcPoint(*pvStrictCast<PvDb3PointAngularDimension>(&dimension), data, dimLinePoint);
}

void Pv2LineAngularDimRecomputor::getDimParams(const PvDbDimension& dimension,
                                               const PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::getDimParams(dimension, data);
    const auto& angular = *pvStrictCast<PvDb2LineAngularDimension>(&dimension);
    arcPoint = arcPointOf(angular.arcPoint(), data);
    extLine1Point = angular.xLine1Start();
    extLine2Point = angular.xLine1End();
    angleVertex = angular.xLine2Start();
    dimLinePoint = angular.xLine2End();
    lineExtArcOn = pvGetDimAngularExtArcOn(dimension);
}

void Pv2LineAngularDimRecomputor::mapLengths(const LengthMap& map)
{
    Pv3PointAngularDimRecomputor::mapLengths(map);
    arcPoint = map.world(arcPoint);
}

void Pv2LineAngularDimRecomputor::setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::setDimParams(dimension, data);
    writeArcPoint(*pvStrictCast<PvDb2LineAngularDimension>(&dimension), data, arcPoint);
}

// Measuring

void Pv3PointAngularDimRecomputor::calcMeasurement(const PvDbDimStyleTableRecord&)
{
    pvDimRequireFinite({extLine1Point, extLine2Point, angleVertex, dimLinePoint, textPosition});
    Pv3PointAngularRecomputorEngine engine;
    engine.vertex = angleVertex;
    engine.arcPoint = dimLinePoint;
    engine.dimLineStart = extLine1Point;
    engine.dimLineEnd = extLine2Point;
    engine.transformPoints(PvGeMatrix3d::worldToPlane(normal));
    measurement = engine.measureAngle();
}

Pv2LineAngularDimRecomputor::Quadrant Pv2LineAngularDimRecomputor::calcAngleQuadrant() const
{
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    const PvGePoint3d line1Start = pvDimFlat(toPlane * extLine1Point);
    const PvGePoint3d line1End = pvDimFlat(toPlane * extLine2Point);
    const PvGePoint3d line2Start = pvDimFlat(toPlane * angleVertex);
    const PvGePoint3d line2End = pvDimFlat(toPlane * dimLinePoint);
    const PvGePoint3d planeArcPoint = pvDimFlat(toPlane * arcPoint);

    Quadrant q;
    q.dir1 = line2Start - line2End;
    q.dir2 = line1End - line1Start;
    std::optional<PvGePoint2d> crossing;
    if (!q.dir1.isZeroLength() && !q.dir2.isZeroLength()) {
        crossing = PvGeLine2d(line2End.convert2d(), q.dir1.convert2d())
                       .intersectWith(PvGeLine2d(line1Start.convert2d(), q.dir2.convert2d()));
    }
    q.linesMeet = crossing.has_value();
    if (crossing)
        q.vertex = {crossing->x, crossing->y, 0};
    else
        q.vertex = line2End.isEqualTo(line1End) || line2Start.isEqualTo(line1End) ? line1End : line1Start;
    q.radius = q.vertex.distanceTo(planeArcPoint);

    const auto quarterTurn = [&q] {
        q.dir1 = std::exchange(q.dir2, -q.dir1);
        ++q.turns;
    };
    if (pvDimAngleBetween(q.dir1, q.dir2) > kPvPi) {
        std::swap(q.dir1, q.dir2);
        ++q.turns;
    }
    if (pvDimAngleBetween(q.dir1, q.dir2) > kPvHalfPi)
        quarterTurn();
    const PvGeVector3d toArcPoint = planeArcPoint - q.vertex;
    const auto holdsArcPoint = [&] {
        return q.dir1.crossProduct(toArcPoint).z >= 0 && toArcPoint.crossProduct(q.dir2).z >= 0;
    };
    const auto reverse = [&q] {
        q.dir1.negate();
        q.dir2.negate();
    };
    if (!holdsArcPoint()) {
        reverse();
        if (!holdsArcPoint()) {
            quarterTurn();
            if (!holdsArcPoint())
                reverse();
        }
    }
    return q;
}

void Pv2LineAngularDimRecomputor::calcMeasurement(const PvDbDimStyleTableRecord&)
{
    pvDimRequireFinite({extLine1Point, extLine2Point, angleVertex, dimLinePoint, arcPoint, textPosition});
    const Quadrant q = calcAngleQuadrant();
    measurement = q.dir1.angleTo(q.dir2);
}

// The text

PvString Pv3PointAngularDimRecomputor::formatMeasurement(const PvDbDimStyleTableRecord& style)
{
    const int precision = style.dimadec() == -1 ? style.dimdec() : style.dimadec();
    const std::int16_t unit = style.dimaunit();
    const bool hasPlaceholder = dimText.contains(kPlaceholder);
    PvString out;
    if (!dimText.isEmpty() && !hasPlaceholder) {
        out = dimText;
    } else {
        ToleranceFormat format;
        format.limits = style.dimlim();
        format.tolerance = style.dimtol();
        format.unit = unit;
        format.minus = toleranceInRadians(style.dimtm(), unit);
        format.plus = toleranceInRadians(style.dimtp(), unit);
        format.toleranceZeroSuppression = style.dimazin();
        format.toleranceHeightFactor = style.dimtfac();
        format.tolerancePrecision = precision;
        format.roundingStep = 0.0;
        format.separator = static_cast<char16_t>(style.dimdsep());
        format.fractionFormat = 0;
        format.textHeight = textHeightAtOwnSize(style);
        format.zeroSuppression = style.dimazin();
        format.precision = precision;
        format.pattern = style.dimpost();
        PvString measured = formatTolerance(measurement, format);
        if (style.dimtolj() != 0)
            measured = PvString(u"\\A") + PvString::fromUtf8(std::to_string(style.dimtolj())) + u";" + measured;
        out = hasPlaceholder ? dimText : measured;
        if (hasPlaceholder)
            out.replace(kPlaceholder, measured);
    }
    out.replace(u"\\X", u"\\P");
    return out;
}

PvString Pv3PointAngularDimRecomputor::formatValue(double value, const ValueFormat& format) const
{
    const bool suppressLeading = format.zeroSuppression & 1;
    const bool suppressTrailing = format.zeroSuppression & 2;
    const auto decimal = [&](double number) {
        return formatDecimal(suppressLeading, suppressTrailing, format.precision, number, 0.0, format.separator);
    };
    switch (format.unit) {
    case Degrees:
    case Surveyor: return decimal(value * 180 / kPvPi) + kDegreeCode;
    case DegreesMinutesSeconds: {
        PvUnitsFormatter::Settings settings;
        settings.units = static_cast<std::int16_t>(PvUnitsFormatter::AngularUnits::DegreesMinutesSeconds);
        settings.precision = format.precision;
        PvString text = PvUnitsFormatter::formatAngle(value, settings);
        text.replace(u"d", kDegreeCode);
        return text;
    }
    case Gradians: return decimal(value * 200 / kPvPi) + u"g";
    case Radians: return decimal(value) + u"r";
    default: return {};
    }
}
