#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

constexpr double kTolerance = 1e-9;

using Attachment = PvDbMText::Attachment;
using ColumnType = PvMTextColumnSettings::Type;

struct MTextSetters : testing::Test, TestDatabase {
    MTextSetters() { database->initialize(); }

    PvSmartPtr<PvDbMText> text() const
    {
        auto made = pvCreate<PvDbMText>();
        made->setDatabase(database.get());
        made->setContents(u"Note");
        return made;
    }
};

} // namespace

TEST_F(MTextSetters, RefuseWhatATextCannotTakeBeforeTheyStoreAnything)
{
    const struct {
        const char* name;
        std::function<void(PvDbMText&)> set;
        PvResult error;
    } cases[] = {
        {"direction of no length", [](PvDbMText& t) { t.setDirection({}); }, PvResult::InvalidInput},
        {"normal of no length", [](PvDbMText& t) { t.setNormal({}); }, PvResult::InvalidInput},
        {"height 0", [](PvDbMText& t) { t.setTextHeight(0); }, PvResult::InvalidInput},
        {"height below 0", [](PvDbMText& t) { t.setTextHeight(-1); }, PvResult::InvalidInput},
        {"attachment 0", [](PvDbMText& t) { t.setAttachment(Attachment{0}); }, PvResult::InvalidInput},
        {"attachment 10", [](PvDbMText& t) { t.setAttachment(Attachment{10}); }, PvResult::InvalidInput},
        {"horizontal mode 3", [](PvDbMText& t) { t.setHorizontalMode(3); }, PvResult::NotApplicable},
        {"flow 2", [](PvDbMText& t) { t.setFlowDirection(PvDbMText::FlowDirection{2}); }, PvResult::InvalidInput},
        {"spacing style 3", [](PvDbMText& t) { t.setLineSpacingStyle(PvDbMText::LineSpacingStyle{3}); },
         PvResult::InvalidInput},
        {"spacing 0.2499", [](PvDbMText& t) { t.setLineSpacingFactor(0.2499); }, PvResult::InvalidInput},
        {"spacing 4.0001", [](PvDbMText& t) { t.setLineSpacingFactor(4.0001); }, PvResult::InvalidInput},
        {"0 columns", [](PvDbMText& t) { t.setStaticColumns(10, 1, 0); }, PvResult::InvalidInput},
        {"101 columns", [](PvDbMText& t) { t.setStaticColumns(10, 1, 101); }, PvResult::InvalidInput},
        {"a count without columns", [](PvDbMText& t) { t.setColumnCount(2); }, PvResult::NotApplicable},
        {"a flow without columns", [](PvDbMText& t) { t.setColumnFlowReversed(true); }, PvResult::NotApplicable},
        {"a height without columns", [](PvDbMText& t) { t.setColumnHeight(0, 1); }, PvResult::NotApplicable},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto note = text();
        EXPECT_PV_ERROR(test.set(*note), test.error);
        EXPECT_EQ(note->direction(), PvGeVector3d::kXAxis);
        EXPECT_EQ(note->textHeight(), 1.0);
        EXPECT_EQ(note->attachment(), Attachment::TopLeft);
        EXPECT_EQ(note->flowDirection(), PvDbMText::FlowDirection::LeftToRight);
        EXPECT_EQ(note->lineSpacingFactor(), 1.0);
        EXPECT_EQ(note->columns(), PvMTextColumnSettings());
    }
}

TEST_F(MTextSetters, TakeTheLimitsAndTheValuesThatStandForOthers)
{
    const auto note = text();
    note->setLineSpacingFactor(0.25);
    EXPECT_EQ(note->lineSpacingFactor(), 0.25);
    note->setLineSpacingFactor(4.0);
    EXPECT_EQ(note->lineSpacingFactor(), 4.0);

    // A frame a hundred-billionth wide is that of a text drawn as small; one of no width or less is none.
    note->setWidth(1e-11);
    EXPECT_EQ(note->width(), 1e-11);
    note->setWidth(-3);
    EXPECT_EQ(note->width(), 0.0);

    note->setDirection({0, 2, 0});
    EXPECT_EQ(note->direction(), PvGeVector3d::kYAxis);
    note->setDirection({0, 2e-12, 0});
    EXPECT_EQ(note->direction(), PvGeVector3d::kYAxis);

    // "\P" counts as two characters: the contents are stored as given.
    EXPECT_EQ(note->setContents(u"{\\LA}\\PB"), 8u);

    const auto free = pvCreate<PvDbMText>();
    free->setTextStyle(database->getTextStyleStandardId());
    EXPECT_EQ(free->database(), database.get());
}

