#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/brep/PvBrTraverser.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// A path of one id: the tests need only that it is not empty.
PvArray<PvDbObjectId> ownerPath()
{
    return PvArray<PvDbObjectId>(1);
}

PvDbFullSubentPath pathTo(PvDbSubentType type, std::int64_t index)
{
    return {ownerPath(), {type, index}};
}

/// A box whose first face and first edge carry the attributes.
std::string boxWithAttributes(const std::vector<std::string>& faceAttributes,
                              const std::vector<std::string>& edgeAttributes)
{
    std::string text = TestSolids::box({0, 0, 0}, 1, 1, 1);
    if (!faceAttributes.empty())
        text = TestSolids::withAttributes(text, TestSolids::firstRecordOf(text, "face"), faceAttributes);
    if (!edgeAttributes.empty())
        text = TestSolids::withAttributes(text, TestSolids::firstRecordOf(text, "edge"), edgeAttributes);
    return text;
}

} // namespace

TEST(PvBrEntity, ANullEntityAnswersWithoutAModelAndThrowsForTheRest)
{
    const PvBrFace face;
    EXPECT_TRUE(face.isNull());
    PvDbFullSubentPath path;
    EXPECT_EQ(face.subentityPath(path), PvBrResult::NotSetUp);
    PvGeEntityKind kind{};
    EXPECT_EQ(face.surfaceKind(kind), PvBrResult::NoImplementation);
    EXPECT_TRUE(face.isEqualTo(PvBrEdge()));
    PvCmEntityColor color;
    try {
        face.getColor(color);
        ADD_FAILURE() << "A null face gave its colour";
    } catch (const PvBrException& error) {
        EXPECT_EQ(error.result(), PvBrResult::NoImplementation);
        EXPECT_EQ(error.code(), PvResult::InvalidInput);
        EXPECT_EQ(error.message(), u"BREP error 3021");
    }
}

TEST(PvBrEntity, ASubentityPathNamesTheModelOrAFaceEdgeOrVertexByItsNumber)
{
    const auto model = TestSolids::read(TestSolids::box({0, 0, 0}, 1, 2, 3));
    const PvBrBrep brep(*model, ownerPath());
    struct Case {
        PvDbSubentType type;
        std::int64_t index;
        PvBrResult result;
    };
    const Case cases[] = {
        {PvDbSubentType::Null, 0, PvBrResult::Ok},
        {PvDbSubentType::Face, 1, PvBrResult::Ok},
        {PvDbSubentType::Face, 6, PvBrResult::Ok},
        {PvDbSubentType::Face, 7, PvBrResult::WrongSubentity},
        {PvDbSubentType::Edge, 12, PvBrResult::Ok},
        {PvDbSubentType::Edge, 13, PvBrResult::WrongSubentity},
        {PvDbSubentType::Edge, 0, PvBrResult::WrongSubentity},
        {PvDbSubentType::Vertex, 8, PvBrResult::Ok},
        {PvDbSubentType::Vertex, 9, PvBrResult::WrongSubentity},
        {PvDbSubentType{4}, 1, PvBrResult::WrongSubentity},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(test.type) << " index " << test.index);
        PvBrEdge entity;
        EXPECT_EQ(entity.setFromSubentityPath(brep, pathTo(test.type, test.index)), test.result);
        if (test.result != PvBrResult::Ok) {
            EXPECT_TRUE(entity.isNull());
            continue;
        }
        PvDbFullSubentPath path;
        ASSERT_EQ(entity.subentityPath(path), PvBrResult::Ok);
        EXPECT_EQ(path, pathTo(test.type, test.index));
    }
    PvBrEdge whole;
    ASSERT_EQ(whole.setFromSubentityPath(brep, pathTo(PvDbSubentType::Null, 0)), PvBrResult::Ok);
    EXPECT_TRUE(whole.isEqualTo(brep));
}

