#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbLayerFilter.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/entities/images/PvDbRasterImageDef.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/import/dwf/w2d/W2dSheetFixture.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"

#include <chrono>

namespace {

class W2dSheetSetup : public W2dSheet
{
protected:
    W2dStreamWriter writer{W2dStreamWriter::Form::Ascii};

    PvSmartPtr<PvDbLayout> layout(PvStringView name = u"Layout1") const
    {
        return pvDbFindLayoutNamed(*database, name).safeOpenObject<PvDbLayout>();
    }
};

TEST_F(W2dSheetSetup, TheUnitsNameSetsTheDrawingUnits)
{
    const struct {
        const char* name;
        PvDbUnits units;
    } cases[] = {{"Meters", PvDbUnits::Meters}, {"Parsecs", PvDbUnits::Parsecs}, {"Cubits", PvDbUnits::Undefined}};
    for (const auto& c : cases) {
        W2dStreamWriter sheet(W2dStreamWriter::Form::Ascii);
        sheet.raw(std::string("(Units '") + c.name + "' ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1)))");
        sheet.polyline({{0, 0}, {100, 100}});
        readSheet(sheet.bytes());
        EXPECT_EQ(database->header().getINSUNITS(), c.units) << c.name;
    }
}

TEST_F(W2dSheetSetup, APlotInfoPaperWinsOverTheOneTheImporterGives)
{
    writer.raw("(PlotInfo show 0 mm 420 297 0,0 420,297 ((1 0 0)(0 1 0)(0 0 1)))").polyline({{0, 0}, {100, 100}});
    readSheet(writer.bytes());
    const PvGePoint2d limits = layout()->limitsMax();
    // A metric drawing keeps millimetres; the paper found may be turned.
    EXPECT_NEAR(std::max(limits.x, limits.y), 420, 1e-6);
    EXPECT_NEAR(std::min(limits.x, limits.y), 297, 1e-6);
}

TEST_F(W2dSheetSetup, AnOwnUnitsTransformPlacesModelSpaceAsTheSheetSays)
{
    // Logical units are hundredths of a drawing unit, offset by (1000, 2000).
    writer.raw("(Units '' ((100 0 0 0)(0 100 0 0)(0 0 1 0)(1000 2000 0 1)))").polyline({{1000, 2000}, {1100, 2300}});
    readSheet(writer.bytes(), u"Model");
    const auto lines = entitiesOf<PvDbPolyline>(u"Model");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0]->getPointAt(0).isEqualTo({0, 0}));
    EXPECT_TRUE(lines[0]->getPointAt(1).isEqualTo({1, 3}));
}

/// A sheet whose extents are one point fits as a sheet of nothing does: a box of one unit, 0.95 of the shorter side
/// of the paper to the unit, and its offsets as they were.
TEST_F(W2dSheetSetup, ASheetOfOnePointFitsAsASheetOfNothing)
{
    writer.polyline({{500, 700}});
    readSheet(writer.bytes());
    const auto lines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(lines.size(), 1u);
    const PvPaperSize paper = layout()->getPlotPaperSize();
    // The paper is in millimetres, the drawing's units inches unless it is metric.
    const double paperUnit = database->header().getMEASUREMENT() == 0 ? 1 / 25.4 : 1.0;
    const double scale = 0.95 * std::min(paper.width, paper.height) * paperUnit;
    EXPECT_NEAR(lines[0]->getPointAt(0).x, 500 * scale, 1e-6);
    EXPECT_NEAR(lines[0]->getPointAt(0).y, 700 * scale, 1e-6);
}

TEST_F(W2dSheetSetup, NamedViewsAreViewRecordsAndASecondOfOneNameUpdatesTheFirst)
{
    writer.polyline({{0, 0}, {1000, 1000}})
        .raw("(NamedView 0,0 500,500 'A:B')(NamedView 0,0 1000,1000 'A:B')(NamedView 0,0 0,900 flat)");
    readSheet(writer.bytes());
    const auto views = database->getViewTableId().safeOpenObject<PvDbSymbolTable>();
    const auto view = views->getAt<PvDbViewTableRecord>(u"A_B", PvDbOpenMode::Read);
    ASSERT_TRUE(view);
    EXPECT_FALSE(views->has(u"flat"));
    const auto lines = entitiesOf<PvDbPolyline>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(view->width(), lines[0]->getPointAt(1).x - lines[0]->getPointAt(0).x, 1e-9);
}

