#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/materials/PvGiVariantFiling.h"
#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using Channel = PvDbMaterial::Channel;

/// A DXF filer of files whose file is a chain.
class DxfFileChain : public PvBagFiler
{
public:
    explicit DxfFileChain(PvDbDatabase* database, PvResBufPtr chain = nullptr)
        : PvBagFiler(kFileFiler, database, std::move(chain))
    {}
};

/// The groups of a chain from the material's subclass marker on.
std::vector<std::string> materialGroups(const PvResBufPtr& chain)
{
    std::vector<std::string> groups = groupsIn(chain);
    const auto marker = std::ranges::find(groups, "100=AcDbMaterial");
    return {marker, groups.end()};
}

class MaterialFiling : public testing::Test, public TestDatabase
{
protected:
    // As a reader adds its objects, to be composed when the load ends.
    MaterialFiling() { database->file().isLoading = true; }

    PvDbMaterialPtr newMaterial()
    {
        return database->addPvDbObject(pvCreate<PvDbMaterial>().get())
            .safeOpenObject<PvDbMaterial>(PvDbOpenMode::Write);
    }

    /// Through the DWG form of a file of the version, and then composed as a load composes it.
    PvDbMaterialPtr throughDwgFile(const PvDbMaterial& material, DwgVersion version)
    {
        PvDbDwgCopyFiler file(database.get(), PvDbFiler::kFileFiler);
        file.setVersion(version);
        material.writeDwgFields(file);
        file.seek(0);
        const auto copy = newMaterial();
        copy->readDwgFields(file);
        EXPECT_EQ(file.remainingBits(), 0u);
        copy->composeForLoad({PvDbFileType::Dwg, version});
        return copy;
    }

    std::vector<std::string> dxfFileGroups(const PvDbMaterial& material, DwgVersion version)
    {
        DxfFileChain file(database.get());
        file.setVersion(version);
        material.writeDxfFields(file);
        return materialGroups(file.head());
    }

    /// Reads "100|AcDbMaterial|..." as a file of the version gives it.
    PvDbMaterialPtr readDxfFile(const std::string& groups, DwgVersion version)
    {
        PvDbAsciiDxfFiler filer(dxfText(groups + "|0|EOF"));
        filer.setDatabase(database.get());
        filer.setVersion(version);
        const auto material = newMaterial();
        material->dxfIn(filer);
        material->composeForLoad({PvDbFileType::Dxf, version});
        return material;
    }
};

TEST_F(MaterialFiling, TheRenderingScalarsComeWithThe2007FormatAndFileFilersKeepOneTiling)
{
    const auto material = newMaterial();
    material->setTranslucence(0.25);
    material->setSelfIllumination(0.5);
    material->setReflectivity(0.75);
    material->setIlluminationModel(1);
    material->setChannelFlags(3);
    material->setMode(1);
    PvGiMaterialMap map;
    map.mapper.uTiling = PvGiMapper::Tiling::Crop;
    map.mapper.vTiling = PvGiMapper::Tiling::Clamp;
    material->setDiffuse({}, map);

    const auto old = throughDwgFile(*material, DwgVersion::R2004);
    EXPECT_EQ(std::tuple(old->translucence(), old->selfIllumination(), old->reflectivity(), old->illuminationModel(),
                         old->channelFlags(), old->mode()),
              std::tuple(0.0, 0.0, 0.0, 0, 127, 0));
    EXPECT_EQ(old->liveMap(Channel::Diffuse).mapper.vTiling, PvGiMapper::Tiling::Crop) << "v as u in a file";

    const auto newer = throughDwgFile(*material, DwgVersion::R2007);
    EXPECT_EQ(std::tuple(newer->translucence(), newer->selfIllumination(), newer->reflectivity(),
                         newer->illuminationModel(), newer->channelFlags(), newer->mode()),
              std::tuple(0.25, 0.5, 0.75, 1, 3, 1));

    PvDbDwgCopyFiler copy(database.get());
    material->writeDwgFields(copy);
    copy.seek(0);
    const auto copied = newMaterial();
    copied->readDwgFields(copy);
    EXPECT_EQ(copied->liveMap(Channel::Diffuse).mapper.vTiling, PvGiMapper::Tiling::Clamp);

    DxfFileChain file(database.get());
    material->writeDxfFields(file);
    EXPECT_EQ(std::ranges::count(groupsIn(file.head()), "74=2"), 1);
    EXPECT_EQ(std::ranges::count(groupsIn(file.head()), "74=3"), 0);
    PvBagFiler bag(database.get());
    material->writeDxfFields(bag);
    EXPECT_THAT(materialGroups(bag.head()), testing::IsSupersetOf({"74=2", "74=3"}));
}

