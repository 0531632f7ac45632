/// The stage that draws nothing and measures everything.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/gi/conveyor/PvGiPartBoxes.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"
#include "kernel/runtime/PvArray.h"

#include <optional>
#include <string>

/// A window across the eye, and where what a stage measures lies in the eye.
struct PvGiDepthWindow {
    /// From the space that the primitives arrive in to the eye's.
    PvGeMatrix3d toEye;
    /// In the eye's x and y, in the plane z = 0.
    PvGeExtents2d across;
    /// Of a perspective, whose eye lies this far along z from the middle of the window: the window then grows about
    /// its middle with the distance from the eye, as the perspective sees, and nothing behind the eye meets it. Nothing
    /// for a parallel view, whose window is the same at every depth.
    std::optional<double> focalLength;
};

/// The eye's depths between which something lies: z of the eye, the far one the lower.
struct PvGiEyeDepth {
    double farZ;
    double nearZ;
};

/// The eye's depth of a box, all of it, where its place in the eye meets the window across at some depth; nothing where
/// it does not, or where the box is not valid. In perspective a box meets it where it meets the window as wide as at
/// the box's far side, which holds all that the perspective shows of the box: a box that reaches past the eye
/// meets it with all of its depth.
std::optional<PvGiEyeDepth> pvGiDepthAcross(const PvGeExtents3d& box, const PvGiDepthWindow& window);
/// The depths of both, either of which may be nothing.
std::optional<PvGiEyeDepth> pvGiJoinedDepth(const std::optional<PvGiEyeDepth>& one,
                                            const std::optional<PvGiEyeDepth>& other);

/// Widens one box by every primitive, whether it comes from a source or is drawn straight into the stage. The box is
/// exact but for splines and wide arcs, which are sampled; splines at a deviation of their own size, not the view's,
/// which before the view is fitted may be as coarse as the whole drawing. Xlines, rays and metafiles add nothing, and
/// neither does a primitive that reaches beyond the coordinate limit.
class PvGiExtAccum : public PvGiConveyorNode, public PvGiGeometrySimplifier
{
public:
    /// Nothing while nothing has been added.
    std::optional<PvGeExtents3d> getExtents() const;
    void resetExtents(const PvGeExtents3d& extents = {})
    {
        m_extents = extents;
        m_worldExtents = {};
    }
    /// From now on, measures besides the box a world box of what it adds, each box placed by `toWorld` on its own: a
    /// box of the box would take in the corners of a space askew to the world's. Nothing stops it.
    void measureWorldBox(const std::optional<PvGeMatrix3d>& toWorld)
    {
        m_toWorldBox = toWorld;
        m_worldExtents = {};
    }
    /// Nothing while nothing has been added, or no world box is measured.
    std::optional<PvGeExtents3d> worldExtents() const;
    /// A box beyond the coordinate limit adds nothing, as one that is not valid.
    void addExtents(const PvGeExtents3d& extents);
    /// The same, for a box measured elsewhere that comes with its own world box; where that is not valid, the box's
    /// own is placed in the world.
    void addExtents(const PvGeExtents3d& extents, const PvGeExtents3d& world);
    /// The same, with the boxes of the parts that it was measured in, each within it: what meets the window, and the
    /// parts kept, are of those.
    void addExtents(const PvGeExtents3d& extents, const PvGeExtents3d& world, std::span<const PvGeExtents3d> parts);

    /// From now on, measures besides the box the eye's depth of what meets the window: of each box that it adds whose
    /// place in the eye meets the window across, all of its depth. Nothing stops it, and forgets what it measured.
    void measureDepthAcross(const std::optional<PvGiDepthWindow>& window);
    /// Nothing while nothing has met the window, or none is set.
    const std::optional<PvGiEyeDepth>& depthAcrossWindow() const { return m_depthAcross; }
    /// What met the window where another stage measured it.
    void addDepthAcrossWindow(const std::optional<PvGiEyeDepth>& depth);

