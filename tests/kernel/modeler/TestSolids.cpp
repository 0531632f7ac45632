#include "tests/kernel/modeler/TestSolids.h"

#include "kernel/db/entities/solids/PvModelerGeometry.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/runtime/streams/PvMemoryStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

namespace TestSolids {
namespace {

/// Version 400, as the drawing program writes for R2000 files: no edge parameters, no pattern pointers.
std::string framed(const std::vector<std::string>& records)
{
    std::ostringstream text;
    text.precision(17);
    // A record count of 0 leaves the count open, so that tests can add records.
    text << "400 0 1 0\n8 Plotvane 8 ACIS 4.0 24 Thu Jan 01 00:00:00 2026\n"
         << "1 9.9999999999999995e-07 1e-10\n";
    for (const std::string& record : records)
        text << record << '\n';
    text << "End-of-ACIS-data\n";
    return text.str();
}

std::string ref(int index)
{
    return '$' + std::to_string(index);
}

std::string numbers(std::initializer_list<double> values)
{
    std::ostringstream text;
    text.precision(17);
    for (const double value : values)
        text << ' ' << value;
    return text.str();
}

std::string xyz(const PvGePoint3d& p)
{
    return numbers({p.x, p.y, p.z});
}
std::string xyz(const PvGeVector3d& v)
{
    return numbers({v.x, v.y, v.z});
}

/// A solid of planar faces, each given by its corners counter-clockwise seen from outside.
std::string polyhedron(const std::vector<PvGePoint3d>& corners, const std::vector<std::vector<int>>& faces)
{
    struct EdgeUse {
        int edge;
        bool reversed;
    };
    std::map<std::pair<int, int>, int> edgeOf;
    std::vector<std::pair<int, int>> edges;
    std::vector<std::vector<EdgeUse>> uses(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
        for (std::size_t i = 0; i < faces[f].size(); ++i) {
            const int a = faces[f][i];
            const int b = faces[f][(i + 1) % faces[f].size()];
            const auto key = std::minmax(a, b);
            auto [at, added] = edgeOf.try_emplace(key, static_cast<int>(edges.size()));
            if (added)
                edges.push_back(key);
            uses[f].push_back({at->second, a > b});
        }
    }
    const int faceCount = static_cast<int>(faces.size());
    const int edgeCount = static_cast<int>(edges.size());
    const int cornerCount = static_cast<int>(corners.size());
    const int firstFace = 3;
    const int firstLoop = firstFace + faceCount;
    const int firstSurface = firstLoop + faceCount;
    const int firstCoedge = firstSurface + faceCount;
    std::vector<int> coedgeStart(faces.size());
    int coedgeCount = 0;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        coedgeStart[f] = firstCoedge + coedgeCount;
        coedgeCount += static_cast<int>(faces[f].size());
    }
    const int firstEdge = firstCoedge + coedgeCount;
    const int firstCurve = firstEdge + edgeCount;
    const int firstVertex = firstCurve + edgeCount;
    const int firstPoint = firstVertex + cornerCount;

    // The coedges of each edge, for its partner ring.
    std::vector<std::vector<int>> coedgesOf(edges.size());
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (std::size_t i = 0; i < uses[f].size(); ++i)
            coedgesOf[uses[f][i].edge].push_back(coedgeStart[f] + static_cast<int>(i));

