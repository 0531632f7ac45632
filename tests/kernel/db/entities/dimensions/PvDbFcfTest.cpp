#include "kernel/db/entities/dimensions/PvDbFcf.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/annotation/PvDbFcfObjectContextData.h"
#include "kernel/db/annotation/PvDbMTextObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbCurve.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/reactors/PvDbDatabaseReactor.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gmock/gmock.h>

namespace {

/// The box lines and the texts that a frame draws.
class FrameRecord : public PvGiNullDraw
{
public:
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
    {
        const bool isVertical = std::abs(points.front().x - points.back().x) < 1e-9;
        (isVertical ? verticals : horizontals).push_back({points.front(), points.back()});
        lineTraits.emplace_back(lineWeight(), lineType());
    }
    void text(const PvGePoint3d& position, const PvGeVector3d&, const PvGeVector3d&, PvStringView characters, bool,
              const PvGiTextStyle& style) override
    {
        texts.emplace_back(characters);
        drawn.push_back({position, style.textSize()});
        textWeights.push_back(lineWeight());
    }

    double lowest() const
    {
        double lowest = 1e300;
        for (const auto& [start, end] : horizontals)
            lowest = std::min({lowest, start.y, end.y});
        return lowest;
    }

    std::vector<std::pair<PvGePoint3d, PvGePoint3d>> verticals;
    std::vector<std::pair<PvGePoint3d, PvGePoint3d>> horizontals;
    std::vector<PvString> texts;
    /// Where each text stands, and how high it is.
    std::vector<std::pair<PvGePoint3d, double>> drawn;
    std::vector<PvLineWeight> textWeights;
    /// The weight and linetype of each line, in the order drawn.
    std::vector<std::pair<PvLineWeight, PvDbStub*>> lineTraits;
};

/// A drawing of one frame at (10, 20) with the string, in the drawing's standard style.
struct FrameDrawing : DxfLoad {
    explicit FrameDrawing(const std::string& text) : frame(loadFrame(text)) {}

    PvSmartPtr<PvDbFcf> loadFrame(const std::string& text)
    {
        const std::string groups = "0|SECTION|2|ENTITIES|0|TOLERANCE|8|0|100|AcDbEntity|100|AcDbFcf|3|Standard|"
                                   "10|10|20|20|30|0|1|" +
                                   text + "|0|ENDSEC|";
        if (load(newerFile(groups)) != PvResult::Ok)
            return nullptr;
        const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        for (const auto& entity : space->entities()) {
            if (const auto frame = pvCast<PvDbFcf>(entity))
                return frame;
        }
        return nullptr;
    }

    PvSmartPtr<PvDbFcf> frame;
};

} // namespace

TEST(PvDbFcf, SeparatorsMakeBoxesAndLineBreaksRows)
{
    const struct {
        std::string text;
        std::size_t verticals;
        std::vector<PvString> texts;
        std::size_t rows;
    } cases[] = {
        {"A%%vB", 3, {u"A", u"B"}, 1},
        {"A%%v%%vB", 3, {u"A", u"B"}, 1}, // no empty box between the separators
        {"A^JB", 4, {u"A", u"B"}, 2},
        {"A^J", 2, {u"A"}, 1}, // a trailing line break starts no row
        {"A^J%%v^JB", 6, {u"A", u"B"}, 3},
        {"A\\PB", 4, {u"A", u"B"}, 2},                 // the paragraph code breaks rows too
        {"{\\Fgdt;j}A%%vB", 3, {u"j", u"A", u"B"}, 1}, // a box of two fragments in two fonts
    };
    for (const auto& [text, verticals, texts, rows] : cases) {
        SCOPED_TRACE(text);
        FrameDrawing drawing(text);
        const auto& frame = drawing.frame;
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->location(), PvGePoint3d(10, 20, 0));
        FrameRecord draw;
        frame->worldDraw(draw);
        EXPECT_EQ(draw.verticals.size(), verticals);
        EXPECT_EQ(draw.texts, texts);
        // Rows are twice the text height apart, centred on the location's line.
        const double row = 2 * drawing.database->header().dimVars().dimtxt;
        EXPECT_NEAR(draw.lowest(), 20 + row / 2 - row * static_cast<double>(rows), 1e-9);
        EXPECT_EQ(frame->frameCorners().size(), 4u);
    }
}