TEST_F(MTextSetters, AHorizontalModeKeepsTheRowOfTheAttachment)
{
    const struct {
        Attachment from;
        int mode;
        Attachment to;
    } cases[] = {
        {Attachment::BottomLeft, 1, Attachment::BottomCenter},
        {Attachment::TopRight, 1, Attachment::TopCenter},
        {Attachment::MiddleCenter, 2, Attachment::MiddleRight},
        {Attachment::MiddleCenter, 0, Attachment::MiddleLeft},
    };
    for (const auto& test : cases) {
        const auto note = text();
        note->setAttachment(test.from);
        note->setHorizontalMode(test.mode);
        EXPECT_EQ(note->attachment(), test.to) << static_cast<int>(test.from) << " mode " << test.mode;
    }
}

TEST_F(MTextSetters, ColumnsTakeTheirKindSizesCountAndHeights)
{
    const auto note = text();
    note->setStaticColumns(10, 2, 3);
    EXPECT_EQ(note->columns().type, ColumnType::Static);
    EXPECT_EQ(note->columns().width, 10);
    EXPECT_EQ(note->columns().gutter, 2);
    EXPECT_EQ(note->columns().count, 3);
    EXPECT_EQ(note->columns().heights.size(), 3u);
    note->setColumnFlowReversed(true);
    EXPECT_TRUE(note->columns().flowReversed);
    // Heights are for dynamic columns of manual height only.
    EXPECT_PV_ERROR(note->setColumnHeight(0, 4), PvResult::NotApplicable);

    note->setDynamicColumns(8, 1, true);
    EXPECT_EQ(note->columns().type, ColumnType::Dynamic);
    EXPECT_PV_ERROR(note->setColumnHeight(0, 4), PvResult::NotApplicable);
    note->setDynamicColumns(8, 1, false);
    note->setColumnHeight(1, 4);
    EXPECT_EQ(note->columns().heights[1], 4);
    EXPECT_PV_ERROR(note->setColumnHeight(1, -1), PvResult::InvalidInput);
    // An index past the three heights changes nothing, and is no error.
    EXPECT_PV_ERROR(note->setColumnHeight(5, 4), PvResult::Ok);
    EXPECT_EQ(note->columns().heights.size(), 3u);

    note->setColumnType(ColumnType::None);
    EXPECT_PV_ERROR(note->setColumnCount(2), PvResult::NotApplicable);
}

TEST_F(MTextSetters, ANewAttachmentMovesTheLocationSoThatTheTextStaysPut)
{
    // A box of the reference width 10 by the defined height 4, turned a quarter: from the top left to the bottom
    // right is 10 along the direction (0, 1) and 4 down its up vector (-1, 0).
    const auto note = text();
    note->setWidth(10);
    note->setDefinedHeight(4);
    note->setRotation(kPvPi / 2);
    note->setLocation({1, 1, 0});
    EXPECT_EQ(note->setAttachmentKeepingPlace(Attachment::BottomRight), PvResult::Ok);
    EXPECT_EQ(note->attachment(), Attachment::BottomRight);
    EXPECT_NEAR(note->location().x, 1 + 4, kTolerance);
    EXPECT_NEAR(note->location().y, 1 + 10, kTolerance);

    // Back to the middle of the left edge: 10 back along the direction, 2 up.
    EXPECT_EQ(note->setAttachmentKeepingPlace(Attachment::MiddleLeft), PvResult::Ok);
    EXPECT_NEAR(note->location().x, 1 + 2, kTolerance);
    EXPECT_NEAR(note->location().y, 1, kTolerance);

    EXPECT_EQ(note->setAttachmentKeepingPlace(Attachment{10}), PvResult::InvalidInput);
    EXPECT_EQ(note->setAttachmentKeepingPlace(Attachment::MiddleLeft), PvResult::Ok);
    EXPECT_EQ(note->attachment(), Attachment::MiddleLeft);
    EXPECT_NEAR(note->location().x, 1 + 2, kTolerance);
}