    std::vector<std::string> records;
    records.push_back("body $-1 $1 $-1 $-1 #");
    records.push_back("lump $-1 $-1 $2 $0 #");
    records.push_back("shell $-1 $-1 $-1 " + ref(firstFace) + " $-1 $1 #");
    for (int f = 0; f < faceCount; ++f)
        records.push_back("face $-1 " + ref(f + 1 < faceCount ? firstFace + f + 1 : -1) + ' ' + ref(firstLoop + f) +
                          " $2 $-1 " + ref(firstSurface + f) + " forward single #");
    for (int f = 0; f < faceCount; ++f)
        records.push_back("loop $-1 $-1 " + ref(coedgeStart[f]) + ' ' + ref(firstFace + f) + " #");
    for (const std::vector<int>& face : faces) {
        const PvGePoint3d& origin = corners[face[0]];
        PvGeVector3d normal;
        for (std::size_t i = 0; i < face.size(); ++i)
            normal += (corners[face[i]] - origin).crossProduct(corners[face[(i + 1) % face.size()]] - origin);
        const PvGeVector3d u = (corners[face[1]] - origin).normal();
        records.push_back("plane-surface $-1" + xyz(origin) + xyz(normal.normal()) + xyz(u) + " forward_v I I I I #");
    }
    for (int f = 0; f < faceCount; ++f) {
        const int n = static_cast<int>(faces[f].size());
        for (int i = 0; i < n; ++i) {
            const EdgeUse use = uses[f][i];
            const std::vector<int>& ring = coedgesOf[use.edge];
            const int self = coedgeStart[f] + i;
            const auto at = std::ranges::find(ring, self) - ring.begin();
            const int partner = ring.size() > 1 ? ring[(at + 1) % ring.size()] : -1;
            records.push_back("coedge $-1 " + ref(coedgeStart[f] + (i + 1) % n) + ' ' +
                              ref(coedgeStart[f] + (i + n - 1) % n) + ' ' + ref(partner) + ' ' +
                              ref(firstEdge + use.edge) + (use.reversed ? " reversed " : " forward ") +
                              ref(firstLoop + f) + " $-1 #");
        }
    }
    for (int e = 0; e < edgeCount; ++e)
        records.push_back("edge $-1 " + ref(firstVertex + edges[e].first) + ' ' + ref(firstVertex + edges[e].second) +
                          ' ' + ref(coedgesOf[e].front()) + ' ' + ref(firstCurve + e) + " forward #");
    for (const auto& [a, b] : edges)
        records.push_back("straight-curve $-1" + xyz(corners[a]) + xyz((corners[b] - corners[a]).normal()) + " I I #");
    for (int v = 0; v < cornerCount; ++v) {
        const auto edge = std::ranges::find_if(edges, [v](const auto& e) { return e.first == v || e.second == v; });
        records.push_back("vertex $-1 " + ref(firstEdge + static_cast<int>(edge - edges.begin())) + ' ' +
                          ref(firstPoint + v) + " #");
    }
    for (const PvGePoint3d& corner : corners)
        records.push_back("point $-1" + xyz(corner) + " #");
    return framed(records);
}

} // namespace