TEST(PvDbFcf, AStringOfNoTextDrawsOnlyTheTopOfOneBox)
{
    FrameDrawing drawing("%%v");
    const auto& frame = drawing.frame;
    ASSERT_TRUE(frame);
    FrameRecord draw;
    frame->worldDraw(draw);
    EXPECT_TRUE(draw.texts.empty());
    EXPECT_TRUE(draw.verticals.empty());
    EXPECT_EQ(draw.horizontals.size(), 1u);
}

// The string is split and measured once: every later draw and query takes the same boxes, until the string or the
// style changes.
TEST(PvDbFcf, ALayoutServesEveryDrawUntilTheStringOrTheStyleChanges)
{
    FrameDrawing drawing("A%%vB");
    const auto& frame = drawing.frame;
    ASSERT_TRUE(frame);
    const PvDbObjectId standard = drawing.database->getDimStyleStandardId();
    frame->upgradeToWrite();
    frame->setDimensionStyle(standard);
    frame->downgradeToRead();
    FrameRecord first;
    frame->worldDraw(first);
    FrameRecord again;
    frame->worldDraw(again);
    EXPECT_EQ(again.drawn, first.drawn);
    EXPECT_EQ(again.horizontals, first.horizontals);

    const double dimtxt = drawing.database->header().dimVars().dimtxt;
    standard.safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write)->setDimtxt(2 * dimtxt);
    FrameRecord restyled;
    frame->worldDraw(restyled);
    EXPECT_NE(restyled.drawn, first.drawn);
    EXPECT_NEAR(restyled.lowest(), 20 - 2 * dimtxt, 1e-9) << "rows of twice the height";

    frame->upgradeToWrite();
    frame->setText(u"A%%vB%%vC");
    FrameRecord retexted;
    frame->worldDraw(retexted);
    EXPECT_EQ(retexted.texts, (std::vector<PvString>{u"A", u"B", u"C"}));
}

// The outline goes down the right ends of the rows; a row as long as the one above shares its corner.
TEST(PvDbFcf, TheOutlineRunsDownTheRightEndsOfTheRowsAndTheExtentsHoldTheCorners)
{
    for (const std::string text : {"A%%vB", "A^JA", "AAAA^JA"}) {
        SCOPED_TRACE(text);
        FrameDrawing drawing(text);
        const auto& frame = drawing.frame;
        ASSERT_TRUE(frame);
        const std::vector<PvGePoint3d> corners = frame->frameCorners();
        const std::vector<PvGePoint3d> outline = frame->frameOutline();
        ASSERT_EQ(corners.size(), 4u);
        const double row = 2 * drawing.database->header().dimVars().dimtxt;
        EXPECT_EQ(corners[0], PvGePoint3d(10, 20 + row / 2, 0));
        EXPECT_EQ(outline.front(), corners[0]);
        EXPECT_EQ(outline.back(), corners[3]);
        EXPECT_EQ(outline[1], corners[1]);
        if (text == "AAAA^JA") {
            // Down the wide first row, in to the narrow second one, and down that.
            ASSERT_EQ(outline.size(), 6u);
            EXPECT_DOUBLE_EQ(outline[2].y, 20 - row / 2);
            EXPECT_DOUBLE_EQ(outline[3].y, 20 - row / 2);
            EXPECT_LT(outline[3].x, outline[2].x);
            EXPECT_DOUBLE_EQ(outline[4].y, corners[3].y);
        } else {
            EXPECT_EQ(outline, corners);
        }
        const std::optional<PvGeExtents3d> extents = frame->getGeomExtents();
        ASSERT_TRUE(extents);
        EXPECT_EQ(extents->minPoint(), corners[3]);
        EXPECT_EQ(extents->maxPoint(), corners[1]);

        // Moved to negative x, the frame keeps its boxes.
        frame->upgradeToWrite();
        frame->setLocation({-10, 20, 0});
        const std::vector<PvGePoint3d> moved = frame->frameCorners();
        ASSERT_EQ(moved.size(), 4u);
        for (std::size_t i = 0; i < moved.size(); ++i)
            EXPECT_TRUE(moved[i].isEqualTo(corners[i] - PvGeVector3d(20, 0, 0))) << i;
    }
}

