/// The recomputors of the linear dimensions: aligned, whose line runs along its two points, and rotated, whose line
/// runs at a fixed angle.
#pragma once

#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"

class PvAlignedRecomputorEngine;

/// PvAlignedDimRecomputor.cpp holds the data and the measurement, PvAlignedDimBlock.cpp the block.
class PvAlignedDimRecomputor : public PvDimRecomputor
{
    PV_DECLARE_CLASS(PvAlignedDimRecomputor, PvDimRecomputor);

    void getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data) override;
    void setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data) override;
    void buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style) override;
    /// Moves the dimension line point onto the second extension line.
    void preprocessDimPoints(const PvDbDimStyleTableRecord& style) override;
    void calcMeasurement(const PvDbDimStyleTableRecord& style) override;
    /// Keeps "\X", where the build splits the text into the parts above and below the line.
    PvString formatMeasurement(const PvDbDimStyleTableRecord& style) override;
    DimensionType dimensionType() const override { return DimensionType::Aligned; }
    void mapLengths(const LengthMap& map) override;
    /// Where the dimension line through `dimLinePoint` meets the first extension line; the others are copied.
    virtual void calcDimLinePoints(PvGePoint3d& extLine1Out, PvGePoint3d& dimLine1Out, PvGePoint3d& extLine2Out,
                                   PvGePoint3d& dimLine2Out, const PvGePoint3d& dimLinePoint,
                                   const PvGePoint3d& extLine1Origin, const PvGePoint3d& extLine2Origin) const;

    /// In the world.
    PvGePoint3d extLine1Point;
    PvGePoint3d extLine2Point;
    /// From the dimension line to the extension lines, radians; 0 for perpendicular lines.
    double oblique = 0.0;
    bool jogSymbolOn = false;
    PvGePoint3d jogSymbolPosition;
    /// A factor of the text height.
    double jogSymbolHeight = 5.0;

protected:
    /// The rotation of the dimension line; 0 for an aligned dimension.
    virtual double lineRotation() const { return 0.0; }
    /// Oblique angles beyond this are damage, and count as 0.
    virtual double largestOblique() const;
    void readLinearData(const PvDbAlignedDimension& dimension, const PvDbDimensionObjectContextData* data);
    /// From the second origin to the first, in the plane, without the elevation.
    PvGeVector3d originsInPlane() const;
    /// The dimension as the kind's class: NotThatKindOfClass for another, the other linear kind included.
    virtual PvDbAlignedDimension& linearOf(PvDbDimension& dimension) const;
};

class PvRotatedDimRecomputor final : public PvAlignedDimRecomputor
{
    PV_DECLARE_CLASS(PvRotatedDimRecomputor, PvAlignedDimRecomputor);

    void getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data) override;
    void preprocessDimPoints(const PvDbDimStyleTableRecord& style) override;
    void calcMeasurement(const PvDbDimStyleTableRecord& style) override;
    DimensionType dimensionType() const override { return DimensionType::Rotated; }
    void calcDimLinePoints(PvGePoint3d& extLine1Out, PvGePoint3d& dimLine1Out, PvGePoint3d& extLine2Out,
                           PvGePoint3d& dimLine2Out, const PvGePoint3d& dimLinePoint, const PvGePoint3d& extLine1Origin,
                           const PvGePoint3d& extLine2Origin) const override;

    /// Of the dimension line, from the plane's X axis, radians.
    double rotation = 0.0;

protected:
    double lineRotation() const override { return rotation; }
    double largestOblique() const override;
    PvDbAlignedDimension& linearOf(PvDbDimension& dimension) const override;
};