TEST_F(MaterialFiling, DxfWritesOnlyGroupsThatDifferFromTheirDefaults)
{
    const auto material = newMaterial();
    material->setName(u"Plain");
    EXPECT_THAT(dxfFileGroups(*material, DwgVersion::R2004), ElementsAre("100=AcDbMaterial", "1=Plain"))
        << "no tiling, transform or source group at their defaults";
    EXPECT_THAT(dxfFileGroups(*material, DwgVersion::R2007),
                ElementsAre("100=AcDbMaterial", "1=Plain", "72=1", "94=127"))
        << "the diffuse source always from 2007";

    PvGiMaterialMap map;
    map.mapper.transform.entry[1][3] = 5;
    material->setDiffuse({}, map);
    const std::vector<std::string> groups = dxfFileGroups(*material, DwgVersion::R2007);
    EXPECT_EQ(std::ranges::count_if(groups, [](const std::string& group) { return group.starts_with("43="); }), 16);
}

TEST_F(MaterialFiling, ADxfTransformCutShortIsTheIdentityAndTheGroupThatCutItIsRead)
{
    const auto material = readDxfFile("100|AcDbMaterial|43|2|43|0|43|0|43|7|43|0|44|0.25", DwgVersion::R2007);
    EXPECT_TRUE(material->liveMap(Channel::Diffuse).mapper.transform.isIdentity());
    EXPECT_EQ(material->glossFactor(), 0.25);
}

TEST_F(MaterialFiling, AMarbleTextureOnTheDiffuseMapTravelsInGroupsOfTheMaterial)
{
    const auto material = newMaterial();
    auto marble = pvCreate<PvGiMarbleTexture>();
    PvGiMaterialColor first;
    first.method = PvGiMaterialColor::Method::Override;
    first.factor = 0.5;
    first.color = PvCmEntityColor(10, 20, 30);
    PvGiMaterialColor second = first;
    second.factor = 0.75;
    second.color = PvCmEntityColor(40, 50, 60);
    marble->setColor1(first);
    marble->setColor2(second);
    marble->setParameter1(2.5);
    marble->setParameter2(3.5);
    PvGiMaterialMap map;
    map.source = PvGiMaterialMap::Source::Procedural;
    map.texture = marble;
    material->setDiffuse({}, map);

    DxfFileChain file(database.get());
    file.setVersion(DwgVersion::R2007);
    material->writeDxfFields(file);
    std::vector<std::string> codes;
    for (const std::string& group : materialGroups(file.head()))
        codes.push_back(group.substr(0, group.find('=')));
    const auto type = std::ranges::find(codes, "277");
    ASSERT_NE(type, codes.end());
    EXPECT_EQ(std::vector(type, type + 9),
              (std::vector<std::string>{"277", "280", "465", "97", "281", "466", "98", "466", "467"}));

    for (const DwgVersion version : {DwgVersion::R2007, DwgVersion::R2004}) {
        SCOPED_TRACE(static_cast<int>(version));
        DxfFileChain reader(database.get(), file.head());
        reader.setVersion(version);
        const auto copy = newMaterial();
        copy->dxfIn(reader);
        copy->composeForLoad({PvDbFileType::Dxf, version});
        const auto* read = dynamic_cast<const PvGiMarbleTexture*>(copy->liveMap(Channel::Diffuse).texture.get());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->parameter1(), 2.5) << "the second 466 replaces the colour's factor";
        EXPECT_EQ(read->parameter2(), 3.5);
        // Before the 2007 format the colours' groups are there but give nothing.
        const PvGiMaterialColor expected = version == DwgVersion::R2007 ? second : PvGiMaterialColor();
        EXPECT_EQ(read->color2().color, expected.color);
        EXPECT_EQ(read->color2().factor, expected.factor);
        EXPECT_EQ(read->color1().method, version == DwgVersion::R2007 ? first.method : PvGiMaterialColor().method);
    }
}

