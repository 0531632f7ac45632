#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"
#include "kernel/db/objects/colors/PvDbColor.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/modeler/PvModelerGeometryImpl.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/modeler/TestSolids.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr auto kUnite = PvDbBoolOperType::Unite;
constexpr auto kIntersect = PvDbBoolOperType::Intersect;
constexpr auto kSubtract = PvDbBoolOperType::Subtract;
constexpr auto kNoSuchType = static_cast<PvDbBoolOperType>(3);

/// A box whose faces and edges have no colour of their own yet, as a model read from a file may have them.
PvSmartPtr<PvModelerGeometryImpl> uncolouredBox()
{
    const auto geometry = pvCreate<PvModelerGeometryImpl>();
    geometry->createBox(1, 2, 3);
    geometry->clearColorAttributes();
    return geometry;
}

/// Holds no model; answers the boolean operations as told, keeping what it was asked, and makes what it is given.
class BooleanModeler : public PvDummyModelerGeometry
{
public:
    struct Call {
        PvDbBoolOperType type;
        bool withMade;
        PvModelerGeometry* other;
    };

    PvResult answer = PvResult::Ok;
    PvResult colorAnswer = PvResult::Ok;
    PvDbEntityPtr toMake;
    std::vector<Call> calls;

    PvResult setColor(const PvCmEntityColor&) override { return colorAnswer; }
    PvResult setMaterial(std::uint64_t) override { return PvResult::Ok; }
    PvResult setMaterialMapper(const PvGeMatrix3d&, std::uint8_t, std::uint8_t, std::uint8_t) override
    {
        return PvResult::Ok;
    }
    PvResult booleanOper(PvDbBoolOperType type, PvModelerGeometryPtr other, PvDbEntityPtrArray& made) override
    {
        calls.push_back({type, true, other.get()});
        if (toMake)
            made.push_back(toMake);
        return answer;
    }
    PvResult booleanOper(PvDbBoolOperType type, PvModelerGeometryPtr other) override
    {
        calls.push_back({type, false, other.get()});
        return answer;
    }
};

/// Runs the cases of an entity kind whose boolean operation takes another of its kind.
template <class Entity>
void expectEmptyEntitiesNeedNoModeler(TestDrawing& drawing)
{
    struct Case {
        const char* name;
        PvDbBoolOperType type;
        bool thisFull;
        bool otherFull;
        PvResult result;
        /// Whose model this entity holds afterwards: 0 none, 1 its own, 2 the other's.
        int thisHolds;
        bool otherKeepsItsModel;
    };
    const Case cases[] = {
        {"unite with an empty one", kUnite, true, false, PvResult::Ok, 1, false},
        {"intersect with an empty one", kIntersect, true, false, PvResult::Ok, 0, false},
        {"subtract an empty one", kSubtract, true, false, PvResult::Ok, 1, false},
        {"unite an empty one with a full one", kUnite, false, true, PvResult::Ok, 2, false},
        {"intersect an empty one with a full one", kIntersect, false, true, PvResult::Ok, 0, false},
        {"subtract a full one from an empty one", kSubtract, false, true, PvResult::Ok, 0, false},
        {"unite two empty ones", kUnite, false, false, PvResult::Ok, 0, false},
        {"an unknown type", kNoSuchType, true, true, PvResult::InvalidInput, 1, true},
        {"an unknown type between empty ones", kNoSuchType, false, false, PvResult::InvalidInput, 0, false},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const auto self = pvCreate<Entity>();
        const auto other = pvCreate<Entity>();
        drawing.modelSpace()->appendEntity(self);
        drawing.modelSpace()->appendEntity(other);
        const PvModelerGeometryPtr own = one.thisFull ? PvModelerGeometryPtr(uncolouredBox()) : nullptr;
        const PvModelerGeometryPtr others = one.otherFull ? PvModelerGeometryPtr(uncolouredBox()) : nullptr;
        self->setModelerGeometry(own);
        other->setModelerGeometry(others);

        EXPECT_EQ(self->booleanOper(one.type, other.get()), one.result);
        const PvModelerGeometry* held[] = {nullptr, own.get(), others.get()};
        EXPECT_EQ(self->modelerGeometry(), held[one.thisHolds]);
        EXPECT_EQ(other->modelerGeometry(), one.otherKeepsItsModel ? others.get() : nullptr);
    }
    const auto self = pvCreate<Entity>();
    drawing.modelSpace()->appendEntity(self);
    self->setModelerGeometry(uncolouredBox());
    EXPECT_EQ(self->booleanOper(kUnite, nullptr), PvResult::InvalidInput);
    EXPECT_NE(self->modelerGeometry(), nullptr);
}