TEST(PvBrEntity, AnEntityWithoutAPathHasNoSubentityPathButKeepsItsNumber)
{
    const auto model = TestSolids::read(TestSolids::box({0, 0, 0}, 1, 1, 1));
    PvBrBrepEdgeTraverser edges;
    ASSERT_EQ(edges.setBrep(PvBrBrep(*model)), PvBrResult::Ok);
    edges.next();
    const PvBrEdge second = edges.getEdge();
    PvDbFullSubentPath path;
    EXPECT_EQ(second.subentityPath(path), PvBrResult::NotSetUp);
    EXPECT_EQ(second.subentityId(), (PvDbSubentId{PvDbSubentType::Edge, 2}));
    PvBrLoop loop;
    EXPECT_EQ(loop.setFromSubentityPath(PvBrBrep(*model, ownerPath()), pathTo(PvDbSubentType::Face, 1)),
              PvBrResult::Ok);
    EXPECT_EQ(loop.subentityPath(path), PvBrResult::Ok);
    PvBrFaceLoopTraverser loops;
    ASSERT_EQ(loops.setFace(PvBrBrepFaceTraverser().getFace()), PvBrResult::NotSetUp);
}

TEST(PvBrEntity, AFaceOrEdgeColourComesFromItsTrueColourThenItsIndex)
{
    // A true-colour word with a method byte of no colour (0x01) cannot be read.
    constexpr std::uint32_t kRed = 0xC2FF0000;
    constexpr std::uint32_t kUnreadable = 0x01000000;
    const std::string red = "truecolor-adesk-attrib " + std::to_string(static_cast<std::int32_t>(kRed));
    const std::string unreadable = "truecolor-adesk-attrib " + std::to_string(kUnreadable);
    const std::string five = "color-adesk-attrib 5";
    struct Case {
        const char* what;
        std::vector<std::string> faceAttributes, edgeAttributes;
        std::optional<PvCmEntityColor> faceColor, edgeColor;
    };
    PvCmEntityColor redColor;
    redColor.setColor(kRed);
    PvCmEntityColor fiveColor;
    fiveColor.setColorIndex(5);
    const Case cases[] = {
        {"none", {}, {}, {}, {}},
        {"true colours", {red}, {red}, redColor, redColor},
        {"an edge takes its face's true colour", {red}, {}, redColor, redColor},
        {"indexes", {five}, {five}, fiveColor, fiveColor},
        {"an edge takes no colour index from its face", {five}, {}, fiveColor, {}},
        {"an index beyond ByLayer", {"color-adesk-attrib 257"}, {"color-adesk-attrib 257"}, {}, {}},
        {"an unreadable true colour alone", {}, {unreadable}, {}, {}},
        {"an unreadable true colour beside an index", {unreadable, five}, {unreadable, five}, fiveColor, fiveColor},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string text = boxWithAttributes(test.faceAttributes, test.edgeAttributes);
        const auto model = TestSolids::read(text);
        const PvBrBrep brep(*model, ownerPath());
        PvBrFace face;
        ASSERT_EQ(face.setFromSubentityPath(brep, pathTo(PvDbSubentType::Face, 1)), PvBrResult::Ok);
        PvBrEdge edge;
        ASSERT_EQ(edge.setFromSubentityPath(brep, pathTo(PvDbSubentType::Edge, 1)), PvBrResult::Ok);
        PvCmEntityColor color;
        EXPECT_EQ(face.getColor(color) ? std::optional(color) : std::nullopt, test.faceColor);
        EXPECT_EQ(edge.getColor(color) ? std::optional(color) : std::nullopt, test.edgeColor);
    }
}

