#include "kernel/modeler/brep/PvBrTraverser.h"
#include "kernel/geometry/curves/PvGeCurve2d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

#include <set>

namespace {

template <class Entity>
std::set<const void*> recordsOf(const std::vector<Entity>& entities)
{
    std::set<const void*> records;
    for (const Entity& entity : entities)
        records.insert(entity.record());
    return records;
}

std::vector<PvBrFace> facesOf(const PvBrBrep& brep)
{
    std::vector<PvBrFace> faces;
    PvBrBrepFaceTraverser walk;
    EXPECT_EQ(walk.setBrep(brep), PvBrResult::Ok);
    for (; !walk.done(); walk.next())
        faces.push_back(walk.getFace());
    return faces;
}

std::vector<PvBrLoop> loopsOf(const PvBrFace& face)
{
    std::vector<PvBrLoop> loops;
    PvBrFaceLoopTraverser walk;
    if (walk.setFace(face) == PvBrResult::Ok)
        for (; !walk.done(); walk.next())
            loops.push_back(walk.getLoop());
    return loops;
}

} // namespace

/// Euler's formula for a closed shell of genus 0: V - E + F = 2, with each edge on two faces.
TEST(PvBrTraverser, TheWalksOfABoxMeetEveryFaceEdgeAndVertexAsItsTopologyHasThem)
{
    const auto model = TestSolids::read(TestSolids::box({1, 2, 3}, 4, 5, 6));
    const PvBrBrep brep(*model);
    const std::vector<PvBrFace> faces = facesOf(brep);
    ASSERT_EQ(faces.size(), 6u);

    std::set<const void*> edges;
    std::set<const void*> vertices;
    for (const PvBrFace& face : faces) {
        const std::vector<PvBrLoop> loops = loopsOf(face);
        ASSERT_EQ(loops.size(), 1u);
        EXPECT_TRUE(loops[0].getFace().isEqualTo(face));

        PvBrLoopEdgeTraverser loopEdges;
        ASSERT_EQ(loopEdges.setLoop(loops[0]), PvBrResult::Ok);
        PvBrLoopVertexTraverser loopVertices;
        ASSERT_EQ(loopVertices.setLoop(loops[0]), PvBrResult::Ok);
        int sides = 0;
        for (; !loopEdges.done(); loopEdges.next(), loopVertices.next(), ++sides) {
            ASSERT_FALSE(loopVertices.done());
            const PvBrEdge edge = loopEdges.getEdge();
            edges.insert(edge.record());
            // The loop-oriented curve starts where the coedge does, at the vertex of the same step.
            const PvBrVertex start = loopVertices.getVertex();
            vertices.insert(start.record());
            const auto curve = loopEdges.loopOrientedCurve();
            ASSERT_NE(curve, nullptr);
            EXPECT_NEAR(curve->evalPoint(curve->getInterval().lowerBound()).distanceTo(start.getPoint()), 0, 1e-9);
            PvBrVertex edgeStart;
            ASSERT_TRUE(edge.startVertex(edgeStart));
            EXPECT_EQ(loopEdges.edgeAgreesWithLoop(), edgeStart.isEqualTo(start));

            // Each edge bounds this face and one other.
            PvBrEdgeLoopTraverser edgeLoops;
            ASSERT_EQ(edgeLoops.setEdge(edge), PvBrResult::Ok);
            std::set<const void*> edgeFaces;
            for (; !edgeLoops.done(); edgeLoops.next())
                edgeFaces.insert(edgeLoops.getLoop().getFace().record());
            EXPECT_EQ(edgeFaces.size(), 2u);
            EXPECT_TRUE(edgeFaces.contains(face.record()));
        }
        EXPECT_EQ(sides, 4);
        EXPECT_TRUE(loopVertices.done());
    }
    EXPECT_EQ(edges.size(), 12u);
    EXPECT_EQ(vertices.size(), 8u);
    EXPECT_EQ(static_cast<int>(vertices.size()) - static_cast<int>(edges.size()) + static_cast<int>(faces.size()), 2);

    PvBrBrepEdgeTraverser allEdges;
    ASSERT_EQ(allEdges.setBrep(brep), PvBrResult::Ok);
    std::vector<PvBrEdge> walked;
    for (; !allEdges.done(); allEdges.next())
        walked.push_back(allEdges.getEdge());
    EXPECT_EQ(recordsOf(walked), edges);

    PvBrBrepComplexTraverser complexes;
    ASSERT_EQ(complexes.setBrep(brep), PvBrResult::Ok);
    PvBrComplexShellTraverser shells;
    ASSERT_EQ(shells.setComplex(complexes.getComplex()), PvBrResult::Ok);
    PvBrShellFaceTraverser shellFaces;
    ASSERT_EQ(shellFaces.setShell(shells.getShell()), PvBrResult::Ok);
    std::vector<PvBrFace> ofShell;
    for (; !shellFaces.done(); shellFaces.next())
        ofShell.push_back(shellFaces.getFace());
    EXPECT_EQ(recordsOf(ofShell), recordsOf(faces));
    complexes.next();
    EXPECT_TRUE(complexes.done());
}

