/// The last stage of a selection pass: it tests what drawables draw against an area of the view, and tells a
/// reactor which of them it meets.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"

#include <memory>
#include <vector>

class PvGiViewport;

/// How a selection area takes what it meets.
enum class PvGiSelectionMode {
    Window = 0,   ///< What lies wholly inside the rectangle or polygon.
    Crossing = 1, ///< What lies inside it or crosses its edges.
    Fence = 2,    ///< What crosses the open chain of points.
    WindowPolygon = 3,
    CrossingPolygon = 4,
    Point = 16, ///< A crossing pick; in a shaded view the hits are told nearest first once the pass ends.
};

/// The caller's object, told of each drawable that a selection takes.
class SelectionReactor
{
public:
    /// Bits of an answer.
    static constexpr std::uint32_t kContinue = 0;
    static constexpr std::uint32_t kStop = 0x1;           ///< End the selection.
    static constexpr std::uint32_t kSkipDrawable = 0x2;   ///< Test no more of this drawable.
    static constexpr std::uint32_t kNoPaths = 0x80000000; ///< Give me the drawable alone.

    virtual ~SelectionReactor() = default;
    /// `path` leads from the drawable that was met up to the top-level one.
    virtual std::uint32_t selected(const PvGiPathNode& path, const PvGiViewport& viewport) = 0;
    /// For a reactor whose other form answers kNoPaths.
    virtual std::uint32_t selected(const PvGiPathNode& /*drawable*/) { return kContinue; }
};

/// Asks the reactor, with an empty path, whether it takes paths: false when it answers kNoPaths. An exception from
/// the reactor counts as taking them. Without a viewport it is asked with one that transforms nothing.
bool pvGiNotifySelected(const PvGiViewport* viewport, SelectionReactor& reactor);

/// Geometry arrives in the coordinates of the selection points, with its depth in z. Curves, text and faces are
/// tested as the polylines and triangles that they break into; rectangles test shells and measured text by their
/// corners first. Nothing goes on to the destination.
///
/// A window marks the drawables that reach outside it and reports the others as each ends (check); other modes
/// report a drawable as soon as it is met. A point pick in a shaded view collects its hits instead, with their
/// depths, and reports them nearest first when the pass ends.
class PvGiSelectProc final : public PvRxObject, public PvGiConveyorNode, public PvGiGeometrySimplifier
{
    PV_DECLARE_CLASS(PvGiSelectProc, PvRxObject);

public:
    static constexpr PvStringView kClassName = u"PvGiSelectProc";
    /// What check is given once the last drawable of the pass has ended.
    static constexpr std::uint32_t kEndOfPass = 0x80000000;
    /// What check is given when a drawable inside another ends.
    static constexpr std::uint32_t kNestedEnd = 0x1;

    /// Through the class of that name: NotInitializedYet when none is registered, NotThatKindOfClass when it makes
    /// something else.
    static PvSmartPtr<PvGiSelectProc> createObject();

    PvGiSelectProc();
    ~PvGiSelectProc() override;

    /// Two points of a window or crossing stand for the rectangle between them. Answers whether the reactor takes
    /// paths. The reactor must outlive the pass.
    bool setSelection(std::span<const PvGePoint2d> points, PvGiSelectionMode mode, SelectionReactor* reactor);
    /// The area as it is tested, and the mode as it was given.
    void selection(PvArray<PvGePoint2d>& points, PvGiSelectionMode& mode) const;
    /// Called when each drawable ends, and once with kEndOfPass.
    void check(std::uint32_t flags);
    /// Whether the reactor asked to end the selection.
    bool isStopped() const { return m_isStopped; }

    /// Also decides what faces are drawn as: every face fills in a view that shades, none in a flat one.
    void setDrawContext(PvGiConveyorContext* context);

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                      const PvGeVector3d* extrusion = nullptr, PvGiMarker baseMarker = kPvGiNoMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                     const PvGeVector3d* extrusion = nullptr) override;
    void xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void rayProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void shellProc(const PvGiShell& shell) override;
    void textProc(const PvGiText& text) override;
    void rasterImageProc(const PvGiPlacedImage&) override {}
    void metafileProc(const PvGiPlacedMetafile&) override {}
    void setExtentsProc(const PvGeExtents3d&, bool) override {}
    void boundaryInfoProc(const PvGeBoundBlock3d&, PvGiBoundaryFlags&) override {}
    bool ttfCharProc(char32_t character, const PvGePoint3d& position, const PvGeBoundBlock3d* block) override;

protected:
    PvGiConveyorGeometry& inputGeometry() override { return *this; }
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    void outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal) override;

private:
    /// A saved step of a path; the hits of one pass share their common steps.
    struct PathSaverElement {
        PathSaverElement* parent = nullptr;
        const PvGiDrawable* drawable = nullptr;
        PvDbStub* drawableId = nullptr;
        PvGiAttributes attributes;
        PvGiMarker selectionMarker = 0;
        std::uint32_t marks = 0;
        std::vector<std::unique_ptr<PathSaverElement>> children;

        PathSaverElement& child(const PvGiPathNode& node);
    };
    struct Hit {
        PathSaverElement* element = nullptr;
        PvGiMarker selectionMarker = 0;
        double depth = kNoDepth;
    };
    static constexpr double kNoDepth = -1e20;

    bool isWindow() const;
    bool isFence() const { return m_mode == PvGiSelectionMode::Fence; }
    bool isPolygon() const;
    std::size_t edgeCount() const;
    PvGePoint2d edgeStart(std::size_t edge) const { return m_points[edge]; }
    PvGePoint2d edgeEnd(std::size_t edge) const { return m_points[(edge + 1) % m_points.size()]; }
    const PvGiPathNode* currentNode();
    const PvGiViewport* viewport() const;

    bool allInside(std::span<const PvGePoint3d> points);
    void testPolyline(std::span<const PvGePoint3d> points);
    void testTriangle(const PvGePoint3d& a, const PvGePoint3d& b, const PvGePoint3d& c);
    void testLine(const PvGePoint3d& base, const PvGeVector3d& direction, bool isRay);

    /// What meeting the area does to the current drawable, or the hit that a point pick collects.
    void mark();
    void collect(double depth);
    std::uint32_t report(const PvGiPathNode& node, bool olderFormToo);
    void reportCollected();
    void clearHits();

    PvArray<PvGePoint2d> m_points;
    PvGiSelectionMode m_mode = PvGiSelectionMode::Window;
    SelectionReactor* m_reactor = nullptr;
    PvGeExtents2d m_box;
    bool m_isRectangle = false;
    bool m_reactorTakesPaths = false;
    bool m_collectsPoints = false;
    bool m_isStopped = false;
    PvGiRenderMode m_viewRenderMode = PvGiRenderMode::Optimized2d;

    PathSaverElement m_root;
    std::vector<Hit> m_hits;
    Hit m_current;
};