TEST(PvDbFcf, TakesTheLocationAndDirectionOfAScalesDataAsItsOwn)
{
    FrameDrawing drawing("A%%vB");
    const auto& frame = drawing.frame;
    ASSERT_TRUE(frame);
    const std::vector<PvGePoint3d> before = frame->frameCorners();
    const auto data = pvCreate<PvDbFcfObjectContextData>();
    data->setLocation({30, 40, 0});
    data->setDirection(PvGeVector3d::kYAxis);
    frame->upgradeToWrite();
    frame->setFromContextData(*data);
    EXPECT_EQ(frame->location(), PvGePoint3d(30, 40, 0));
    EXPECT_EQ(frame->direction(), PvGeVector3d::kYAxis);
    // The boxes turn to run up the y axis from the new location.
    const std::vector<PvGePoint3d> after = frame->frameCorners();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_NEAR(after[1].y - after[0].y, before[1].x - before[0].x, 1e-9);
    EXPECT_NEAR(after[1].x, after[0].x, 1e-9);
    EXPECT_EQ(errorOf([&] { frame->setFromContextData(*pvCreate<PvDbMTextObjectContextData>()); }),
              PvResult::NotThatKindOfClass);
}

TEST(PvDbFcf, AFrameWithoutBoxesHasNoExtentsAndDrawsNothing)
{
    FrameDrawing drawing("A");
    const auto& frame = drawing.frame;
    ASSERT_TRUE(frame);
    frame->upgradeToWrite();
    frame->setText(PvString());
    EXPECT_FALSE(frame->getGeomExtents());
    EXPECT_TRUE(frame->frameCorners().empty());
    EXPECT_TRUE(frame->frameOutline().empty());
    FrameRecord draw;
    frame->worldDraw(draw);
    EXPECT_TRUE(draw.horizontals.empty());
}

namespace {

/// Records the direction in which each text is drawn.
class TextDirections : public PvGiNullDraw
{
public:
    void text(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d& direction, PvStringView, bool,
              const PvGiTextStyle&) override
    {
        directions.push_back(direction);
    }

    std::vector<PvGeVector3d> directions;
};

} // namespace

/// A file's frame whose direction has no length, or runs along its normal, lies along the X axis of its plane, as a
/// frame without a direction does: it has boxes, and its texts a way to run.
TEST(PvDbFcf, AFrameWithoutADirectionInItsPlaneRunsAlongThePlanesXAxis)
{
    FrameDrawing plain("A%%vB");
    ASSERT_TRUE(plain.frame);
    for (const char* direction : {"11|0|21|0|31|0", "11|0|21|0|31|3"}) {
        SCOPED_TRACE(direction);
        FrameDrawing drawing(std::string("A%%vB|") + direction);
        ASSERT_TRUE(drawing.frame);
        EXPECT_EQ(drawing.frame->frameCorners(), plain.frame->frameCorners());
        TextDirections record;
        drawing.frame->worldDraw(record);
        ASSERT_EQ(record.directions.size(), 2U);
        EXPECT_THAT(record.directions, testing::Each(PvGeVector3d::kXAxis));
    }
}

