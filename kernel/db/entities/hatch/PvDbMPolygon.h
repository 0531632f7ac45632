/// The MPolygon: closed polyline loops filled with a pattern, a solid or a gradient, through a hatch of its own.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/geometry/PvGeVector2d.h"

class PvDbCircle;
class PvDb2dPolyline;
class PvDbPolyline;

/// The hatch inside keeps the loops, the pattern, the gradient and the fill colour, and draws the fill; the MPolygon
/// adds loop editing that can refuse crossings, its own file layouts, the outlines and explode into polylines. Loop
/// vertices lie in the plane of the hatch's normal and elevation, moved by the offset vector.
class PvDbMPolygon : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbMPolygon, PvDbEntity);

    PvDbMPolygon();

    /// Needs write access: a caller may change it.
    PvSmartPtr<PvDbHatch> hatch();
    double elevation() const;
    void setElevation(double elevation);
    const PvGeVector3d& normal() const;
    void setNormal(const PvGeVector3d& normal);
    const PvGeVector2d& offsetVector() const { return checked(m_offset); }

    /// Strokes the fill's pattern anew, at most as many strokes as the drawing allows when `limited` (100,000
    /// outside a drawing), else all; the hatch's answer. NotThatKindOfClass when the data of the current annotation
    /// scale is no hatch's.
    PvResult evaluateHatch(bool limited) const;
    PvDbHatch::HatchPatternType patternType() const;
    const PvString& patternName() const;
    void setPattern(PvDbHatch::HatchPatternType type, PvStringView name);
    double patternAngle() const;
    void setPatternAngle(double angle);
    double patternSpace() const;
    void setPatternSpace(double spacing);
    double patternScale() const { return patternSpace(); }
    void setPatternScale(double scale);
    bool patternDouble() const;
    void setPatternDouble(bool crossed);
    /// 0 for a solid fill.
    std::size_t numPatternDefinitions() const;
    PvHatchPatternLine getPatternDefinitionAt(std::size_t index) const;
    PvCmColor patternColor() const;
    void setPatternColor(const PvCmColor& color);
    std::optional<double> getArea() const;

    std::size_t numLoops() const;
    /// InvalidInput at or past the last loop; a negative index throws InvalidIndex. The bulges are left as they are
    /// for a loop without them.
    PvResult getLoopAt(std::ptrdiff_t index, PvArray<PvGePoint2d>& vertices, PvArray<double>& bulges) const;
    /// With `excludeCrossing`, a loop that meets an existing one, touching included, gives AmbiguousInput and is not
    /// added.
    PvResult appendLoop(std::span<const PvGePoint2d> vertices, std::span<const double> bulges, bool excludeCrossing,
                        double tolerance);
    /// InvalidIndex below 0 or past the loop count.
    PvResult insertLoopAt(std::ptrdiff_t index, std::span<const PvGePoint2d> vertices, std::span<const double> bulges,
                          bool excludeCrossing, double tolerance);
    /// InvalidIndex below 0 or at or past the loop count.
    PvResult removeLoopAt(std::ptrdiff_t index);
    /// The loop of a polyline or a circle, taken into this plane.
    PvResult appendLoopFrom(const PvDbPolyline& polyline, bool excludeCrossing, double tolerance);
    PvResult appendLoopFrom(const PvDb2dPolyline& polyline, bool excludeCrossing, double tolerance);
    PvResult appendLoopFrom(const PvDbCircle& circle, bool excludeCrossing, double tolerance);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    void doApplyDatabaseDefaults(PvDbDatabase& database) override;
    /// The fill through the hatch, in the hatch's colour, then each loop's outline in the MPolygon's.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// One closed polyline per loop; the fill is left out.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    bool crosses(std::span<const PvGePoint2d> vertices, std::span<const double> bulges, double tolerance) const;
    /// From the plane of that normal and elevation into this one.
    PvArray<PvGePoint2d> toThisPlane(std::span<const PvGePoint2d> vertices, const PvGeVector3d& normal,
                                     double elevation) const;
    PvGeMatrix3d worldToPlane() const;
    void readDxfLoop(PvDbDxfFiler& filer, int type);
    void attachHatchToDatabase();

    std::int32_t m_version = 1;
    PvSmartPtr<PvDbHatch> m_hatch;
    std::int32_t m_degenerateLoops = 0;
    PvGeVector2d m_offset;
};

using PvDbMPolygonPtr = PvSmartPtr<PvDbMPolygon>;
