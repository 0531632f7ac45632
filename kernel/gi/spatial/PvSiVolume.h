/// A view's frustum as a query shape: the boxes it holds need no culling, and those it does not touch are skipped.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/spatial/PvSiSpatialIndex.h"

#include <array>
#include <memory>

/// Up to six planes, whose normals point inwards: four through the apex, a front and a back plane.
class PvSiVolume final : public PvSiShape
{
public:
    /// Where the frustum's width and height come from: the field-of-view angle, or their ratio to the other.
    struct Extent {
        double value = 0;
        bool isRatio = false;
    };

    /// `width` and `height` span `xAxis` and `yAxis`. The side planes pass through a rectangle at the front distance,
    /// or at 1 from the apex when that is nearer; a clip distance that is switched off adds no plane.
    PvSiVolume(const PvGePoint3d& apex, const PvGeVector3d& direction, const PvGeVector3d& yAxis,
               const PvGeVector3d& xAxis, Extent width, Extent height, bool frontOn, double frontDistance, bool backOn,
               double backDistance);

    /// Only the point tolerance counts; `planar` does not.
    bool contains(const PvGeExtents3d& box, bool planar, const PvGeTolerance& tol) const override;
    bool intersects(const PvGeExtents3d& box, bool planar, const PvGeTolerance& tol) const override;

    std::unique_ptr<PvSiVolume> clone() const { return std::make_unique<PvSiVolume>(*this); }
    void transformBy(const PvGeMatrix3d& matrix);

    enum Slot : std::size_t { kFront = 4, kBack = 5 };
    static constexpr std::size_t kSlots = 6;

    /// A point lies inside when `normal`·p + `d` is at least −tolerance.
    struct Plane {
        PvGePoint3d point;
        PvGeVector3d normal;
        double d = 0;
    };

    std::size_t planeCount() const { return m_planeCount; }
    bool isActive(std::size_t slot) const { return m_active[slot]; }
    const Plane& plane(std::size_t slot) const { return m_planes[slot]; }

private:
    void setPlane(std::size_t slot, const PvGePoint3d& point, const PvGeVector3d& normal);
    /// The box's corner that goes farthest along the plane's normal, or that goes least far.
    template <bool farthest>
    bool cornerIsInside(const PvGeExtents3d& box, double tolerance) const;

    std::size_t m_planeCount = 4;
    std::array<Plane, kSlots> m_planes{};
    std::array<bool, kSlots> m_active{};
};
