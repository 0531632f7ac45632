/// The recomputors of the dimensions drawn as an arc about a vertex: angular ones by a vertex and a point on each leg,
/// or between two lines, and arc-length ones. PvAngularDimBlock.cpp holds the build of the block that they share,
/// PvAngularDimRecomputor.cpp the angular kinds' data, measurement and text.
#pragma once

#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"
#include "kernel/geometry/PvGeMatrix3d.h"

class PvAngularRecomputorEngine;
class PvArcLenRecomputorEngine;
class PvDbMText;
class PvGeCircArc2d;

/// The steps of the block build that the angular and arc-length kinds share, in the order of a build; each kind fills
/// the engine with its points and lays its arc out between them.
class PvAngularBlockRecomputor : public PvDimRecomputor
{
protected:
    /// What one build keeps from step to step.
    struct Build {
        Build(PvAngularRecomputorEngine& e, const PvGeVector3d& normal);

        PvAngularRecomputorEngine& engine;
        PvGeMatrix3d toPlane;
        PvGeMatrix3d toWorld;
        PvSmartPtr<PvDbMText> text;
        PvSmartPtr<PvDbMText> label;
        PvSmartPtr<PvDbMText> rate;
        /// The arc-length kind's engine, null for the angular kinds. That kind keeps its user-placed text inside,
        /// turns arrowheads that lack room round when that text lies across their chord, draws its outer arcs
        /// whatever DIMSD1 and DIMSD2 say, and has no exception for DIMTMOVE 2 when its arrowheads do not fit.
        PvArcLenRecomputorEngine* arcLength = nullptr;
        bool arcSuppressed = false;
        /// DIMSD1 and DIMSD2, which a one-piece arc beside outside text switches off for the arrowheads.
        bool suppressArrow1 = false;
        bool suppressArrow2 = false;
    };

    /// The text axes, the text parameters, the text and the inspection texts.
    void startBuild(Build& build, const PvDbDimStyleTableRecord& style);
    /// The arc passes through text that the user placed with DIMTMOVE 0; the moved arc point goes to `arcPointOut`.
    void moveArcThroughText(Build& build, const PvDbDimStyleTableRecord& style, PvGePoint3d& arcPointOut) const;
    /// Arrowheads, fit and text placement, leaders and the cut of the arc around the text, once the arc is laid out.
    void placeText(Build& build, const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities);
    void appendArcsAndArrows(Build& build, const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const;
    void appendText(Build& build, const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const;
    /// The extension arc when `extArcOn`, the arc point that the dimension keeps, and the text's attachment.
    void finishBuild(Build& build, bool extArcOn, PvGePoint3d& arcPointOut, const PvDbDimStyleTableRecord& style,
                     PvDbEntityPtrArray& entities) const;

    /// Writes the arc point back: to the annotation scale's data, and to the dimension where that data is the
    /// default or there is none.
    template <class Dimension>
    static void writeArcPoint(Dimension& dimension, PvDbDimensionObjectContextData* data, const PvGePoint3d& point);

    /// An arc of the dimension line's traits about the engine's centre.
    void appendDimArc(const PvAngularRecomputorEngine& engine, double startAngle, double endAngle,
                      const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const;
    void appendDimArc(const PvAngularRecomputorEngine& engine, const PvGeCircArc2d& arc,
                      const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const;

private:
    void setUpArrows(PvAngularRecomputorEngine& engine, const PvDbDimStyleTableRecord& style) const;
    void placeDefaultText(Build& build, const PvDbDimStyleTableRecord& style);
    void placeUserText(Build& build, const PvDbDimStyleTableRecord& style);
    /// The text's direction: its own rotation from the text's horizontal, else the engine's.
    void orientText(Build& build) const;
    void appendArrowhead(const Build& build, int which, const PvDbDimStyleTableRecord& style,
                         PvDbEntityPtrArray& entities) const;
};

template <class Dimension>
void PvAngularBlockRecomputor::writeArcPoint(Dimension& dimension, PvDbDimensionObjectContextData* data,
                                             const PvGePoint3d& point)
{
    if (data) {
        data->setDefPoint(point);
        if (!data->isDefaultContextData())
            return;
    }
    dimension.setArcPoint(point);
}

class Pv3PointAngularDimRecomputor : public PvAngularBlockRecomputor
{
public:
    void getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data) override;
    void setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data) override;
    void buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style) override;
    /// The angle in radians, from 0 to 2π: the arc point may lie in the reflex part.
    void calcMeasurement(const PvDbDimStyleTableRecord& style) override;
    /// In the angular units, with every "\X" made a paragraph break.
    PvString formatMeasurement(const PvDbDimStyleTableRecord& style) override;
    DimensionType dimensionType() const override { return DimensionType::ThreePointAngular; }
    void mapLengths(const LengthMap& map) override;
    bool measuresLength() const override { return false; }
    /// `value` is an angle in radians, written in the angular unit `format.unit`; "" for another unit.
    PvString formatValue(double value, const ValueFormat& format) const override;

    /// A point on each leg, and the vertex; `dimLinePoint` is the point that the arc passes through.
    PvGePoint3d extLine1Point;
    PvGePoint3d extLine2Point;
    PvGePoint3d angleVertex;
    bool extArcOn = false;
};

/// The angle between two lines: `extLine1Point` and `extLine2Point` hold the first line's start and end,
/// `angleVertex` the second line's start and `dimLinePoint` its end.
class Pv2LineAngularDimRecomputor final : public Pv3PointAngularDimRecomputor
{
public:
    void getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data) override;
    void setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data) override;
    void buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style) override;
    /// The unsigned angle, from 0 to π, of the sector between the lines that holds the arc point.
    void calcMeasurement(const PvDbDimStyleTableRecord& style) override;
    DimensionType dimensionType() const override { return DimensionType::TwoLineAngular; }
    void mapLengths(const LengthMap& map) override;

    /// The sector between the lines that holds the arc point: its vertex, its two directions (not normalised), the
    /// distance of the arc point and the number of quarter turns taken to find it. Lines that do not meet have no
    /// vertex but an end of the first line.
    struct Quadrant {
        PvGePoint3d vertex;
        PvGeVector3d dir1;
        PvGeVector3d dir2;
        double radius = 0;
        int turns = 0;
        bool linesMeet = false;
    };
    Quadrant calcAngleQuadrant() const;

    PvGePoint3d arcPoint;
    bool lineExtArcOn = false;

private:
    /// The plane's points, in the order of the definition points: the arc point, the second line's start, the first
    /// line's start and end, the second line's end.
    void appendDefinitionPoints(const std::array<PvGePoint3d, 5>& points, PvDbEntityPtrArray& entities) const;
};
