#include "kernel/db/objects/materials/PvDbMaterial.h"

#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

PvDbMaterialPtr openMaterial(PvDbObjectId id, PvDbOpenMode mode = PvDbOpenMode::Read)
{
    return id.openObject<PvDbMaterial>(mode);
}

PvDbDictionaryPtr materialDictionary(PvDbDatabase& database)
{
    return database.getMaterialDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write);
}

} // namespace

TEST(Material, ANewMaterialHasTheDefaultsOfItsFields)
{
    const auto material = pvCreate<PvDbMaterial>();
    EXPECT_EQ(material->glossFactor(), 0.5);
    EXPECT_EQ(material->channelFlags(), 127);
    EXPECT_EQ(material->colorBleedScale(), 100.0);
    EXPECT_TRUE(material->isTwoSided());
    EXPECT_EQ(material->globalIllumination(), 3);
    EXPECT_EQ(material->finalGather(), 3);
    EXPECT_FALSE(material->hasAdvancedProperties());
    for (int index = 0; index < PvDbMaterial::kChannelCount; ++index) {
        const auto channel = static_cast<PvDbMaterial::Channel>(index);
        const PvGiMaterialMap& map = material->liveMap(channel);
        EXPECT_EQ(map.source, channel == PvDbMaterial::Channel::Refraction ? PvGiMaterialMap::Source::None
                                                                           : PvGiMaterialMap::Source::File);
        EXPECT_TRUE(map.mapper.transform.isIdentity());
    }
    double opacity = 0;
    PvGiMaterialMap map;
    material->opacity(opacity, map);
    EXPECT_EQ(opacity, 1.0);

    material->setGlossFactor(0.1);
    material->setTranslucence(0.2);
    material->setMode(1);
    EXPECT_FALSE(material->hasAdvancedProperties());
    material->setColorBleedScale(50);
    EXPECT_TRUE(material->hasAdvancedProperties());
}

TEST(Material, ANewDrawingHasTheThreeDefaultMaterialsInGrey)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const auto dictionary = materialDictionary(*drawing.database);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->numEntries(), 3u);
    for (const auto& [name, id] : {std::pair{u"ByLayer", drawing.database->getMaterialByLayerId()},
                                   std::pair{u"ByBlock", drawing.database->getMaterialByBlockId()},
                                   std::pair{u"Global", drawing.database->getMaterialGlobalId()}}) {
        const auto material = openMaterial(id);
        ASSERT_TRUE(material) << PvString(name).toUtf8();
        EXPECT_EQ(material->name(), PvString(name));
        PvGiMaterialColor diffuse;
        PvGiMaterialMap map;
        material->diffuse(diffuse, map);
        EXPECT_EQ(diffuse.method, PvGiMaterialColor::Method::Inherit);
        EXPECT_EQ(diffuse.factor, 1.0);
        EXPECT_EQ(diffuse.color, PvCmEntityColor(128, 128, 128));
        EXPECT_EQ(material->ambient().color, PvCmEntityColor(128, 128, 128));
    }
}

TEST(Material, AMissingDefaultMaterialIsMadeAgainInBlackWhenItIsAskedFor)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const PvDbObjectId erased = drawing.database->getMaterialGlobalId();
    openMaterial(erased, PvDbOpenMode::Write)->erase();

    const PvDbObjectId global = drawing.database->getMaterialGlobalId();
    ASSERT_TRUE(global);
    EXPECT_NE(global, erased);
    EXPECT_FALSE(global.isErased());
    EXPECT_EQ(openMaterial(global)->ambient().color, PvCmEntityColor(0, 0, 0));
    EXPECT_EQ(materialDictionary(*drawing.database)->numEntries(), 3u);
    EXPECT_EQ(drawing.database->getMaterialGlobalId(), global);

    // A drawing without the dictionary gets it only from its set-up or the end of its load.
    TestDatabase bare;
    EXPECT_FALSE(bare.database->getMaterialByLayerId());
    EXPECT_FALSE(bare.database->getMaterialDictionaryId());
    pvDbEnsureDefaultMaterials(*bare.database);
    EXPECT_TRUE(openMaterial(bare.database->getMaterialByLayerId()));
}

TEST(Material, ItsNameIsItsKeyAndARenameToATakenKeyIsRefused)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const auto material = pvCreate<PvDbMaterial>();
    material->setName(u"Stored");
    EXPECT_EQ(material->name(), u"Stored");
    materialDictionary(*drawing.database)->setAt(u"Brick", material);
    EXPECT_EQ(material->name(), u"Brick");

    EXPECT_EQ(material->setName(u"Global"), PvResult::InvalidKey);
    EXPECT_EQ(material->name(), u"Brick");
    EXPECT_EQ(material->setName(u"Clay"), PvResult::Ok);
    EXPECT_TRUE(materialDictionary(*drawing.database)->has(u"Clay"));
}

