// The solids that a model can be built as from their dimensions: each is SAT text of version 700 that the model
// loads, every face and edge of the sphere, box, frustum, cone and wedge coloured by layer.
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisSubtype.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>

namespace ACIS {
namespace {

constexpr int kPrimitiveVersion = 700;
constexpr std::string_view kHeaderTexts = "@8 Plotvane @12 ACIS 7.00 NT @24 Thu Jan 01 00:00:00 1970";
/// Units, then the tolerances that a built model writes with.
constexpr std::string_view kTolerances = "1 9.9999999999999995e-007 1e-010";
constexpr int kColorByLayer = 256;
constexpr std::string_view kNone = "$-1";
/// How near a torus' radii are for its tube to touch the axis, and the height of its two vertices then.
constexpr double kTorusRadiusTolerance = 1e-10;
constexpr double kHornVertexHeight = 1e-6;
/// Below this a frustum's top radius makes it a cone, for a base of unit radius or more; in proportion to a smaller
/// base, so that a cylinder a millionth across stays one.
constexpr double kApexRadius = 1e-6;

std::string ref(int index)
{
    return '$' + std::to_string(index);
}

std::string position(const PvGePoint3d& point)
{
    return File::formatNumber(point.x) + ' ' + File::formatNumber(point.y) + ' ' + File::formatNumber(point.z);
}

std::string vector(const PvGeVector3d& vector)
{
    return position(PvGePoint3d::kOrigin + vector);
}

/// The records of a text, by index: a record is reserved first, so that earlier ones can point to it.
class SatText
{
public:
    int reserve()
    {
        m_records.emplace_back();
        return static_cast<int>(m_records.size()) - 1;
    }
    void set(int index, std::string record) { m_records[index] = std::move(record) + " #"; }
    int add(std::string record)
    {
        const int index = reserve();
        set(index, std::move(record));
        return index;
    }
    /// A colour attribute by layer on the owner, the one attribute of its chain.
    int addColor(int owner)
    {
        return add("color-adesk-attrib $-1 -1 $-1 $-1 " + ref(owner) + ' ' + std::to_string(kColorByLayer));
    }

