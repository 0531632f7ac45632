#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/modeler/PvModelerGeometryImpl.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/modeler/TestSolids.h"

#include <gtest/gtest.h>

namespace {

TEST(ModelerEditing, AColourGoesToEveryFaceAndEdgeWithoutOneAndASubentityColourToItsFaceAndLoops)
{
    const auto box = pvCreate<PvModelerGeometryImpl>();
    box->createBox(1, 1, 1);
    // The built box is coloured by layer throughout: a colour for those without one changes nothing.
    EXPECT_EQ(box->setColor(PvCmEntityColor::fromIndex(3)), PvResult::Ok);
    EXPECT_EQ(TestSolids::written(*box)->faces()[0]->colorIndex(), 256);
    box->clearColorAttributes();
    EXPECT_EQ(box->setColor(PvCmEntityColor::fromIndex(3)), PvResult::Ok);
    EXPECT_FALSE(box->hasTrueColorAttributes());

    const PvCmEntityColor red = PvCmEntityColor::fromRgb(0xFF0000);
    EXPECT_EQ(box->setSubentColor(PvDbSubentType::Face, 2, red), PvResult::Ok);
    EXPECT_TRUE(box->hasTrueColorAttributes());
    const auto model = TestSolids::written(*box);
    EXPECT_EQ(model->faces()[1]->trueColor(), red.color());
    EXPECT_EQ(model->faces()[0]->trueColor(), std::nullopt);
    EXPECT_EQ(model->faces()[0]->colorIndex(), 3);
    std::size_t redEdges = 0;
    for (const ACIS::Edge* edge : model->edges())
        redEdges += edge->trueColor() == red.color();
    EXPECT_EQ(redEdges, 4u);

    for (const auto& [type, index] :
         {std::pair{PvDbSubentType::Face, 7}, {PvDbSubentType::Edge, 0}, {PvDbSubentType::Vertex, 1}})
        EXPECT_EQ(box->setSubentColor(type, index, red), PvResult::InvalidInput);
    // A face without loops takes the colour, and says that it has no edges for it.
    const auto sphere = pvCreate<PvModelerGeometryImpl>();
    sphere->createSphere(1);
    EXPECT_EQ(sphere->setSubentColor(PvDbSubentType::Face, 1, red), PvResult::InvalidInput);
    EXPECT_EQ(TestSolids::written(*sphere)->faces()[0]->trueColor(), red.color());
}

TEST(ModelerEditing, MaterialsGoToFacesWithoutOneAndAnEmptyGeometryRefusesEachEdit)
{
    const auto box = pvCreate<PvModelerGeometryImpl>();
    box->createBox(1, 1, 1);
    EXPECT_EQ(box->setMaterial(0x2A), PvResult::Ok);
    EXPECT_EQ(box->setMaterial(0x2B), PvResult::Ok);
    EXPECT_EQ(TestSolids::written(*box)->faces()[4]->materialHandle(), 0x2Au);
    box->clearMaterialAttributes();
    EXPECT_EQ(TestSolids::written(*box)->faces()[4]->materialHandle(), std::nullopt);
    EXPECT_EQ(box->setFacesDoubleSided(true), PvResult::Ok);
    EXPECT_TRUE(TestSolids::written(*box)->faces()[2]->isDoubleSided());

    const auto empty = pvCreate<PvModelerGeometryImpl>();
    EXPECT_EQ(empty->setColor(PvCmEntityColor::fromIndex(1)), PvResult::InvalidInput);
    EXPECT_EQ(empty->setMaterial(1), PvResult::InvalidInput);
    EXPECT_EQ(empty->setSubentColor(PvDbSubentType::Face, 1, {}), PvResult::InvalidInput);
    EXPECT_EQ(empty->setFacesDoubleSided(true), PvResult::GeneralModelingFailure);
    EXPECT_FALSE(empty->hasTrueColorAttributes());
}

TEST(ModelerEditing, AFaceOrEdgeAnswersItsColourAndAFaceItsMaterial)
{
    const auto box = pvCreate<PvModelerGeometryImpl>();
    box->createBox(1, 1, 1);
    PvCmEntityColor color;
    EXPECT_EQ(box->getSubentColor(PvDbSubentType::Edge, 3, color), PvResult::Ok);
    EXPECT_TRUE(color.isByLayer());
    const PvCmEntityColor blue = PvCmEntityColor::fromRgb(0x0000FF);
    ASSERT_EQ(box->setSubentColor(PvDbSubentType::Edge, 3, blue), PvResult::Ok);
    EXPECT_EQ(box->getSubentColor(PvDbSubentType::Edge, 3, color), PvResult::Ok);
    EXPECT_EQ(color, blue);
    box->clearColorAttributes();
    EXPECT_EQ(box->getSubentColor(PvDbSubentType::Face, 1, color), PvResult::NotApplicable);
    EXPECT_EQ(box->getSubentColor(PvDbSubentType::Vertex, 1, color), PvResult::InvalidInput);

    std::uint64_t handle = 0;
    EXPECT_EQ(box->getSubentMaterial(PvDbSubentType::Face, 2, handle), PvResult::DeletedEntry);
    EXPECT_EQ(box->setSubentMaterial(PvDbSubentType::Face, 2, 0x51), PvResult::Ok);
    EXPECT_EQ(box->getSubentMaterial(PvDbSubentType::Face, 2, handle), PvResult::Ok);
    EXPECT_EQ(handle, 0x51u);
    EXPECT_EQ(box->setSubentMaterial(PvDbSubentType::Edge, 2, 0x51), PvResult::InvalidInput);
}

TEST(ModelerEditing, APlaceholderHandsAnEditToTheModelBuiltFromItsBytes)
{
    TestDatabase drawing;
    const PvSmartPtr<PvRxModule> modeler =
        pvDynamicLinker().loadOrCreateModule(ModelerModule::kName, pvModuleEntry<ModelerModule>);
    ACIS::File box;
    box.makeBox(1, 1, 1);
    const std::vector<std::uint8_t> bytes = box.write(ACIS::TypeVersion::kSat);
    PvModelerGeometryPtr owner;
    owner = PvModelerGeometryOnDemand::create(owner);
    PvFlatMemStream stream(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    ASSERT_EQ(owner->in(&stream, nullptr, true), PvResult::Ok);

    EXPECT_EQ(owner->setSubentColor(PvDbSubentType::Edge, 1, PvCmEntityColor::fromRgb(0x00FF00)), PvResult::Ok);
    ASSERT_TRUE(pvCast<PvModelerGeometryImpl>(owner.get())) << "the model took the placeholder's place";
    EXPECT_TRUE(owner->hasTrueColorAttributes());
}

} // namespace
