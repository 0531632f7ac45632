#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/brep/PvBrTraverser.h"
#include "kernel/modeler/render/wrEdgeParams.h"
#include "kernel/modeler/render/wrSurfaceFactory.h"
#include "tests/kernel/modeler/RealModels.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

/// The distance within which the ends of consecutive edges meet, for models a few hundred units across.
constexpr double kJoinTolerance = 1e-6;

struct Counts {
    int faces = 0, loops = 0, vertexLoops = 0, coedges = 0;
    std::map<PvGeEntityKind, int> surfaces;
};

/// Walks one loop's coedges: each curve starts where the loop's vertex walk says, and each edge's loops include
/// this one.
void checkLoop(const PvBrLoop& loop, Counts& counts)
{
    PvBrLoopEdgeTraverser edges;
    PvBrLoopVertexTraverser vertices;
    ASSERT_EQ(vertices.setLoop(loop), PvBrResult::Ok);
    if (edges.setLoop(loop) == PvBrResult::NoUsableElement) {
        ++counts.vertexLoops;
        vertices.next();
        EXPECT_TRUE(vertices.done()) << "a vertex loop of more than one vertex";
        return;
    }
    for (; !edges.done(); edges.next(), vertices.next()) {
        ++counts.coedges;
        const PvBrEdge edge = edges.getEdge();
        if (const std::unique_ptr<PvGeCurve3d> curve = edges.loopOrientedCurve()) {
            const PvGePoint3d start = curve->evalPoint(curve->getInterval().lowerBound());
            EXPECT_LT(start.distanceTo(vertices.getVertex().getPoint()), kJoinTolerance)
                << "edge " << edge.subentityId()->index;
            // The edge's range on its curve ends where its vertices are.
            const std::unique_ptr<PvGeCurve3d> own = edge.getCurve();
            double t0 = 0, t1 = 0;
            wrEdgeParamRange(edge, *own, t0, t1);
            PvGePoint3d first, last;
            if (wrEdgeEndPoints(edge, &first, &last) && !first.isEqualTo(last)) {
                const PvGePoint3d& expected = edge.agreesWithCurve() ? first : last;
                EXPECT_LT(own->evalPoint(t0).distanceTo(expected), kJoinTolerance);
                EXPECT_GT(t1, t0);
            }
        }
        PvBrEdgeLoopTraverser users;
        ASSERT_EQ(users.setEdge(edge), PvBrResult::Ok);
        bool found = false;
        for (; !users.done(); users.next())
            found = found || users.getLoop().isEqualTo(loop);
        EXPECT_TRUE(found);
    }
    EXPECT_TRUE(vertices.done());
}

} // namespace

/// Every face of every real model is reached by the walks, has a surface wrapper, and has loops whose edges join.
TEST(RealBrep, EveryFaceOfEveryRealModelIsWalkedAndWrapped)
{
    REQUIRE_REAL_DRAWINGS();
    Counts counts;
    int models = 0;
    for (const auto& path : drawingsWithSolids()) {
        SCOPED_TRACE(path.string());
        const LoadedDrawing drawing(path);
        for (const auto& model : drawing.models()) {
            ++models;
            const PvBrBrep brep(*model);
            PvBrBrepFaceTraverser faces;
            ASSERT_EQ(faces.setBrep(brep), PvBrResult::Ok);
            for (; !faces.done(); faces.next()) {
                const PvBrFace face = faces.getFace();
                ++counts.faces;
                const std::unique_ptr<wrSurface> wrapper = wrCreateSurface(face);
                ASSERT_NE(wrapper, nullptr) << "face " << face.subentityId()->index;
                ++counts.surfaces[wrapper->geSurface().type()];
                wrPeriodicity domain;
                domain.fill(*wrapper);
                EXPECT_TRUE(!domain.uClosed || (domain.uPeriod > 0 && std::isfinite(domain.uPeriod)));
                EXPECT_TRUE(!domain.vClosed || (domain.vPeriod > 0 && std::isfinite(domain.vPeriod)));
                PvBrFaceLoopTraverser loops;
                if (loops.setFace(face) != PvBrResult::Ok)
                    continue;
                for (; !loops.done(); loops.next(), ++counts.loops)
                    checkLoop(loops.getLoop(), counts);
            }
        }
    }
    EXPECT_EQ(models, 139);
    EXPECT_EQ(counts.faces, 713);
    EXPECT_EQ(counts.loops, 813);
    // Loops of one vertex, at the apexes of cones.
    EXPECT_EQ(counts.vertexLoops, 2);
    EXPECT_EQ(counts.coedges, 2849);
    const std::map<PvGeEntityKind, int> kinds{{PvGeEntityKind::kPlane, 554},
                                              {PvGeEntityKind::kCylinder, 139},
                                              {PvGeEntityKind::kCone, 7},
                                              {PvGeEntityKind::kEllipCylinder, 1},
                                              {PvGeEntityKind::kTorus, 12}};
    EXPECT_EQ(counts.surfaces, kinds);
}
