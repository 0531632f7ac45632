/// How a texture is laid onto a surface.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"

#include <cstdint>

/// The numbers of the enumerators are those in drawing files.
struct PvGiMapper {
    /// A code that is not listed projects as Box.
    enum class Projection : std::int32_t {
        Inherit = 0,
        Planar = 1,
        Box = 2,
        Cylinder = 3,
        Sphere = 4,
        /// Each face laid flat in its own plane, by its vertices' normals or by the face's alone.
        FacePlanar = 50,
        FacePlanarIgnoringVertexNormals = 51,
        /// Round the axis in lengths, not in turns, so that a texture keeps its size on a wider cylinder.
        MeasuredCylinder = 52,
        MeasuredCylinderWithPlanarCaps = 53,
        MeasuredSphere = 54,
    };

    enum class Tiling : std::int32_t {
        Inherit = 0,
        Tile = 1,
        Crop = 2,
        Clamp = 3,
        Mirror = 4,
    };

    /// Object and Model may be combined.
    enum class AutoTransform : std::int32_t {
        Inherit = 0,
        None = 1,
        Object = 2,
        Model = 4,
    };

    Projection projection = Projection::Planar;
    Tiling uTiling = Tiling::Tile;
    Tiling vTiling = Tiling::Tile;
    AutoTransform autoTransform = AutoTransform::None;
    PvGeMatrix3d transform;

    bool operator==(const PvGiMapper&) const = default;
};
