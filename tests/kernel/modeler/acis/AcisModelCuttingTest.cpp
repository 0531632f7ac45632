#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "tests/kernel/modeler/acis/AcisText.h"

#include <gtest/gtest.h>

namespace {

/// A box, a sphere and a torus merged into the box's model.
void mergeThree(ACIS::File& model, bool reload)
{
    model.makeBox(1, 2, 3);
    ACIS::File sphere;
    sphere.makeSphere(1);
    ACIS::File torus;
    torus.makeTorus(4, 1);
    ACIS::File* const others[] = {&sphere, &torus};
    model.merge(others, reload);
    EXPECT_EQ(sphere.recordCount(), 0u);
    EXPECT_EQ(torus.recordCount(), 0u);
}

} // namespace

TEST(AcisModelCutting, MergedModelsLeadWithTheirAsmheaderAndTheirBodies)
{
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload);
        ACIS::File model;
        mergeThree(model, reload);
        ASSERT_EQ(model.bodies().size(), 3u);
        EXPECT_NE(dynamic_cast<const ACIS::AsmHeader*>(model.recordAt(0)), nullptr);
        for (int i = 1; i <= 3; ++i)
            EXPECT_NE(dynamic_cast<const ACIS::Body*>(model.recordAt(i)), nullptr) << i;
        EXPECT_EQ(std::ranges::count_if(
                      model.records(),
                      [](const auto& record) { return dynamic_cast<const ACIS::AsmHeader*>(record.get()) != nullptr; }),
                  1);
        EXPECT_EQ(model.faces().size(), 6u + 1u + 1u);
        for (std::size_t i = 0; i < model.recordCount(); ++i)
            EXPECT_EQ(model.recordAt(static_cast<int>(i))->index(), static_cast<int>(i));
        // The merged model reads back as it was written.
        ACIS::File again;
        again.read(model.write(ACIS::TypeVersion::kSab));
        EXPECT_EQ(again.recordCount(), model.recordCount());
        EXPECT_EQ(again.edges().size(), model.edges().size());
    }
}

TEST(AcisModelCutting, SplitsIntoOneModelABodyAndLeavesTheModelAsItWas)
{
    ACIS::File model;
    mergeThree(model, false);
    const std::string before = AcisText::satOf(model);
    std::vector<std::unique_ptr<ACIS::File>> parts;
    ASSERT_TRUE(model.splitBodies(parts));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(AcisText::satOf(model), before);

    ACIS::File box;
    box.makeBox(1, 2, 3);
    ACIS::File sphere;
    sphere.makeSphere(1);
    ACIS::File torus;
    torus.makeTorus(4, 1);
    const ACIS::File* const alone[] = {&box, &sphere, &torus};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parts[i]->bodies().size(), 1u);
        EXPECT_EQ(parts[i]->recordCount(), alone[i]->recordCount());
        EXPECT_EQ(parts[i]->faces().size(), alone[i]->faces().size());
        EXPECT_EQ(parts[i]->edges().size(), alone[i]->edges().size());
        EXPECT_EQ(parts[i]->vertices().size(), alone[i]->vertices().size());
        EXPECT_EQ(parts[i]->bodyKind(), ACIS::BodyKind::ClosedSolid);
    }
}

TEST(AcisModelCutting, AModelOfOneBodyDoesNotSplit)
{
    ACIS::File model;
    model.makeBox(1, 1, 1);
    std::vector<std::unique_ptr<ACIS::File>> parts;
    EXPECT_FALSE(model.splitBodies(parts));
    EXPECT_TRUE(parts.empty());
}