TEST_F(MTextSetters, ADrawingWithoutATextSizeGivesTheHeightOfItsUnits)
{
    const struct {
        double textSize;
        std::int16_t measurement;
        double height;
    } cases[] = {{0, 1, 2.5}, {0, 0, 0.2}, {-1, 0, 0.2}, {3.5, 1, 3.5}};
    for (const auto& test : cases) {
        database->header().setTEXTSIZE(test.textSize);
        database->header().setMEASUREMENT(test.measurement);
        const auto note = pvCreate<PvDbMText>();
        note->applyDatabaseDefaults(database.get());
        EXPECT_EQ(note->textHeight(), test.height) << test.textSize << " " << test.measurement;
    }
}

TEST_F(MTextSetters, TheLastLineTellsHowFarItReachesBelowItsBaseline)
{
    const auto note = text();
    note->setContents(u"A\\Pg");
    EXPECT_GT(note->lastLineDescent(), 0.0);
    EXPECT_GT(note->firstLineAscent(), 0.0);
    note->setContents(u"g\\PA");
    EXPECT_EQ(note->lastLineDescent(), 0.0);
}

// Layout

namespace {

/// The texts of a layout and where they stand, and after them its size.
std::vector<std::pair<std::u16string, PvGePoint2d>> placesOf(const PvMTextLayout& layout)
{
    std::vector<std::pair<std::u16string, PvGePoint2d>> places;
    for (const PvMTextFragment& fragment : layout.fragments)
        places.emplace_back(fragment.text.view(), fragment.position);
    places.emplace_back(u"", PvGePoint2d(layout.width, layout.height));
    return places;
}

} // namespace

/// A text keeps its layout while nothing that it is made from changes; each change, of the text or of its style's
/// record, gives the layout that a text made with the change from the start has.
TEST_F(MTextSetters, ItsLayoutFollowsEachChangeOfWhatItIsMadeFrom)
{
    const auto setStandardWidth = [this](double widthFactor) {
        database->getTextStyleStandardId()
            .safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write)
            ->setXScale(widthFactor);
    };
    const struct {
        const char* name;
        std::function<void(PvDbMText&)> change;
    } kChanges[] = {
        {"contents", [](PvDbMText& text) { text.setContents(u"Other words\\Pbelow"); }},
        {"height", [](PvDbMText& text) { text.setTextHeight(2.5); }},
        {"a width that wraps", [](PvDbMText& text) { text.setWidth(1.5); }},
        {"line spacing", [](PvDbMText& text) { text.setLineSpacingFactor(2.0); }},
        {"attachment", [](PvDbMText& text) { text.setAttachment(Attachment::BottomRight); }},
        {"the width of its style's letters", [&](PvDbMText&) { setStandardWidth(2.0); }},
    };
    constexpr std::u16string_view kContents = u"Note word\\Pline";
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.name);
        setStandardWidth(1.0);
        const auto kept = text();
        kept->setContents(PvString(kContents));
        const auto before = placesOf(*kept->currentLayout());
        c.change(*kept);
        const auto fresh = text();
        fresh->setContents(PvString(kContents));
        c.change(*fresh);
        const auto after = placesOf(*kept->currentLayout());
        EXPECT_NE(after, before);
        EXPECT_EQ(after, placesOf(*fresh->currentLayout()));
    }
}

namespace {

/// Counts the texts that are drawn.
struct FragmentCounter : PvGiNullDraw {
    void text(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d&, PvStringView, bool,
              const PvGiTextStyle&) override
    {
        ++texts;
    }
    std::size_t texts = 0;
};

} // namespace

/// A text drawn at several scales in turn, as the viewports of a sheet draw an annotative one, keeps the layout of
/// each: none of them is laid out again while the others are drawn. A change still gives every scale a new one.
TEST_F(MTextSetters, KeepsTheLayoutOfEachScaleThatItIsDrawnAt)
{
    const auto note = text();
    note->setContents(u"Note words\\Pbelow");
    PvGiContextForDbDatabase drawing(database.get());
    PvGiNullDraw draw;
    draw.setGiContext(&drawing);
    const std::shared_ptr<const PvMTextLayout> own = note->currentLayout();
    for (int round = 0; round < 2; ++round) {
        for (const double ratio : {2.0, 4.0, 1.0, 8.0})
            note->drawAtScale(draw, draw, nullptr, ratio);
        EXPECT_EQ(note->currentLayout(), own) << round;
    }
    note->setContents(u"Other words");
    EXPECT_NE(note->currentLayout(), own);
}

