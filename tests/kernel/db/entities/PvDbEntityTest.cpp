#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/io/dxf/DxfLoadResolver.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

class PvDbEntityTest : public testing::Test, public TestDrawing
{
protected:
    PvDbEntityPtr addEntity()
    {
        const PvDbEntityPtr entity = pvCreate<PvDbSequenceEnd>();
        database->addPvDbObject(entity.get());
        return entity;
    }

    PvDbEntityPtr readEntity(const std::string& groups, DwgVersion version = DwgVersion::R2013)
    {
        const PvDbEntityPtr entity = addEntity();
        readDxf(*entity, groups, version);
        return entity;
    }
};

TEST_F(PvDbEntityTest, DefaultsResolveThroughTheDatabaseAndBecomeTraits)
{
    const auto line = segmentAt(0);
    EXPECT_FALSE(line->layerId());
    EXPECT_FALSE(line->linetypeId());

    modelSpace()->appendEntity(line);
    line->setColorIndex(3);
    PvGiSubEntityTraits traits;
    traits.setFillType(PvGiFillType::Always);
    traits.setThickness(4);
    EXPECT_EQ(line->setAttributes(&traits), PvGiAttributes(PvGiAttribute::Entity));
    EXPECT_EQ(PvDbObjectId(traits.layer()), database->getLayerZeroId());
    EXPECT_EQ(PvDbObjectId(traits.lineType()), database->getLinetypeByLayerId());
    EXPECT_EQ(traits.color(), 3);
    EXPECT_EQ(traits.fillType(), PvGiFillType::Never) << "left over from the entity before";
    EXPECT_EQ(traits.thickness(), 0);

    line->setVisibility(PvDbVisibility::Invisible);
    EXPECT_TRUE(line->setAttributes(nullptr).has(PvGiAttribute::Invisible));
}

TEST_F(PvDbEntityTest, SettersRefuseBadValues)
{
    const PvDbEntityPtr entity = addEntity();
    const PvDbObjectId hidden = addRecord(database->getLayerTableId(), u"*System");
    EXPECT_EQ(entity->setLayer(hidden), PvResult::HiddenLayerNotAllowed);
    EXPECT_EQ(entity->setLayer(u"Missing"), PvResult::KeyNotFound);
    EXPECT_EQ(entity->layer(), u"0");
    EXPECT_EQ(entity->setLayer(hidden, true, true), PvResult::Ok);
    EXPECT_EQ(entity->setColorIndex(300), PvResult::BadColorIndex);
    EXPECT_EQ(entity->setLineWeight(PvLineWeight{7}), PvResult::BadLineweightValue);
    EXPECT_EQ(entity->setLinetypeScale(NAN), PvResult::BadLineTypeScale);
}

TEST_F(PvDbEntityTest, EachDwgVersionKeepsWhatItHasPlaceFor)
{
    const PvDbEntityPtr original = addEntity();
    original->setOwnerId(database->getPaperSpaceId());
    original->setColor(PvCmColor::fromRGB(255, 0, 1));
    original->setLayer(addRecord(database->getLayerTableId(), u"Walls"));
    original->setLinetype(database->getLinetypeByBlockId());
    original->setLinetypeScale(2);
    original->setLineWeight(PvLineWeight::W050);
    original->setTransparency(PvCmTransparency::fromAlpha(9));
    original->setPlotStyleName(PvGiPlotStyleNameType::ById, add());
    original->setMaterial(add());
    original->setVisualStyle(add(), PvDbVisualStyleKind::Edge);

    using enum DwgVersion;
    for (const DwgVersion version : {R13, R14, R2000, R2004, R2007, R2010, R2013}) {
        SCOPED_TRACE(pvDwgVersionName(version));
        const PvDbEntityPtr copy = addEntity();
        copyThroughDwg(*original, *copy, version);

        EXPECT_EQ(copy->ownerId(), database->getPaperSpaceId());
        EXPECT_EQ(copy->layer(), u"Walls");
        EXPECT_EQ(copy->linetype(), u"ByBlock");
        EXPECT_EQ(copy->linetypeScale(), 2);
        EXPECT_EQ(copy->colorIndex(), 1);
        EXPECT_EQ(copy->lineWeight() == PvLineWeight::W050, version >= R2000);
        EXPECT_EQ(copy->plotStyleNameId() == original->plotStyleNameId(), version >= R2000);
        EXPECT_EQ(copy->color() == original->color(), version >= R2004);
        EXPECT_EQ(copy->transparency().alpha() == 9, version >= R2004);
        EXPECT_EQ(copy->materialId() == original->materialId(), version >= R2007);
        EXPECT_EQ(!copy->visualStyleId(PvDbVisualStyleKind::Edge).isNull(), version >= R2010);
    }
}