TEST(Material, TheCurrentMaterialCannotBeErased)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const PvDbObjectId global = drawing.database->getMaterialGlobalId();
    drawing.database->header().setCMATERIAL(global);
    EXPECT_EQ(openMaterial(global, PvDbOpenMode::Write)->erase(), PvResult::ObjectCantBeErased);
    drawing.database->header().setCMATERIAL(drawing.database->getMaterialByLayerId());
    EXPECT_EQ(openMaterial(global, PvDbOpenMode::Write)->erase(), PvResult::Ok);
}

TEST(Material, TheTraitsSayWhichDefaultMaterialItIs)
{
    TestDatabase drawing;
    drawing.database->initialize();
    for (const auto& [id, flag] :
         {std::pair{drawing.database->getMaterialByLayerId(), PvGiAttributes(PvGiAttribute::ByLayer)},
          std::pair{drawing.database->getMaterialByBlockId(), PvGiAttributes(PvGiAttribute::ByBlock)},
          std::pair{drawing.database->getMaterialGlobalId(), PvGiAttributes()}}) {
        PvGiMaterialTraits traits;
        EXPECT_EQ(openMaterial(id)->setAttributes(&traits).bits(), flag.bits());
        EXPECT_EQ(traits.data.diffuse.color, PvCmEntityColor(128, 128, 128));
        EXPECT_EQ(traits.data.channels.bits(), 127u);
    }
}

// Files keep what their version has no field for in records of the material's extension dictionary.
TEST(Material, TakesBackWhatItsRecordsKeptAndRemovesThem)
{
    TestDatabase drawing;
    drawing.database->initialize();
    // As a reader adds it, to be converted when the load ends.
    drawing.database->file().isLoading = true;
    const auto material = pvCreate<PvDbMaterial>();
    materialDictionary(*drawing.database)->setAt(u"Wood", material);
    material->createXrecord(u"DIFFUSETILE")
        ->setFromResBufChain(PvResBufChain().append(270, std::int16_t{2}).append(271, std::int16_t{3}).head());
    material->createXrecord(u"ADVMATERIAL")
        ->setFromResBufChain(PvResBufChain().append(460, 40.0).append(290, std::int16_t{0}).head());
    material->createXrecord(u"BUMP")->setFromResBufChain(PvResBufChain()
                                                             .append(300, PvString(u"Container"))
                                                             .append(179, std::int16_t{2})
                                                             .append(277, std::int16_t{0})
                                                             .append(142, 0.5)
                                                             .append(96, static_cast<std::int32_t>(0xC2010203))
                                                             .head());
    material->createXrecord(u"ACAD_XREC_ROUNDTRIP")
        ->setFromResBufChain(PvResBufChain()
                                 .append(102, PvString(u"MATERIAL"))
                                 .append(148, 0.25)
                                 .append(149, 0.5)
                                 .append(149, 0.75)
                                 .append(93, std::int32_t{2})
                                 .append(94, std::int32_t{5})
                                 .append(282, std::int8_t{1})
                                 .append(72, std::int16_t{2})
                                 .append(277, std::int16_t{1})
                                 .append(147, 0.125)
                                 .append(77, std::int16_t{1})
                                 .append(171, std::int16_t{1})
                                 .append(175, std::int16_t{1})
                                 .append(179, std::int16_t{1})
                                 .append(273, std::int16_t{0})
                                 .head());

    material->composeForLoad({PvDbFileType::Dwg, DwgVersion::R2004});

    const PvGiMaterialMap& diffuse = material->liveMap(PvDbMaterial::Channel::Diffuse);
    EXPECT_EQ(diffuse.mapper.uTiling, PvGiMapper::Tiling::Crop);
    EXPECT_EQ(diffuse.mapper.vTiling, PvGiMapper::Tiling::Clamp);
    EXPECT_TRUE(material->hasAdvancedProperties());
    EXPECT_EQ(material->colorBleedScale(), 40.0);
    EXPECT_FALSE(material->isTwoSided());
    EXPECT_EQ(material->translucence(), 0.25);
    EXPECT_EQ(material->reflectivity(), 0.75);
    EXPECT_EQ(material->channelFlags(), 5);
    ASSERT_EQ(diffuse.source, PvGiMaterialMap::Source::Procedural);
    const auto* marble = dynamic_cast<const PvGiMarbleTexture*>(diffuse.texture.get());
    ASSERT_TRUE(marble);
    EXPECT_EQ(marble->parameter1(), 0.125);

    const PvGiMaterialMap& bump = material->liveMap(PvDbMaterial::Channel::Bump);
    EXPECT_EQ(bump.source, PvGiMaterialMap::Source::Procedural);
    const auto* wood = dynamic_cast<const PvGiWoodTexture*>(bump.texture.get());
    ASSERT_TRUE(wood);
    EXPECT_EQ(wood->parameter1(), 0.5);
    EXPECT_EQ(wood->color2().color, PvCmEntityColor(1, 2, 3));
    EXPECT_FALSE(material->extensionDictionary());
}

