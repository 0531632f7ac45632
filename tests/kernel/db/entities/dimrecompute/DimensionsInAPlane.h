/// Dimensions of each kind by their points in the coordinates of their plane, written as DXF groups in any plane and
/// at any elevation, with no block: what is drawn of them is built anew.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// A coordinate as DXF text, to every digit.
inline std::string dxfNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

inline std::string dxfGroups(int code, const PvGeVector3d& v)
{
    return std::to_string(code) + "|" + dxfNumber(v.x) + "|" + std::to_string(code + 10) + "|" + dxfNumber(v.y) + "|" +
           std::to_string(code + 20) + "|" + dxfNumber(v.z) + "|";
}

// Each kind's type in group 70, its subclass and its points by group, in the coordinates of its plane.
struct DimensionKind {
    const char* name;
    const char* typeAndSubclass;
    std::vector<std::pair<int, PvGeVector3d>> points;
    const char* entity = "DIMENSION";
    /// Where a linear dimension's line is broken by a jog, in the plane.
    std::optional<PvGePoint2d> jogAt = std::nullopt;
};
inline const DimensionKind kDimensionKinds[] = {
    {"rotated", "70|32|100|AcDbAlignedDimension|", {{10, {1, 2, 0}}, {13, {0, 0, 0}}, {14, {3, 0.5, 0}}}},
    {"aligned", "70|33|100|AcDbAlignedDimension|", {{10, {1, 2, 0}}, {13, {0, 0, 0}}, {14, {3, 0.5, 0}}}},
    {"angular of three points",
     "70|37|100|AcDb3PointAngularDimension|",
     {{10, {2, 2, 0}}, {13, {3, 0, 0}}, {14, {0, 3, 0}}, {15, {0, 0, 0}}}},
    {"angular of two lines",
     "70|34|100|AcDb2LineAngularDimension|",
     {{13, {0, 0, 0}}, {14, {3, 0, 0}}, {15, {0, 0.5, 0}}, {10, {2, 3, 0}}, {16, {2.5, 1.5, 0}}}},
    {"radial", "70|36|100|AcDbRadialDimension|40|0|", {{10, {0, 0, 0}}, {15, {2, 1.5, 0}}}},
    {"diameter", "70|35|100|AcDbDiametricDimension|40|0|", {{10, {-2, -1.5, 0}}, {15, {2, 1.5, 0}}}},
    {"ordinate", "70|102|100|AcDbOrdinateDimension|", {{10, {0, 0, 0}}, {13, {2, 1, 0}}, {14, {3.5, 2.5, 0}}}},
    // An arc of 120 degrees: one of 90 lies where the extension lines turn from radial to parallel.
    {"arc length",
     "70|37|100|AcDbArcDimension|40|0|41|2.0943951023931957|70|0|71|0|",
     {{10, {1, 3.5, 0}}, {13, {3, 0, 0}}, {14, {-1.5, 2.598076211353316, 0}}, {15, {0, 0, 0}}},
     "ARC_DIMENSION"},
    {"large radial",
     "70|41|100|AcDbRadialDimensionLarge|",
     {{10, {0, 0, 0}}, {13, {6, -5, 0}}, {14, {4, -2, 0}}, {15, {2.1213203435596424, 2.1213203435596424, 0}}},
     "LARGE_RADIAL_DIMENSION"},
    {"rotated with a jog",
     "70|32|100|AcDbAlignedDimension|",
     {{10, {1, 2, 0}}, {13, {0, 0, 0}}, {14, {3, 0.5, 0}}},
     "DIMENSION",
     PvGePoint2d(0.75, 2)},
    {"aligned with a jog",
     "70|33|100|AcDbAlignedDimension|",
     {{10, {1, 2, 0}}, {13, {0, 0, 0}}, {14, {3, 0.5, 0}}},
     "DIMENSION",
     PvGePoint2d(1.75, 1.4)},
};

/// The dimension of that kind in the plane of the normal, `elevation` above the world's origin along it.
inline std::string dimensionIn(const DimensionKind& kind, const PvGeVector3d& normal, double elevation)
{
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(normal);
    // The definition point of group 10 is of the dimension's common groups, the others of its kind's. The arc point
    // of two lines, group 16, is filed in the plane, the others in the world.
    std::string common, own;
    for (const auto& [code, at] : kind.points) {
        const PvGePoint3d inPlane(at.x, at.y, elevation);
        const PvGePoint3d filed = code == 16 ? inPlane : toWorld * inPlane;
        (code == 10 ? common : own) += dxfGroups(code, filed.asVector());
    }
    // The text's middle, filed in the plane, carries the elevation, as a file gives it: the build places the text.
    common += dxfGroups(11, PvGeVector3d(0, 0, elevation));
    std::string jog;
    if (kind.jogAt) {
        // The jog's position is filed in the world, its flags shown and placed.
        const PvGePoint3d at = toWorld * PvGePoint3d(kind.jogAt->x, kind.jogAt->y, elevation);
        jog = "1001|ACAD_DSTYLE_DIMJAG_POSITION|1070|387|1070|3|1070|389|" + dxfGroups(1010, at.asVector());
    }
    return std::string("0|") + kind.entity + "|8|0|100|AcDbEntity|100|AcDbDimension|" + common +
           dxfGroups(210, normal) + kind.typeAndSubclass + own + jog;
}
