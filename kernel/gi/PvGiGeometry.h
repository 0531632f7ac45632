/// The primitives that a drawable emits, in model coordinates, and the transforms and clips it may wrap them in.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePlaneScale.h"
#include "kernel/gi/PvGiPrimitives.h"

class PvGeEllipArc3d;
class PvGeNurbCurve3d;
class PvGiDrawable;
class PvGiPathNode;
class PvGiPolyline;
struct PvGiClipBoundary;

/// Nothing that is passed in is kept beyond the call. Primitives with a plane are extruded by the traits' thickness.
class PvGiGeometry
{
public:
    virtual ~PvGiGeometry() = default;

    /// Has thickness only with a normal. Segment i may be given the selection marker `baseMarker` + i.
    virtual void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                          PvGiMarker baseMarker = kPvGiNoMarker) = 0;
    virtual void polygon(std::span<const PvGePoint3d> points) = 0;
    /// A `segmentCount` of 0 means all of them.
    virtual void pline(const PvGiPolyline& polyline, std::size_t firstSegment = 0, std::size_t segmentCount = 0) = 0;
    /// A line whose ends are in world coordinates, whatever transforms are pushed.
    virtual void worldLine(const PvGePoint3d& start, const PvGePoint3d& end) = 0;
    virtual void xline(const PvGePoint3d& first, const PvGePoint3d& second) = 0;
    virtual void ray(const PvGePoint3d& base, const PvGePoint3d& through) = 0;

    virtual void circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal) = 0;
    virtual void circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third) = 0;
    virtual void circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                             const PvGeVector3d& startVector, double sweepAngle,
                             PvGiArcType type = PvGiArcType::Simple) = 0;
    virtual void circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                             PvGiArcType type = PvGiArcType::Simple) = 0;
    /// `endPoints` is empty, or the two points that replace the computed ends.
    virtual void ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints = {},
                          PvGiArcType type = PvGiArcType::Simple) = 0;
    virtual void nurbs(const PvGeNurbCurve3d& curve) = 0;

    virtual void mesh(const PvGiMesh& mesh) = 0;
    virtual void shell(const PvGiShell& shell) = 0;

    virtual void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                      PvStringView characters, bool raw, const PvGiTextStyle& style) = 0;
    /// Raw text in the context's default style.
    virtual void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                      double height, double widthFactor, double obliquingAngle, PvStringView characters) = 0;

    /// Draws another drawable as a part of the current one.
    virtual void draw(const PvGiDrawable& drawable) = 0;
    /// The drawable being drawn, and through its parents those it is nested in; null where no path is kept.
    virtual const PvGiPathNode* currentPath() { return nullptr; }

    /// Pushes and pops come in pairs: use PvGiTransformScope and PvGiClipScope.
    virtual void pushModelTransform(const PvGeMatrix3d& transform) = 0;
    virtual void popModelTransform() = 0;
    virtual void pushClipBoundary(const PvGiClipBoundary& boundary) = 0;
    virtual void popClipBoundary() = 0;

    virtual PvGeMatrix3d getModelToWorldTransform() const = 0;
    virtual PvGeMatrix3d getWorldToModelTransform() const = 0;
    /// How much the model-to-world transform stretches the lines of the plane of `normal`, for a drawable that cuts
    /// its curves as finely as the world needs: what it draws then depends on the scale of the place it is drawn in,
    /// which the references that share their block's recording have in common, and not on the place itself.
    virtual double modelToWorldScaleInPlane(const PvGeVector3d& normal) const
    {
        return pvGeScaleInPlane(getModelToWorldTransform(), normal);
    }
};

/// Transforms what is drawn while it lives.
class [[nodiscard]] PvGiTransformScope
{
public:
    PvGiTransformScope(PvGiGeometry& geometry, const PvGeMatrix3d& transform) : m_geometry(geometry)
    {
        geometry.pushModelTransform(transform);
    }
    /// From the object coordinate system of `normal`.
    PvGiTransformScope(PvGiGeometry& geometry, const PvGeVector3d& normal)
        : PvGiTransformScope(geometry, PvGeMatrix3d::planeToWorld(normal))
    {}
    PvGiTransformScope(const PvGiTransformScope&) = delete;
    PvGiTransformScope& operator=(const PvGiTransformScope&) = delete;
    ~PvGiTransformScope() { m_geometry.popModelTransform(); }

private:
    PvGiGeometry& m_geometry;
};

/// Places what is drawn while it lives at a point given in the coordinates of the plane of `normal`, as files give
/// them: the plane's turn and the move within the plane are pushed apart, and the conveyor takes their product with the
/// rounding of a far placement, which a world point would lose (1.2e15 out, as much as an eighth of a unit).
class [[nodiscard]] PvGiPlacementInPlaneScope
{
public:
    PvGiPlacementInPlaneScope(PvGiGeometry& geometry, const PvGeVector3d& normal, const PvGePoint3d& inPlane)
        : m_turn(geometry, normal), m_move(geometry, PvGeMatrix3d::translation(inPlane.asVector()))
    {}

private:
    // Popped in the reverse order.
    PvGiTransformScope m_turn;
    PvGiTransformScope m_move;
};

/// Clips what is drawn while it lives.
class [[nodiscard]] PvGiClipScope
{
public:
    /// A null boundary clips nothing.
    PvGiClipScope(PvGiGeometry& geometry, const PvGiClipBoundary* boundary) : m_geometry(boundary ? &geometry : nullptr)
    {
        if (boundary)
            geometry.pushClipBoundary(*boundary);
    }
    PvGiClipScope(PvGiGeometry& geometry, const PvGiClipBoundary& boundary) : PvGiClipScope(geometry, &boundary) {}
    PvGiClipScope(const PvGiClipScope&) = delete;
    PvGiClipScope& operator=(const PvGiClipScope&) = delete;
    ~PvGiClipScope()
    {
        if (m_geometry)
            m_geometry->popClipBoundary();
    }

private:
    PvGiGeometry* m_geometry;
};
