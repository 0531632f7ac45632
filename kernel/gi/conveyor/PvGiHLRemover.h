/// The stage that turns the wireframe of a scene into the lines a viewer sees.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/gi/spatial/PvSiSpatialIndex.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvCmTransparency.h"
#include "kernel/runtime/PvLineWeight.h"

#include <array>
#include <deque>
#include <memory>
#include <tuple>
#include <vector>

/// Takes x and y as the view plane and z as depth: a larger z is nearer the viewer, unless z is inverted. Geometry
/// must therefore arrive in view coordinates, without perspective.
///
/// While enabled it swallows everything that reaches it: lines and curves as polylines, surfaces as triangles. Once
/// the scene is drawn, process() cuts each polyline segment where triangles cover it and sends the visible pieces on
/// as two-point polylines, and each point that nothing covers as a point, in the colour and lineweight they were drawn
/// with. Disabled, it passes everything through. A segment in the plane of a mask's triangle is hidden by it when it
/// was drawn before the mask, and shows over it when it was drawn after.
class PvGiHLRemover final : public PvGiConveyorNode, public PvGiGeometrySimplifier
{
public:
    /// What a polyline was drawn with.
    struct Traits {
        PvGiMarker marker = 0;
        PvCmEntityColor color;
        PvLineWeight lineWeight{};
        /// What shows through the line, which a device that blends colours draws as it was drawn.
        PvCmTransparency transparency = PvCmTransparency::opaque();

        auto key() const
        {
            return std::tuple(marker, color.color(), static_cast<std::int32_t>(lineWeight), transparency.word());
        }
    };

    struct PolylineRecord {
        const Traits* traits = nullptr;
        /// How many polylines were collected before it.
        std::size_t order = 0;
        /// Drawn as one point: its visible piece is a pair of that point, which goes on as the point.
        bool isPoint = false;
        /// After process(): the visible pieces as pairs of points, in the order of the polyline's segments.
        PvArray<PvGePoint3d> visible;
        /// While collecting, the polyline's vertices; after process(), the hidden pieces as pairs when they are
        /// kept, else empty.
        PvArray<PvGePoint3d> points;
    };

    PvGiHLRemover();
    ~PvGiHLRemover() override;

    /// Removes the hidden lines from everything collected. With a destination it outputs the visible pieces and
    /// forgets the records; without one the records stay, with their pieces, until clearResults().
    void process();

    /// Puts the stage, enabled, between a view's output and the end of its conveyor, in the view's draw context and
    /// deviation, until drawVisible.
    void insertBetween(PvGiConveyorOutput& source, PvGiConveyorGeometry& destination, PvGiConveyorContext& context,
                       const PvGiDeviation& deviation);
    /// Processes what was collected, and takes the stage out again: the source draws straight into the destination.
    /// Does nothing while the stage is disabled.
    void drawVisible(PvGiConveyorOutput& source);

    void enable(bool on);
    bool isEnabled() const { return m_isEnabled; }
    /// Takes the pixel of the geometry that draws what the stage hands on, and where that geometry's picture lies, in
    /// the space in which both work: the stage then samples curves and stands the sides of a thickness edge on as the
    /// geometry would, and its lines are those that the geometry draws without it, less what faces hide. Again
    /// whenever the geometry's picture changes.
    void followPictureOf(const PvGiGeometrySimplifier& geometry);
    std::optional<PvGiSamplingWindow> samplingWindow() const override { return m_samplingWindow; }
    /// With z inverted a smaller z is nearer the viewer.
    void setInvertZ(bool on) { m_isZInverted = on; }
    bool isZInverted() const { return m_isZInverted; }
    /// While off, the faces that reach the stage hide nothing, as those that are seen through: their edges still reach
    /// it as lines. On when the stage is made.
    void setFacesHide(bool on) { m_facesHide = on; }
    bool facesHide() const { return m_facesHide; }
    /// Whether process() keeps the hidden pieces of each polyline in its record.
    void setKeepHidden(bool on) { m_keepsHidden = on; }
    bool keepHidden() const { return m_keepsHidden; }

    /// In the order they were collected.
    const std::deque<PolylineRecord>& results() const { return m_polylines; }
    void clearResults();

    void metafileProc(const PvGiPlacedMetafile&) override {}
    void setExtentsProc(const PvGeExtents3d&, bool) override {}

protected:
    PvGiConveyorGeometry& inputGeometry() override { return m_isEnabled ? *this : destGeometry(); }
    bool arrivesProjected() const override { return true; }

    void outputPolyline(std::span<const PvGePoint3d> points) override;
    void outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal) override;

private:
    class Triangle;
    class SegmentBox;
    class CandidateCollector;
    struct Interval {
        double begin;
        double end;
    };
    using Intervals = std::vector<Interval>;
    enum class Cover { None, Full, Part };

    /// Scratch of one run over the polylines.
    struct WorkContext {
        /// That of the polyline whose segments are tested.
        std::size_t order = 0;
        std::vector<const Triangle*> candidates;
        PvArray<PvGePoint3d> visible;
        PvArray<PvGePoint3d> hidden;
        Intervals hiddenIntervals;
        Intervals edgeIntervals;
    };

    const Traits& traitsRecord();
    /// Seen edge-on, a triangle hides nothing.
    static bool isSeenEdgeOn(const Triangle& triangle);
    void computeTolerances();
    void processPolyline(PolylineRecord& record, WorkContext& work);
    void processSegment(const PvGePoint3d& first, const PvGePoint3d& second, WorkContext& work) const;
    bool isPointHidden(const PvGePoint3d& first, const PvGePoint3d& second, const WorkContext& work) const;
    /// Of the segment from `from` along `direction`, of the polyline of that order, by `triangle`; the interval is in
    /// the segment's parameter.
    Cover hiddenInterval(const PvGePoint3d& from, const PvGeVector3d& direction, std::size_t order,
                         const Triangle& triangle, Interval& interval, bool* alongEdge) const;
    bool covers(const Intervals& intervals) const;
    void merge(Intervals& intervals, Interval added) const;
    Intervals complement(const Intervals& intervals, double from, double to) const;
    /// True when the list is empty: the whole segment is uncovered.
    bool emitPieces(const Intervals& covered, const PvGePoint3d& first, const PvGePoint3d& second,
                    PvArray<PvGePoint3d>& out) const;
    void emitVisible();
    void resetIndex();

    std::unique_ptr<PvSiSpatialIndex> m_index;
    std::deque<PolylineRecord> m_polylines;
    std::deque<Triangle> m_triangles;
    std::optional<PvGeExtents3d> m_triangleExtents;
    std::optional<PvGiSamplingWindow> m_samplingWindow;
    /// Sorted by key; a record lives as long as the stage, since polyline records point at it.
    std::vector<std::unique_ptr<Traits>> m_traits;

    double m_xyTolerance;
    double m_zTolerance;
    bool m_isEnabled = false;
    bool m_isZInverted = false;
    bool m_keepsHidden = false;
    bool m_facesHide = true;
};
