#include "kernel/db/entities/dimensions/PvDbFcf.h"

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/reactors/PvDbDatabaseReactor.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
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
    }
    void draw(const PvGiDrawable& drawable) override
    {
        if (const auto* text = dynamic_cast<const PvDbMText*>(&drawable))
            texts.push_back(text->contents());
    }

    std::vector<std::pair<PvGePoint3d, PvGePoint3d>> verticals;
    std::vector<std::pair<PvGePoint3d, PvGePoint3d>> horizontals;
    std::vector<PvString> texts;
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
        {"A%%vB", 3, {u"A", u"B"}, 1},     {"A%%v%%vB", 3, {u"A", u"B"}, 1}, // no empty box between the separators
        {"A^JB", 4, {u"A", u"B"}, 2},      {"A^J", 2, {u"A"}, 1},            // a trailing line break starts no row
        {"A^J%%v^JB", 6, {u"A", u"B"}, 3},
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
        double lowest = 1e300;
        for (const auto& [start, end] : draw.horizontals)
            lowest = std::min({lowest, start.y, end.y});
        EXPECT_NEAR(lowest, 20 + row / 2 - row * static_cast<double>(rows), 1e-9);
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
