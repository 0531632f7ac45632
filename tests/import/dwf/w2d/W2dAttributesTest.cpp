#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/groups/PvDbGroup.h"
#include "kernel/db/services/PvDbHyperlink.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/import/dwf/w2d/W2dSheetFixture.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"
#include "tests/support/FreeProcessors.h"
#include "tests/support/NoNewThreads.h"
#include "tests/support/NoRoomForThreads.h"

#include <chrono>
#include <cstdlib>

namespace {

using Form = W2dStreamWriter::Form;

class W2dAttributes : public W2dSheet, public testing::WithParamInterface<Form>
{
protected:
    W2dStreamWriter writer{GetParam()};

    std::vector<PvSmartPtr<PvDbPolyline>> readPolylines()
    {
        const PvDwfSheetReport report = readSheet(writer.bytes());
        EXPECT_TRUE(report.complete) << PvString(report.reason).toUtf8();
        return entitiesOf<PvDbPolyline>();
    }
    void line() { writer.polyline({{0, 0}, {1000, 1000}}); }
    PvString linetypeName(const PvDbEntity& entity) const { return entity.linetype(); }
};

INSTANTIATE_TEST_SUITE_P(Forms, W2dAttributes, testing::Values(Form::Binary, Form::Ascii),
                         [](const auto& info) { return info.param == Form::Binary ? "Binary" : "Ascii"; });

TEST_P(W2dAttributes, ColoursAreByLayerIndexedOrTrue)
{
    line(); // no colour yet: ByLayer
    writer.colourIndex(7);
    line(); // an index, kept
    writer.colourRgba(0xFF102030);
    line(); // true colour
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0]->entityColor().isByLayer());
    EXPECT_EQ(lines[1]->colorIndex(), 7);
    EXPECT_TRUE(lines[2]->entityColor().isByColor());
    EXPECT_EQ(lines[2]->entityColor().rgb(), 0x102030u);
}

TEST_P(W2dAttributes, AnIndexIsTrueColourWhenIndicesAreNotPreserved)
{
    options.preserveColorIndices = false;
    writer.colourIndex(1);
    line();
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0]->entityColor().isByColor());
    EXPECT_EQ(lines[0]->entityColor().rgb(), 0xFF0000u); // index 1 of the standard palette is red
}

/// Entities in a row that share a rendition share its properties; one that changes between them shows from the next
/// entity on, and going back to the first gives the first again.
TEST_P(W2dAttributes, EachEntityTakesTheRenditionWhereItStands)
{
    writer.colourIndex(3);
    line();
    line();
    writer.lineWeight(10);
    line();
    writer.lineWeight(0);
    writer.visible(false);
    line();
    writer.visible(true);
    line();
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), 5u);
    const struct {
        PvLineWeight weight;
        PvDbVisibility visibility;
    } expected[] = {{PvLineWeight::W000, PvDbVisibility::Visible},
                    {PvLineWeight::W000, PvDbVisibility::Visible},
                    {PvLineWeight::W020, PvDbVisibility::Visible},
                    {PvLineWeight::W000, PvDbVisibility::Invisible},
                    {PvLineWeight::W000, PvDbVisibility::Visible}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->colorIndex(), 3) << i;
        EXPECT_EQ(lines[i]->lineWeight(), expected[i].weight) << i;
        EXPECT_EQ(lines[i]->visibility(), expected[i].visibility) << i;
    }
}

/// Entities in a row that share a rendition share its properties; any change of it, a layer chosen again by its
/// number or a dash pattern among them, shows on the next entity.
TEST_P(W2dAttributes, EntitiesInARowTakeEachChangeOfTheRendition)
{
    writer.layer(1, "A");
    line();
    writer.layer(2, "B");
    line();
    line();
    writer.layer(1);
    line();
    writer.raw("(DashPattern 40 10,5)");
    line();
    writer.raw("(DashPattern -1)");
    line();
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), 6u);
    const char16_t* layers[] = {u"A", u"B", u"B", u"A", u"A", u"A"};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]->layer(), layers[i]) << i;
    EXPECT_EQ(lines[3]->linetypeId(), lines[5]->linetypeId());
    EXPECT_NE(lines[4]->linetypeId(), lines[3]->linetypeId());
    EXPECT_EQ(lines[4]->linetypeId().safeOpenObject<PvDbLinetypeTableRecord>()->numDashes(), 2);
}

TEST_P(W2dAttributes, LineWeightsGoToTheNearestStandardWeight)
{
    // A W2D weight counts 2.11 hundredths of a millimetre: 10 is 21.1, nearer 20 than 25; 100 is beyond 211.
    const struct {
        std::int32_t weight;
        PvLineWeight expected;
    } cases[] = {
        {0, PvLineWeight::W000}, {10, PvLineWeight::W020}, {12, PvLineWeight::W025}, {100, PvLineWeight::W211}};
    for (const auto& c : cases) {
        writer.lineWeight(c.weight);
        line();
    }
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i]->lineWeight(), cases[i].expected) << cases[i].weight;
}

