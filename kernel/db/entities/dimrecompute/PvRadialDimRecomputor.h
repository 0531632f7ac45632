/// The recomputors of radius and diameter dimensions, which share one build: dimension line pieces, arrowheads or
/// ticks, the text, the centre mark, an extension arc and two definition points.
#pragma once

#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"

class PvDbRadialDimension;
class PvRadialRecomputorEngine;

class PvRadialDimRecomputor : public PvDimRecomputor
{
public:
    void getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data) override;
    /// Also marks the text as placed by the user once the build has placed it, with the leader length it leaves.
    void setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data) override;
    void buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style) override;
    /// The radius, or the diameter, times the linear scale factor.
    void calcMeasurement(const PvDbDimStyleTableRecord& style) override;
    DimensionType dimensionType() const override { return DimensionType::Radial; }
    void mapLengths(const LengthMap& map) override;
    /// "R" or "%%c" before a value whose pattern has no placeholder of its own.
    PvString formatTolerance(double value, const ToleranceFormat& format) const override;

    /// Where the dimension line meets the circle; `dimLinePoint` is the centre, or a diameter's far chord point.
    PvGePoint3d chordPoint;
    /// A leader length that older files store becomes a user text position on the first build.
    double leaderLength = 0;
    bool extArcOn = false;
    double extArcStartAngle = 0;
    double extArcEndAngle = 0;
    /// The build turned the leader length into a text position, or laid out user-placed text.
    bool textPlacedByBuild = false;

protected:
    bool isDiametric() const { return dimensionType() == DimensionType::Diametric; }
    /// The dimension as this kind: NotThatKindOfClass for another, a diameter's class not being a radius's.
    virtual PvDbRadialDimension& ofKind(PvDbDimension& dimension) const;

private:
    void appendTick(const PvGePoint3d& tip, const PvGeVector3d& direction, double halfLength,
                    const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const;
    void appendCenterMark(const PvRadialRecomputorEngine& engine, const PvGeVector3d& xAxis, const PvGeVector3d& yAxis,
                          const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const;
    void appendExtensionArc(PvRadialRecomputorEngine& engine, const PvDbDimStyleTableRecord& style,
                            PvDbEntityPtrArray& entities) const;
};

class PvDiametricDimRecomputor final : public PvRadialDimRecomputor
{
public:
    void getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data) override;
    DimensionType dimensionType() const override { return DimensionType::Diametric; }

protected:
    PvDbRadialDimension& ofKind(PvDbDimension& dimension) const override;
};
