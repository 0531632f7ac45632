#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <set>

namespace {

const PvGeTolerance kNear(1e-9);

std::set<std::array<double, 3>> vertexPoints(const ACIS::File& model)
{
    std::set<std::array<double, 3>> points;
    for (const ACIS::Vertex* vertex : model.vertices()) {
        const PvGePoint3d& p = vertex->point()->position();
        points.insert({p.x, p.y, p.z});
    }
    return points;
}

/// Every edge's piece of curve runs from its start vertex to its end vertex, and every coedge of a loop starts
/// where the one before it ends.
void expectConnected(const ACIS::File& model)
{
    for (const ACIS::Edge* edge : model.edges()) {
        const auto curve = edge->geCurve();
        if (!curve)
            continue;
        const auto start = curve->hasStartPoint();
        const auto end = curve->hasEndPoint();
        ASSERT_TRUE(start && end);
        EXPECT_TRUE(start->isEqualTo(edge->startVertex()->point()->position(), kNear));
        EXPECT_TRUE(end->isEqualTo(edge->endVertex()->point()->position(), kNear));
    }
    const auto from = [](const ACIS::Coedge* c) {
        return c->isReversed() ? c->edge()->endVertex() : c->edge()->startVertex();
    };
    const auto to = [](const ACIS::Coedge* c) {
        return c->isReversed() ? c->edge()->startVertex() : c->edge()->endVertex();
    };
    for (const ACIS::Face* face : model.faces())
        for (const ACIS::Loop* loop : face->loops()) {
            const std::vector<ACIS::Coedge*> ring = loop->coedges();
            for (std::size_t i = 0; i < ring.size(); ++i)
                EXPECT_EQ(to(ring[i]), from(ring[(i + 1) % ring.size()]));
        }
}

/// The plane of each face of a convex solid faces away from the middle of its vertices.
void expectPlanesFaceOutward(const ACIS::File& model)
{
    PvGeVector3d sum;
    for (const ACIS::Vertex* vertex : model.vertices())
        sum += vertex->point()->position() - PvGePoint3d::kOrigin;
    const PvGePoint3d middle = PvGePoint3d::kOrigin + sum / std::max<std::size_t>(1, model.vertices().size());
    for (const ACIS::Face* face : model.faces()) {
        const auto* plane = dynamic_cast<const ACIS::Plane*>(face->surface());
        if (!plane)
            continue;
        const PvGeVector3d normal = face->isReversed() ? -plane->normal() : plane->normal();
        EXPECT_GT(normal.dotProduct(plane->root() - middle), 0);
    }
}

TEST(AcisPrimitives, EachSolidLoadsWithItsTopologyColouredByLayer)
{
    struct Case {
        const char* name;
        std::function<void(ACIS::File&)> make;
        std::size_t records; ///< as the text files them; the model adds the asmheader that each one holds
        std::size_t faces, edges, vertices, colours;
    };
    const Case cases[] = {
        {"sphere", [](ACIS::File& m) { m.makeSphere(2); }, 6, 1, 0, 0, 1},
        {"box", [](ACIS::File& m) { m.makeBox(1, 2, 3); }, 103, 6, 12, 8, 18},
        {"ring torus", [](ACIS::File& m) { m.makeTorus(5, 1); }, 5, 1, 0, 0, 0},
        {"apple torus", [](ACIS::File& m) { m.makeTorus(1, 2); }, 15, 1, 2, 2, 0},
        {"frustum", [](ACIS::File& m) { m.makeFrustum(2, 1, 0.5, 0.5); }, 30, 3, 2, 2, 5},
        {"cone", [](ACIS::File& m) { m.makeFrustum(2, 1, 1, 0); }, 24, 2, 2, 2, 4},
        // A millionth of the size, by its own radius: the top is no apex, and a cone's a millionth of it is one.
        {"frustum a millionth", [](ACIS::File& m) { m.makeFrustum(2e-6, 1e-6, 0.5e-6, 0.5e-6); }, 30, 3, 2, 2, 5},
        {"cylinder a millionth", [](ACIS::File& m) { m.makeFrustum(2e-6, 1e-6, 1e-6, 1e-6); }, 30, 3, 2, 2, 5},
        {"cone a millionth", [](ACIS::File& m) { m.makeFrustum(2e-6, 1e-6, 1e-6, 1e-13); }, 24, 2, 2, 2, 4},
        {"wedge", [](ACIS::File& m) { m.makeWedge(1, 2, 3); }, 80, 5, 9, 6, 14},
    };
    for (const Case& solid : cases) {
        SCOPED_TRACE(solid.name);
        ACIS::File model;
        solid.make(model);
        EXPECT_EQ(model.recordCount(), solid.records + 1);
        EXPECT_EQ(model.faces().size(), solid.faces);
        EXPECT_EQ(model.edges().size(), solid.edges);
        EXPECT_EQ(model.vertices().size(), solid.vertices);
        EXPECT_EQ(model.bodyKind(), ACIS::BodyKind::ClosedSolid);
        std::size_t colours = 0;
        for (const auto& record : model.records())
            if (const auto* colour = dynamic_cast<const ACIS::Adesk_attached_color*>(record.get())) {
                EXPECT_EQ(colour->colorIndex(), 256);
                ++colours;
            }
        EXPECT_EQ(colours, solid.colours);
        expectConnected(model);
        expectPlanesFaceOutward(model);
    }
}

TEST(AcisPrimitives, ABoxAndAWedgeHaveTheirCornersWhereTheirDimensionsPutThem)
{
    ACIS::File box;
    box.makeBox(1, 2, 3);
    std::set<std::array<double, 3>> corners;
    for (const double x : {-0.5, 0.5})
        for (const double y : {-1.0, 1.0})
            for (const double z : {-1.5, 1.5})
                corners.insert({x, y, z});
    EXPECT_EQ(vertexPoints(box), corners);

    ACIS::File wedge;
    wedge.makeWedge(2, 4, 6);
    EXPECT_EQ(vertexPoints(wedge), (std::set<std::array<double, 3>>{
                                       {-1, -2, -3}, {1, -2, -3}, {1, 2, -3}, {-1, 2, -3}, {-1, -2, 3}, {-1, 2, 3}}));
}

TEST(AcisPrimitives, ATorusWhoseTubeMeetsTheAxisHasAVertexWhereItDoes)
{
    struct Case {
        double major, minor;
        std::size_t records;
        double height; ///< of the two vertices
    };
    const Case cases[] = {
        {5, 1, 5, 0},
        {1, 2, 15, std::sqrt(3.0)},  // an apple: sqrt(r^2 - R^2)
        {-1, 2, 15, std::sqrt(3.0)}, // a lemon
        {1, 1, 15, 1e-6},            // touching the axis
        {-1, 1, 0, 0},
        {1, -1, 0, 0},
        {0, 1, 0, 0},
    };
    for (const Case& shape : cases) {
        SCOPED_TRACE(testing::Message() << shape.major << ' ' << shape.minor);
        ACIS::File model;
        model.makeTorus(shape.major, shape.minor);
        EXPECT_EQ(model.recordCount(), shape.records == 0 ? 0 : shape.records + 1);
        if (shape.records == 15) {
            EXPECT_EQ(vertexPoints(model),
                      (std::set<std::array<double, 3>>{{0, 0, shape.height}, {0, 0, -shape.height}}));
        }
    }
}

TEST(AcisPrimitives, AFrustumIsRuledBetweenItsEllipsesAndEndsInAnApexWithoutTopRadius)
{
    ACIS::File frustum;
    frustum.makeFrustum(2, 2, 1, 1);
    ASSERT_EQ(frustum.edges().size(), 2u);
    const auto* cone = dynamic_cast<const ACIS::Cone*>(frustum.faces()[0]->surface());
    ASSERT_NE(cone, nullptr);
    const auto lateral = cone->librarySurface();
    // Every point of both ellipses lies on the lateral surface.
    for (const ACIS::Edge* edge : frustum.edges()) {
        const auto curve = edge->geCurve();
        ASSERT_NE(curve, nullptr);
        for (const double share : {0.0, 0.3, 0.8}) {
            const PvGeInterval range = curve->getInterval();
            const PvGePoint3d point = curve->evalPoint(std::lerp(range.lowerBound(), range.upperBound(), share));
            EXPECT_LT(lateral->evalPoint(lateral->paramOf(point)).distanceTo(point), 1e-9);
        }
    }
    EXPECT_EQ(vertexPoints(frustum), (std::set<std::array<double, 3>>{{2, 0, -1}, {1, 0, 1}}));

    ACIS::File cone2;
    cone2.makeFrustum(2, 1, 1, 0);
    EXPECT_EQ(vertexPoints(cone2), (std::set<std::array<double, 3>>{{1, 0, -1}, {0, 0, 1}}));
}

TEST(AcisPrimitives, ABuiltSphereFilesItsRadiusAsAWholeNumber)
{
    ACIS::File sphere;
    sphere.makeSphere(2);
    const std::vector<std::uint8_t> sat = sphere.write(ACIS::TypeVersion::kSat | 700);
    const std::string text(sat.begin(), sat.end());
    EXPECT_NE(text.find("sphere-surface $-1 -1 $-1 0 0 0 2 "), std::string::npos) << text;
    EXPECT_EQ(ACIS::File::formatNumber(0.1), "0.10000000000000001");
}

TEST(AcisPrimitives, ARegionIsOneFaceWithAnEdgeForEachCurveOfItsChain)
{
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<PvGeCurve3d>> chain;
    };
    const PvGePoint3d a(0, 0, 2), b(1, 0, 2), c(1, 1, 2), d(0, 1, 2);
    const auto line = [](const PvGePoint3d& from, const PvGePoint3d& to) {
        return std::make_shared<PvGeLineSeg3d>(from, to);
    };
    // Closed by a half circle over the top side, from c round to d.
    const auto arc = std::make_shared<PvGeCircArc3d>(PvGePoint3d(0.5, 1, 2), PvGeVector3d::kZAxis, PvGeVector3d::kXAxis,
                                                     0.5, 0, kPvPi);
    const auto spline = std::make_shared<PvGeNurbCurve3d>(2, PvGeKnotVector{0, 0, 0, 1, 1, 1},
                                                          std::vector<PvGePoint3d>{c, {0.5, 2, 2}, d});
    const Case cases[] = {
        {"square", {line(a, b), line(b, c), line(c, d), line(d, a)}},
        {"square under an arch", {line(a, b), line(b, c), arc, line(d, a)}},
        {"square under a spline", {line(a, b), line(b, c), spline, line(d, a)}},
        {"circle", {std::make_shared<PvGeCircArc3d>(PvGePoint3d(1, 2, 3), PvGeVector3d(1, 1, 1), 2)}},
    };
    for (const Case& region : cases) {
        SCOPED_TRACE(region.name);
        std::vector<const PvGeCurve3d*> curves;
        for (const auto& curve : region.chain)
            curves.push_back(curve.get());
        ACIS::File model;
        ASSERT_TRUE(model.makeRegion(curves));
        EXPECT_EQ(model.bodyKind(), ACIS::BodyKind::PlanarRegion);
        ASSERT_EQ(model.faces().size(), 1u);
        EXPECT_EQ(model.faces()[0]->loops().size(), 1u);
        EXPECT_EQ(model.edges().size(), curves.size());
        EXPECT_EQ(model.vertices().size(), curves.size());
        expectConnected(model);
        // Each edge is its curve.
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const auto edge = model.edges()[i]->geCurve();
            ASSERT_NE(edge, nullptr);
            const PvGeInterval range = curves[i]->getInterval();
            const PvGePoint3d middle = curves[i]->evalPoint(std::midpoint(range.lowerBound(), range.upperBound()));
            EXPECT_LT(edge->closestPointTo(middle).distanceTo(middle), 1e-9);
        }
    }
}

TEST(AcisPrimitives, CurvesOutOfOnePlaneMakeNoRegion)
{
    // A square with one corner lifted.
    const PvGePoint3d a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 1);
    const PvGeLineSeg3d first(a, b), second(b, c), third(c, d), fourth(d, a);
    const PvGeCurve3d* curves[] = {&first, &second, &third, &fourth};
    ACIS::File model;
    model.makeSphere(1);
    EXPECT_FALSE(model.makeRegion(curves));
    EXPECT_EQ(model.recordCount(), 0u);
    EXPECT_FALSE(model.makeRegion({}));
}

} // namespace
