#include "kernel/geometry/PvGeAngles.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/modeler/render/wrSurface.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// The length of the chord from a to b in one parameter of the surface: across its seam, to the nearest copy of b.
double chordIn(const wrSurface& surface, int axis, const PvGePoint2d& a, const PvGePoint2d& b)
{
    const PvGeSurface& ge = surface.geSurface();
    const PvGeSurfaceEnvelope envelope = ge.getEnvelope();
    const PvGeInterval& range = axis == 0 ? envelope.u : envelope.v;
    const bool closed = axis == 0 ? ge.isClosedInU() : ge.isClosedInV();
    double delta = b[axis] - a[axis];
    if (closed && range.isBounded())
        delta -= std::round(delta / range.length()) * range.length();
    return std::fabs(delta);
}

/// Whether the point lies on a side of the surface that is one point, where its other parameter takes any value.
bool onPole(const wrSurface& surface, int axis, const PvGePoint2d& uv)
{
    const PvGeSurfaceEnvelope envelope = surface.geSurface().getEnvelope();
    const PvGeInterval& range = axis == 0 ? envelope.u : envelope.v;
    const int lower = axis == 0 ? kWrSideUMin : kWrSideVMin, upper = axis == 0 ? kWrSideUMax : kWrSideVMax;
    return (surface.isSingularSide(lower) && std::fabs(uv[axis] - range.lowerBound()) <= 1e-6) ||
           (surface.isSingularSide(upper) && std::fabs(uv[axis] - range.upperBound()) <= 1e-6);
}

} // namespace

/// Each curved edge is sampled once for all its faces: every face has a place for every sample, and no chord between
/// two samples is longer, in either parameter of a face, than the shrunk step of the face's grid (but in the
/// parameter that a pole leaves free), whatever the solid's size, place and turn.
TEST(wrEdgeSampler, ChordsOfCurvedEdgesFitTheGridsOfAllTheirFaces)
{
    const std::pair<const char*, std::string> kSolids[] = {
        {"cylinder r4 h10", TestSolids::cylinder(4, 10)},
        {"cylinder r4e-6 h1e-5", TestSolids::cylinder(4e-6, 1e-5)},
        {"cylinder r4e6 h1e7", TestSolids::cylinder(4e6, 1e7)},
        {"tube aslant far off",
         TestSolids::cylinder(4, 10,
                              PvGeMatrix3d::translation({3e5, -1e5, 2e5}) * PvGeMatrix3d::rotation(2.1, {-3, 1, 0.5}))},
        {"spline tube r4 h10", TestSolids::splineTube(4, 10)},
        {"cone with its apex a loop", TestSolids::cone()},
        {"hemisphere r3", TestSolids::hemisphere(3)},
        {"sphere r3e-5 cut at 1e-5", TestSolids::sphereCap(3e-5, 1e-5)},
        {"sphere r3e5 cut at -1e5", TestSolids::sphereCap(3e5, -1e5)},
    };
    for (const auto& [name, sat] : kSolids) {
        SCOPED_TRACE(name);
        const std::unique_ptr<ACIS::File> model = TestSolids::read(sat);
        const wrMeshSettings settings;
        const PvBrBrep brep(*model);
        const wrFaceTable faces(*model, brep, settings);
        const wrEdgeSampler edges(*model, &faces, settings);
        std::size_t curved = 0;
        for (const ACIS::Edge* edge : model->edges()) {
            const wrSampledEdge* record = edges.recordOf(*edge);
            ASSERT_TRUE(record);
            ASSERT_GE(record->indices.size(), 1u);
            if (record->faces.empty())
                continue;
            ++curved;
            ASSERT_EQ(record->parameters.size(), record->indices.size());
            for (const wrSampledEdge::FaceSamples& samples : record->faces) {
                ASSERT_EQ(samples.uv.size(), record->indices.size());
                wrSurface& surface = *faces[samples.face].surface;
                const std::array<double, 2> steps{surface.gridStepU(true, {}), surface.gridStepV(true, {})};
                for (std::size_t i = 1; i < samples.uv.size(); ++i) {
                    const PvGePoint2d &a = samples.uv[i - 1], &b = samples.uv[i];
                    for (int axis = 0; axis < 2; ++axis) {
                        if (!(steps[axis] > 0) || onPole(surface, 1 - axis, a) || onPole(surface, 1 - axis, b))
                            continue;
                        EXPECT_LE(chordIn(surface, axis, a, b), steps[axis] * (1 + 1e-9))
                            << "edge " << edge->edgeNumber() << ", face " << samples.face << ", chord " << i;
                    }
                }
            }
        }
        EXPECT_GT(curved, 0u);
    }
}

/// A straight edge takes its two ends. A curved edge of a curved face takes six even samples, each chord halved as
/// often as the face's grid asks: a cylinder's circle, by steps of 15 degrees shrunk to 13.5, in 40 chords of 9. An
/// edge of flat faces alone takes the settings' count, at least six, or for 0 the curve's own samples.
TEST(wrEdgeSampler, EdgesTakeTheSampleCountsOfTheirCurvesAndFaces)
{
    const std::unique_ptr<ACIS::File> model = TestSolids::read(TestSolids::cylinder(4, 10));
    const PvBrBrep brep(*model);
    const struct {
        const char* name;
        bool withFaces;
        std::uint32_t edgeSampleCount;
        std::size_t circleSamples;
    } kCases[] = {
        {"a cylinder's grid", true, 0, 41},
        {"flat faces, by the curve", false, 0, 33},
        {"flat faces, three asked", false, 3, 6},
        {"flat faces, ten asked", false, 10, 10},
    };
    for (const auto& [name, withFaces, edgeSampleCount, circleSamples] : kCases) {
        SCOPED_TRACE(name);
        wrMeshSettings settings;
        settings.edgeSampleCount = edgeSampleCount;
        const wrFaceTable faces(*model, brep, settings);
        const wrEdgeSampler edges(*model, withFaces ? &faces : nullptr, settings);
        std::size_t circles = 0;
        for (const ACIS::Edge* edge : model->edges()) {
            const wrSampledEdge& record = *edges.recordOf(*edge);
            if (edge->startVertex() != edge->endVertex())
                continue;
            ++circles;
            ASSERT_EQ(record.indices.size(), circleSamples);
            // Even steps of the curve's parameter, from its start vertex round to it again.
            EXPECT_EQ(record.indices.front(), record.indices.back());
            const double step = (record.parameters.back() - record.parameters.front()) / double(circleSamples - 1);
            for (std::size_t i = 1; i < record.parameters.size(); ++i)
                EXPECT_NEAR(record.parameters[i] - record.parameters[i - 1], step, 1e-12);
        }
        EXPECT_EQ(circles, 2u);
    }
    // The box's straight edges: their two vertices, shared with the edges that meet there.
    const std::unique_ptr<ACIS::File> box = TestSolids::read(TestSolids::box({0, 0, 0}, 1, 2, 3));
    const PvBrBrep boxBrep(*box);
    const wrFaceTable boxFaces(*box, boxBrep, {});
    const wrEdgeSampler boxEdges(*box, &boxFaces, {});
    EXPECT_EQ(boxEdges.points().size(), 8u);
    for (const ACIS::Edge* edge : box->edges())
        EXPECT_EQ(boxEdges.samplesOf(*edge)->size(), 2u);
}