TEST_P(W2dAttributes, LinePatternsBecomeLinetypesMadeOnce)
{
    writer.linePattern(2);
    line();
    line();
    writer.linePattern(1);
    line();
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->linetype(), u"Dashed");
    EXPECT_EQ(lines[0]->linetypeId(), lines[1]->linetypeId());
    EXPECT_TRUE(PvStringView(lines[2]->linetype()) == u"Continuous" || lines[2]->linetype() == u"CONTINUOUS");
    const auto dashed = lines[0]->linetypeId().safeOpenObject<PvDbLinetypeTableRecord>();
    ASSERT_EQ(dashed->numDashes(), 2);
    EXPECT_GT(dashed->dashLengthAt(0), 0);
    EXPECT_LT(dashed->dashLengthAt(1), 0);
    EXPECT_NEAR(dashed->dashLengthAt(0) / -dashed->dashLengthAt(1), 47.0 / 12.0, 1e-9);
}

TEST_P(W2dAttributes, AUserDashPatternOfNoLengthIsContinuous)
{
    writer.raw("(DashPattern 40 0,0,0,0)");
    line();
    writer.raw("(DashPattern 41 10,5)");
    line();
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0]->linetype(), u"LineType1");
    const auto user = lines[1]->linetypeId().safeOpenObject<PvDbLinetypeTableRecord>();
    EXPECT_EQ(user->getName(), u"LineType1");
    EXPECT_EQ(user->numDashes(), 2);
}

/// The numbers of layers and of dash patterns are a stream's own: the next sheet may give a number another name or
/// other dashes. A layer's name, met again, is the same layer.
TEST_P(W2dAttributes, EachSheetNumbersItsOwnLayersAndDashPatterns)
{
    writer.layer(1, "Doors");
    writer.raw("(DashPattern 40 10,5)");
    line();
    ASSERT_TRUE(readSheet(writer.bytes(), u"Layout1").complete);
    W2dStreamWriter next{GetParam()};
    next.layer(1, "Walls").polyline({{0, 0}, {10, 10}});
    next.layer(2, "Doors").raw("(DashPattern 40 30,5,5,5)").polyline({{0, 0}, {10, 10}});
    ASSERT_TRUE(readSheet(next.bytes(), u"Layout2").complete);

    const auto first = entitiesOf<PvDbPolyline>(u"Layout1");
    const auto second = entitiesOf<PvDbPolyline>(u"Layout2");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0]->layer(), u"Walls");
    EXPECT_EQ(second[1]->layerId(), first[0]->layerId());
    EXPECT_EQ(first[0]->linetypeId().safeOpenObject<PvDbLinetypeTableRecord>()->numDashes(), 2);
    EXPECT_EQ(second[1]->linetypeId().safeOpenObject<PvDbLinetypeTableRecord>()->numDashes(), 4);
}

TEST_P(W2dAttributes, InvisibleObjectsAreInvisibleEntities)
{
    writer.visible(false);
    line();
    writer.visible(true);
    line();
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->visibility(), PvDbVisibility::Invisible);
    EXPECT_EQ(lines[1]->visibility(), PvDbVisibility::Visible);
}

TEST_P(W2dAttributes, LayersAreMadeByNameWithTheCharactersNamesRefuse)
{
    line(); // on layer number 0, which has no layer object yet
    writer.layer(0, "walls");
    line();
    writer.layer(3, "A:B");
    line();
    writer.layer(4, "0");
    line();
    writer.layer(3); // back to the first, by its number alone
    line();
    writer.layer(5, "Joe's");
    line();
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]->layer(), u"0");
    EXPECT_EQ(lines[1]->layer(), u"walls");
    EXPECT_EQ(lines[2]->layer(), u"A_B");
    EXPECT_EQ(lines[3]->layer(), u"0");
    EXPECT_EQ(lines[4]->layer(), u"A_B");
    EXPECT_EQ(lines[5]->layer(), u"Joe_s");
}

TEST_P(W2dAttributes, ObjectNodesBecomeGroupsOfTheirEntities)
{
    writer.node(5, "");
    line();
    line();
    writer.nextNode();
    line();
    writer.node(-1, "");
    line();
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), 4u);
    const auto groups = database->getGroupDictionaryId().safeOpenObject<PvDbDictionary>();
    const auto group = groups->getAt<PvDbGroup>(u"Node5", PvDbOpenMode::Read);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->entityIds().size(), 2u);
    const auto next = groups->getAt<PvDbGroup>(u"Node6", PvDbOpenMode::Read);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->has(lines[2]->objectId()));
    EXPECT_FALSE(group->has(lines[3]->objectId()));
    EXPECT_FALSE(next->has(lines[3]->objectId()));
}

