#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/modeler/PvModelerGeometryImpl.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

namespace {

struct ExplodeTest : testing::Test {
    TestDatabase drawing;
    PvSmartPtr<PvRxModule> modeler =
        pvDynamicLinker().loadOrCreateModule(ModelerModule::kName, pvModuleEntry<ModelerModule>);

    /// An entity of the drawing over the model, kept as bytes until it is needed, as a load leaves it.
    template <class Entity>
    PvSmartPtr<Entity> entityOf(ACIS::File& model)
    {
        auto entity = pvCreate<Entity>();
        drawing.database->addPvDbObject(entity.get());
        const std::vector<std::uint8_t> sat = model.write(ACIS::TypeVersion::kSat);
        PvFlatMemStream stream(std::span<const std::uint8_t>(sat.data(), sat.size()));
        EXPECT_EQ(entity->acisIn(stream), PvResult::Ok);
        entity->setColorIndex(3);
        return entity;
    }
};

template <class Kind>
std::size_t countOf(const PvDbEntityPtrArray& pieces)
{
    return std::ranges::count_if(pieces, [](const PvDbEntityPtr& piece) { return pvCast<Kind>(piece.get()); });
}

TEST_F(ExplodeTest, ASolidExplodesIntoARegionOrSurfaceForEachFaceWithItsProperties)
{
    struct Case {
        const char* what;
        std::function<void(ACIS::File&)> make;
        std::size_t regions, surfaces;
    };
    const Case cases[] = {
        {"box", [](ACIS::File& model) { model.makeBox(1, 2, 3); }, 6, 0},
        // A cylinder: its two caps and its side.
        {"cylinder", [](ACIS::File& model) { model.makeFrustum(2, 1, 1, 1); }, 2, 1},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        ACIS::File model;
        one.make(model);
        const auto solid = entityOf<PvDb3dSolid>(model);
        PvDbEntityPtrArray pieces;
        ASSERT_EQ(solid->explode(pieces), PvResult::Ok);
        EXPECT_EQ(pieces.size(), one.regions + one.surfaces);
        EXPECT_EQ(countOf<PvDbRegion>(pieces), one.regions);
        EXPECT_EQ(countOf<PvDbSurface>(pieces), one.surfaces);
        for (const PvDbEntityPtr& piece : pieces)
            EXPECT_EQ(piece->colorIndex(), 3);
    }
}

TEST_F(ExplodeTest, ARegionExplodesIntoTheCurvesOfItsBoundaryInItsPlacement)
{
    ACIS::File box;
    box.makeBox(1, 2, 3);
    std::unique_ptr<ACIS::File> face;
    ASSERT_TRUE(box.copyFace(ACIS::SubentityKind::Face, 1, face));
    const auto region = entityOf<PvDbRegion>(*face);
    double perimeter = 0;
    ASSERT_EQ(region->getPerimeter(perimeter), PvResult::Ok);
    const PvGeMatrix3d move = PvGeMatrix3d::translation({0, 0, 10});
    ASSERT_EQ(region->transformBy(move), PvResult::Ok);

    PvDbEntityPtrArray pieces;
    ASSERT_EQ(region->explode(pieces), PvResult::Ok);
    ASSERT_EQ(pieces.size(), 4u);
    double length = 0;
    for (const PvDbEntityPtr& piece : pieces) {
        const auto* line = pvCast<PvDbLine>(piece.get());
        ASSERT_NE(line, nullptr);
        length += line->startPoint().distanceTo(line->endPoint());
        // The box is centred on the origin: the moved face lies between 8.5 and 11.5.
        EXPECT_GT(line->startPoint().z, 8);
        EXPECT_EQ(line->colorIndex(), 3);
    }
    EXPECT_NEAR(length, perimeter, 1e-9);
    PvDbRegionAreaProperties properties;
    EXPECT_EQ(region->getAreaProperties({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, properties),
              PvResult::NotImplementedYet);

    // A cap of a cylinder is a circle.
    ACIS::File cylinder;
    cylinder.makeFrustum(2, 1, 1, 1);
    std::unique_ptr<ACIS::File> cap;
    for (int number = 1; number <= 3 && !cap; ++number) {
        std::unique_ptr<ACIS::File> candidate;
        ASSERT_TRUE(cylinder.copyFace(ACIS::SubentityKind::Face, number, candidate));
        if (candidate->bodyKind() == ACIS::BodyKind::PlanarRegion)
            cap = std::move(candidate);
    }
    ASSERT_NE(cap, nullptr);
    PvDbEntityPtrArray circle;
    ASSERT_EQ(entityOf<PvDbRegion>(*cap)->explode(circle), PvResult::Ok);
    ASSERT_EQ(circle.size(), 1u);
    const auto* round = pvCast<PvDbCircle>(circle.front().get());
    ASSERT_NE(round, nullptr);
    EXPECT_NEAR(round->radius(), 1, 1e-12);
    double circumference = 0;
    ASSERT_EQ(entityOf<PvDbRegion>(*cap)->getPerimeter(circumference), PvResult::Ok);
    EXPECT_NEAR(circumference, 2 * std::numbers::pi, 1e-6);
}

TEST_F(ExplodeTest, AnEmptyEntityDoesNotExplode)
{
    const auto empty = pvCreate<PvDb3dSolid>();
    drawing.database->addPvDbObject(empty.get());
    PvDbEntityPtrArray pieces;
    EXPECT_EQ(empty->explode(pieces), PvResult::NotApplicable);
    EXPECT_TRUE(pieces.empty());
    double length = 0;
    const auto region = pvCreate<PvDbRegion>();
    drawing.database->addPvDbObject(region.get());
    EXPECT_EQ(region->getPerimeter(length), PvResult::InvalidInput);
    // A geometry without a model cannot explode.
    EXPECT_FALSE(pvCreate<PvModelerGeometryImpl>()->explode(pieces));
}

} // namespace