std::string box(const PvGePoint3d& corner, double dx, double dy, double dz)
{
    std::vector<PvGePoint3d> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(corner + PvGeVector3d(i & 1 ? dx : 0, i & 2 ? dy : 0, i & 4 ? dz : 0));
    // Corner i has x from bit 0, y from bit 1, z from bit 2.
    return polyhedron(corners, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
}

std::string boxWithSplineFace()
{
    std::string text = box({0, 0, 0}, 1, 1, 1);
    const std::size_t plane = text.find("plane-surface");
    text.replace(plane, text.find('\n', plane) - plane,
                 "spline-surface $-1 forward { exactsur nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 "
                 "0 0 0 1 0 0 0 1 0 1 1 1 0 0 0 0 0 0 0 F 0 F 1 F 0 F 1 } I I I I #");
    return text;
}

std::string splineSheet(int degree, int count, double width, double (*height)(double s, double t), double inset,
                        const PvGeMatrix3d& placement)
{
    std::ostringstream surface;
    surface.precision(17);
    // Knots evenly spaced over [0, 1], filed as distinct values each with its multiplicity, the end ones one short.
    const int knots = count - degree + 1;
    surface << "spline-surface $-1 forward { exactsur nubs " << degree << ' ' << degree << " open open none none "
            << knots << ' ' << knots;
    for (int direction = 0; direction < 2; ++direction)
        for (int k = 0; k < knots; ++k)
            surface << ' ' << double(k) / (knots - 1) << ' ' << (k == 0 || k == knots - 1 ? degree : 1);
    // u fastest.
    for (int j = 0; j < count; ++j)
        for (int i = 0; i < count; ++i) {
            const double s = double(i) / (count - 1), t = double(j) / (count - 1);
            const bool onBorder = i == 0 || j == 0 || i == count - 1 || j == count - 1;
            surface << xyz(placement * PvGePoint3d(s * width, t * width, onBorder ? 0.0 : height(s, t)));
        }
    surface << " 0 0 0 0 0 0 0 F 0 F 1 F 0 F 1 } I I I I #";
    const double low = inset * width, high = (1 - inset) * width;
    const PvGePoint3d corners[] = {placement * PvGePoint3d(low, low, 0), placement * PvGePoint3d(high, low, 0),
                                   placement * PvGePoint3d(high, high, 0), placement * PvGePoint3d(low, high, 0)};
    std::vector<std::string> records{"body $-1 $1 $-1 $-1 #",         "lump $-1 $-1 $2 $0 #",
                                     "shell $-1 $-1 $-1 $3 $-1 $1 #", "face $-1 $-1 $4 $2 $-1 $5 forward double out #",
                                     "loop $-1 $-1 $6 $3 #",          surface.str()};
    // Coedges from record 6, edges from 10, curves from 14, vertices from 18, points from 22.
    for (int e = 0; e < 4; ++e)
        records.push_back("coedge $-1 " + ref(6 + (e + 1) % 4) + ' ' + ref(6 + (e + 3) % 4) + " $-1 " + ref(10 + e) +
                          " forward $4 $-1 #");
    for (int e = 0; e < 4; ++e)
        records.push_back("edge $-1 " + ref(18 + e) + ' ' + ref(18 + (e + 1) % 4) + ' ' + ref(6 + e) + ' ' +
                          ref(14 + e) + " forward #");
    for (int e = 0; e < 4; ++e)
        records.push_back("straight-curve $-1" + xyz(corners[e]) + xyz((corners[(e + 1) % 4] - corners[e]).normal()) +
                          " I I #");
    for (int v = 0; v < 4; ++v)
        records.push_back("vertex $-1 " + ref(10 + v) + ' ' + ref(22 + v) + " #");
    for (const PvGePoint3d& corner : corners)
        records.push_back("point $-1" + xyz(corner) + " #");
    return framed(records);
}

std::string cylinder(double radius, double height, const PvGeMatrix3d& placement)
{
    const PvGePoint3d bottom = placement * PvGePoint3d(0, 0, 0);
    const PvGePoint3d top = placement * PvGePoint3d(0, 0, height);
    const PvGeVector3d up = (placement * PvGeVector3d(0, 0, 1)).normal();
    const PvGeVector3d major = placement * PvGeVector3d(radius, 0, 0);
    const std::string across = xyz(placement * PvGeVector3d(1, 0, 0));
    // The side runs forward along the bottom circle and against the top one; each cap the other way.
    return framed({
        "body $-1 $1 $-1 $-1 #",
        "lump $-1 $-1 $2 $0 #",
        "shell $-1 $-1 $-1 $3 $-1 $1 #",
        "face $-1 $4 $6 $2 $-1 $10 forward single #",
        "face $-1 $5 $8 $2 $-1 $11 forward single #",
        "face $-1 $-1 $9 $2 $-1 $12 forward single #",
        "loop $-1 $7 $13 $3 #",
        "loop $-1 $-1 $14 $3 #",
        "loop $-1 $-1 $15 $4 #",
        "loop $-1 $-1 $16 $5 #",
        "cone-surface $-1" + xyz(bottom) + xyz(up) + xyz(major) + " 1 I I 0 1 " + std::to_string(radius) +
            " forward I I I I #",
        "plane-surface $-1" + xyz(top) + xyz(up) + across + " forward_v I I I I #",
        "plane-surface $-1" + xyz(bottom) + xyz(-up) + across + " forward_v I I I I #",
        "coedge $-1 $13 $13 $16 $17 forward $6 $-1 #",
        "coedge $-1 $14 $14 $15 $18 reversed $7 $-1 #",
        "coedge $-1 $15 $15 $14 $18 forward $8 $-1 #",
        "coedge $-1 $16 $16 $13 $17 reversed $9 $-1 #",
        "edge $-1 $21 $21 $13 $19 forward #",
        "edge $-1 $22 $22 $14 $20 forward #",
        "ellipse-curve $-1" + xyz(bottom) + xyz(up) + xyz(major) + " 1 I I #",
        "ellipse-curve $-1" + xyz(top) + xyz(up) + xyz(major) + " 1 I I #",
        "vertex $-1 $17 $23 #",
        "vertex $-1 $18 $24 #",
        "point $-1" + xyz(bottom + major) + " #",
        "point $-1" + xyz(top + major) + " #",
    });
}

std::string splineTube(double radius, double height)
{
    std::string text = cylinder(radius, height);
    std::ostringstream surface;
    surface.precision(17);
    // A circle of four quarters, each of three control points, the middle one at a corner of the square round it.
    surface
        << "spline-surface $-1 forward { exactsur nurbs 2 1 both closed open none none 5 2 0 2 1 2 2 2 3 2 4 2 0 1 1 1";
    const double corner = std::sqrt(0.5);
    const double x[] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, y[] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    for (const double z : {0.0, height})
        for (int i = 0; i < 9; ++i)
            surface << xyz(PvGePoint3d(radius * x[i], radius * y[i], z)) << ' ' << (i % 2 ? corner : 1.0);
    surface << " 0 0 0 0 0 0 0 F 0 F 1 F 0 F 1 } I I I I #";
    const std::size_t at = text.find("cone-surface");
    return text.replace(at, text.find('\n', at) - at, surface.str());
}

std::string splitCylinder(double radius, double height)
{
    const PvGePoint3d bottom(0, 0, 0);
    const PvGePoint3d middle(0, 0, height / 2);
    const PvGePoint3d top(0, 0, height);
    const PvGeVector3d up(0, 0, 1);
    const PvGeVector3d major(radius, 0, 0);
    // Each side face runs forward along its lower circle and against its upper one; each cap the other way.
    return framed({
        "body $-1 $1 $-1 $-1 #",
        "lump $-1 $-1 $2 $0 #",
        "shell $-1 $-1 $-1 $3 $-1 $1 #",
        "face $-1 $4 $7 $2 $-1 $13 forward single #",
        "face $-1 $5 $9 $2 $-1 $13 forward single #",
        "face $-1 $6 $11 $2 $-1 $14 forward single #",
        "face $-1 $-1 $12 $2 $-1 $15 forward single #",
        "loop $-1 $8 $16 $3 #",
        "loop $-1 $-1 $17 $3 #",
        "loop $-1 $10 $18 $4 #",
        "loop $-1 $-1 $19 $4 #",
        "loop $-1 $-1 $20 $5 #",
        "loop $-1 $-1 $21 $6 #",
        "cone-surface $-1" + xyz(bottom) + xyz(up) + xyz(major) + " 1 I I 0 1 " + std::to_string(radius) +
            " forward I I I I #",
        "plane-surface $-1" + xyz(top) + xyz(up) + " 1 0 0 forward_v I I I I #",
        "plane-surface $-1" + xyz(bottom) + xyz(-up) + " 1 0 0 forward_v I I I I #",
        "coedge $-1 $16 $16 $21 $22 forward $7 $-1 #",
        "coedge $-1 $17 $17 $18 $23 reversed $8 $-1 #",
        "coedge $-1 $18 $18 $17 $23 forward $9 $-1 #",
        "coedge $-1 $19 $19 $20 $24 reversed $10 $-1 #",
        "coedge $-1 $20 $20 $19 $24 forward $11 $-1 #",
        "coedge $-1 $21 $21 $16 $22 reversed $12 $-1 #",
        "edge $-1 $28 $28 $16 $25 forward #",
        "edge $-1 $29 $29 $17 $26 forward #",
        "edge $-1 $30 $30 $19 $27 forward #",
        "ellipse-curve $-1" + xyz(bottom) + xyz(up) + xyz(major) + " 1 I I #",
        "ellipse-curve $-1" + xyz(middle) + xyz(up) + xyz(major) + " 1 I I #",
        "ellipse-curve $-1" + xyz(top) + xyz(up) + xyz(major) + " 1 I I #",
        "vertex $-1 $22 $31 #",
        "vertex $-1 $23 $32 #",
        "vertex $-1 $24 $33 #",
        "point $-1" + xyz(bottom + major) + " #",
        "point $-1" + xyz(middle + major) + " #",
        "point $-1" + xyz(top + major) + " #",
    });
}

std::string cone()
{
    return R"(400 27 1 0
16 Autodesk AutoCAD 20 ASM 223.0.1.1930 OSX 24 Mon Dec  7 20:14:21 2020
25.39999999999999858 9.999999999999999547e-07 1.000000000000000036e-10
body $-1 $1 $-1 $2 #
lump $-1 $-1 $3 $0 #
transform $-1 1 0 0 0 1 0 0 0 1 10 10 7.5 1 no_rotate no_reflect no_shear #
shell $-1 $-1 $-1 $4 $-1 $1 #
face $5 $6 $7 $3 $-1 $8 forward single #
persubent-acadSolidHistory-attrib $-1 $-1 $-1 $4 1 1 1 0 #
face $9 $-1 $10 $3 $-1 $11 forward single #
loop $-1 $12 $13 $4 #
cone-surface $-1 0 0 0 0 0 1 2.5 0 0 1 I I -0.3162277660168379412 0.948683298050513768 2.5 forward I I I I #
persubent-acadSolidHistory-attrib $-1 $-1 $-1 $6 1 1 4 0 #
loop $-1 $-1 $14 $6 #
plane-surface $-1 0 0 -7.5 0 0 -1 -1 0 0 forward_v I I I I #
loop $-1 $-1 $15 $4 #
coedge $-1 $13 $13 $14 $16 reversed $7 $-1 #
coedge $-1 $14 $14 $13 $16 forward $10 $-1 #
coedge $-1 $15 $15 $-1 $17 reversed $12 $-1 #
edge $18 $19 $19 $14 $20 forward #
edge $21 $22 $22 $15 $-1 forward #
persubent-acadSolidHistory-attrib $-1 $-1 $-1 $16 1 1 5 0 #
vertex $23 $16 $24 #
ellipse-curve $-1 0 0 -7.5 0 0 -1 5 0 0 1 I I #
persubent-acadSolidHistory-attrib $-1 $-1 $-1 $17 1 1 2 0 #
vertex $25 $17 $26 #
persubent-acadSolidHistory-attrib $-1 $-1 $-1 $19 1 1 6 0 #
point $-1 5 0 -7.5 #
persubent-acadSolidHistory-attrib $-1 $-1 $-1 $22 1 1 3 0 #
point $-1 0 0 7.5 #
End-of-ACIS-data
)";
}