/// A sheet of many entities, whose polylines and texts join the drawing while the next ones are made, keeps the
/// stream's order, and each entity the group and the hyperlinks in force where it stands, appended at once (a hatch)
/// or later (a polyline, a text).
TEST_P(W2dAttributes, EntitiesOfALongSheetJoinInTheStreamsOrderWithTheirGroupsAndLinks)
{
    constexpr int kObjects = 2000;
    constexpr int kPerNode = 300;
    constexpr int kPerLink = 450;
    enum class Kind { Hatch, Text, Polyline };
    const auto kindOf = [](int i) {
        return i % 7 == 0 ? Kind::Hatch : i % 7 == 1 || i % 7 == 3 ? Kind::Text : Kind::Polyline;
    };
    const auto linked = [](int i) { return i / kPerLink % 2 == 0; };
    for (int i = 0; i < kObjects; ++i) {
        if (i % kPerNode == 0)
            writer.node(i / kPerNode, "");
        if (i % kPerLink == 0)
            writer.raw(linked(i) ? "(URL (1 'http://a.example/' 'A'))" : "(URL)");
        switch (kindOf(i)) {
        case Kind::Hatch: writer.fill(true).polyline({{i, 0}, {i + 1000, 0}, {i + 1000, 1000}}).fill(false); break;
        case Kind::Text: writer.text({i, 0}, "T" + std::to_string(i)); break;
        case Kind::Polyline: writer.polyline({{i, 0}, {i, 1000}}); break;
        }
    }
    const PvDwfSheetReport report = readSheet(writer.bytes());
    EXPECT_TRUE(report.complete) << PvString(report.reason).toUtf8();
    std::vector<PvDbEntityPtr> entities = entitiesOf();
    std::erase_if(entities, [](const PvDbEntityPtr& entity) { return pvCast<PvDbViewport>(entity.get()); });
    ASSERT_EQ(entities.size(), static_cast<std::size_t>(kObjects));
    const auto groups = database->getGroupDictionaryId().safeOpenObject<PvDbDictionary>();
    for (int i = 0; i < kObjects; ++i) {
        SCOPED_TRACE(i);
        const PvDbEntity& entity = *entities[i];
        switch (kindOf(i)) {
        case Kind::Hatch: EXPECT_TRUE(pvCast<PvDbHatch>(&entity)); break;
        case Kind::Text: {
            const auto text = pvCast<PvDbMText>(&entity);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->contents(), PvString::fromUtf8("T" + std::to_string(i)));
            break;
        }
        case Kind::Polyline: EXPECT_TRUE(pvCast<PvDbPolyline>(&entity)); break;
        }
        if (i > 0) {
            EXPECT_LT(entities[i - 1]->objectId().getHandle(), entity.objectId().getHandle());
        }
        const auto group =
            groups->getAt<PvDbGroup>(pvFormat(u"Node%d", static_cast<std::int64_t>(i / kPerNode)), PvDbOpenMode::Read);
        ASSERT_TRUE(group);
        EXPECT_TRUE(group->has(entity.objectId()));
        EXPECT_EQ(static_cast<bool>(entity.xData(u"PE_URL")), linked(i));
    }
}

/// A pass that cannot start the thread that appends its entities, as in a process with no room for a thread's stack,
/// appends each entity itself, in the stream's order.
TEST_P(W2dAttributes, APassThatCannotStartItsAppendingThreadAppendsTheEntitiesItself)
{
    if (!NoRoomForThreads::kPossible && !NoNewThreads::kPossible)
        GTEST_SKIP() << "no way here to keep a process from starting threads";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FreeProcessors freeProcessors;
    constexpr int kPolylines = 5;
    for (int i = 0; i < kPolylines; ++i)
        writer.polyline({{i, 0}, {i, 1000}});
    const std::vector<std::uint8_t> bytes = writer.bytes();
    const auto readWithoutRoom = [&] {
        PvDwfSheetReport report;
        if constexpr (NoRoomForThreads::kPossible) {
            const NoRoomForThreads bound;
            report = readSheet(bytes);
        } else {
            // A sanitizer needs room beyond the bound: the process is refused new threads alone.
            if (!NoNewThreads::forbid())
                std::exit(2);
            report = readSheet(bytes);
        }
        const auto polylines = entitiesOf<PvDbPolyline>();
        bool inOrder = polylines.size() == kPolylines;
        for (std::size_t i = 1; inOrder && i < polylines.size(); ++i)
            inOrder = polylines[i - 1]->getPointAt(0).x < polylines[i]->getPointAt(0).x;
        std::exit(report.complete && inOrder ? 0 : 1);
    };
    EXPECT_EXIT(readWithoutRoom(), testing::ExitedWithCode(0), "");
}