/// Threads that draw one text at their scales side by side, reading the drawing as the threads of a regeneration do,
/// each find the layout of their scale, whatever the others keep meanwhile.
TEST_F(MTextSetters, ThreadsThatDrawItAtSeveralScalesShareItsLayouts)
{
    const auto note = text();
    note->setContents(u"Note words that wrap\\Pbelow");
    note->setWidth(3.0);
    constexpr double kRatios[] = {1.0, 2.0, 3.0, 5.0, 7.0, 11.0, 13.0, 17.0, 19.0, 23.0};
    std::vector<std::size_t> fragments;
    for (const double ratio : kRatios) {
        PvGiContextForDbDatabase drawing(database.get());
        FragmentCounter counter;
        counter.setGiContext(&drawing);
        note->drawAtScale(counter, counter, nullptr, ratio);
        fragments.push_back(counter.texts);
    }
    const PvDbSharedReadingScope reading(*database);
    pvThreadsCounter().increase({}, PvThreadsCounter::kRegeneration);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            PvGiContextForDbDatabase drawing(database.get());
            FragmentCounter counter;
            counter.setGiContext(&drawing);
            for (int round = 0; round < 50; ++round) {
                const std::size_t i = static_cast<std::size_t>(round * (t + 1)) % std::size(kRatios);
                counter.texts = 0;
                note->drawAtScale(counter, counter, nullptr, kRatios[i]);
                mismatches += counter.texts != fragments[i];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    pvThreadsCounter().decrease({});
    EXPECT_EQ(mismatches, 0);
}

// Explode

namespace {

std::vector<PvSmartPtr<PvDbText>> textsOf(const PvDbEntityPtrArray& pieces)
{
    std::vector<PvSmartPtr<PvDbText>> texts;
    for (const PvDbEntityPtr& piece : pieces) {
        if (auto text = pvCast<PvDbText>(piece))
            texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST_F(MTextSetters, ExplodesIntoOneTextForEachRunWithItsDecorationsAsCodes)
{
    const auto note = text();
    note->setTextHeight(2);
    note->setRotation(kPvPi / 2);
    note->setLocation({5, 5, 0});
    note->setContents(u"\\Lunder\\l\\Pplain   \\P\\Kstruck\\k\\P\\Oover\\o\\P   ");
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(note->explode(pieces), PvResult::Ok);
    const auto texts = textsOf(pieces);
    // A strike-through has no code in a single-line text, and no line is drawn for it; a run of blanks makes none.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(pieces.size(), 4u);
    const char16_t* strings[] = {u"%%Uunder", u"plain", u"struck", u"%%Oover"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i]->textString(), strings[i]);
        EXPECT_EQ(texts[i]->textStyle(), note->textStyle());
        EXPECT_NEAR(texts[i]->height(), 2, kTolerance);
        EXPECT_NEAR(texts[i]->rotation(), kPvPi / 2, kTolerance);
        // Turned a quarter, the text's up is -x: its lines run down to greater x, their ink beginning at the
        // location's y, so each starts short of it by no more than a letter's bearing.
        EXPECT_LE(texts[i]->position().y, 5);
        EXPECT_GT(texts[i]->position().y, 5 - 0.25 * 2);
        if (i > 0) {
            EXPECT_GT(texts[i]->position().x, texts[i - 1]->position().x);
        }
    }
}

TEST_F(MTextSetters, ExplodedGeometryTakesAStyleWithTheFontsOfEachRun)
{
    const auto note = text();
    note->setContents(u"plain \\fLiberation Sans|b1|i0;bold");
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(note->explodeGeometry(pieces), PvResult::Ok);
    const auto texts = textsOf(pieces);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->textStyle(), note->textStyle());
    const auto made = texts[1]->textStyle().safeOpenObject<PvDbTextStyleTableRecord>();
    EXPECT_EQ(made->font().typeface, u"Liberation Sans");
    EXPECT_TRUE(made->font().isBold());

    // A second explode finds the style that the first one made.
    PvDbEntityPtrArray again;
    ASSERT_EQ(note->explodeGeometry(again), PvResult::Ok);
    EXPECT_EQ(textsOf(again)[1]->textStyle(), texts[1]->textStyle());
}

TEST_F(MTextSetters, AnExplodedBackgroundIsAFilledArea)
{
    const auto note = text();
    note->setBackground(PvDbMText::kBackgroundFill, PvCmColor::fromIndex(1), 1.5);
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(note->explode(pieces), PvResult::Ok);
    EXPECT_EQ(textsOf(pieces).size(), 1u);
    EXPECT_GT(pieces.size(), 1u);
}

/// A text made without a style takes the drawing's current one when it is first closed; one read from a file keeps
/// what the file gave it.
TEST_F(MTextSetters, ANewTextTakesTheCurrentStyleWhenItIsClosed)
{
    PvDbObjectId notes;
    {
        const auto table = database->getTextStyleTableId().safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write);
        const auto style = pvCreate<PvDbTextStyleTableRecord>();
        style->setName(u"Notes");
        notes = table->add(style.get());
    }
    database->header().setTEXTSTYLE(notes);
    ASSERT_NE(notes, database->getTextStyleStandardId());

    PvDbObjectId made;
    {
        const auto note = pvCreate<PvDbMText>();
        made = database->addPvDbObject(note.get());
    }
    EXPECT_EQ(made.safeOpenObject<PvDbMText>()->textStyle(), notes);
}

