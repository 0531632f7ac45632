/// The recomputor of arc-length dimensions: the angular build with a dimension arc laid out radially or parallel to
/// the bisector, the arc-length symbol before or above the text, and a leader from the text to the measured arc.
#pragma once

#include "kernel/db/entities/dimrecompute/PvAngularDimRecomputor.h"

class PvArcDimRecomputor final : public PvAngularBlockRecomputor
{
public:
    void getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data) override;
    void setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data) override;
    void buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style) override;
    /// The length of the arc between the extension lines, times the linear scale factor; DIMARCSYM plays no part.
    void calcMeasurement(const PvDbDimStyleTableRecord& style) override;
    DimensionType dimensionType() const override { return DimensionType::ArcLength; }
    void mapLengths(const LengthMap& map) override;

    /// The point that the dimension arc passes through, the points at the ends of the measured arc, and its centre.
    PvGePoint3d arcPoint;
    PvGePoint3d xLine1Point;
    PvGePoint3d xLine2Point;
    PvGePoint3d centerPoint;
    /// Copied, but neither the measurement nor the block reads them.
    bool partialArc = false;
    double arcStartParameter = 0;
    double arcEndParameter = 0;
    bool withLeader = false;
    std::int16_t dimarcsym = 0;

private:
    void setSymbolBackground(PvDbMText& text) const;
    void appendArcSymbol(PvArcLenRecomputorEngine& engine, const PvDbMText& text, const PvDbDimStyleTableRecord& style,
                         PvDbEntityPtrArray& entities) const;
    /// From the side of the text box that faces the centre to the measured arc, with the first arrowhead there.
    void appendLeader(PvArcLenRecomputorEngine& engine, const PvDbMText& text, const PvDbDimStyleTableRecord& style,
                      PvDbEntityPtrArray& entities) const;
};
