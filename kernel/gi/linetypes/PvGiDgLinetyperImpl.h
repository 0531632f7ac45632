/// The stage that draws DGN line styles: each component of the style lays its strokes along every curve.
#pragma once

#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGePolyline3d.h"
#include "kernel/gi/conveyor/PvGiOrthoClipper.h"
#include "kernel/gi/conveyor/PvGiXform.h"
#include "kernel/gi/linetypes/PvGiDgLinetypeData.h"
#include "kernel/gi/linetypes/PvGiDgLinetyper.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

#include <map>
#include <memory>
#include <optional>

/// Strokes that are drawn become polylines, or filled outlines when they are wide; strokes of no length dots; and
/// symbols stand on strokes, at the curve's ends and at a polyline's vertices. A curve that a component cannot lay
/// out (too short, more than kMaxRepetitions repetitions, segment mode on a curve that is no polyline, an offset path
/// that cannot be made) is drawn as it came. A style without components, and one whose pattern is shorter than the
/// least that is asked for, is drawn continuous: the sources then draw straight into the destination.
///
/// Along a curve the stage works in lengths from its start; a stroke that begins before the start or ends past the
/// end is cut there, and what it would have been beyond still sets its taper and where its symbol stands.
class PvGiDgLinetyperImpl final : public PvGiDgLinetyper, public PvGiGeometrySimplifier
{
    PV_DECLARE_CLASS(PvGiDgLinetyperImpl, PvGiDgLinetyper);

public:
    /// Of one component along one curve.
    static constexpr double kMaxRepetitions = 50000;

    PvGiDgLinetyperImpl();
    ~PvGiDgLinetyperImpl() override;

    /// `scale` is the effective one. Answers what the linetype's drawable said of itself, and continuous for one that
    /// does not open or describes no components.
    PvGiAttributes setLinetype(PvDbStub* id, double scale, double minPatternLength) override;
    void clearCache() override;
    void enableCache() override { setCacheEnabled(true); }
    void disableCache() override { setCacheEnabled(false); }
    bool isCacheEnabled() const override { return m_cacheEnabled; }
    void enable(bool on) override { m_enabled = on; }
    bool isEnabled() const override { return m_enabled; }
    bool isDashing() const override;
    void setAnalyticCircles(bool on) override { m_analyticCircles = on; }
    bool analyticCircles() const override { return m_analyticCircles; }
    void setAnalyticCurves(bool on) override { m_analyticCurves = on; }
    bool analyticCurves() const override { return m_analyticCurves; }
    void setDrawContext(PvGiConveyorContext* context) override;
    void setDeviation(const PvGiDeviation& source) override;
    void setDeviation(const PvGiDeviationTable& table) override;
    PvGiConveyorGeometry& activeGeometry() override { return isDashing() ? *this : destGeometry(); }
    PvGiDrawableTraits& dgLinetypeTraits() override { return m_traits; }

    /// The definition in use.
    const PvGiDgLinetypeData& currentDefinition() const { return *m_current; }
    /// The scale that strokes are drawn at, which the style's drawable may have changed.
    double effectiveScale() const { return m_effectiveScale; }

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                      PvGiMarker baseMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                     const PvGeVector3d* extrusion) override;
    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                   std::size_t segmentCount) override;
    using PvGiGeometrySimplifier::circleProc;
    void circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                    const PvGeVector3d* extrusion) override;
    using PvGiGeometrySimplifier::circularArcProc;
    void circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                         const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                         const PvGeVector3d* extrusion) override;
    void ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                      const PvGeVector3d* extrusion) override;
    void nurbsProc(const PvGeNurbCurve3d& curve) override;

    // What carries no line style.
    void xlineProc(const PvGePoint3d& base, const PvGeVector3d& way) override { destGeometry().xlineProc(base, way); }
    void rayProc(const PvGePoint3d& base, const PvGeVector3d& way) override { destGeometry().rayProc(base, way); }
    void meshProc(const PvGiMesh& mesh) override { destGeometry().meshProc(mesh); }
    void shellProc(const PvGiShell& shell) override { destGeometry().shellProc(shell); }
    void textProc(const PvGiText& text) override { destGeometry().textProc(text); }
    void shapeProc(const PvGiShape& shape) override { destGeometry().shapeProc(shape); }
    void rasterImageProc(const PvGiPlacedImage& image) override { destGeometry().rasterImageProc(image); }
    void metafileProc(const PvGiPlacedMetafile& metafile) override { destGeometry().metafileProc(metafile); }
    void setExtentsProc(const PvGeExtents3d& box, bool transform) override
    {
        destGeometry().setExtentsProc(box, transform);
    }
    void boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags) override
    {
        destGeometry().boundaryInfoProc(block, flags);
    }
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> kinds) override
    {
        destGeometry().ttfPolyDrawProc(outline, kinds);
    }

