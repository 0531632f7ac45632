#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/objects/viewstyles/PvDbDetailViewStyle.h"
#include "kernel/db/objects/viewstyles/PvDbSectionViewStyle.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvDbProxyRestore.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/OlderFormatSaves.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

template <class Style>
std::vector<PvSmartPtr<Style>> stylesIn(PvDbObjectId dictionaryId)
{
    std::vector<PvSmartPtr<Style>> found;
    if (const auto dictionary = dictionaryId.openObject<PvDbDictionary>()) {
        for (const PvDbDictionary::Entry& entry : dictionary->entries())
            found.push_back(entry.id.openObject<Style>());
    }
    return found;
}

/// Ids compare by handle, since the twins give their records the same ones.
template <class Properties>
void expectSameStyles(const Properties& dwg, const Properties& dxf)
{
    EXPECT_EQ(dwg.flags, dxf.flags);
    EXPECT_EQ(dwg.identifier.textStyleId.getHandle(), dxf.identifier.textStyleId.getHandle());
    EXPECT_EQ(dwg.identifier.color, dxf.identifier.color);
    EXPECT_EQ(dwg.identifier.height, dxf.identifier.height);
    EXPECT_EQ(dwg.excludeCharacters, dxf.excludeCharacters);
    EXPECT_EQ(dwg.label.textStyleId.getHandle(), dxf.label.textStyleId.getHandle());
    EXPECT_EQ(dwg.label.color, dxf.label.color);
    EXPECT_EQ(std::tuple(dwg.label.height, dwg.label.modeA, dwg.label.distance, dwg.label.modeB),
              std::tuple(dxf.label.height, dxf.label.modeA, dxf.label.distance, dxf.label.modeB));
    EXPECT_EQ(dwg.label.pattern, dxf.label.pattern);
    EXPECT_EQ(dwg.firstLine.linetypeId.getHandle(), dxf.firstLine.linetypeId.getHandle());
    EXPECT_EQ(dwg.secondLine.lineweight, dxf.secondLine.lineweight);
}

} // namespace

// Both formats of a drawing give its detail and section view styles the same properties.
TEST(ViewStyle, TwinsReadTheSameStylesFromDwgAndDxf)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    int compared = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        if (pair.fromDxf->loadedFileVersion() <= DwgVersion::R14)
            return;
        const auto dwgDetails = stylesIn<PvDbDetailViewStyle>(pair.fromDwg->getDetailViewStyleDictionaryId());
        const auto dxfDetails = stylesIn<PvDbDetailViewStyle>(pair.fromDxf->getDetailViewStyleDictionaryId());
        // Some programs write the standard styles into a DXF file only.
        if (dwgDetails.empty())
            return;
        ASSERT_EQ(dwgDetails.size(), dxfDetails.size());
        for (std::size_t i = 0; i < dwgDetails.size(); ++i) {
            ASSERT_TRUE(dwgDetails[i] && dxfDetails[i]);
            EXPECT_EQ(dwgDetails[i]->name(), dxfDetails[i]->name());
            EXPECT_EQ(dwgDetails[i]->description(), dxfDetails[i]->description());
            expectSameStyles(dwgDetails[i]->properties(), dxfDetails[i]->properties());
            EXPECT_EQ(dwgDetails[i]->properties().group1Mode, dxfDetails[i]->properties().group1Mode);
            ++compared;
        }
        const auto dwgSections = stylesIn<PvDbSectionViewStyle>(pair.fromDwg->getSectionViewStyleDictionaryId());
        const auto dxfSections = stylesIn<PvDbSectionViewStyle>(pair.fromDxf->getSectionViewStyleDictionaryId());
        ASSERT_EQ(dwgSections.size(), dxfSections.size());
        for (std::size_t i = 0; i < dwgSections.size(); ++i) {
            ASSERT_TRUE(dwgSections[i] && dxfSections[i]);
            expectSameStyles(dwgSections[i]->properties(), dxfSections[i]->properties());
            EXPECT_EQ(dwgSections[i]->properties().hatchPattern, dxfSections[i]->properties().hatchPattern);
            const PvArray<double>& dwgAngles = dwgSections[i]->properties().hatchAngles;
            const PvArray<double>& dxfAngles = dxfSections[i]->properties().hatchAngles;
            ASSERT_EQ(dwgAngles.size(), dxfAngles.size());
            for (std::size_t k = 0; k < dwgAngles.size(); ++k)
                EXPECT_NEAR(dwgAngles[k], dxfAngles[k], 1e-12);
            EXPECT_EQ(dwgSections[i]->properties().group1ModeB, dxfSections[i]->properties().group1ModeB);
            ++compared;
        }
        for (const auto& warnings : {pair.dwgHost.warnings, pair.dxfHost.warnings}) {
            for (const std::string& warning : warnings)
                EXPECT_EQ(warning.find("ViewStyle"), std::string::npos) << warning;
        }
    });
    EXPECT_GT(compared, 20);
}

// The groups of a view style come in one order: a style whose groups are out of it stays a proxy of them.
TEST(ViewStyle, DxfGroupsOutOfOrderAskForAProxy)
{
    TestDatabase drawing;
    const auto style = pvCreate<PvDbDetailViewStyle>();
    drawing.root()->setAt(u"Detail", style);
    PvResBufChain groups;
    groups.append(100, PvString(u"AcDbModelDocViewStyle"))
        .append(70, std::int16_t{0})
        .append(3, PvString(u"Mine"))
        .append(290, std::int16_t{1})
        .append(100, PvString(u"AcDbDetailViewStyle"))
        .append(70, std::int16_t{0})
        .append(71, std::int16_t{0})
        .append(90, std::int32_t{7})
        .append(71, std::int16_t{2});
    PvBagFiler filer(drawing.database.get(), groups.head());
    EXPECT_EQ(errorOf([&] { style->readDxfFields(filer); }), PvResult::MakeMeProxy);

    PvResBufChain descriptionFirst;
    descriptionFirst.append(100, PvString(u"AcDbModelDocViewStyle"))
        .append(3, PvString(u"Mine"))
        .append(70, std::int16_t{0});
    PvBagFiler early(drawing.database.get(), descriptionFirst.head());
    EXPECT_EQ(errorOf([&] { style->readDxfFields(early); }), PvResult::MakeMeProxy);
}