TEST_F(W2dSheetSetup, AViewportWithAnOutlineDrawsThroughAClippedBlockOfItsOwn)
{
    writer.raw("(Viewport 'v' (Contour 1 4 0,0 1000,0 1000,1000 0,1000))")
        .polyline({{100, 100}, {900, 900}})
        .raw("(Viewport '')")
        .polyline({{0, 0}, {1000, 1000}});
    readSheet(writer.bytes());
    const auto inLayout = layoutBlock(u"Layout1");
    std::vector<PvDbEntityPtr> own;
    for (const auto& entity : inLayout->entities<PvDbEntity>())
        own.emplace_back(entity);
    const auto references = entitiesOf<PvDbBlockReference>();
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0]->colorIndex(), 7);
    const auto block = references[0]->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
    EXPECT_EQ(block->getName(), u"Viewport1");
    EXPECT_EQ(allEntities(block->objectId()).size(), 1u);
    // The reference, the polyline after the viewport's end, and whatever the layout had before.
    EXPECT_EQ(
        std::ranges::count_if(own, [](const PvDbEntityPtr& e) { return pvCast<PvDbPolyline>(e.get()) != nullptr; }), 1);
    const auto extension = references[0]->extensionDictionary().safeOpenObject<PvDbDictionary>();
    const auto filter = extension->getAt<PvDbDictionary>(u"ACAD_FILTER", PvDbOpenMode::Read)
                            ->getAt<PvDbSpatialFilter>(u"SPATIAL", PvDbOpenMode::Read);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->points().size(), 4u);
}

TEST_F(W2dSheetSetup, MetadataGoesToTheSummaryAndCustomPropertiesAddUp)
{
    writer.raw("(Title 'Plan')(Author me)(Copyright 'mine')(Created 1459663000 '03.04.2016 07:56:40' '{x}')")
        .polyline({{0, 0}, {1, 1}});
    readSheet(writer.bytes());
    readSheet(writer.bytes());
    const PvDbDatabaseSummaryInfoPtr summary = pvDbGetSummaryInfo(database.get());
    EXPECT_EQ(summary->title(), u"Plan");
    EXPECT_EQ(summary->author(), u"me");
    PvString created;
    EXPECT_TRUE(summary->customProperty(u"Creation time", created));
    EXPECT_EQ(created, u"03.04.2016 07:56:40");
    int copyrights = 0;
    for (int i = 0; i < summary->numCustomProperties(); ++i)
        copyrights += summary->customProperty(i).key == u"Copyright";
    EXPECT_EQ(copyrights, 2); // one per build pass, never replaced
}

} // namespace

namespace {

TEST_F(W2dSheetSetup, AnObjectThatTheDrawingRefusesCostsThatObjectAlone)
{
    writer.polyline({{0, 0}, {1000, 1000}}).raw("(NamedView 0,0 500,500 'a\x01view')").polyline({{0, 0}, {500, 0}});
    const PvDwfSheetReport report = readSheet(writer.bytes());
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(entitiesOf<PvDbPolyline>().size(), 2u);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("was left out"), std::string::npos) << host.warnings[0];
}

} // namespace

namespace {

/// The records that a sheet names by number (linetypes of dash patterns, the blocks of viewports, the groups of nodes
/// whose names are taken, the definitions of images) take the next free number without counting up through every
/// name given before: a sheet of a few thousand of each reads in well under a second, where trying each number again
/// took half a minute.
TEST_F(W2dSheetSetup, ASheetOfManyNumberedRecordsReadsInTimeThatGrowsWithThemAlone)
{
    constexpr int kEach = 1500;
    const std::string outline = "(Contour 1 4 0,0 100,0 100,100 0,100)";
    W2dImage image;
    image.format = static_cast<std::uint8_t>(W2dImageFormat::Png);
    image.columns = image.rows = 1;
    image.data = {1, 2, 3};
    image.maxCorner = {10, 10};
    for (int k = 0; k < kEach; ++k) // nodes whose names take the numbered names that nodes without one would get
        writer.node(1'000'000 + k, "Node" + std::to_string(k));
    for (int k = 0; k < kEach; ++k) {
        writer.raw("(DashPattern " + std::to_string(100 + k) + " 10,10)").polyline({{0, 0}, {k, 100}});
        writer.raw("(Viewport 'v' " + outline + ")").node(k, {}).polyline({{0, 0}, {100, k}}).image(image);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(readSheet(writer.bytes()).complete);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    const auto has = [](PvDbObjectId tableId, const std::string& name) {
        return tableId.safeOpenObject<PvDbSymbolTable>()->has(PvString::fromUtf8(name));
    };
    const std::string last = std::to_string(kEach);
    EXPECT_TRUE(has(database->getLinetypeTableId(), "LineType" + last));
    EXPECT_TRUE(has(database->getBlockTableId(), "Viewport" + last));
    const auto groups = database->getGroupDictionaryId().safeOpenObject<PvDbDictionary>();
    EXPECT_TRUE(groups->has(PvString::fromUtf8("Node" + std::to_string(2 * kEach - 1)))); // node k is Node(kEach + k)
    const auto images = PvDbRasterImageDef::getOrCreateImageDictionary(database.get()).safeOpenObject<PvDbDictionary>();
    EXPECT_TRUE(images->has(PvString::fromUtf8("Image" + last)));
}

} // namespace
