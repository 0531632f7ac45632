#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisTopology.h"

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

std::string satOf(ACIS::File& model)
{
    const std::vector<std::uint8_t> bytes = model.write(ACIS::TypeVersion::kSat);
    return {bytes.begin(), bytes.end()};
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
    const std::string before = satOf(model);
    std::vector<std::unique_ptr<ACIS::File>> parts;
    ASSERT_TRUE(model.splitBodies(parts));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(satOf(model), before);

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