// Files before R2004 keep no colours of view styles.
TEST(ViewStyle, OlderDxfFilesHaveNoColours)
{
    TestDatabase drawing;
    const auto style = pvCreate<PvDbSectionViewStyle>();
    drawing.root()->setAt(u"Section", style);
    PvSectionViewStyleProperties p = style->properties();
    p.hatchColor = PvCmColor::fromIndex(3);
    p.hatchAngles = {0.25, 0.5, 0.75};
    style->setProperties(p);
    for (const auto& [version, colours] : {std::pair{DwgVersion::R2000, 0}, std::pair{DwgVersion::R2004, 7}}) {
        PvBagFiler filer(drawing.database.get());
        filer.setVersion(version);
        style->dxfOut(filer);
        const std::vector<std::string> written = groupsIn(filer.head());
        EXPECT_EQ(std::ranges::count_if(written, [](const std::string& g) { return g.starts_with("62="); }), colours);
        ASSERT_GE(written.size(), 4u);
        EXPECT_EQ(written[written.size() - 4], "90=3");
        EXPECT_EQ(std::vector<std::string>(written.end() - 3, written.end()),
                  (std::vector<std::string>{"40=0.25", "40=0.5", "40=0.75"}));

        const auto copy = pvCreate<PvDbSectionViewStyle>();
        drawing.root()->setAt(u"Copy", copy);
        PvBagFiler reader(drawing.database.get(), filer.head());
        reader.setVersion(version);
        reader.nextItem();
        copy->dxfIn(reader);
        EXPECT_EQ(copy->properties().hatchColor.isByLayer(), colours == 0);
        EXPECT_EQ(copy->properties().hatchAngles, p.hatchAngles);
    }
}

TEST(ViewStyle, DatabaseDefaultsNameTheStyleByTheMeasurement)
{
    for (const auto& [isMetric, name, height, linetype] :
         {std::tuple{false, u"Imperial24", 0.24, u"PHANTOM2"}, std::tuple{true, u"Metric50", 5.0, u"Continuous"}}) {
        TestDatabase drawing;
        drawing.database->initialize(isMetric);
        const auto phantom = pvCreate<PvDbLinetypeTableRecord>();
        phantom->setName(u"PHANTOM2");
        drawing.database->getLinetypeTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(phantom.get());
        const auto style = pvCreate<PvDbSectionViewStyle>();
        style->addToDatabase(*drawing.database, u"New");
        style->setDatabaseDefaults();
        EXPECT_EQ(style->name(), PvStringView(name));
        EXPECT_EQ(style->description(), u"Imperial24");
        EXPECT_EQ(style->properties().label.height, height);
        const auto line = style->properties().firstLine.linetypeId.openObject<PvDbLinetypeTableRecord>();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->getName(), PvStringView(linetype));
        EXPECT_EQ(style->properties().hatchAngles.size(), 6u);
    }
}

// R14 and older DXF files have no place for the styles: R13 and R14 keep them as proxies of their data, when the
// host keeps round-trip data, which become the styles again.
TEST(ViewStyle, OldDxfFilesKeepTheStyleAsAProxyOrLoseIt)
{
    using Saved = OlderFormatSave;
    using Case = OlderFormatCase;
    using enum PvDbFileType;
    const Case cases[] = {
        {Dxf, DwgVersion::R14, true, Saved::AsProxy},  {Dxf, DwgVersion::R13, true, Saved::AsProxy},
        {Dxf, DwgVersion::R14, false, Saved::Dropped}, {Dxf, DwgVersion::R12, true, Saved::Dropped},
        {Dwg, DwgVersion::R14, false, Saved::AsItIs},  {Dxf, DwgVersion::R2000, true, Saved::AsItIs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(describe(test));
        TestDatabase drawing;
        drawing.database->initialize();
        drawing.host.setSAVEROUNDTRIP(test.savesRoundTrip);
        const auto style = pvCreate<PvDbSectionViewStyle>();
        const PvDbObjectId id = style->addToDatabase(*drawing.database, u"Sections");
        style->setDatabaseDefaults();
        PvSectionViewStyleProperties properties = style->properties();
        properties.label.height = 0.5;
        properties.hatchAngles = {0.25, 0.5};
        style->setProperties(properties);
        style->decomposeForSave(test.conversion());

        EXPECT_EQ(id.isErased(), test.saved == Saved::Dropped);
        expectProxyWhereSaved(id, test, PvDbSectionViewStyle::classDescriptor());
        const auto proxy = id.openObject<PvDbProxyObject>(PvDbOpenMode::Write, true);
        if (!proxy)
            continue;
        PvDbObjectPtr restored;
        ASSERT_EQ(pvDbRestoreFromProxy(*proxy, proxy->proxyData(), nullptr, &restored), PvResult::Ok);
        const auto again = pvCast<PvDbSectionViewStyle>(restored);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->properties().label.height, 0.5);
        EXPECT_EQ(again->properties().hatchAngles, properties.hatchAngles);
        EXPECT_EQ(again->properties().firstLine.linetypeId, properties.firstLine.linetypeId);
        EXPECT_TRUE(drawing.host.warnings.empty()) << drawing.host.warnings.front();
    }
}