// R12 knows no frames: it gets a reference to a block of the lines and texts that the frame draws.
// The text takes the default weight and the lines the weight of the block that holds the frame, whatever the frame's
// own; so a frame inside a block reference of 0.50 mm, or an R12 frame's block under its reference, draws at 0.50 mm.
TEST(PvDbFcf, TextTakesTheDefaultWeightAndLinesTheWeightOfTheBlockWithTheFramesLinetype)
{
    FrameDrawing drawing("A%%vB");
    ASSERT_TRUE(drawing.frame);
    ASSERT_EQ(drawing.frame->upgradeToWrite(), PvResult::Ok);
    const PvDbObjectId continuous = drawing.database->getLinetypeContinuousId();
    drawing.frame->setLinetype(continuous);
    drawing.frame->setLineWeight(PvLineWeight::W070);
    FrameRecord record;
    drawing.frame->worldDraw(record);
    EXPECT_THAT(record.textWeights, testing::Each(PvLineWeight::ByDefault));
    ASSERT_EQ(record.lineTraits.size(), 5U) << "three upright lines, the top and the bottom";
    EXPECT_THAT(record.lineTraits, testing::Each(std::pair(PvLineWeight::ByBlock, continuous.stub())));

    const PvDbObjectId id = drawing.frame->objectId();
    drawing.frame = nullptr;
    id.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dxf, DwgVersion::R12});
    const auto reference = id.openObject<PvDbBlockReference>();
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->lineWeight(), PvLineWeight::W070) << "the reference keeps the frame's weight for its block";
    const auto block = reference->blockTableRecord().openObject<PvDbBlockTableRecord>();
    ASSERT_TRUE(block);
    int lines = 0;
    for (const auto& entity : block->entities()) {
        if (pvCast<PvDbCurve>(entity)) {
            ++lines;
            EXPECT_EQ(entity->lineWeight(), PvLineWeight::ByBlock);
        }
    }
    EXPECT_EQ(lines, 5);
}

TEST(PvDbFcf, SavedForR12AFrameBecomesWhatItDraws)
{
    FrameDrawing drawing("A%%vB");
    ASSERT_TRUE(drawing.frame);
    const PvDbObjectId id = drawing.frame->objectId();
    const std::vector<PvGePoint3d> corners = drawing.frame->frameCorners();
    drawing.frame = nullptr;
    id.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dxf, DwgVersion::R12});
    const auto reference = id.openObject<PvDbBlockReference>();
    ASSERT_TRUE(reference);
    const std::optional<PvGeExtents3d> extents = reference->getGeomExtents();
    ASSERT_TRUE(extents);
    EXPECT_TRUE(extents->minPoint().isEqualTo(corners[3]));
    EXPECT_TRUE(extents->maxPoint().isEqualTo(corners[1]));
}

// Before 2007, files keep the string as bytes of the drawing's code page (1252 here); the Cyrillic font of the
// frame's text style reads the bytes EC EC, "ìì" in 1252, as "мм". A file of then, DWG or DXF, is read that way, and
// written back the same way.
TEST(PvDbFcf, AnOldFilesStringIsReadAndWrittenAsTheFontOfItsTextStyleReadsIt)
{
    TestDatabase test;
    test.database->initialize();
    const auto cyrillic = pvCreate<PvDbTextStyleTableRecord>();
    cyrillic->setName(u"Cyrillic");
    cyrillic->setFont(u"Arial", false, false, 204, 34);
    test.database->getTextStyleTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(cyrillic.get());
    const PvDbObjectId style = test.database->getDimStyleStandardId();
    style.safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write)->setDimtxsty(cyrillic->objectId());

    const auto read = [&](PvDbFileType format, DwgVersion version) {
        const auto frame = pvCreate<PvDbFcf>();
        frame->setDimensionStyle(style);
        test.database->addPvDbObject(frame.get());
        frame->setText(u"\u00EC\u00EC%%vA");
        frame->id()->set(PvDbStub::Flag::Composed, false);
        frame->composeForLoad({.format = format, .version = version});
        return frame;
    };
    EXPECT_EQ(read(PvDbFileType::Dwg, DwgVersion::R2007)->text(), u"\u00EC\u00EC%%vA");
    EXPECT_EQ(read(PvDbFileType::Dxf, DwgVersion::R2007)->text(), u"\u00EC\u00EC%%vA");
    EXPECT_EQ(read(PvDbFileType::Dxf, DwgVersion::R2000)->text(), u"\u043C\u043C%%vA");
    const PvDbObjectId id = read(PvDbFileType::Dwg, DwgVersion::R2004)->objectId();
    const auto frame = id.safeOpenObject<PvDbFcf>();
    EXPECT_EQ(frame->text(), u"\u043C\u043C%%vA");

    const auto written = [&](DwgVersion version) {
        PvDbAsciiDxfFiler filer;
        filer.setDatabase(test.database.get());
        filer.setVersion(version);
        frame->dxfOut(filer);
        frame->id()->set(PvDbStub::Flag::Visited, false);
        return std::string(filer.contents());
    };
    EXPECT_THAT(written(DwgVersion::R2000), testing::HasSubstr("\n\xEC\xEC%%vA"));
    EXPECT_THAT(written(DwgVersion::R2007), testing::HasSubstr("\n\u043C\u043C%%vA"));
}