    /// From now on, keeps besides the box the boxes of what it measures in at most `most` parts, each the box of the
    /// boxes that lie close to one another, so that a window that meets some of them can tell their depth apart from
    /// that of what lies far beyond it (pvGiDepthAcross); 0 keeps none, and forgets what it kept.
    void keepParts(std::size_t most);
    /// In the space that the primitives arrive in.
    const PvArray<PvGeExtents3d>& parts() const { return m_parts.boxes(); }
    /// The world point from which what arrives is measured, as a far view measures it: the coordinate limit holds for
    /// the world's coordinates.
    void setWorldOrigin(const PvGePoint3d& origin)
    {
        m_worldOrigin = origin;
        m_measuredToWorld.reset();
    }
    /// The same for what arrives along other axes than the world's, such as the eye's: the world's coordinates of a
    /// box are those of its corners placed by `toWorld`.
    void setMeasuredToWorld(const PvGeMatrix3d& toWorld) { m_measuredToWorld = toWorld; }

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                      const PvGeVector3d* extrusion = nullptr, PvGiMarker baseMarker = kPvGiNoMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                     const PvGeVector3d* extrusion = nullptr) override;
    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform = nullptr, std::size_t firstSegment = 0,
                   std::size_t segmentCount = 0) override;
    void circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                    const PvGeVector3d* extrusion = nullptr) override;
    void circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                    const PvGeVector3d* extrusion = nullptr) override;
    void circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                         const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type = PvGiArcType::Simple,
                         const PvGeVector3d* extrusion = nullptr) override;
    void circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                         PvGiArcType type = PvGiArcType::Simple, const PvGeVector3d* extrusion = nullptr) override;
    void ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints = {},
                      PvGiArcType type = PvGiArcType::Simple, const PvGeVector3d* extrusion = nullptr) override;
    void nurbsProc(const PvGeNurbCurve3d& curve) override;
    void meshProc(const PvGiMesh& mesh) override;
    void shellProc(const PvGiShell& shell) override;
    void textProc(const PvGiText& text) override;
    void shapeProc(const PvGiShape& shape) override;
    void rasterImageProc(const PvGiPlacedImage& image) override;
    void setExtentsProc(const PvGeExtents3d& extents, bool transform = true) override;
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t>) override { shellProc(outline); }
    bool measuresOnly() const override { return true; }

protected:
    PvGiConveyorGeometry& inputGeometry() override { return *this; }

private:
    void add(PvGeExtents3d box, const PvGeVector3d* extrusion);
    bool isWithinCoordinateLimit(const PvGeExtents3d& extents) const;
    template <class Glyphs>
    void addGlyphBox(PvGeExtents3d box, const Glyphs& glyphs);

    void addWorldExtents(const PvGeExtents3d& extents, const PvGeExtents3d& world);
    void addDepthOf(const PvGeExtents3d& box);

    PvGeExtents3d m_extents;
    std::optional<PvGeMatrix3d> m_toWorldBox;
    PvGeExtents3d m_worldExtents;
    std::optional<PvGiDepthWindow> m_depthWindow;
    std::optional<PvGiEyeDepth> m_depthAcross;
    PvGiPartBoxes m_parts;
    PvGePoint3d m_worldOrigin;
    std::optional<PvGeMatrix3d> m_measuredToWorld;
    /// The bytes that name the spline measured last, in room kept for the next.
    std::string m_splineKey;
};

/// The room that a text takes, in units of its axes. For a TrueType font it reaches from the underline to the
/// overline, and as far as the pen goes.
PvGeExtents3d pvGiTextExtentsBox(const PvGiText& text, PvGiContext& context);

/// The room that a text takes, as a stage measured it or else as its style does; none where it takes no room at all,
/// as a text of characters that its fonts lack and cannot mark does not.
std::optional<PvGeExtents3d> pvGiTextRoom(const PvGiText& text, PvGiContext& context);