TEST_F(PvDbEntityTest, ReadsDxfGroupsWithOrWithoutTheMarkerInAnyOrder)
{
    for (const std::string marker : {"100|AcDbEntity|", ""}) {
        const PvDbEntityPtr entity = readEntity(marker + "420|66051|62|5|6|BYBLOCK|67|1|370|26|48|0.5|60|1");
        EXPECT_EQ(entity->entityColor(), PvCmEntityColor(1, 2, 3));
        EXPECT_EQ(entity->linetypeId(), database->getLinetypeByBlockId());
        EXPECT_EQ(entity->ownerId(), database->getPaperSpaceId());
        EXPECT_EQ(entity->lineWeight(), PvLineWeight::W030);
        EXPECT_EQ(entity->linetypeScale(), 0.5);
        EXPECT_EQ(entity->visibility(), PvDbVisibility::Invisible);
    }
    EXPECT_TRUE(host.warnings.empty());

    const PvDbEntityPtr damaged = readEntity("62|999|6|Unknown", DwgVersion::R12);
    EXPECT_TRUE(damaged->entityColor().isByLayer());
    EXPECT_EQ(damaged->linetype(), u"ByLayer");
    EXPECT_EQ(damaged->ownerId(), database->getModelSpaceId());
    EXPECT_EQ(host.warnings.size(), 2u);
}

TEST_F(PvDbEntityTest, AnUndefinedLayerIsAddedOnceWhenTheFileHasBeenRead)
{
    database->file().isLoading = true;
    pvDbStartDxfLoadResolvers(*database);
    const PvDbEntityPtr first = readEntity("8|Ghost");
    const PvDbEntityPtr second = readEntity("8|Ghost");
    EXPECT_EQ(database->nextHandle(), second->handle().next()) << "the file may use the next handle";

    pvDbRunDxfLoadResolvers(*database);
    EXPECT_EQ(first->layer(), u"Ghost");
    EXPECT_EQ(first->layerId(), second->layerId());
}

// One restored from a proxy, or read before it is added, has no id by which the end of a load could find it again.
TEST_F(PvDbEntityTest, AnEntityNotInTheDrawingYetHasItsUndefinedLayerAddedAtOnce)
{
    for (const bool loading : {false, true}) {
        SCOPED_TRACE(loading ? "while a file loads" : "after the load");
        database->file().isLoading = loading;
        pvDbStartDxfLoadResolvers(*database);
        const PvString name = loading ? u"Ghost" : u"Phantom";
        const auto entity = pvCreate<PvDbSequenceEnd>();
        entity->setDatabase(database.get());
        readDxf(*entity, "8|" + name.toUtf8());
        EXPECT_EQ(entity->layer(), name);
        EXPECT_TRUE(entity->layerId());
        pvDbDropDxfLoadResolvers(*database);
    }
}

TEST_F(PvDbEntityTest, OlderFilesKeepTheMaterialAndAssociatedHatchesInExtendedData)
{
    const PvDbObjectId material = add();
    const PvDbObjectId hatch = add();
    const PvDbEntityPtr entity = addEntity();
    entity->setXData(PvResBufChain()
                         .append(1001, u"ACAD")
                         .append(1000, u"ASC_BOUNDS")
                         .append(1005, hatch.getHandle())
                         .append(1000, u"Other")
                         .head());
    entity->setMaterial(material);
    entity->decomposeForSave({.version = DwgVersion::R14});
    entity->setMaterial({});

    composeAgain(*entity, DwgVersion::R14);
    EXPECT_EQ(entity->materialId(), material);
    EXPECT_TRUE(entity->hasPersistentReactor(hatch));
    EXPECT_EQ(describeChain(entity->xData()), "1001=ACAD 1000=Other");
}

