#include "kernel/gi/PvGiDrawable.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/modeler/render/wrDrawBrep.h"
#include "kernel/modeler/render/wrFaceRegion.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "tests/kernel/modeler/RealModels.h"
#include "tests/kernel/modeler/render/RecordingDraw.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

using Kind = RecordedPrimitive::Kind;

/// A model's isolines, drawn as a drawable so that each carries its face's marker.
class IsolineDrawable : public PvGiDrawable
{
public:
    explicit IsolineDrawable(const ACIS::File& model) : m_model(model) {}

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override
    {
        wrDrawBrep({4, 4, false}).draw(m_model, draw);
        return true;
    }

private:
    const ACIS::File& m_model;
};

/// Points along what was drawn: a polyline's own, and eight along an arc or a circle given by its centre.
std::vector<PvGePoint3d> pointsAlong(const RecordedPrimitive& primitive)
{
    if (primitive.kind == Kind::Polyline || primitive.points.size() == 3)
        return primitive.points;
    std::vector<PvGePoint3d> points;
    const PvGeVector3d normal = primitive.normal.value_or(PvGeVector3d::kZAxis).normal();
    const PvGeVector3d start =
        primitive.kind == Kind::Arc ? primitive.u : normal.perpVector().normal() * primitive.radius;
    const double sweep = primitive.kind == Kind::Arc ? primitive.sweep : 2 * std::numbers::pi;
    for (int i = 0; i <= 8; ++i) {
        const double angle = sweep * i / 8;
        points.push_back(primitive.points.front() + start * std::cos(angle) +
                         normal.crossProduct(start) * std::sin(angle));
    }
    return points;
}

} // namespace

/// Each isoline of each real model lies on its face's surface, within the box of the face's loops in its surface's
/// parameters: none strays off its face across a seam or past an end.
TEST(RealIsolines, LieOnTheirFacesWithinTheirLoops)
{
    REQUIRE_REAL_DRAWINGS();
    int lines = 0;
    for (const auto& path : drawingsWithSolids()) {
        SCOPED_TRACE(path.string());
        const LoadedDrawing drawing(path);
        for (const auto& model : drawing.models()) {
            RecordingDraw drawn;
            drawn.vectorizer.draw(IsolineDrawable(*model));
            PvGeMatrix3d placement;
            if (!PvBrBrep(*model).getTransformation(placement))
                placement = PvGeMatrix3d();
            const PvGeMatrix3d toModel = placement.inverse();
            const wrEdgeSampler edges(*model);
            for (const RecordedPrimitive& primitive : drawn.recording.primitives) {
                const std::int64_t marker = primitive.selectionMarker;
                ASSERT_EQ(marker % 4, 1) << "an isoline without its face's marker";
                const ACIS::Face& face = *model->faces().at(static_cast<std::size_t>((marker - 1) / 4 - 1));
                const std::unique_ptr<PvGeSurface> surface = face.surface()->librarySurface();
                const std::unique_ptr<wrFaceRegion> region = wrFaceRegionOf(face, *surface, edges);
                const std::array<double, 4> box = region->box();
                const double size = std::max(box[2] - box[0], box[3] - box[1]);
                ++lines;
                for (PvGePoint3d point : pointsAlong(primitive)) {
                    point.transformBy(toModel);
                    PvGePoint2d uv = surface->paramOf(point);
                    EXPECT_LT(surface->evalPoint(uv).distanceTo(point), 1e-6) << "face " << face.faceNumber();
                    // The face's loops lie in one period of a closed direction, from its seam.
                    const double slack = 1e-6 * size;
                    for (int axis = 0; axis < 2; ++axis) {
                        if (const double period = region->domain().periods[axis]; period > 0)
                            uv[axis] -= std::floor((uv[axis] - box[axis] + slack) / period) * period;
                        EXPECT_GE(uv[axis], box[axis] - slack) << "face " << face.faceNumber();
                        EXPECT_LE(uv[axis], box[axis + 2] + slack) << "face " << face.faceNumber();
                    }
                }
            }
        }
    }
    // 428 when this was written, over the 159 curved faces, four lines a turn.
    EXPECT_GE(lines, 400);
}