TEST_P(W2dAttributes, FillPatternsChooseTheHatchPattern)
{
    writer.fill(true).raw("(FillPattern Crosshatch)");
    writer.polyline({{0, 0}, {1000, 0}, {1000, 1000}});
    writer.raw("(FillPattern Slant_Left)");
    writer.polyline({{0, 0}, {1000, 0}, {1000, 1000}});
    readSheet(writer.bytes());
    const auto hatches = entitiesOf<PvDbHatch>();
    ASSERT_EQ(hatches.size(), 2u);
    EXPECT_EQ(hatches[0]->patternName(), u"NET");
    EXPECT_EQ(hatches[1]->patternName(), u"ANSI31");
    EXPECT_NEAR(hatches[1]->patternAngle(), std::numbers::pi / 2, 1e-9);
}

TEST_P(W2dAttributes, TheBackgroundIsGivenWithRedInTheLowByte)
{
    writer.raw("(Background 255,128,0,255)");
    line();
    readSheet(writer.bytes());
    ASSERT_TRUE(background);
    EXPECT_EQ(*background, 0x0080FF);
}

} // namespace

namespace {

TEST_P(W2dAttributes, UrlsBecomeTheEntitysHyperlinksInTheirOrder)
{
    writer.raw("(URL (1 'http://a.example/' 'First') (2 'http://b.example/' ''))");
    line();
    writer.raw("(URL)");
    line();
    const auto lines = readPolylines();
    ASSERT_EQ(lines.size(), 2u);
    const PvDbEntityHyperlinkPE& hyperlinks = *pvQuery<PvDbEntityHyperlinkPE>(lines[0].get());
    const PvSmartPtr<PvDbHyperlinkCollection> links = hyperlinks.getHyperlinkCollection(*lines[0], false);
    ASSERT_EQ(links->count(), 2);
    EXPECT_EQ(links->item(0)->name(), u"http://a.example/");
    EXPECT_EQ(links->item(0)->description(), u"First");
    EXPECT_EQ(links->item(1)->name(), u"http://b.example/");
    EXPECT_EQ(links->item(1)->description(), u"");
    for (int i = 0; i < links->count(); ++i)
        EXPECT_EQ(links->item(i)->subLocation(), u"") << i;
    EXPECT_FALSE(hyperlinks.hasHyperlink(*lines[1]));

    // Kept as the drawing keeps the hyperlinks that it is given: the same links given to the other line read alike.
    const auto other = lines[1]->objectId().safeOpenObject<PvDbPolyline>(PvDbOpenMode::Write);
    hyperlinks.setHyperlinkCollection(*other, *links);
    const auto groups = [](const PvDbEntity& entity) {
        std::vector<std::pair<int, std::string>> found;
        for (const PvResBuf& item : PvResBufChain(entity.xData(u"PE_URL")))
            found.emplace_back(item.restype(), item.getString().toUtf8());
        return found;
    };
    EXPECT_EQ(groups(*lines[0]), groups(*other));
}

/// Links of more text than an entity's extended data holds leave the entities that they apply to without hyperlinks,
/// as the drawing would drop them, and the sheet tells so once: the sheet reads in the time of its own size, where
/// each entity made the links into data of its own to be dropped, with a warning each.
TEST_P(W2dAttributes, LinksMoreThanAnEntityCanHoldAreLeftOffOnceForTheSheet)
{
    constexpr int kLinks = 2000; // 18 characters each, more than the 16,384 bytes of an entity's extended data
    constexpr int kLines = 3000;
    std::string list = "(URL";
    for (int k = 0; k < kLinks; ++k)
        list += " (" + std::to_string(k) + " 'http://a.example/' 'x')";
    writer.raw(list + ")");
    for (int k = 0; k < kLines; ++k)
        line();
    writer.raw("(URL (1 'http://b.example/' 'Kept'))");
    line();
    const auto start = std::chrono::steady_clock::now();
    const auto lines = readPolylines();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(lines.size(), kLines + 1u);
    const PvDbEntityHyperlinkPE& hyperlinks = *pvQuery<PvDbEntityHyperlinkPE>(lines[0].get());
    EXPECT_FALSE(hyperlinks.hasHyperlink(*lines[0]));
    EXPECT_FALSE(hyperlinks.hasHyperlink(*lines[kLines - 1]));
    EXPECT_EQ(hyperlinks.getHyperlinkCount(*lines[kLines]), 1);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("links of 2000 items"), std::string::npos) << host.warnings[0];
}

} // namespace