protected:
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    void outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal) override;

private:
    /// What the layout of one component along one curve found.
    struct Layout {
        double strokeScale = 1.0;
        double repetitions = 0;
        bool bounded = false;
        bool hasPhase = false;
        bool centered = false;
        int stretchable = 0;
        double stretchLength = 0.0;
        double phase = 0.0;
    };
    /// The curve being walked, by length from its start.
    struct Path;

    void setCacheEnabled(bool on);
    bool drawsContinuous() const;
    void describe(PvDbStub* id, PvGiDgLinetypeData& data, bool reset);
    void collectSymbols(PvGiDgLinetypeData& data);

    /// False when a component could not lay itself out; the curve is then drawn as it came.
    bool apply(const PvGeCurve3d& curve);
    bool applyComponent(const PvGiDgLinetypeComponent& component, const PvGeCurve3d& curve);
    std::optional<Layout> layout(const PvGiDgLinetypeComponent& component, double length, double scale);
    bool walk(const PvGiDgLinetypeComponent& component, const Layout& layout, const Path& path);
    void placePointSymbols(const PvGiDgLinetypeComponent& component, const Path& path);
    double componentScale(const PvGiDgLinetypeComponent& component) const;
    double viewScale(bool useFieldWidth) const;
    /// Of a polyline, built from its vertices; of another curve, an offset curve.
    std::unique_ptr<PvGeCurve3d> offsetPath(const PvGeCurve3d& curve, double distance) const;

    void drawStroke(const Path& path, double from, double to, const PvGiDgLinetypeStroke& stroke,
                    std::optional<double> endClamp, std::optional<double> startClamp);
    void drawDot(const Path& path, double at);
    void placeSymbol(const Path& path, double from, double to, const PvGiDgLinetypeStroke& stroke,
                     std::optional<double> endClamp, std::optional<double> startClamp);
    /// The outline of a wide stroke through the samples, which carry their lengths along the stroke.
    PvArray<PvGePoint3d> wideOutline(std::span<const PvGePoint3d> samples, std::span<const double> lengths,
                                     const PvGiDgLinetypeStroke& stroke, double from, double to) const;

    /// The normal of the primitive being drawn, facing up; Z for one without.
    void takePrimitive(const PvGeVector3d* normal, const PvGeVector3d* extrusion);
    template <class Draw>
    void withoutSegmentMode(Draw draw);

    bool m_enabled = true;
    bool m_cacheEnabled = false;
    bool m_analyticCircles = false;
    bool m_analyticCurves = false;

    PvGiDgLinetypeTraits m_traits;
    PvGiDgLinetypeData m_scratch;
    std::map<PvDbStub*, PvGiDgLinetypeData> m_cache;
    PvGiDgLinetypeData* m_current = &m_scratch;
    PvGiAttributes m_flags = PvGiAttribute::LinetypeContinuous;
    bool m_isTooDense = false;
    std::optional<PvDbStub*> m_lastId;
    double m_lastScale = 0.0;
    double m_effectiveScale = 1.0;
    double m_keyScale = 1.0;

    // The primitive being drawn.
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    const PvGeVector3d* m_extrusion = nullptr;
    bool m_segmentModeEnabled = true;
    bool m_insideSegment = false;
    int m_firstPointSymbol = -1;
    PvGePolyline3d m_polyline;

    // Where symbols are drawn.
    PvGiXform m_symbolTransform;
    PvGiOrthoClipper m_symbolClipper;
};