std::string sphere(const PvGePoint3d& centre, double radius)
{
    return framed({
        "body $-1 $1 $-1 $-1 #",
        "lump $-1 $-1 $2 $0 #",
        "shell $-1 $-1 $-1 $3 $-1 $1 #",
        "face $-1 $-1 $-1 $2 $-1 $4 forward single #",
        "sphere-surface $-1" + xyz(centre) + numbers({radius}) + " 1 0 0 0 0 1 forward_v I I I I #",
    });
}

std::string hemisphere(double radius)
{
    return sphereCap(radius, 0);
}

namespace {

/// The cap of a sphere above z = cut on a disk, the sphere's parameters starting from `origin` round `pole`.
std::string sphereCapAbout(double radius, double cut, const PvGeVector3d& origin, const PvGeVector3d& pole)
{
    const PvGePoint3d centre(0, 0, 0);
    const PvGeVector3d up(0, 0, 1);
    const PvGePoint3d onCut(0, 0, cut);
    const double circle = std::sqrt(radius * radius - cut * cut);
    // The dome runs forward along the circle, as the side of a cylinder along its bottom one; the disk against it.
    return framed({
        "body $-1 $1 $-1 $-1 #",
        "lump $-1 $-1 $2 $0 #",
        "shell $-1 $-1 $-1 $3 $-1 $1 #",
        "face $-1 $4 $5 $2 $-1 $7 forward single #",
        "face $-1 $-1 $6 $2 $-1 $8 forward single #",
        "loop $-1 $-1 $9 $3 #",
        "loop $-1 $-1 $10 $4 #",
        "sphere-surface $-1" + xyz(centre) + numbers({radius}) + xyz(origin) + xyz(pole) + " forward_v I I I I #",
        "plane-surface $-1" + xyz(onCut) + xyz(-up) + " 1 0 0 forward_v I I I I #",
        "coedge $-1 $9 $9 $10 $11 forward $5 $-1 #",
        "coedge $-1 $10 $10 $9 $11 reversed $6 $-1 #",
        "edge $-1 $13 $13 $9 $12 forward #",
        "ellipse-curve $-1" + xyz(onCut) + xyz(up) + numbers({circle, 0, 0}) + " 1 I I #",
        "vertex $-1 $11 $14 #",
        "point $-1" + numbers({circle, 0, cut}) + " #",
    });
}

} // namespace

