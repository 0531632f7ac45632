/// Small solid models written as SAT text for the tests: a box, a cylinder, the cone of a real drawing, a sphere and
/// a torus, each placed and sized by its arguments, with faces that face outward.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PvModelerGeometry;

namespace ACIS {
class File;
}

namespace TestSolids {

/// An axis-aligned box from `corner` to `corner` + (dx, dy, dz): six planar faces, twelve straight edges.
std::string box(const PvGePoint3d& corner, double dx, double dy, double dz);
/// The unit box at the origin with its first face on a bilinear patch over the unit square whose corner (1, 1) is
/// raised to 1: degree 1 both ways, two control points and the knots 0 0 1 1 each way, not rational, open.
std::string boxWithSplineFace();
/// A cylinder on the XY plane round the Z axis: a side face with two loops, a top and a bottom face, two circles.
std::string cylinder(double radius, double height);
/// The same cylinder with its side in two faces that meet tangentially along the circle at half its height.
std::string splitCylinder(double radius, double height);
/// The cone of dwg/cone-AC1015.dwg: radius 5 at z = -7.5, apex at z = 7.5, placed by (10, 10, 7.5); its apex is a
/// loop of one vertex.
std::string cone();
/// One face without loops.
std::string sphere(const PvGePoint3d& centre, double radius);
/// One face without loops, round the Z axis.
std::string torus(double majorRadius, double minorRadius);

/// The model with a chain of attributes on the record at `owner`, which has none yet. Each attribute is its type
/// name and its values: "color-adesk-attrib 5".
std::string withAttributes(std::string_view sat, int owner, const std::vector<std::string>& attributes);
/// The record number of the first record of the type ("edge") in the model.
int firstRecordOf(std::string_view sat, std::string_view type);

/// The model of the text; the test fails when it does not read.
std::unique_ptr<ACIS::File> read(std::string_view sat);
/// The model that the geometry writes, read back; the test fails when it does not write.
std::unique_ptr<ACIS::File> written(PvModelerGeometry& geometry);

} // namespace TestSolids
