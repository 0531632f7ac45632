/// The recomputor of jogged radius dimensions: the line from the override centre, the jog, the chord-side line with
/// its arrowhead, the text and three definition points.
#pragma once

#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"

class PvRadialDimLargeRecomputor final : public PvDimRecomputor
{
public:
    /// A jog angle outside DIMJOGANG's range, which a file may hold, is taken at the nearer end of the range.
    void getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data) override;
    void buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style) override;
    void calcMeasurement(const PvDbDimStyleTableRecord& style) override;
    DimensionType dimensionType() const override { return DimensionType::JoggedRadius; }
    void mapLengths(const LengthMap& map) override;
    /// "R" before a value whose pattern has no "<>".
    PvString formatTolerance(double value, const ToleranceFormat& format) const override;

    PvGePoint3d center;
    PvGePoint3d chordPoint;
    PvGePoint3d overrideCenter;
    PvGePoint3d jogPoint;
    double jogAngle = 0;
    bool extArcOn = false;
    double extArcStartAngle = 0;
    double extArcEndAngle = 0;
};