// Background

namespace {

/// Keeps the filled areas that a text draws.
class FillRecorder : public PvGiNullDraw
{
public:
    /// A polygon shows all its edges.
    void polygon(std::span<const PvGePoint3d> points) override
    {
        if (fillType() != PvGiFillType::Always)
            return;
        record(points);
        shownEdges += points.size();
    }

    /// Each face of a shell, as a polygon would be, but for the edges that the shell hides.
    void shell(const PvGiShell& shell) override
    {
        if (fillType() != PvGiFillType::Always)
            return;
        std::size_t edge = 0;
        for (std::size_t at = 0; at < shell.faceList.size();) {
            const auto corners = static_cast<std::size_t>(std::abs(shell.faceList[at++]));
            std::vector<PvGePoint3d> face;
            for (std::size_t k = 0; k < corners; ++k, ++edge) {
                face.push_back(shell.vertices[static_cast<std::size_t>(shell.faceList[at++])]);
                if (!shell.edgeData || shell.edgeData->visibility[edge] != PvGiVisibility::Invisible)
                    ++shownEdges;
            }
            record(face);
        }
    }

    void polyline(std::span<const PvGePoint3d>, const PvGeVector3d*, PvGiMarker) override { ++polylines; }

    std::vector<std::vector<PvGePoint3d>> fills;
    std::size_t polylines = 0;
    std::size_t shownEdges = 0;
    std::vector<PvCmEntityColor> colors;
    std::vector<bool> masks;

private:
    void record(std::span<const PvGePoint3d> points)
    {
        fills.emplace_back(points.begin(), points.end());
        colors.push_back(trueColor());
        masks.push_back(drawFlags().has(PvGiDrawFlag::BackgroundFill));
    }
};

} // namespace

/// The fill reaches (scale - 1) text heights beyond the text's box; four negative scales are codes for a scale and a
/// further reach to the left (1.8 heights) or upwards (0.8 heights).
TEST_F(MTextSetters, TheBackgroundReachesBeyondTheTextByItsScale)
{
    const struct {
        double scale;
        double around;
        double furtherLeft;
        double furtherUp;
    } cases[] = {
        {1.5, 0.5 * 2, 0, 0},         {-1.25, 0.25 * 2, 1.8 * 2, 0}, {-1.1, 0.1 * 2, 1.8 * 2, 0},
        {-2.5, 0.25 * 2, 0, 0.8 * 2}, {-2.2, 0.1 * 2, 0, 0.8 * 2},   {-3, 0.25 * 2, 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.scale);
        const auto note = text();
        note->setTextHeight(2);
        note->setBackground(PvDbMText::kBackgroundFill, PvCmColor::fromIndex(1), test.scale);
        const auto box = note->boundingPoints(); // top left, top right, bottom left, bottom right
        FillRecorder recorder;
        note->worldDraw(recorder);
        ASSERT_EQ(recorder.fills.size(), 1u);
        EXPECT_EQ(recorder.shownEdges, 0u) << "a mask has no edges of its own";
        const std::vector<PvGePoint3d>& fill = recorder.fills.front(); // top left, top right, bottom right, bottom left
        ASSERT_EQ(fill.size(), 4u);
        EXPECT_NEAR(fill[0].x, box[0].x - test.around - test.furtherLeft, kTolerance);
        EXPECT_NEAR(fill[0].y, box[0].y + test.around + test.furtherUp, kTolerance);
        EXPECT_NEAR(fill[2].x, box[3].x + test.around, kTolerance);
        EXPECT_NEAR(fill[2].y, box[3].y - test.around, kTolerance);
    }
}