// A reader takes a colour's factor and word from the groups after its method, so a file writes the three together.
TEST_F(MaterialFiling, AWoodColourWithAFactorOfZeroReadsBack)
{
    const auto material = newMaterial();
    auto wood = pvCreate<PvGiWoodTexture>();
    PvGiMaterialColor dark;
    dark.method = PvGiMaterialColor::Method::Override;
    dark.factor = 0.0;
    dark.color = PvCmEntityColor(90, 60, 30);
    wood->setColor1(dark);
    wood->setParameter2(0.5);
    PvGiMaterialMap map;
    map.source = PvGiMaterialMap::Source::Procedural;
    map.texture = wood;
    material->setDiffuse({}, map);

    DxfFileChain file(database.get());
    file.setVersion(DwgVersion::R2007);
    material->writeDxfFields(file);
    DxfFileChain reader(database.get(), file.head());
    reader.setVersion(DwgVersion::R2007);
    const auto copy = newMaterial();
    copy->dxfIn(reader);
    copy->composeForLoad({PvDbFileType::Dxf, DwgVersion::R2007});
    const auto* read = dynamic_cast<const PvGiWoodTexture*>(copy->liveMap(Channel::Diffuse).texture.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->color1().method, dark.method);
    EXPECT_EQ(read->color1().factor, 0.0);
    EXPECT_EQ(read->color1().color, dark.color);
    EXPECT_EQ(read->color2().factor, 1.0);
    EXPECT_EQ(read->parameter2(), 0.5);

    // Another writer may leave out a factor at its default; the word after it is still the word.
    const auto other = readDxfFile("100|AcDbMaterial|72|2|277|0|278|1|95|3260693531|462|0.5", DwgVersion::R2007);
    const auto* otherWood = dynamic_cast<const PvGiWoodTexture*>(other->liveMap(Channel::Diffuse).texture.get());
    ASSERT_TRUE(otherWood);
    EXPECT_EQ(otherWood->color1().color, PvCmEntityColor(90, 60, 27));
    EXPECT_EQ(otherWood->color1().factor, 1.0);
    EXPECT_EQ(otherWood->parameter1(), 0.5);
}

TEST_F(MaterialFiling, AProceduralColourWithoutATextureOfItsKindFails)
{
    for (const auto& [groups, code] :
         {std::pair{"278|1", PvResult::NullObjectPointer}, std::pair{"277|1|278|1", PvResult::NotThatKindOfClass},
          std::pair{"277|0|466|1.5", PvResult::NotThatKindOfClass}}) {
        SCOPED_TRACE(groups);
        const std::string file = std::string("100|AcDbMaterial|") + groups;
        EXPECT_EQ(errorOf([&] { readDxfFile(file, DwgVersion::R2007); }), code);
    }
}

PvGiMaterialMap proceduralMap(PvSmartPtr<PvGiMaterialTexture> texture)
{
    PvGiMaterialMap map;
    map.source = PvGiMaterialMap::Source::Procedural;
    map.texture = std::move(texture);
    return map;
}