/// Two entities of the kind with models: the modeler of this system performs no boolean operation, and each model's
/// faces take their entity's colour, material and mapping first, which this entity alone gives up.
template <class Entity>
void expectTwoModelsTakeTheirEntitiesPropertiesToTheirFaces(TestDrawing& drawing)
{
    pvDbEnsureDefaultMaterials(*drawing.database);
    const auto self = pvCreate<Entity>();
    const auto other = pvCreate<Entity>();
    drawing.modelSpace()->appendEntity(self);
    drawing.modelSpace()->appendEntity(other);
    const auto own = uncolouredBox();
    const auto others = uncolouredBox();
    self->setModelerGeometry(own);
    other->setModelerGeometry(others);

    const PvCmEntityColor red = PvCmEntityColor::fromRgb(0xFF0000);
    self->setColor(PvCmColor(red));
    const PvDbObjectId global = drawing.database->getMaterialGlobalId();
    self->setMaterial(global);
    PvGiMapper mapper;
    mapper.projection = PvGiMapper::Projection::Sphere;
    mapper.uTiling = PvGiMapper::Tiling::Mirror;
    mapper.vTiling = PvGiMapper::Tiling::Crop;
    mapper.autoTransform = PvGiMapper::AutoTransform::Model;
    mapper.transform = PvGeMatrix3d::translation({0, 0, 2});
    self->setMaterialMapper(&mapper);
    // The other's colour comes from its colour object, not from its colour index.
    const PvDbObjectId greenId = drawing.add<PvDbColor>();
    greenId.safeOpenObject<PvDbColor>(PvDbOpenMode::Write)->setColor(PvCmColor::fromRGB(0, 255, 0));
    other->setColorIndex(5);
    other->setColorId(greenId);
    PvGiMapper otherMapper;
    otherMapper.projection = PvGiMapper::Projection::Box;
    other->setMaterialMapper(&otherMapper);
    const std::int32_t selfChanges = self->modificationCount();
    const std::int32_t otherChanges = other->modificationCount();

    EXPECT_EQ(self->booleanOper(kUnite, other.get()), PvResult::NotImplementedYet);
    EXPECT_EQ(self->modelerGeometry(), own.get());
    EXPECT_EQ(other->modelerGeometry(), others.get());
    EXPECT_EQ(self->modificationCount(), selfChanges);
    EXPECT_EQ(other->modificationCount(), otherChanges);

    const auto model = TestSolids::written(*own);
    const ACIS::Face* face = model->faces().front();
    EXPECT_EQ(face->trueColor(), red.color());
    EXPECT_EQ(model->edges().front()->trueColor(), red.color());
    EXPECT_EQ(face->materialHandle(), global.getHandle().value());
    ASSERT_NE(face->materialMapper(), nullptr);
    EXPECT_EQ(face->materialMapper()->mapper().settings, (std::array<std::int32_t, 3>{4, 4, 4}));
    EXPECT_EQ(face->materialMapper()->mapper().matrix[11], 2.0);
    EXPECT_TRUE(self->entityColor().isByLayer());
    EXPECT_EQ(self->materialId(), drawing.database->getMaterialByLayerId());
    EXPECT_EQ(self->materialMapper(), nullptr);

    const auto otherModel = TestSolids::written(*others);
    const ACIS::Face* otherFace = otherModel->faces().back();
    EXPECT_EQ(otherFace->trueColor(), PvCmEntityColor::fromRgb(0x00FF00).color());
    EXPECT_EQ(otherFace->materialHandle(), drawing.database->getMaterialByLayerId().getHandle().value());
    ASSERT_NE(otherFace->materialMapper(), nullptr);
    EXPECT_EQ(otherFace->materialMapper()->mapper().settings[0], 2);
    EXPECT_EQ(other->colorIndex(), 5) << "the other keeps its own";
    EXPECT_EQ(other->colorId(), greenId);
    ASSERT_NE(other->materialMapper(), nullptr);
}

