/// The part of the world that a view can show, for telling what need not be drawn.
#pragma once

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"

#include <optional>
#include <variant>

class PvGsCamera;

struct PvGsCullingSphere {
    PvGePoint3d center;
    double radius = 0;
};

/// The space inside up to six planes. One without planes holds everything; `nothing()` holds nothing.
class PvGsCullingVolume
{
public:
    enum class Relation { Outside, Intersects, Inside };
    /// An ortho volume is a prism without end along its direction; a frustum narrows towards its position.
    enum class Type { Ortho, Frustum };

    /// The second measure of a frustum's field, beside its angle across.
    struct FieldAspect {
        double widthOverHeight;
    };
    struct FieldAngle {
        double upright;
    };

    /// Where a camera stands, and how it is turned.
    struct Pose {
        PvGePoint3d position;
        PvGeVector3d direction, up;
    };

    /// A rectangle centred on the pose, without end along its direction.
    static PvGsCullingVolume ortho(const Pose& pose, double width, double height);
    /// The field is measured at the near distance. With a far one, the volume ends at both.
    static PvGsCullingVolume frustum(const Pose& pose, double width, double height, double nearDistance,
                                     std::optional<double> farDistance = {});
    /// The field's angles are in radians. The first `planeCount` planes of the four sides, the near and the far one
    /// bound the volume; a side whose field has no extent bounds nothing.
    static PvGsCullingVolume frustum(const Pose& pose, double angleAcross, std::variant<FieldAngle, FieldAspect> second,
                                     std::size_t planeCount, double nearDistance, double farDistance);
    static PvGsCullingVolume frustumByAspect(const Pose& pose, double uprightAngle, double aspect,
                                             std::size_t planeCount, double nearDistance, double farDistance);
    static PvGsCullingVolume of(const PvGsCamera& camera);
    /// The volume that every shape lies outside of, such as the space between clip planes that have crossed. It
    /// stays empty under any transform and however it is bounded further.
    static PvGsCullingVolume nothing();

    Type type() const { return m_type; }
    bool holdsNothing() const { return m_holdsNothing; }

    /// A shape off a corner may count as intersecting though it is outside; touching is intersecting.
    Relation intersectWith(const PvGeExtents3d& box) const;
    Relation intersectWith(const PvGeBoundBlock3d& block) const;
    /// Off the corner of an ortho volume a sphere is outside when it is.
    Relation intersectWith(const PvGsCullingSphere& sphere) const;
    /// Whether the shape may be seen, for the first pass of a cull.
    template <class Shape>
    bool intersectWithOpt(const Shape& shape) const
    {
        return intersectWith(shape) != Relation::Outside;
    }

    /// A singular matrix leaves a volume that holds everything.
    void transformBy(const PvGeMatrix3d& matrix);
    /// Bounds the volume further. A null direction bounds nothing, nor does a plane beyond the sixth.
    void addPlane(const PvGePoint3d& origin, PvGeVector3d inward);

private:
    struct Plane {
        PvGePoint3d origin;
        PvGeVector3d inward;
    };

    /// The field is measured at the near distance.
    static PvGsCullingVolume frustumOfField(const Pose& pose, double width, double height, std::size_t planeCount,
                                            double nearDistance, double farDistance);

    /// `reachAlong` gives how far the shape extends from its centre along a unit vector.
    template <class Reach>
    Relation relationOf(const PvGePoint3d& center, Reach reachAlong) const;

    std::array<Plane, 6> m_planes;
    std::size_t m_count = 0;
    Type m_type = Type::Frustum;
    bool m_holdsNothing = false;
};

/// A query shape carried into the space of nested content: null, which stands for everything, stays so; any other
/// volume is copied into `holder`, replacing what it held, transformed by `matrix`, and the copy is answered.
const PvGsCullingVolume* pvGsTransformQueryShape(const PvGsCullingVolume* shape,
                                                 std::optional<PvGsCullingVolume>& holder, const PvGeMatrix3d& matrix);