TEST(PvBrEntity, AFaceGivesTheMaterialAndTheMapperOfItsAttributes)
{
    std::string text = TestSolids::box({0, 0, 0}, 1, 1, 1);
    // The material's handle in two 32-bit halves; the mapper's three codes and its matrix row by row.
    text = TestSolids::withAttributes(
        text, TestSolids::firstRecordOf(text, "face"),
        {"material-adesk-attrib 42 1", "materialmapper-adesk-attrib 1 2 0 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1"});
    const auto model = TestSolids::read(text);
    PvBrFace face;
    ASSERT_EQ(face.setFromSubentityPath(PvBrBrep(*model), pathTo(PvDbSubentType::Face, 1)), PvBrResult::Ok);
    PvDbHandle material;
    ASSERT_TRUE(face.getMaterial(material));
    EXPECT_EQ(material.value(), 42u + (1ull << 32));
    PvGeMatrix3d matrix;
    int projection = 0, tiling = 0, autoTransform = 0;
    ASSERT_TRUE(face.getMaterialMapper(matrix, projection, tiling, autoTransform));
    EXPECT_EQ(projection, 1);
    EXPECT_EQ(tiling, 2);
    EXPECT_EQ(autoTransform, 0);
    EXPECT_EQ(matrix.getCsOrigin(), PvGePoint3d(5, 6, 7));

    PvBrFace plain;
    ASSERT_EQ(plain.setFromSubentityPath(PvBrBrep(*model), pathTo(PvDbSubentType::Face, 2)), PvBrResult::Ok);
    projection = 9;
    EXPECT_FALSE(plain.getMaterialMapper(matrix, projection, tiling, autoTransform));
    EXPECT_EQ(projection, 9);
}

/// A spline face answers the NURBS queries from its surface; a plane face answers none, and writes nothing.
TEST(PvBrEntity, ASplineFaceAnswersItsNurbsData)
{
    const auto model = TestSolids::read(TestSolids::boxWithSplineFace());
    const PvBrBrep brep(*model, ownerPath());
    PvBrFace spline, flat;
    ASSERT_EQ(spline.setFromSubentityPath(brep, pathTo(PvDbSubentType::Face, 1)), PvBrResult::Ok);
    ASSERT_EQ(flat.setFromSubentityPath(brep, pathTo(PvDbSubentType::Face, 2)), PvBrResult::Ok);

    using enum PvBrNurbsProperty;
    const std::pair<PvBrNurbsProperty, std::int32_t> properties[] = {
        {ControlPointsInU, 2}, {ControlPointsInV, 2}, {KnotsInU, 4},  {KnotsInV, 4}, {DegreeInU, 1},
        {DegreeInV, 1},        {ClosedInU, 0},        {ClosedInV, 0}, {Rational, 0}};
    for (const auto& [which, expected] : properties) {
        std::int32_t value = -1;
        EXPECT_EQ(spline.nurbsProperty(which, value), PvBrResult::Ok) << int(which);
        EXPECT_EQ(value, expected) << int(which);
        value = -1;
        EXPECT_EQ(flat.nurbsProperty(which, value), PvBrResult::InvalidInput);
        EXPECT_EQ(value, -1);
    }
    std::int32_t value = -1;
    EXPECT_EQ(spline.nurbsProperty(PvBrNurbsProperty(9), value), PvBrResult::InvalidInput);

    bool periodic = true;
    double period = -1;
    EXPECT_EQ(spline.nurbsPeriodic(true, periodic, period), PvBrResult::Ok);
    EXPECT_FALSE(periodic);
    EXPECT_EQ(period, 0.0);
    PvGeKnotVector knots;
    EXPECT_EQ(spline.nurbsKnots(false, knots), PvBrResult::Ok);
    ASSERT_EQ(knots.length(), 4);
    EXPECT_EQ(knots[0], 0.0);
    EXPECT_EQ(knots.last(), 1.0);

    PvBrNurbsData data;
    ASSERT_EQ(spline.nurbsData(data), PvBrResult::Ok);
    EXPECT_EQ(data.degreeU, 1);
    EXPECT_FALSE(data.rational);
    EXPECT_TRUE(data.weights.empty());
    ASSERT_EQ(data.controlPoints.size(), 4u);
    // Along v first: the corner (1, 1) is the last.
    EXPECT_EQ(data.controlPoints.back(), PvGePoint3d(1, 1, 1));
    int countU = 0, countV = 0;
    PvArray<PvGePoint3d> points;
    PvArray<double> weights{1.0};
    EXPECT_EQ(spline.nurbsControlNet(countU, countV, points, weights), PvBrResult::Ok);
    EXPECT_EQ(points, data.controlPoints);
    EXPECT_TRUE(weights.empty());
    EXPECT_EQ(flat.nurbsData(data), PvBrResult::InvalidInput);
}