/// A text whose flags ask for a frame draws its background and no frame: the file that sets the flag holds the frame
/// as polylines of its own.
TEST_F(MTextSetters, AFrameThatTheFlagsAskForIsNotDrawn)
{
    constexpr std::uint8_t kFramed[] = {PvDbMText::kTextFrame, PvDbMText::kTextFrame | PvDbMText::kBackgroundFill};
    for (const std::uint8_t flags : kFramed) {
        SCOPED_TRACE(int(flags));
        const auto note = text();
        note->setBackground(flags, PvCmColor::fromIndex(1), 1.5);
        FillRecorder recorder;
        note->worldDraw(recorder);
        EXPECT_EQ(recorder.fills.size(), (flags & PvDbMText::kBackgroundFill) != 0 ? 1u : 0u);
        EXPECT_EQ(recorder.polylines, 0u);
    }
}

/// The box of a text that wraps is as high as the height it was given, however little the text fills; one that does
/// not wrap is as high as its text, or the height given where that is more. The attachment point lies on the box's
/// edge or in its middle, and so do the background and the corners.
TEST_F(MTextSetters, TheBoxIsAsHighAsTheDefinedHeightOfAWrappingText)
{
    const double actual = [&] {
        const auto note = text();
        note->setTextHeight(2);
        return note->actualHeight();
    }();
    ASSERT_GT(actual, 0.0);
    const struct {
        double width;
        double defined;
        double boxHeight;
    } cases[] = {
        {30, 0, actual}, {30, 10, 10}, {30, actual / 2, actual / 2},
        {0, 0, actual},  {0, 10, 10},  {0, actual / 2, actual},
    };
    for (const auto& test : cases) {
        for (const Attachment attachment : {Attachment::TopLeft, Attachment::MiddleCenter, Attachment::BottomRight}) {
            SCOPED_TRACE(testing::Message() << "width " << test.width << ", defined height " << test.defined
                                            << ", attachment " << int(attachment));
            const auto note = text();
            note->setTextHeight(2);
            note->setWidth(test.width);
            note->setDefinedHeight(test.defined);
            note->setAttachment(attachment);
            note->setLocation({5, 7, 0});
            note->setBackground(PvDbMText::kBackgroundFill, PvCmColor::fromIndex(1), 1.0);
            const int row = (static_cast<int>(attachment) - 1) / 3;
            const double top = 7 + test.boxHeight * row / 2;
            const auto box = note->boundingPoints(); // top left, top right, bottom left, bottom right
            EXPECT_NEAR(box[0].y, top, kTolerance);
            EXPECT_NEAR(box[2].y, top - test.boxHeight, kTolerance);
            FillRecorder recorder;
            note->worldDraw(recorder);
            ASSERT_EQ(recorder.fills.size(), 1u);
            const std::vector<PvGePoint3d>& fill = recorder.fills.front(); // top left, ..., bottom left
            EXPECT_NEAR(fill[0].y, top, kTolerance);
            EXPECT_NEAR(fill[2].y, top - test.boxHeight, kTolerance);
            // The text's own height stays that of its lines.
            EXPECT_NEAR(note->actualHeight(), actual, kTolerance);
        }
    }
}

// Fragments