TEST(PvBrTraverser, AWalkEndsAtItsFirstElementAndACopyWalksAlongWithIt)
{
    const auto model = TestSolids::read(TestSolids::sphere({0, 0, 0}, 1));
    const PvBrBrep brep(*model);
    PvBrBrepFaceTraverser walk;
    ASSERT_EQ(walk.setBrep(brep), PvBrResult::Ok);
    const PvBrFace face = walk.getFace();
    EXPECT_FALSE(face.isNull());
    EXPECT_FALSE(walk.done());
    walk.next();
    EXPECT_TRUE(walk.done());
    EXPECT_TRUE(walk.getFace().isEqualTo(face));
    walk.restart();
    EXPECT_FALSE(walk.done());
    EXPECT_TRUE(walk.getFace().isEqualTo(face));

    // A sphere's face has no loops.
    EXPECT_EQ(PvBrFaceLoopTraverser().setFace(face), PvBrResult::CannotStart);

    const auto box = TestSolids::read(TestSolids::box({0, 0, 0}, 1, 1, 1));
    PvBrBrepEdgeTraverser edges;
    ASSERT_EQ(edges.setBrep(PvBrBrep(*box)), PvBrResult::Ok);
    PvBrBrepEdgeTraverser copy(edges);
    PvBrBrepEdgeTraverser other;
    ASSERT_EQ(other.setBrep(PvBrBrep(*box)), PvBrResult::Ok);
    copy.next();
    EXPECT_TRUE(edges.getEdge().isEqualTo(copy.getEdge()));
    EXPECT_FALSE(edges.isEqualTo(other));
    other.next();
    EXPECT_TRUE(edges.isEqualTo(other));
}

TEST(PvBrTraverser, AConeHasAVertexLoopAtItsApexThatTheEdgeWalkRefuses)
{
    const auto model = TestSolids::read(TestSolids::cone());
    const PvBrBrep brep(*model);
    PvGeMatrix3d placement;
    ASSERT_TRUE(brep.getTransformation(placement));
    EXPECT_EQ(placement.translation(), PvGeVector3d(10, 10, 7.5));

    const std::vector<PvBrFace> faces = facesOf(brep);
    ASSERT_EQ(faces.size(), 2u);
    const std::vector<PvBrLoop> loops = loopsOf(faces[0]);
    ASSERT_EQ(loops.size(), 2u);
    int vertexLoops = 0;
    for (const PvBrLoop& loop : loops) {
        PvBrLoopEdgeTraverser edges;
        if (edges.setLoop(loop) != PvBrResult::NoUsableElement)
            continue;
        ++vertexLoops;
        PvBrLoopVertexTraverser vertices;
        ASSERT_EQ(vertices.setLoop(loop), PvBrResult::Ok);
        EXPECT_EQ(vertices.getVertex().getPoint(), PvGePoint3d(0, 0, 7.5));
        vertices.next();
        EXPECT_TRUE(vertices.done());
    }
    EXPECT_EQ(vertexLoops, 1);
}

TEST(PvBrTraverser, TheLoopAndEdgeWalksStartFromEachOthersCoedge)
{
    const auto model = TestSolids::read(TestSolids::cylinder(1, 2));
    const PvBrBrep brep(*model);
    const std::vector<PvBrFace> faces = facesOf(brep);
    ASSERT_EQ(faces.size(), 3u);
    PvBrLoopEdgeTraverser topOfSide;
    ASSERT_EQ(topOfSide.setLoop(loopsOf(faces[0])[1]), PvBrResult::Ok);
    EXPECT_FALSE(topOfSide.edgeAgreesWithLoop());

    PvBrEdgeLoopTraverser loops;
    ASSERT_EQ(loops.setFromLoopEdge(topOfSide), PvBrResult::Ok);
    EXPECT_TRUE(loops.getLoop().getFace().isEqualTo(faces[0]));
    loops.next();
    ASSERT_FALSE(loops.done());
    EXPECT_TRUE(loops.getLoop().getFace().isEqualTo(faces[1]));

    PvBrLoopEdgeTraverser ofTop;
    ASSERT_EQ(ofTop.setFromEdgeLoop(loops), PvBrResult::Ok);
    EXPECT_TRUE(ofTop.getEdge().isEqualTo(topOfSide.getEdge()));
    EXPECT_TRUE(ofTop.edgeAgreesWithLoop());
    std::unique_ptr<PvGeCurve2d> uv;
    EXPECT_EQ(ofTop.uvCurve(uv), PvBrResult::NoParamCurve);
    ofTop.next();
    EXPECT_TRUE(ofTop.done());
}