TEST(PvBrEntity, APlaneOrConeFaceIsBoundedAHundredthOfItsSpanBeyondItsBoundary)
{
    // The box's bottom face spans 10 by 4 in its plane's axes; the cylinder's side 3 along its axis.
    const auto box = TestSolids::read(TestSolids::box({0, 0, 0}, 10, 4, 3));
    PvBrFace bottom;
    ASSERT_EQ(bottom.setFromSubentityPath(PvBrBrep(*box, ownerPath()), pathTo(PvDbSubentType::Face, 1)),
              PvBrResult::Ok);
    const std::unique_ptr<PvGeSurface> plane = bottom.getSurface();
    ASSERT_NE(plane, nullptr);
    const PvGeSurfaceEnvelope envelope = plane->getEnvelope();
    const double widths[] = {envelope.u.length(), envelope.v.length()};
    EXPECT_NEAR(std::min(widths[0], widths[1]), 4 * 1.02, 1e-9);
    EXPECT_NEAR(std::max(widths[0], widths[1]), 10 * 1.02, 1e-9);

    const auto cylinder = TestSolids::read(TestSolids::cylinder(2, 3));
    PvBrFace side;
    ASSERT_EQ(side.setFromSubentityPath(PvBrBrep(*cylinder, ownerPath()), pathTo(PvDbSubentType::Face, 1)),
              PvBrResult::Ok);
    PvGeEntityKind kind{};
    ASSERT_EQ(side.surfaceKind(kind), PvBrResult::Ok);
    EXPECT_EQ(kind, PvGeEntityKind::kCylinder);
    const PvGeInterval height = side.getSurface()->getEnvelope().u;
    EXPECT_NEAR(height.lowerBound(), -0.03, 1e-9);
    EXPECT_NEAR(height.upperBound(), 3.03, 1e-9);

    // The cone's side reaches its apex: the range ends there, not a hundredth beyond.
    const auto cone = TestSolids::read(TestSolids::cone());
    PvBrFace mantle;
    ASSERT_EQ(mantle.setFromSubentityPath(PvBrBrep(*cone, ownerPath()), pathTo(PvDbSubentType::Face, 1)),
              PvBrResult::Ok);
    ASSERT_EQ(mantle.surfaceKind(kind), PvBrResult::Ok);
    EXPECT_EQ(kind, PvGeEntityKind::kCone);
    const std::unique_ptr<PvGeSurface> surface = mantle.getSurface();
    const PvGeInterval along = surface->getEnvelope().u;
    const PvGePoint3d apex(0, 0, 7.5);
    EXPECT_NEAR(surface->evalPoint({along.upperBound(), 0}).distanceTo(apex), 0, 1e-9);
    // The base circle's extremes are the corners of its box, which lie farther down the cone than the circle.
    EXPECT_LT(surface->evalPoint({along.lowerBound(), 0}).z, -7.5 - 15 * 0.01);
}

TEST(PvBrEntity, ASphereOrTorusFaceHasItsSurfaceUnbounded)
{
    struct Case {
        std::string sat;
        PvGeEntityKind kind;
    };
    const Case cases[] = {{TestSolids::sphere({1, 2, 3}, 4), PvGeEntityKind::kSphere},
                          {TestSolids::torus(5, 1), PvGeEntityKind::kTorus}};
    for (const Case& test : cases) {
        const auto model = TestSolids::read(test.sat);
        PvBrFace face;
        ASSERT_EQ(face.setFromSubentityPath(PvBrBrep(*model, ownerPath()), pathTo(PvDbSubentType::Face, 1)),
                  PvBrResult::Ok);
        PvGeEntityKind kind{};
        ASSERT_EQ(face.surfaceKind(kind), PvBrResult::Ok);
        EXPECT_EQ(kind, test.kind);
        const auto surface = face.getSurface();
        ASSERT_NE(surface, nullptr);
        EXPECT_TRUE(face.agreesWithSurface());
        const auto* external = dynamic_cast<const PvGeExternalBoundedSurface*>(surface.get());
        ASSERT_NE(external, nullptr);
        EXPECT_EQ(external->getBaseSurface()->type(), test.kind);
    }
}