// Saved for the 2000 format, a wood texture on the diffuse map and the 2007 properties travel in the round-trip
// section, and a texture on another channel in that channel's record; the next load takes all of them back.
TEST(Material, WhatAnOlderVersionCannotHoldGoesIntoRecordsAndComesBack)
{
    TestDatabase drawing;
    drawing.database->initialize();
    drawing.database->file().isLoading = true;
    const auto material = pvCreate<PvDbMaterial>();
    materialDictionary(*drawing.database)->setAt(u"Oak", material);
    PvGiMaterialMap wood;
    wood.source = PvGiMaterialMap::Source::Procedural;
    auto grain = pvCreate<PvGiWoodTexture>();
    grain->setParameter2(0.5);
    wood.texture = grain;
    material->setDiffuse({}, wood);
    material->setBump(wood);
    material->setTranslucence(0.25);
    material->setLuminance(3);

    material->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2000});
    const auto extension = material->extensionDictionary().openObject<PvDbDictionary>();
    ASSERT_TRUE(extension);
    for (const PvStringView name : {u"ACAD_XREC_ROUNDTRIP", u"BUMP", u"ADVMATERIAL"})
        EXPECT_TRUE(extension->has(name)) << PvString(name).toUtf8();
    EXPECT_FALSE(extension->has(u"DIFFUSE"));
    material->setTranslucence(0);

    material->composeForLoad({PvDbFileType::Dwg, DwgVersion::R2000});
    EXPECT_EQ(material->translucence(), 0.25);
    EXPECT_EQ(material->luminance(), 3);
    for (const auto channel : {PvDbMaterial::Channel::Diffuse, PvDbMaterial::Channel::Bump}) {
        const PvGiMaterialMap& map = material->liveMap(channel);
        EXPECT_EQ(map.source, PvGiMaterialMap::Source::Procedural);
        const auto* texture = dynamic_cast<const PvGiWoodTexture*>(map.texture.get());
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->parameter2(), 0.5);
    }
    EXPECT_FALSE(material->extensionDictionary());
}

// The materials of a drawing are the same whether it comes as DWG or as DXF.
TEST(Material, TwinsReadTheSameMaterialsFromDwgAndDxf)
{
    const RunningKernel kernel;
    int compared = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        for (const RecordingHost* host : {&pair.dwgHost, &pair.dxfHost})
            for (const std::string& warning : host->warnings)
                EXPECT_EQ(warning.find("AcDbMaterial"), std::string::npos) << pair.dwgPath << ": " << warning;

        // Files before the 2000 format keep materials as proxies.
        if (pair.version < "AC1015")
            return;
        const auto dwg = materialDictionary(*pair.fromDwg);
        const auto dxf = materialDictionary(*pair.fromDxf);
        ASSERT_TRUE(dwg && dxf) << pair.dwgPath;
        for (const PvDbDictionary::Entry& entry : dwg->entries()) {
            // A material that only one file holds is made again by the load, under a handle of its own.
            const PvDbObjectId twin = dxf->getAt(entry.name);
            if (twin.getHandle() != entry.id.getHandle())
                continue;
            const auto fromDwg = openMaterial(entry.id);
            const auto fromDxf = openMaterial(twin);
            ASSERT_TRUE(fromDwg && fromDxf) << pair.dwgPath << " " << entry.name.toUtf8();
            PvGiMaterialTraits dwgTraits;
            PvGiMaterialTraits dxfTraits;
            fromDwg->setAttributes(&dwgTraits);
            fromDxf->setAttributes(&dxfTraits);
            const auto& a = dwgTraits.data;
            const auto& b = dxfTraits.data;
            // The projection is left out: DWG files of one program hold 2 where their DXF twins give none (1).
            const auto filed = [](const PvGiMaterialTraitsData& d) {
                return std::tuple(d.ambient.method, d.ambient.color, d.diffuse.method, d.diffuse.color,
                                  d.specular.method, d.specular.color, d.diffuseMap.fileName, d.diffuseMap.source,
                                  d.diffuseMap.mapper.uTiling, d.diffuseMap.mapper.autoTransform, d.specularMap.source,
                                  d.refractionMap.source, d.channels.bits(), d.mode);
            };
            const auto decimals = [](const PvGiMaterialTraitsData& d) {
                return std::array{d.ambient.factor,        d.diffuse.factor,  d.gloss,
                                  d.opacityPercentage,     d.refractionIndex, d.translucence,
                                  d.diffuseMap.blendFactor};
            };
            const std::string what = pair.dwgPath.filename().string() + " " + entry.name.toUtf8();
            EXPECT_EQ(filed(a), filed(b)) << what;
            for (std::size_t i = 0; i < decimals(a).size(); ++i)
                EXPECT_NEAR(decimals(a)[i], decimals(b)[i], 1e-9) << what << " decimal " << i;
            EXPECT_TRUE(a.diffuseMap.mapper.transform.isEqualTo(b.diffuseMap.mapper.transform, PvGeTolerance(1e-9)))
                << what;
            ++compared;
        }
    });
    EXPECT_GT(compared, 20);
}
