/// The recomputor of ordinate dimensions: a leader with a jog from the feature to the text.
#pragma once

#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"
#include "kernel/geometry/PvGeExtents3d.h"

#include <vector>

class PvOrdinateDimRecomputor : public PvDimRecomputor
{
    PV_DECLARE_CLASS(PvOrdinateDimRecomputor, PvDimRecomputor);

    /// `dimLinePoint` is the origin.
    void getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data) override;
    void setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data) override;
    void buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style) override;
    /// The X or Y distance of the feature from the origin, in the text's horizontal, times DIMLFAC.
    void calcMeasurement(const PvDbDimStyleTableRecord& style) override;
    DimensionType dimensionType() const override { return DimensionType::Ordinate; }
    void mapLengths(const LengthMap& map) override;

    /// Appends where the segment crosses the box's edges, in x and y: the two vertical edges first.
    static void segmentBoxIntersections(const PvGePoint3d& start, const PvGePoint3d& end, const PvGeExtents3d& box,
                                        std::vector<PvGePoint3d>& points);

    /// In the world.
    PvGePoint3d featureLocation;
    PvGePoint3d leaderEndPoint;
    bool isXType = false;
};
