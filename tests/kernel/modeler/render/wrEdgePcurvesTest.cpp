#include "kernel/modeler/render/wrEdgePcurves.h"

#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve2d.h"
#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/modeler/brep/PvBrTraverser.h"
#include "kernel/modeler/render/wrFaceRegion.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "tests/kernel/modeler/RealModels.h"
#include "tests/kernel/modeler/TestSolids.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

/// A curve in the plane's parameters along the box's first edge, shares its parameter, moved off it by `offset`.
PvGeNurbCurve2d alongEdge(const PvGeCurve3d& curve, const PvGeSurface& plane, const PvGeVector2d& offset)
{
    const PvGeInterval range = curve.getInterval();
    const double ends[] = {range.lowerBound(), range.upperBound()};
    const PvGePoint2d points[] = {plane.paramOf(curve.evalPoint(ends[0])) + offset,
                                  plane.paramOf(curve.evalPoint(ends[1])) + offset};
    return PvGeNurbCurve2d(1, {ends[0], ends[0], ends[1], ends[1]}, points);
}

/// The first edge of the first face of a box, with the edge's curve and the face's plane.
class wrEdgePcurvesOnABox : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(model, nullptr);
        brep = PvBrBrep(*model);
        ASSERT_EQ(face.setFromSubentityPath(brep, {{}, {PvDbSubentType::Face, 1}}), PvBrResult::Ok);
        ASSERT_EQ(loops.setFace(face), PvBrResult::Ok);
        ASSERT_EQ(edges.setLoop(loops.getLoop()), PvBrResult::Ok);
        edge = edges.getEdge();
        curve = edge.getCurve();
        plane = face.getSurface();
        ASSERT_TRUE(curve && plane);
    }

    const std::unique_ptr<ACIS::File> model = TestSolids::read(TestSolids::box({0, 0, 0}, 3, 4, 5));
    PvBrBrep brep;
    PvBrFace face;
    PvBrFaceLoopTraverser loops;
    PvBrLoopEdgeTraverser edges;
    PvBrEdge edge;
    std::unique_ptr<PvGeCurve3d> curve;
    std::unique_ptr<PvGeSurface> plane;
};

} // namespace

/// A curve in parameters along its edge fits; one that runs the other way is turned round and fits; one that lies
/// 0.6 beside the edge does not, nor does any without the edge's curve.
TEST_F(wrEdgePcurvesOnABox, ACurveInParametersFitsWhereItRunsAlongItsEdge)
{
    PvGeNurbCurve2d along = alongEdge(*curve, *plane, {});
    const PvGePoint2d start = along.evalPoint(along.getInterval().lowerBound());
    EXPECT_TRUE(wrMatchPcurveToEdge(edge, curve.get(), along, *plane));
    EXPECT_EQ(along.evalPoint(along.getInterval().lowerBound()), start);

    PvGeNurbCurve2d against = along;
    against.reverseParam();
    EXPECT_TRUE(wrMatchPcurveToEdge(edge, curve.get(), against, *plane));
    EXPECT_TRUE(against.evalPoint(against.getInterval().lowerBound()).isEqualTo(start));

    // The plane's parameters are model units.
    PvGeNurbCurve2d beside = alongEdge(*curve, *plane, {0.6, 0});
    EXPECT_FALSE(wrMatchPcurveToEdge(edge, curve.get(), beside, *plane));
    EXPECT_FALSE(wrMatchPcurveToEdge(edge, nullptr, along, *plane));

    // The box files no curves in parameters.
    std::unique_ptr<PvGeCurve2d> filed;
    EXPECT_EQ(wrCheckEdgePcurve(edges, edge, nullptr, *plane, filed), wrPcurveCheck::Missing);
    EXPECT_FALSE(wrCheckFacePcurves(face, *plane));
}