/// What R14 and R2000 files cannot hold, the lineweight and the true colour with its colour book, they keep in
/// extended data, with the index and the weight of their own records beside.
TEST_F(PvDbEntityTest, OlderFilesKeepTheLineWeightAndTheTrueColourInExtendedData)
{
    struct {
        DwgVersion version;
        PvResBufChain chain;
        PvLineWeight weight;
        PvCmEntityColor color;
        const char16_t* colorName;
    } kCases[] = {
        {DwgVersion::R14,
         PvResBufChain().append(1001, u"ACAD").append(1000, u"RTLwPs").append(1070, std::int16_t{0x80 | 30}),
         PvLineWeight::ByBlock, PvCmEntityColor::fromIndex(5), u""},
        {DwgVersion::R14,
         PvResBufChain().append(1001, u"ACAD").append(1000, u"RTLwPs").append(1070, std::int16_t{0x80 | 1}),
         PvLineWeight::W005, PvCmEntityColor::fromIndex(5), u""},
        {DwgVersion::R2000,
         PvResBufChain()
             .append(1001, u"ACAD")
             .append(1000, u"RTTcAl")
             .append(1070, std::int16_t(0x8000 | 230))
             .append(1071, std::int32_t(0xC2F50A93))
             .append(1000, u"$$NoName$$"),
         PvLineWeight::ByLayer, PvCmEntityColor(0xF5, 0x0A, 0x93), u""},
        {DwgVersion::R2000,
         PvResBufChain()
             .append(1001, u"ACAD")
             .append(1000, u"RTTcAl")
             .append(1070, std::int16_t(0xC000 | 42))
             .append(1071, std::int32_t(0xC2E29000))
             .append(1000, u"RAL CLASSIC$RAL 1006"),
         PvLineWeight::ByLayer, PvCmEntityColor(0xE2, 0x90, 0x00), u"RAL 1006"},
    };
    for (auto& [version, chain, weight, color, colorName] : kCases) {
        SCOPED_TRACE(describeChain(chain.head()));
        const PvDbEntityPtr entity = addEntity();
        entity->setColorIndex(5);
        entity->setXData(chain.append(1000, u"Other").head());

        composeAgain(*entity, version);
        EXPECT_EQ(entity->lineWeight(), weight);
        EXPECT_EQ(entity->entityColor(), color);
        EXPECT_EQ(entity->color().colorName(), colorName);
        EXPECT_EQ(describeChain(entity->xData()), "1001=ACAD 1000=Other");
    }
}

TEST_F(PvDbEntityTest, AuditMendsALostLayerAndABadColour)
{
    const PvDbEntityPtr entity = addEntity();
    entity->storedProperties().layer = database->getObjectId(PvDbHandle(0x999), true);
    entity->storedProperties().color = PvCmEntityColor::fromRawWord(0xC3000000 | 400);
    PvDbAuditInfo info;
    info.setFixErrors(true);
    entity->audit(info);
    EXPECT_EQ(info.numFixes(), 2);
    EXPECT_EQ(entity->layerId(), database->getLayerZeroId());
    EXPECT_TRUE(entity->entityColor().isByLayer());
}

TEST_F(PvDbEntityTest, NormalsFromFilesAreMended)
{
    PvDwgStream filer;
    filer.setDatabase(database.get());
    EXPECT_EQ(pvDbValidateNormal({0, 1, 0}, filer), PvGeVector3d::kYAxis);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(pvDbValidateNormal({3e200, 0, 4e200}, filer), PvGeVector3d(0.6, 0, 0.8));
    EXPECT_EQ(pvDbValidateNormal({1e-9, 0, 0}, filer), PvGeVector3d::kZAxis);
    EXPECT_EQ(pvDbValidateNormal({NAN, 0, 0}, filer), PvGeVector3d::kZAxis);
    EXPECT_EQ(host.warnings.size(), 3u);
}

} // namespace