std::string sphereCap(double radius, double cut)
{
    return sphereCapAbout(radius, cut, {1, 0, 0}, {0, 0, 1});
}

std::string sidewaysHemisphere(double radius)
{
    return sphereCapAbout(radius, 0, {0, 1, 0}, {1, 0, 0});
}

std::string torus(double majorRadius, double minorRadius)
{
    return framed({
        "body $-1 $1 $-1 $-1 #",
        "lump $-1 $-1 $2 $0 #",
        "shell $-1 $-1 $-1 $3 $-1 $1 #",
        "face $-1 $-1 $-1 $2 $-1 $4 forward single #",
        "torus-surface $-1 0 0 0 0 0 1" + numbers({majorRadius, minorRadius}) + " 1 0 0 forward_v I I I I #",
    });
}

namespace {

constexpr std::size_t kHeaderLines = 3;

std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::istringstream stream{std::string(text)};
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

int firstRecordOf(std::string_view sat, std::string_view type)
{
    const std::vector<std::string> lines = linesOf(sat);
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i)
        if (lines[i].starts_with(std::string(type) + ' '))
            return static_cast<int>(i - kHeaderLines);
    ADD_FAILURE() << "No " << type << " record";
    return -1;
}

std::string withAttributes(std::string_view sat, int owner, const std::vector<std::string>& attributes)
{
    std::vector<std::string> lines = linesOf(sat);
    const auto end = std::ranges::find(lines, "End-of-ACIS-data");
    const int first = static_cast<int>(end - lines.begin() - kHeaderLines);
    std::string& record = lines[kHeaderLines + owner];
    record.replace(record.find(" $-1"), 4, ' ' + ref(first));
    std::vector<std::string> added;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const int self = first + static_cast<int>(i);
        const std::string& attribute = attributes[i];
        const std::size_t space = attribute.find(' ');
        added.push_back(attribute.substr(0, space) + " $-1 " + ref(i + 1 < attributes.size() ? self + 1 : -1) + ' ' +
                        ref(i > 0 ? self - 1 : -1) + ' ' + ref(owner) +
                        (space == std::string::npos ? std::string() : attribute.substr(space)) + " #");
    }
    lines.insert(end, added.begin(), added.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

std::unique_ptr<ACIS::File> read(std::string_view sat)
{
    auto model = std::make_unique<ACIS::File>();
    try {
        model->read({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()});
    } catch (const std::exception& error) {
        ADD_FAILURE() << "The model does not read: " << error.what();
    }
    return model;
}

std::unique_ptr<ACIS::File> written(PvModelerGeometry& geometry)
{
    PvMemoryStream stream;
    EXPECT_EQ(geometry.out(stream, ACIS::TypeVersion::kSab, true), PvResult::Ok);
    stream.rewind();
    auto model = std::make_unique<ACIS::File>();
    model->read(stream.readBytes(stream.remaining()));
    return model;
}

} // namespace TestSolids