/// The points of an edge lie in the face's parameters where the fitting curve in parameters puts them, at the
/// edge's parameter there, also when the curve had to be turned round to fit; one that does not fit places nothing.
TEST_F(wrEdgePcurvesOnABox, APlacementPutsAnEdgesPointsWhereItsCurveInParametersRuns)
{
    const PvGeInterval range = curve->getInterval();
    const PvGePoint3d middle = curve->evalPoint((range.lowerBound() + range.upperBound()) / 2);
    // Beside the edge by less than a fit allows, into the face: the placement follows the curve, not the surface's
    // nearest point.
    const PvGeSurfaceEnvelope envelope = plane->getEnvelope();
    const PvGePoint2d inside((envelope.u.lowerBound() + envelope.u.upperBound()) / 2,
                             (envelope.v.lowerBound() + envelope.v.upperBound()) / 2);
    const PvGeVector2d offset = (inside - plane->paramOf(middle)).normal() * 0.3;
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned round" : "along");
        auto pcurve = std::make_unique<PvGeNurbCurve2d>(alongEdge(*curve, *plane, offset));
        if (turned)
            pcurve->reverseParam();
        const std::optional<wrPcurvePlacement> placement =
            wrPcurvePlacement::of(edge, edge.getCurve(), std::move(pcurve), *plane);
        ASSERT_TRUE(placement.has_value());
        const std::optional<PvGePoint2d> uv = placement->uvAt(middle);
        ASSERT_TRUE(uv.has_value());
        EXPECT_TRUE(uv->isEqualTo(plane->paramOf(middle) + offset)) << uv->x << " " << uv->y;
    }
    EXPECT_FALSE(wrPcurvePlacement::of(edge, edge.getCurve(),
                                       std::make_unique<PvGeNurbCurve2d>(alongEdge(*curve, *plane, {0.6, 0})), *plane)
                     .has_value());
    EXPECT_FALSE(wrPcurvePlacement::of(edge, edge.getCurve(), nullptr, *plane).has_value());
}

/// The surfaces of a real drawing file curves in parameters on their coedges, reversed against their splines and over
/// the coedges' parameters: each runs along its edge, over the edge's parameter. Shading places the samples of each
/// coedge on those curves, a record for each coedge.
TEST(wrEdgePcurves, TheCurvesInParametersOfRealSurfacesRunAlongTheirEdges)
{
    REQUIRE_REAL_DRAWINGS();
    const LoadedDrawing drawing(realDrawingsFolder() / "twins/surface-AC1018.dxf");
    int facesWithCurves = 0;
    for (const PvDbObjectId id : drawing.database->stubs().inHandleOrder()) {
        const auto surface = pvCast<PvDbSurface>(id.openObject());
        const auto* placeholder = surface ? pvCast<PvDummyModelerGeometry>(surface->modelerGeometry()) : nullptr;
        if (!placeholder)
            continue;
        ACIS::File model;
        model.read(placeholder->bytes());
        const PvBrBrep brep(model);
        const wrMeshSettings settings;
        const wrFaceTable table(model, brep, settings);
        const wrEdgeSampler shading(model, &table, settings);
        for (const ACIS::Face* face : model.faces()) {
            const auto loops = face->loops();
            const bool carriesCurves = !loops.empty() && std::ranges::all_of(loops, [](const ACIS::Loop* loop) {
                const auto coedges = loop->coedges();
                return std::ranges::all_of(coedges, [](const ACIS::Coedge* coedge) { return coedge->pcurve(); });
            });
            if (!carriesCurves)
                continue;
            PvBrFace brepFace;
            ASSERT_EQ(brepFace.setFromSubentityPath(brep, {{}, {PvDbSubentType::Face, face->faceNumber()}}),
                      PvBrResult::Ok);
            const std::unique_ptr<PvGeSurface> faceSurface = brepFace.getSurface();
            ASSERT_NE(faceSurface, nullptr);
            EXPECT_TRUE(wrCheckFacePcurves(brepFace, *faceSurface)) << "face " << face->faceNumber();
            ++facesWithCurves;
            for (const ACIS::Loop* loop : loops) {
                for (const ACIS::Coedge* coedge : loop->coedges()) {
                    const wrSampledEdge* record = shading.recordOf(*coedge->edge());
                    ASSERT_TRUE(record);
                    const auto placed = std::ranges::find(record->faces, coedge, &wrSampledEdge::FaceSamples::coedge);
                    ASSERT_NE(placed, record->faces.end()) << "face " << face->faceNumber();
                    const std::unique_ptr<PvGeCurve2d> pcurve = pvBrCoedgeUvCurve(*coedge);
                    for (const PvGePoint2d& uv : placed->uv)
                        EXPECT_LT(pcurve->distanceTo(uv), 1e-9) << "face " << face->faceNumber();
                }
            }
            // The face's area, its corners placed by those curves, has each corner where its edge's point is.
            const wrEdgeSampler samples(model);
            const std::unique_ptr<wrFaceRegion> region = wrFaceRegionOf(*face, *faceSurface, samples, &brep);
            const std::array<double, 4> box = region->box();
            const double size =
                1 + faceSurface->evalPoint({box[0], box[1]}).distanceTo(faceSurface->evalPoint({box[2], box[3]}));
            for (const wrFaceRing& ring : region->rings()) {
                for (const wrFacePoint& corner : ring.points) {
                    if (corner.shared < 0)
                        continue;
                    EXPECT_LT(faceSurface->evalPoint(corner.uv).distanceTo(region->pointOf(corner)), 1e-6 * size)
                        << "face " << face->faceNumber();
                }
            }
        }
    }
    EXPECT_GT(facesWithCurves, 0);
}