/// With a modeler that performs it, the operation counts a change and empties the other entity; one that refuses an
/// entity's colour stops the operation before it.
template <class Entity>
void expectASuccessEmptiesTheOther(TestDrawing& drawing)
{
    const auto self = pvCreate<Entity>();
    const auto other = pvCreate<Entity>();
    drawing.modelSpace()->appendEntity(self);
    drawing.modelSpace()->appendEntity(other);
    const auto modeler = pvCreate<BooleanModeler>();
    const auto others = pvCreate<BooleanModeler>();
    self->setModelerGeometry(modeler);
    other->setModelerGeometry(others);

    others->colorAnswer = PvResult::NotApplicable;
    EXPECT_EQ(self->booleanOper(kSubtract, other.get()), PvResult::InvalidInput);
    EXPECT_TRUE(modeler->calls.empty());
    EXPECT_EQ(other->modelerGeometry(), others.get());

    others->colorAnswer = PvResult::Ok;
    const std::int32_t changes = self->modificationCount();
    EXPECT_EQ(self->booleanOper(kSubtract, other.get()), PvResult::Ok);
    ASSERT_EQ(modeler->calls.size(), 1u);
    EXPECT_EQ(modeler->calls[0].type, kSubtract);
    EXPECT_FALSE(modeler->calls[0].withMade);
    EXPECT_EQ(modeler->calls[0].other, others.get());
    EXPECT_EQ(self->modificationCount(), changes + 1);
    EXPECT_EQ(self->modelerGeometry(), modeler.get());
    EXPECT_EQ(other->modelerGeometry(), nullptr);
}

} // namespace

TEST(ModelerBoolean, ASolidWithAnEmptySolidNeedsNoModeler)
{
    TestDrawing drawing;
    expectEmptyEntitiesNeedNoModeler<PvDb3dSolid>(drawing);
}

TEST(ModelerBoolean, ARegionWithAnEmptyRegionNeedsNoModeler)
{
    TestDrawing drawing;
    expectEmptyEntitiesNeedNoModeler<PvDbRegion>(drawing);
}

TEST(ModelerBoolean, TwoSolidsGiveTheirPropertiesToTheirFacesAndAreNotJoined)
{
    TestDrawing drawing;
    expectTwoModelsTakeTheirEntitiesPropertiesToTheirFaces<PvDb3dSolid>(drawing);
}

TEST(ModelerBoolean, TwoRegionsGiveTheirPropertiesToTheirFacesAndAreNotJoined)
{
    TestDrawing drawing;
    expectTwoModelsTakeTheirEntitiesPropertiesToTheirFaces<PvDbRegion>(drawing);
}

TEST(ModelerBoolean, ASolidOrRegionThatTheModelerJoinsEmptiesTheOther)
{
    TestDrawing drawing;
    expectASuccessEmptiesTheOther<PvDb3dSolid>(drawing);
    expectASuccessEmptiesTheOther<PvDbRegion>(drawing);
}