TEST_F(MTextSetters, WalksItsFragmentsInOrderUntilTheVisitStops)
{
    const auto note = text();
    note->setTextHeight(2);
    note->setLocation({10, 0, 0});
    note->setContents(u"one \\Ltwo\\l\\P{\\fLiberation Sans|b0|i0;three} four");
    std::vector<PvMTextFragmentDesc> seen;
    note->walkFragments([&](const PvMTextFragmentDesc& fragment) {
        seen.push_back(fragment);
        return true;
    });
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front().text, u"one ");
    EXPECT_TRUE(seen.front().startsParagraph);
    EXPECT_EQ(seen.front().fontChange, PvMTextFragmentDesc::FontChange::SameAsBefore);
    EXPECT_EQ(seen.front().height, 2);
    // Its ink begins at the location: the first letter's bearing lies before it.
    EXPECT_LE(seen.front().position.x, 10);
    EXPECT_GT(seen.front().position.x, 10 - 0.25 * 2);

    // "two" ends the first line, underlined along its letters at the line's baseline height.
    const PvMTextFragmentDesc& two = seen[1];
    EXPECT_EQ(two.text, u"two");
    EXPECT_TRUE(two.underlined);
    EXPECT_TRUE(two.endsLine);
    EXPECT_FALSE(two.startsParagraph);
    EXPECT_EQ(two.underline[0].x, two.position.x);
    EXPECT_GT(two.underline[1].x, two.underline[0].x);
    EXPECT_LT(two.underline[0].y, two.position.y);

    // The second paragraph starts in another font, and goes back to the style's.
    const PvMTextFragmentDesc& three = seen[2];
    EXPECT_EQ(three.text, u"three");
    EXPECT_TRUE(three.startsParagraph);
    EXPECT_FALSE(three.isShxFont);
    EXPECT_EQ(three.face.typeface, u"Liberation Sans");
    EXPECT_EQ(three.fontChange, PvMTextFragmentDesc::FontChange::Other);
    EXPECT_EQ(seen[3].fontChange, PvMTextFragmentDesc::FontChange::StyleFonts);
    EXPECT_LT(three.position.y, two.position.y);

    std::size_t visits = 0;
    note->walkFragments([&](const PvMTextFragmentDesc&) {
        ++visits;
        return false;
    });
    EXPECT_EQ(visits, 1u);
}