    std::string text() const
    {
        std::string text = std::to_string(kPrimitiveVersion) + ' ' + std::to_string(m_records.size()) + " 1 0\n";
        text.append(kHeaderTexts).append("\n").append(kTolerances).append("\n");
        for (const std::string& record : m_records)
            text.append(record).append("\n");
        return text;
    }

private:
    std::vector<std::string> m_records;
};

/// The body, lump and shell around the faces, which are reserved at the indices that follow the three.
struct Shell {
    int body, lump, shell;
};

Shell addShell(SatText& text, int firstFace)
{
    const Shell shell{text.reserve(), text.reserve(), text.reserve()};
    text.set(shell.body, "body $-1 -1 $-1 " + ref(shell.lump) + " $-1 $-1");
    text.set(shell.lump, "lump $-1 -1 $-1 $-1 " + ref(shell.shell) + ' ' + ref(shell.body));
    text.set(shell.shell, "shell $-1 -1 $-1 $-1 $-1 " + ref(firstFace) + " $-1 " + ref(shell.lump));
    return shell;
}

std::string faceRecord(int attribute, int next, int loop, int shell, int surface)
{
    return "face " + (attribute < 0 ? std::string(kNone) : ref(attribute)) + " -1 $-1 " +
           (next < 0 ? std::string(kNone) : ref(next)) + ' ' + (loop < 0 ? std::string(kNone) : ref(loop)) + ' ' +
           ref(shell) + " $-1 " + ref(surface) + " forward single";
}

std::string loopRecord(int next, int coedge, int face)
{
    return "loop $-1 -1 $-1 " + (next < 0 ? std::string(kNone) : ref(next)) + ' ' + ref(coedge) + ' ' + ref(face);
}

/// A coedge that is its loop's only one.
std::string singleCoedgeRecord(int self, int partner, int edge, bool reversed, int loop)
{
    return "coedge $-1 -1 $-1 " + ref(self) + ' ' + ref(self) + ' ' +
           (partner < 0 ? std::string(kNone) : ref(partner)) + ' ' + ref(edge) +
           (reversed ? " reversed " : " forward ") + ref(loop) + " $-1";
}

std::string edgeRecord(int attribute, int start, double startParam, int end, double endParam, int coedge, int curve)
{
    return "edge " + (attribute < 0 ? std::string(kNone) : ref(attribute)) + " -1 $-1 " + ref(start) + ' ' +
           File::formatNumber(startParam) + ' ' + ref(end) + ' ' + File::formatNumber(endParam) + ' ' + ref(coedge) +
           ' ' + (curve < 0 ? std::string(kNone) : ref(curve)) + " forward @7 unknown";
}

/// A vertex of an edge with its point.
int addVertex(SatText& text, int edge, const PvGePoint3d& point)
{
    const int vertex = text.reserve();
    text.set(vertex, "vertex $-1 -1 $-1 " + ref(edge) + ' ' + ref(vertex + 1));
    text.add("point $-1 -1 $-1 " + position(point));
    return vertex;
}

std::string planeRecord(const PvGePoint3d& root, const PvGeVector3d& normal, const PvGeVector3d& uDirection)
{
    return "plane-surface $-1 -1 $-1 " + position(root) + ' ' + vector(normal) + ' ' + vector(uDirection) +
           " forward_v I I I I";
}

/// A solid bounded by planar faces, each given by its corners in any order round it and its outward normal.
struct PolyFace {
    std::vector<int> corners;
    PvGeVector3d normal;
};

std::string polyhedronText(const std::vector<PvGePoint3d>& points, std::vector<PolyFace> faces)
{
    // Each loop runs counter-clockwise seen from outside.
    for (PolyFace& face : faces) {
        PvGeVector3d newell;
        for (std::size_t i = 0; i < face.corners.size(); ++i) {
            const PvGePoint3d& a = points[face.corners[i]];
            const PvGePoint3d& b = points[face.corners[(i + 1) % face.corners.size()]];
            newell += (a - PvGePoint3d::kOrigin).crossProduct(b - PvGePoint3d::kOrigin);
        }
        if (newell.dotProduct(face.normal) < 0)
            std::reverse(face.corners.begin(), face.corners.end());
    }
    // Four records a face (face, loop, plane, colour), then one a coedge, three an edge (edge, curve, colour) and
    // two a vertex (vertex, point).
    const int faceBase = 3;
    const int coedgeBase = faceBase + 4 * static_cast<int>(faces.size());
    struct Side {
        int face, from, to;
    };
    std::vector<Side> sides;
    for (int f = 0; f < static_cast<int>(faces.size()); ++f)
        for (std::size_t i = 0; i < faces[f].corners.size(); ++i)
            sides.push_back({f, faces[f].corners[i], faces[f].corners[(i + 1) % faces[f].corners.size()]});
    // Each edge by its corners in ascending order, with the first coedge on it; each corner with an edge of it.
    struct EdgeUse {
        int from, to, firstSide;
    };
    std::map<std::pair<int, int>, int> edgeOf;
    std::vector<EdgeUse> edges;
    std::vector<int> edgeAtCorner(points.size(), 0);
    for (int s = 0; s < static_cast<int>(sides.size()); ++s) {
        const std::pair<int, int> key{std::min(sides[s].from, sides[s].to), std::max(sides[s].from, sides[s].to)};
        if (edgeOf.emplace(key, static_cast<int>(edges.size())).second) {
            edgeAtCorner[key.first] = edgeAtCorner[key.second] = static_cast<int>(edges.size());
            edges.push_back({key.first, key.second, s});
        }
    }
    const int edgeBase = coedgeBase + static_cast<int>(sides.size());
    const int vertexBase = edgeBase + 3 * static_cast<int>(edges.size());

    SatText text;
    addShell(text, faceBase);
    int firstSide = 0;
    for (int f = 0; f < static_cast<int>(faces.size()); ++f) {
        const int face = faceBase + 4 * f;
        const int next = f + 1 < static_cast<int>(faces.size()) ? face + 4 : -1;
        const PvGePoint3d& root = points[faces[f].corners[0]];
        text.add(faceRecord(face + 3, next, face + 1, 2, face + 2));
        text.add(loopRecord(-1, coedgeBase + firstSide, face));
        text.add(planeRecord(root, faces[f].normal.normal(), (points[faces[f].corners[1]] - root).normal()));
        text.addColor(face);
        firstSide += static_cast<int>(faces[f].corners.size());
    }
    firstSide = 0;
    for (const PolyFace& face : faces) {
        const int count = static_cast<int>(face.corners.size());
        for (int i = 0; i < count; ++i) {
            const Side& side = sides[firstSide + i];
            const int edge = edgeOf.at({std::min(side.from, side.to), std::max(side.from, side.to)});
            // The other face runs along the same edge the other way.
            int partner = -1;
            for (int s = 0; s < static_cast<int>(sides.size()); ++s)
                if (sides[s].from == side.to && sides[s].to == side.from)
                    partner = coedgeBase + s;
            text.add("coedge $-1 -1 $-1 " + ref(coedgeBase + firstSide + (i + 1) % count) + ' ' +
                     ref(coedgeBase + firstSide + (i + count - 1) % count) + ' ' + ref(partner) + ' ' +
                     ref(edgeBase + 3 * edge) + (side.from < side.to ? " forward " : " reversed ") +
                     ref(faceBase + 4 * side.face + 1) + " $-1");
        }
        firstSide += count;
    }
    for (int e = 0; e < static_cast<int>(edges.size()); ++e) {
        const EdgeUse& use = edges[e];
        const int edge = edgeBase + 3 * e;
        const PvGeVector3d along = points[use.to] - points[use.from];
        text.add(edgeRecord(edge + 2, vertexBase + 2 * use.from, 0, vertexBase + 2 * use.to, along.length(),
                            coedgeBase + use.firstSide, edge + 1));
        text.add("straight-curve $-1 -1 $-1 " + position(points[use.from]) + ' ' + vector(along.normal()) + " I I");
        text.addColor(edge);
    }
    for (int v = 0; v < static_cast<int>(points.size()); ++v)
        addVertex(text, edgeBase + 3 * edgeAtCorner[v], points[v]);
    return text.text();
}

/// The record of the curve of a region's edge, with the edge's parameters on it.
struct EdgeCurve {
    std::string record;
    double startParam, endParam;
};

/// Lines, circular and elliptical arcs and NURBS curves; Malformed for another kind of curve.
EdgeCurve edgeCurveOf(File& file, const PvGeCurve3d& curve)
{
    if (curve.type() == PvGeEntityKind::kLineSeg3d) {
        const PvGePoint3d start = *curve.hasStartPoint();
        const PvGeVector3d along = *curve.hasEndPoint() - start;
        const double length = along.length();
        if (length == 0)
            fail(ErrorCode::Malformed);
        return {"straight-curve $-1 -1 $-1 " + position(start) + ' ' + vector(along / length) + " I I", 0, length};
    }
    std::optional<PvGeEllipArc3d> arc;
    if (const auto* circle = dynamic_cast<const PvGeCircArc3d*>(&curve))
        arc.emplace(*circle);
    else if (const auto* ellipse = dynamic_cast<const PvGeEllipArc3d*>(&curve))
        arc = *ellipse;
    if (arc) {
        if (arc->majorRadius() <= 0)
            fail(ErrorCode::Malformed);
        // The file's minor axis is the normal across the major one.
        const PvGeVector3d normal = arc->majorAxis().crossProduct(arc->minorAxis()).normal();
        return {"ellipse-curve $-1 -1 $-1 " + position(arc->center()) + ' ' + vector(normal) + ' ' +
                    vector(arc->majorAxis().normal() * arc->majorRadius()) + ' ' +
                    File::formatNumber(arc->minorRadius() / arc->majorRadius()) + " I I",
                arc->startAng(), arc->endAng()};
    }
    if (const auto* spline = dynamic_cast<const PvGeNurbCurve3d*>(&curve)) {
        const auto writer = makeTextWriter(file, kPrimitiveVersion, File::kDefaultResabs);
        BS3_Curve(*spline).transfer(*writer);
        double fitTolerance = 0;
        writer->real(fitTolerance);
        const std::string filed(writer->bytes().begin(), writer->bytes().end());
        const PvGeInterval range = spline->getInterval();
        // The curve lies on no surface here, no curve in the parameters of one stands for it, and it extends
        // nowhere.
        return {"intcurve-curve $-1 -1 $-1 forward { exactcur full " + filed +
                    " null_surface null_surface nullbs nullbs I I 0 0 0 I I } I I",
                range.lowerBound(), range.upperBound()};
    }
    fail(ErrorCode::Malformed);
}

/// The samples along every curve, in chain order, by which the plane's ranges are found.
constexpr int kSamplesPerCurve = 64;

std::string regionText(File& file, std::span<const PvGeCurve3d* const> curves)
{
    const std::optional<PvGePlane> fitted = curves.empty() ? std::nullopt : pvgeCalculatePlane(curves);
    if (!fitted)
        fail(ErrorCode::Malformed);
    PvArray<PvGePoint3d> samples;
    for (const PvGeCurve3d* curve : curves) {
        PvArray<PvGePoint3d> points;
        curve->getSamplePoints(kSamplesPerCurve, points);
        samples.insert(samples.end(), points.begin(), points.end());
    }
    // The face's normal is the one about which the chain runs counter-clockwise.
    PvGeVector3d newell;
    for (std::size_t i = 0; i < samples.size(); ++i)
        newell += samples[i].asVector().crossProduct(samples[(i + 1) % samples.size()].asVector());
    PvGeVector3d normal = fitted->normal();
    if (newell.dotProduct(normal) < 0)
        normal = -normal;
    const PvGeVector3d uAxis = normal.perpVector().normal();
    const PvGeVector3d vAxis = normal.crossProduct(uAxis);
    const PvGePoint3d root = samples.front();
    const auto rangeAlong = [&](const PvGeVector3d& axis) {
        double lowest = std::numeric_limits<double>::infinity();
        double highest = -lowest;
        for (const PvGePoint3d& sample : samples) {
            const double along = (sample - root).dotProduct(axis);
            lowest = std::min(lowest, along);
            highest = std::max(highest, along);
        }
        return "F " + File::formatNumber(lowest) + " F " + File::formatNumber(highest);
    };

    // Body, lump, shell, face, loop and plane, then five records an edge: coedge, edge, curve, vertex, point.
    const int count = static_cast<int>(curves.size());
    const auto coedge = [](int i) { return 6 + 5 * i; };
    SatText text;
    const Shell shell = addShell(text, 3);
    text.add(faceRecord(-1, -1, 4, shell.shell, 5));
    text.add(loopRecord(-1, coedge(0), 3));
    text.add("plane-surface $-1 -1 $-1 " + position(root) + ' ' + vector(normal) + ' ' + vector(uAxis) + " forward_v " +
             rangeAlong(uAxis) + ' ' + rangeAlong(vAxis));
    for (int i = 0; i < count; ++i) {
        const int next = (i + 1) % count;
        const EdgeCurve curve = edgeCurveOf(file, *curves[i]);
        const PvGeInterval range = curves[i]->getInterval();
        const PvGePoint3d start = curves[i]->hasStartPoint().value_or(curves[i]->evalPoint(range.lowerBound()));
        text.add("coedge $-1 -1 $-1 " + ref(coedge(next)) + ' ' + ref(coedge((i + count - 1) % count)) + " $-1 " +
                 ref(coedge(i) + 1) + " forward $4 $-1");
        text.add(edgeRecord(-1, coedge(i) + 3, curve.startParam, coedge(next) + 3, curve.endParam, coedge(i),
                            coedge(i) + 2));
        text.add(std::move(curve.record));
        addVertex(text, coedge(i) + 1, start);
    }
    return text.text();
}

} // namespace

bool File::makeRegion(std::span<const PvGeCurve3d* const> curves)
{
    try {
        loadSatText(regionText(*this, curves));
        return true;
    } catch (const ABException&) {
        reset();
        return false;
    }
}

std::string File::formatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void File::loadSatText(std::string_view text)
{
    read({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void File::makeSphere(double radius)
{
    SatText text;
    const Shell shell = addShell(text, 3);
    text.add(faceRecord(4, -1, -1, shell.shell, 5));
    text.addColor(3);
    text.add("sphere-surface $-1 -1 $-1 0 0 0 " + formatNumber(radius) + " 1 0 0 0 0 1 forward_v I I I I");
    loadSatText(text.text());
}

void File::makeBox(double x, double y, double z)
{
    std::vector<PvGePoint3d> corners;
    for (const double cz : {-z / 2, z / 2})
        for (const double cy : {-y / 2, y / 2})
            for (const double cx : {-x / 2, x / 2})
                corners.emplace_back(cx, cy, cz);
    // Corner i has bit 0 for +x, bit 1 for +y, bit 2 for +z.
    std::vector<PolyFace> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (const int side : {0, 1}) {
            PolyFace face;
            const int a = 1 << ((axis + 1) % 3), b = 1 << ((axis + 2) % 3), fixed = side << axis;
            face.corners = {fixed, fixed | a, fixed | a | b, fixed | b};
            face.normal[axis] = side ? 1 : -1;
            faces.push_back(face);
        }
    loadSatText(polyhedronText(corners, faces));
}

void File::makeWedge(double x, double y, double z)
{
    const std::vector<PvGePoint3d> corners{{-x / 2, -y / 2, -z / 2}, {x / 2, -y / 2, -z / 2}, {x / 2, y / 2, -z / 2},
                                           {-x / 2, y / 2, -z / 2},  {-x / 2, -y / 2, z / 2}, {-x / 2, y / 2, z / 2}};
    const std::vector<PolyFace> faces{
        {{0, 1, 2, 3}, {0, 0, -1}}, {{0, 3, 5, 4}, {-1, 0, 0}}, {{4, 5, 2, 1}, {z / 2, 0, x / 2}},
        {{0, 4, 1}, {0, -1, 0}},    {{3, 2, 5}, {0, 1, 0}},
    };
    loadSatText(polyhedronText(corners, faces));
}

void File::makeTorus(double major, double minor)
{
    if (minor < 0 || (major < 0 && minor <= std::fabs(major)))
        return;
    const auto torusRecord = [](double R, double r) {
        return "torus-surface $-1 -1 $-1 0 0 0 0 0 1 " + formatNumber(R) + ' ' + formatNumber(r) +
               " 1 0 0 forward_v I I I I";
    };
    if (minor + kTorusRadiusTolerance < std::fabs(major)) {
        // A ring: one face without loops.
        SatText text;
        const Shell shell = addShell(text, 3);
        text.add(faceRecord(-1, -1, -1, shell.shell, 4));
        text.add(torusRecord(major, minor));
        loadSatText(text.text());
        return;
    }
    // The tube meets the axis: a loop of one vertex at each point where it does.
    double height = 0;
    if ((0 < major && major < minor) || (major < 0 && -major < minor + kTorusRadiusTolerance))
        height = std::sqrt(std::max(0.0, minor * minor - major * major));
    else if (std::fabs(std::fabs(major) - minor) <= kTorusRadiusTolerance)
        height = kHornVertexHeight, minor = major;
    else
        return;

    SatText text;
    const Shell shell = addShell(text, 3);
    const int face = text.reserve();
    const std::array loops{text.reserve(), text.reserve()};
    const int surface = text.add(torusRecord(major, minor));
    text.set(face, faceRecord(-1, -1, loops[0], shell.shell, surface));
    for (int i = 0; i < 2; ++i) {
        const int coedge = text.reserve();
        const int edge = text.reserve();
        const int vertex = addVertex(text, edge, {0, 0, i == 0 ? height : -height});
        text.set(loops[i], loopRecord(i == 0 ? loops[1] : -1, coedge, face));
        text.set(coedge, singleCoedgeRecord(coedge, -1, edge, false, loops[i]));
        text.set(edge, edgeRecord(-1, vertex, 0, vertex, 0, coedge, -1));
    }
    loadSatText(text.text());
}

void File::makeFrustum(double height, double baseX, double baseY, double topX)
{
    const double ratio = baseY / baseX;
    const double halfAngle = std::atan2(topX - baseX, height);
    const bool apex = std::fabs(topX) <= kApexRadius * std::min(std::fabs(baseX), 1.0);

    SatText text;
    const Shell shell = addShell(text, 3);
    const int side = text.reserve();
    const int sideColor = text.addColor(side);
    const int base = text.reserve();
    const int baseColor = text.addColor(base);
    const int top = apex ? -1 : text.reserve();
    const int topColor = apex ? -1 : text.addColor(top);
    const std::array sideLoops{text.reserve(), text.reserve()};
    const int baseLoop = text.reserve();
    const int topLoop = apex ? -1 : text.reserve();
    const int cone =
        text.add("cone-surface $-1 -1 $-1 0 0 0 0 0 1 " + formatNumber((baseX + topX) / 2) + " 0 0 " +
                 formatNumber(ratio) + " I I " + formatNumber(std::sin(halfAngle)) + ' ' +
                 formatNumber(std::cos(halfAngle)) + ' ' + formatNumber((baseX + topX) / 2) + " forward I I I I");
    const int basePlane = text.add(planeRecord({0, 0, -height / 2}, {0, 0, -1}, {1, 0, 0}));
    const int topPlane = apex ? -1 : text.add(planeRecord({0, 0, height / 2}, {0, 0, 1}, {1, 0, 0}));
    text.set(side, faceRecord(sideColor, base, sideLoops[0], shell.shell, cone));
    text.set(base, faceRecord(baseColor, top, baseLoop, shell.shell, basePlane));
    if (!apex)
        text.set(top, faceRecord(topColor, -1, topLoop, shell.shell, topPlane));

    // The base ellipse runs counter-clockwise about +z: forward on the side face, reversed on the base.
    const std::array sideCoedges{text.reserve(), text.reserve()};
    const int baseCoedge = text.reserve();
    const int topCoedge = apex ? -1 : text.reserve();
    const int baseEdge = text.reserve();
    const int topEdge = text.reserve();
    text.set(sideLoops[0], loopRecord(sideLoops[1], sideCoedges[0], side));
    text.set(sideLoops[1], loopRecord(-1, sideCoedges[1], side));
    text.set(baseLoop, loopRecord(-1, baseCoedge, base));
    text.set(sideCoedges[0], singleCoedgeRecord(sideCoedges[0], baseCoedge, baseEdge, false, sideLoops[0]));
    text.set(baseCoedge, singleCoedgeRecord(baseCoedge, sideCoedges[0], baseEdge, true, baseLoop));
    text.set(sideCoedges[1], singleCoedgeRecord(sideCoedges[1], topCoedge, topEdge, !apex, sideLoops[1]));
    if (!apex) {
        text.set(topLoop, loopRecord(-1, topCoedge, top));
        text.set(topCoedge, singleCoedgeRecord(topCoedge, sideCoedges[1], topEdge, false, topLoop));
    }

    const auto setEllipseEdge = [&](int edge, int coedge, double z, double radius) {
        const int color = text.addColor(edge);
        const int curve = text.add("ellipse-curve $-1 -1 $-1 0 0 " + formatNumber(z) + " 0 0 1 " +
                                   formatNumber(radius) + " 0 0 " + formatNumber(ratio) + " I I");
        const int vertex = addVertex(text, edge, {radius, 0, z});
        text.set(edge, edgeRecord(color, vertex, 0, vertex, kPvTwoPi, coedge, curve));
    };
    setEllipseEdge(baseEdge, sideCoedges[0], -height / 2, baseX);
    if (apex) {
        const int color = text.addColor(topEdge);
        const int vertex = addVertex(text, topEdge, {0, 0, height / 2});
        text.set(topEdge, edgeRecord(color, vertex, 0, vertex, 0, sideCoedges[1], -1));
    } else {
        setEllipseEdge(topEdge, topCoedge, height / 2, topX);
    }
    loadSatText(text.text());
}

} // namespace ACIS