TEST(PvDbFcf, MovesByAMatrixThatKeepsItsShapeAndRefusesAStretch)
{
    FrameDrawing drawing("A");
    const auto& frame = drawing.frame;
    ASSERT_TRUE(frame);
    frame->upgradeToWrite();
    EXPECT_EQ(frame->transformBy(PvGeMatrix3d::scaling(PvGeScale3d(2, 1, 1))),
              PvResult::CannotTransformByNonUniformScalingMatrix);
    EXPECT_EQ(frame->location(), PvGePoint3d(10, 20, 0));
    ASSERT_EQ(frame->transformBy(PvGeMatrix3d::translation({1, 2, 3})), PvResult::Ok);
    EXPECT_EQ(frame->location(), PvGePoint3d(11, 22, 3));
}

namespace {

/// A frame of the drawing's defaults, closed in model space.
PvDbObjectId appendFrameInModelSpace(PvDbDatabase& database)
{
    const auto frame = pvCreate<PvDbFcf>();
    frame->applyDatabaseDefaults(&database);
    return database.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(frame);
}

} // namespace

TEST(PvDbFcf, AFrameIsAReactorOfItsStyleFromItsFirstCloseAndMovesWithAChangeOfStyle)
{
    TestDatabase test;
    test.database->initialize();
    const PvDbObjectId standard = test.database->header().getDIMSTYLE();
    const PvDbObjectId frameId = appendFrameInModelSpace(*test.database);
    EXPECT_TRUE(standard.safeOpenObject<PvDbObject>()->hasPersistentReactor(frameId));

    const auto other = pvCreate<PvDbDimStyleTableRecord>();
    other->setName(u"OTHER");
    const PvDbObjectId otherId =
        test.database->getDimStyleTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(other.get());
    frameId.safeOpenObject<PvDbFcf>(PvDbOpenMode::Write)->setDimensionStyle(otherId);
    EXPECT_FALSE(standard.safeOpenObject<PvDbObject>()->hasPersistentReactor(frameId));
    EXPECT_TRUE(other->hasPersistentReactor(frameId));
}

namespace {

/// The objects that the drawing says were changed.
class ChangedFrames : public PvDbDatabaseReactor
{
public:
    void objectModified(PvDbDatabase&, const PvDbObject& object) override { ids.push_back(object.objectId()); }

    std::vector<PvDbObjectId> ids;
};

} // namespace

// A frame hears of a change to its dimension style, and its class's evaluation watcher marks it changed, so that it
// is drawn anew.
TEST(PvDbFcf, TheEvaluationWatcherMarksAFrameChangedWhenItsStyleChanges)
{
    TestDatabase test;
    test.database->initialize();
    const PvDbObjectId standard = test.database->header().getDIMSTYLE();
    const PvDbObjectId frameId = appendFrameInModelSpace(*test.database);
    ASSERT_TRUE(PvDbEvalWatcherPE::cast(*frameId.safeOpenObject<PvDbFcf>()));

    ChangedFrames changed;
    test.database->addReactor(&changed);
    standard.safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write)->setDimtxt(0.5);
    test.database->removeReactor(&changed);
    EXPECT_THAT(changed.ids, testing::Contains(standard));
    EXPECT_THAT(changed.ids, testing::Contains(frameId));
}