TEST(ModelerBoolean, EachFormOfASurfacesOperationHandsOnItsOwnOperation)
{
    TestDrawing drawing;
    const auto add = [&]<class Entity>(PvSmartPtr<Entity> entity, PvModelerGeometryPtr model) {
        drawing.modelSpace()->appendEntity(entity);
        if (model)
            entity->setModelerGeometry(model);
        return entity;
    };
    const auto modeler = pvCreate<BooleanModeler>();
    const auto surface = add(pvCreate<PvDbSurface>(), modeler);
    const auto otherModel = uncolouredBox();
    const auto otherSurface = add(pvCreate<PvDbLoftedSurface>(), otherModel);
    const auto solid = add(pvCreate<PvDb3dSolid>(), otherModel);
    const auto region = add(pvCreate<PvDbRegion>(), otherModel);
    const auto body = add(pvCreate<PvDbBody>(), otherModel);
    const auto emptySolid = add(pvCreate<PvDb3dSolid>(), nullptr);
    const auto emptySurface = add(pvCreate<PvDbPlaneSurface>(), nullptr);
    const auto line = pvCreate<PvDbLine>();
    drawing.modelSpace()->appendEntity(line);
    const auto made = pvCreate<PvDbExtrudedSurface>();
    modeler->toMake = made;

    PvDbEntityPtrArray pieces;
    PvSmartPtr<PvDbSurface> result;
    struct Case {
        const char* form;
        std::function<PvResult()> call;
        PvDbBoolOperType type;
        bool withMade;
        bool givesSurface;
    };
    const Case cases[] = {
        {"any entity: a solid", [&] { return surface->booleanOper(solid.get(), pieces); }, kIntersect, true, false},
        {"any entity: a region", [&] { return surface->booleanOper(region.get(), pieces); }, kIntersect, true, false},
        {"any entity: a body", [&] { return surface->booleanOper(body.get(), pieces); }, kIntersect, true, false},
        {"any entity: a surface", [&] { return surface->booleanOper(otherSurface.get(), pieces); }, kIntersect, true,
         false},
        {"uniting a surface", [&] { return surface->booleanOper(kUnite, otherSurface.get(), result); }, kUnite, true,
         true},
        {"subtracting a surface", [&] { return surface->booleanOper(kSubtract, otherSurface.get(), result); },
         kSubtract, true, true},
        {"subtracting a solid", [&] { return surface->booleanOper(solid.get(), result); }, kSubtract, true, true},
        {"intersecting a solid", [&] { return surface->booleanOper(solid.get()); }, kIntersect, false, false},
        {"intersecting a surface", [&] { return surface->booleanOper(otherSurface.get()); }, kIntersect, false, false},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.form);
        modeler->calls.clear();
        pieces.clear();
        result = nullptr;
        const std::int32_t changes = surface->modificationCount();
        EXPECT_EQ(one.call(), PvResult::Ok);
        ASSERT_EQ(modeler->calls.size(), 1u);
        EXPECT_EQ(modeler->calls[0].type, one.type);
        EXPECT_EQ(modeler->calls[0].withMade, one.withMade);
        EXPECT_EQ(modeler->calls[0].other, otherModel.get());
        EXPECT_EQ(surface->modificationCount(), changes + 1);
        EXPECT_EQ(result.get(), one.givesSurface ? made.get() : nullptr);
        // The made entities of the first form stay with the caller.
        EXPECT_EQ(pieces.size(), one.withMade && !one.givesSurface ? 1u : 0u);
    }
    EXPECT_EQ(solid->modelerGeometry(), otherModel.get()) << "the other entities keep their models";
    EXPECT_EQ(otherSurface->modelerGeometry(), otherModel.get());

    modeler->calls.clear();
    struct Refusal {
        const char* form;
        std::function<PvResult()> call;
    };
    const Refusal refused[] = {
        {"any entity: a line", [&] { return surface->booleanOper(line.get(), pieces); }},
        {"any entity: none", [&] { return surface->booleanOper(static_cast<PvDbEntity*>(nullptr), pieces); }},
        {"intersecting in the form that makes a surface",
         [&] { return surface->booleanOper(kIntersect, otherSurface.get(), result); }},
        {"an unknown type", [&] { return surface->booleanOper(kNoSuchType, otherSurface.get(), result); }},
        {"uniting no surface", [&] { return surface->booleanOper(kUnite, nullptr, result); }},
        {"uniting an empty surface", [&] { return surface->booleanOper(kUnite, emptySurface.get(), result); }},
        {"subtracting an empty solid", [&] { return surface->booleanOper(emptySolid.get(), result); }},
        {"intersecting no solid", [&] { return surface->booleanOper(static_cast<PvDb3dSolid*>(nullptr)); }},
        {"intersecting an empty surface", [&] { return surface->booleanOper(emptySurface.get()); }},
    };
    for (const Refusal& one : refused) {
        SCOPED_TRACE(one.form);
        EXPECT_EQ(one.call(), PvResult::InvalidInput);
    }
    EXPECT_TRUE(modeler->calls.empty());

    // What the operation makes of a surface must be a surface.
    modeler->toMake = line;
    EXPECT_PV_ERROR(surface->booleanOper(kUnite, otherSurface.get(), result), PvResult::NotThatKindOfClass);

    // This system's modeler performs none.
    const auto real = add(pvCreate<PvDbSweptSurface>(), uncolouredBox());
    const std::int32_t changes = real->modificationCount();
    EXPECT_EQ(real->booleanOper(otherSurface.get()), PvResult::NotImplementedYet);
    EXPECT_EQ(real->booleanOper(solid.get(), pieces), PvResult::NotImplementedYet);
    EXPECT_EQ(real->modificationCount(), changes);
    EXPECT_EQ(otherSurface->modelerGeometry(), otherModel.get());

    // A surface without a model hands every form to one made for it, and so does the first form for an other
    // entity without one; both stay empty.
    const auto bare = add(pvCreate<PvDbLoftedSurface>(), nullptr);
    const Refusal madeOnDemand[] = {
        {"any entity: a solid", [&] { return bare->booleanOper(solid.get(), pieces); }},
        {"any entity: an empty solid", [&] { return real->booleanOper(emptySolid.get(), pieces); }},
        {"any entity: an empty surface", [&] { return bare->booleanOper(emptySurface.get(), pieces); }},
        {"uniting a surface", [&] { return bare->booleanOper(kUnite, otherSurface.get(), result); }},
        {"subtracting a solid", [&] { return bare->booleanOper(solid.get(), result); }},
        {"intersecting a solid", [&] { return bare->booleanOper(solid.get()); }},
        {"intersecting a surface", [&] { return bare->booleanOper(otherSurface.get()); }},
    };
    for (const Refusal& one : madeOnDemand) {
        SCOPED_TRACE(one.form);
        EXPECT_EQ(one.call(), PvResult::NotImplementedYet);
    }
    EXPECT_EQ(bare->modelerGeometry(), nullptr);
    EXPECT_EQ(emptySolid->modelerGeometry(), nullptr);
    EXPECT_EQ(emptySurface->modelerGeometry(), nullptr);
    // The forms that take a surface or a solid still want its model.
    EXPECT_EQ(bare->booleanOper(emptySurface.get()), PvResult::InvalidInput);
    EXPECT_EQ(bare->booleanOper(emptySolid.get(), result), PvResult::InvalidInput);
}

TEST(ModelerBoolean, AMappingGoesToEveryFaceWithoutOne)
{
    const auto box = uncolouredBox();
    ASSERT_EQ(box->setSubentMaterialMapper(PvDbSubentType::Face, 2, PvGeMatrix3d(), 3, 1, 1), PvResult::Ok);
    ASSERT_EQ(box->setMaterialMapper(PvGeMatrix3d::translation({1, 0, 0}), 4, 2, 2), PvResult::Ok);
    const auto model = TestSolids::written(*box);
    for (std::size_t face = 0; face < model->faces().size(); ++face) {
        SCOPED_TRACE(face);
        const ACIS::Adesk_MaterialMapper* mapper = model->faces()[face]->materialMapper();
        ASSERT_NE(mapper, nullptr);
        EXPECT_EQ(mapper->mapper().settings,
                  (face == 1 ? std::array<std::int32_t, 3>{3, 1, 1} : std::array<std::int32_t, 3>{4, 2, 2}));
    }
    EXPECT_EQ(pvCreate<PvModelerGeometryImpl>()->setMaterialMapper(PvGeMatrix3d(), 1, 1, 1), PvResult::InvalidInput);
}