TEST(AcisModelCutting, AFaceComesOutAloneAsADoubleSidedSheetAndLeavesTheModelAsItWas)
{
    ACIS::File box;
    box.makeBox(1, 2, 3);
    const std::string before = AcisText::satOf(box);
    for (int number = 1; number <= 6; ++number) {
        SCOPED_TRACE(number);
        std::unique_ptr<ACIS::File> face;
        ASSERT_TRUE(box.copyFace(ACIS::SubentityKind::Face, number, face));
        EXPECT_EQ(face->bodies().size(), 1u);
        ASSERT_EQ(face->faces().size(), 1u);
        EXPECT_TRUE(face->faces().front()->isDoubleSided());
        // Its square: four edges, each of one coedge, and four vertices that lead to edges.
        EXPECT_EQ(face->edges().size(), 4u);
        EXPECT_EQ(face->vertices().size(), 4u);
        for (const ACIS::Edge* edge : face->edges())
            EXPECT_EQ(edge->coedgeCount(), 1);
        for (const ACIS::Vertex* vertex : face->vertices())
            EXPECT_NE(vertex->edge(), nullptr);
        EXPECT_EQ(face->bodyKind(), ACIS::BodyKind::PlanarRegion);
        const auto* source = dynamic_cast<const ACIS::Face*>(box.subentityAt(ACIS::SubentityKind::Face, number));
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(face->faces().front()->surface()->geSurface()->evalPoint({0, 0}),
                  source->surface()->geSurface()->evalPoint({0, 0}));
    }
    EXPECT_EQ(AcisText::satOf(box), before);
    EXPECT_EQ(box.bodyKind(), ACIS::BodyKind::ClosedSolid);

    std::unique_ptr<ACIS::File> none;
    EXPECT_FALSE(box.copyFace(ACIS::SubentityKind::Edge, 1, none));
    EXPECT_FALSE(box.copyFace(ACIS::SubentityKind::Face, 0, none));
    EXPECT_FALSE(box.copyFace(ACIS::SubentityKind::Face, 7, none));
    EXPECT_EQ(none, nullptr);
}

TEST(AcisModelCutting, SubentitiesAreNumberedFromOne)
{
    ACIS::File box;
    box.makeBox(1, 1, 1);
    EXPECT_EQ(box.subentityAt(ACIS::SubentityKind::Face, 1), box.faces().front());
    EXPECT_EQ(box.subentityAt(ACIS::SubentityKind::Edge, 12), box.edges().back());
    EXPECT_EQ(box.subentityAt(ACIS::SubentityKind::Vertex, 8), box.vertices().back());
    EXPECT_EQ(box.subentityAt(ACIS::SubentityKind::Face, 0), nullptr);
    EXPECT_EQ(box.subentityAt(ACIS::SubentityKind::Edge, 13), nullptr);
    EXPECT_EQ(box.subentityAt(static_cast<ACIS::SubentityKind>(4), 1), nullptr);
}

TEST(AcisModelCutting, ExplodingGivesAModelAFaceOrTheBoundaryOfASingleFace)
{
    ACIS::File box;
    box.makeBox(1, 2, 3);
    std::vector<std::unique_ptr<ACIS::File>> models;
    ACIS::BoundaryCurves boundary;
    EXPECT_TRUE(box.explode(models, boundary));
    EXPECT_EQ(models.size(), 6u);
    EXPECT_TRUE(boundary.curves.empty());

    // A single face with loops gives the curves of its boundary and no model: a square's four lines.
    models.clear();
    std::unique_ptr<ACIS::File> face;
    ASSERT_TRUE(box.copyFace(ACIS::SubentityKind::Face, 1, face));
    EXPECT_TRUE(face->explode(models, boundary));
    EXPECT_TRUE(models.empty());
    ASSERT_EQ(boundary.curves.size(), 4u);
    double length = 0;
    for (const auto& curve : boundary.curves)
        length += curve->evalPoint(curve->getInterval().lowerBound())
                      .distanceTo(curve->evalPoint(curve->getInterval().upperBound()));
    EXPECT_TRUE(length == 2 * (1 + 2) || length == 2 * (2 + 3) || length == 2 * (1 + 3)) << length;
}
