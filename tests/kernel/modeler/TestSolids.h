/// Small solid models written as SAT text for the tests: a box, a cylinder, the cone of a real drawing, a sphere and
/// a torus, each placed and sized by its arguments, with faces that face outward.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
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
/// A sheet of one face on a spline surface of the degree, both ways, over [0, width] x [0, width] of the XY plane: its
/// count x count control points evenly spaced in x and y, each raised to `height` of its place (s, t) in [0, 1]^2, but
/// those on the net's border, which stay in z = 0. The face's loop is the square that lies `inset` of the width inside
/// the border, and faces up: four straight edges, which lie on the surface where no raised control point reaches them.
/// Its x depends on u alone and its y on v alone, so that the surface's lines of constant u or v seen from above run
/// along y or x. The placement moves every point of it.
std::string splineSheet(int degree, int count, double width, double (*height)(double s, double t), double inset = 0,
                        const PvGeMatrix3d& placement = {});
/// A cylinder on the XY plane round the Z axis: a side face with two loops, a top and a bottom face, two circles. The
/// placement, which must keep lengths and turn no side over, moves every point of it.
std::string cylinder(double radius, double height, const PvGeMatrix3d& placement = {});
/// The same cylinder with its side on a spline surface closed round the axis: rational, of degree 2 round it through
/// nine control points and of degree 1 along it, whose knots run from 0 to 4 round it.
std::string splineTube(double radius, double height);
/// The same cylinder with its side in two faces that meet tangentially along the circle at half its height.
std::string splitCylinder(double radius, double height);
/// The cone of dwg/cone-AC1015.dwg: radius 5 at z = -7.5, apex at z = 7.5, placed by (10, 10, 7.5); its apex is a
/// loop of one vertex.
std::string cone();
/// One face without loops.
std::string sphere(const PvGePoint3d& centre, double radius);
/// The upper half of a sphere round the origin on a disk in the XY plane: two faces, one circle.
std::string hemisphere(double radius);
/// The part of a sphere round the origin above the plane z = `cut`, on the disk where the plane cuts it.
std::string sphereCap(double radius, double cut);
/// The same upper half of a sphere with the sphere's poles on the X axis: its circle runs through both poles, and its
/// vertex is one of them.
std::string sidewaysHemisphere(double radius);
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