// A fragment's characters stand as they are drawn, "%%" among them: its underline runs along all of them, from the
// start to where the pen ends. The underline takes no part in the text's width, which is that of its characters' ink.
TEST_F(MTextSetters, AFragmentIsUnderlinedAlongTheCharactersThatItDraws)
{
    const auto underlineOf = [&](PvStringView contents) {
        const auto note = text();
        note->setTextHeight(2);
        note->setContents(contents);
        std::vector<PvMTextFragmentDesc> seen;
        note->walkFragments([&](const PvMTextFragmentDesc& fragment) {
            seen.push_back(fragment);
            return true;
        });
        EXPECT_EQ(seen.size(), 1u);
        const double length = seen.empty() ? 0.0 : seen.front().underline[1].x - seen.front().underline[0].x;
        return std::pair(length, note->actualWidth());
    };
    const double plain = underlineOf(u"\\Lab\\l").first;
    const struct {
        const char16_t* underlined;
        const char16_t* bare;
    } cases[] = {
        {u"\\Lab\\l", u"ab"},
        {u"\\La%%ub\\l", u"a%%ub"},
        {u"\\La%%%b\\l", u"a%%%b"},
        {u"\\La%%123b\\l", u"a%%123b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PvString(c.underlined).toUtf8());
        const auto [length, width] = underlineOf(c.underlined);
        if (c.underlined != cases[0].underlined) {
            EXPECT_GT(length, plain);
        }
        EXPECT_GE(length, width);
        EXPECT_NEAR(width, underlineOf(c.bare).second, 1e-9 * width);
    }
}

// The frame's Y axis is its normal across its direction: zero when the two are parallel, so that every line of such
// a text starts where the first does, as the frame's rule has it.
TEST_F(MTextSetters, TheLinesOfATextWhoseDirectionIsItsNormalAllStartAtItsLocation)
{
    const auto note = text();
    note->setTextHeight(2);
    // Lines that begin alike, whose ink begins alike.
    note->setContents(u"one\\Pon");
    std::vector<PvGePoint3d> starts;
    const auto lineStarts = [&] {
        starts.clear();
        note->walkFragments([&](const PvMTextFragmentDesc& fragment) {
            starts.push_back(fragment.position);
            return true;
        });
    };
    lineStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_LT(starts[1].y, starts[0].y) << "an upright text sets its second line below the first";

    note->setDirection(PvGeVector3d::kZAxis);
    lineStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_TRUE(starts[1].isEqualTo(starts[0]));
}

// The rotation is the direction's angle in the text's plane, from -1e-10 up to a whole turn.
TEST_F(MTextSetters, TheRotationIsTheDirectionsAngleInThePlaneWithinAWholeTurn)
{
    const auto note = text();
    const struct {
        PvGeVector3d direction;
        double rotation;
    } cases[] = {{{1, 0, 0}, 0}, {{0, 1, 0}, kPvPi / 2}, {{-1, 0, 0}, kPvPi}, {{0, -1, 0}, 3 * kPvPi / 2}};
    for (const auto& test : cases) {
        note->setDirection(test.direction);
        EXPECT_NEAR(note->rotation(), test.rotation, kTolerance) << test.direction.x << "," << test.direction.y;
    }
}

/// A background of the drawing's colour masks in the colour of the sheet that the text is drawn on, whatever its own
/// fill colour says.
TEST_F(MTextSetters, ABackgroundOfTheDrawingsColourMasksInTheSheetsColour)
{
    const auto note = text();
    note->setBackground(PvDbMText::kBackgroundFill | PvDbMText::kBackgroundDrawingColor, PvCmColor::fromIndex(1), 1.5);
    PvGiContextForDbDatabase drawing(database.get());
    drawing.setPaletteBackground(pvColorRef(10, 20, 30));
    FillRecorder recorder;
    recorder.setGiContext(&drawing);
    note->worldDraw(recorder);
    ASSERT_EQ(recorder.fills.size(), 1u);
    EXPECT_EQ(recorder.colors.front(), PvCmEntityColor(10, 20, 30));
    EXPECT_TRUE(recorder.masks.front());
    EXPECT_FALSE(recorder.drawFlags().has(PvGiDrawFlag::BackgroundFill));

    note->setBackground(PvDbMText::kBackgroundFill, PvCmColor::fromIndex(1), 1.5);
    FillRecorder ownColour;
    ownColour.setGiContext(&drawing);
    note->worldDraw(ownColour);
    ASSERT_EQ(ownColour.fills.size(), 1u);
    EXPECT_EQ(ownColour.colors.front(), PvCmEntityColor::fromIndex(1));
    EXPECT_FALSE(ownColour.masks.front());
}

TEST_F(MTextSetters, BackgroundSettersKeepTheFlagsOfTheFillAndItsColour)
{
    const auto made = text();
    made->setBackgroundFilled(true);
    // A fill without a colour takes the drawing's, grey where that is unknown.
    EXPECT_TRUE(made->isBackgroundFilled());
    EXPECT_TRUE(made->usesDrawingBackgroundColor());
    EXPECT_EQ(made->backgroundColor().red(), 200);
    EXPECT_EQ(made->backgroundColor().blue(), 200);
    made->setBackgroundFilled(false);
    EXPECT_EQ(made->backgroundFlags(), PvDbMText::kBackgroundDrawingColor);

    made->setBackgroundColor(PvCmColor::fromRGB(10, 20, 30));
    EXPECT_EQ(made->backgroundFlags(), PvDbMText::kBackgroundFill);
    made->setBackgroundColor(PvCmColor(PvCmColor::Method::None));
    EXPECT_EQ(made->backgroundFlags(), PvDbMText::kBackgroundFill | PvDbMText::kBackgroundDrawingColor);
    made->setUsesDrawingBackgroundColor(false);
    EXPECT_EQ(made->backgroundFlags(), PvDbMText::kBackgroundFill);

    made->setBackgroundTransparency(33);
    EXPECT_EQ(made->backgroundTransparency(), 33);
}

TEST_F(MTextSetters, ABackgroundScaleRunsFromOneToFiveOrIsANegativeCode)
{
    const auto made = text();
    for (const double scale : {1.0, 5.0, 2.75, -1.1, -2.2, -1.25, -2.5 + 1e-11}) {
        made->setBackgroundScale(scale);
        EXPECT_DOUBLE_EQ(made->backgroundScale(), scale);
    }
    for (const double scale : {0.999, 5.001, 0.0, -1.0, -2.5 + 1e-9}) {
        SCOPED_TRACE(scale);
        EXPECT_PV_ERROR(made->setBackgroundScale(scale), PvResult::InvalidInput);
        EXPECT_DOUBLE_EQ(made->backgroundScale(), -2.5 + 1e-11);
    }
}