// Before a save the material keeps in records what the target version has no field for; the load takes it back.
TEST_F(MaterialFiling, EachTargetVersionKeepsInRecordsWhatItsFormHasNoPlaceFor)
{
    auto grain = pvCreate<PvGiWoodTexture>();
    grain->setParameter1(0.5);
    PvGiVariant definition;
    definition.setTableEntry(u"scale", PvGiVariant(2.5));
    auto generic = pvCreate<PvGiGenericTexture>();
    generic->setDefinition(definition);

    struct Case {
        DwgVersion version;
        bool savesRoundTrip;
        std::vector<std::string> records;
        PvGiMaterialMap::Source savedDiffuseSource;
    };
    using enum DwgVersion;
    using Source = PvGiMaterialMap::Source;
    const Case cases[] = {
        {R2007, true, {"BUMP", "OPACITY", "OPACITYTILE"}, Source::Procedural},
        {R2000, true, {"ACAD_XREC_ROUNDTRIP", "BUMP", "OPACITY", "OPACITYTILE"}, Source::File},
        {R2000, false, {"BUMP", "OPACITY", "OPACITYTILE"}, Source::File},
        {R12, true, {}, Source::File},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version) * 10 + c.savesRoundTrip);
        host.setSAVEROUNDTRIP(c.savesRoundTrip);
        const auto material = newMaterial();
        material->setTranslucence(0.25);
        material->setDiffuse({}, proceduralMap(grain));
        material->setBump(proceduralMap(grain));
        PvGiMaterialMap opacity = proceduralMap(generic);
        opacity.mapper.uTiling = PvGiMapper::Tiling::Crop;
        opacity.mapper.vTiling = PvGiMapper::Tiling::Clamp;
        material->setOpacity(1.0, opacity);

        material->decomposeForSave({PvDbFileType::Dwg, c.version});
        std::vector<std::string> records;
        if (const auto extension = material->extensionDictionary().openObject<PvDbDictionary>())
            for (const PvDbDictionary::Entry& entry : extension->entries())
                records.push_back(entry.name.toUtf8());
        EXPECT_EQ(records, c.records);
        if (c.version == R2007) {
            const auto bump = material->findXrecord(u"BUMP");
            ASSERT_TRUE(bump);
            EXPECT_THAT(groupsIn(bump->resBufChain()),
                        ElementsAre("300=Container", "179=2", "277=0", "278=0", "140=1.0", "95=-1040187392", "279=0",
                                    "141=1.0", "96=-1040187392", "142=0.5", "143=0.0", "144=0.0"));
            const auto tiling = material->findXrecord(u"OPACITYTILE");
            ASSERT_TRUE(tiling);
            EXPECT_THAT(groupsIn(tiling->resBufChain()), ElementsAre("270=2", "271=3"));
        }

        // What the file itself holds, and what a load makes of it with the records.
        PvDbDwgCopyFiler file(database.get(), PvDbFiler::kFileFiler);
        file.setVersion(c.version);
        material->writeDwgFields(file);
        file.seek(0);
        material->setTranslucence(0);
        material->readDwgFields(file);
        EXPECT_EQ(material->liveMap(Channel::Diffuse).source, Source::Procedural)
            << "the live maps stay until the load";
        material->composeForLoad({PvDbFileType::Dwg, c.version});
        const bool keepsDiffuse = c.savedDiffuseSource == Source::Procedural || c.savesRoundTrip;
        EXPECT_EQ(material->liveMap(Channel::Diffuse).source,
                  keepsDiffuse && c.version != R12 ? Source::Procedural : Source::File);
        EXPECT_EQ(material->translucence(), keepsDiffuse && c.version != R12 ? 0.25 : 0.0);
        const PvGiMaterialMap& bump = material->liveMap(Channel::Bump);
        EXPECT_EQ(bump.source, c.version == R12 ? Source::File : Source::Procedural);
        EXPECT_EQ(bump.texture != nullptr, c.version != R12);
        const auto* opacityTexture =
            dynamic_cast<const PvGiGenericTexture*>(material->liveMap(Channel::Opacity).texture.get());
        EXPECT_EQ(opacityTexture != nullptr, c.version != R12);
        if (opacityTexture) {
            EXPECT_EQ(opacityTexture->definition(), definition);
        }
        EXPECT_EQ(material->liveMap(Channel::Opacity).mapper.vTiling,
                  c.version == R12 ? PvGiMapper::Tiling::Crop : PvGiMapper::Tiling::Clamp);
        EXPECT_FALSE(material->extensionDictionary()) << "every record read is removed";
    }
    host.setSAVEROUNDTRIP(true);
}

TEST(MaterialVariants, ATableFilesOnlyItsElementsThatHoldAValue)
{
    PvGiVariant table;
    table.setTableEntry(u"a", PvGiVariant(1.5));
    table.setTableEntry(u"unset", PvGiVariant());
    table.setTableEntry(u"b", PvGiVariant(true));

    PvDbDwgCopyFiler dwg;
    pvWriteVariantDwg(dwg, table);
    dwg.seek(0);
    EXPECT_EQ(dwg.readInt16(), static_cast<std::int16_t>(PvGiVariant::Type::Table));
    EXPECT_EQ(dwg.readInt16(), 2);

    PvBagFiler dxf;
    pvWriteVariantDxf(dxf, table);
    EXPECT_THAT(groupsIn(dxf.head()), ElementsAre("300=a", "469=1.5", "300=b", "291=1", "292=0"));
}

} // namespace
