#include "kernel/gi/conveyor/PvGiTraitsRecorder.h"

#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"

#include <gmock/gmock.h>

namespace {

namespace Change = PvGiTraitChange;

/// Appends to a metafile, and counts what it appends.
struct MetafileSink : PvGiRecordSink {
    PvSmartPtr<PvGiGeometryMetafile> metafile = pvCreate<PvGiGeometryMetafile>();
    PvGiGeometryMetafile::Record* tail = nullptr;
    std::vector<const PvGiGeometryMetafile::Record*> records;

    void addRecord(std::unique_ptr<PvGiGeometryMetafile::Record> record) override
    {
        records.push_back(record.get());
        tail = metafile->append(tail, std::move(record));
    }
    /// How many were appended since the last call.
    std::size_t taken()
    {
        const std::size_t count = records.size();
        records.clear();
        return count;
    }
};

/// Keeps the traits it had each time it heard they changed, and keeps traits for ByBlock as a device that plays
/// recordings does.
struct AnnouncingContext : PvGiBaseVectorizer {
    std::vector<PvGiSubEntityTraitsData> announced;
    PvGiSubEntityTraits byBlock;
    void onTraitsModified() override { announced.push_back(traitsData()); }
    PvGiSubEntityTraits* playbackByBlockTraits() override { return &byBlock; }
};

PvDbStub* stub(std::uintptr_t n)
{
    return reinterpret_cast<PvDbStub*>(n * 16);
}

class TraitsRecorder : public testing::Test
{
protected:
    PvGiTraitsRecorderForSubEntityTraits recorder;
    MetafileSink sink;
    PvGiSubEntityTraitsData traits;
    AnnouncingContext context;

    /// Plays what was recorded so far into a fresh context.
    void play()
    {
        context.announced.clear();
        context.resetTraitsData();
        sink.metafile->play(PvGiEmptyGeometry::instance(), context);
    }
};

TEST_F(TraitsRecorder, StartsEachMetafileWithAWholeSetAndThenRecordsOnlyWhatChanged)
{
    traits.color = PvCmEntityColor::fromRgb(0x102030);
    traits.layer = stub(1);
    traits.lineWeight = PvLineWeight(50);
    ASSERT_TRUE(recorder.record(sink, traits, nullptr));
    EXPECT_EQ(sink.taken(), 1u);
    EXPECT_FALSE(recorder.record(sink, traits, nullptr)) << "nothing changed";

    traits.color = PvCmEntityColor::fromIndex(3);
    EXPECT_EQ(recorder.changes(traits, nullptr), Change::kColor);
    ASSERT_TRUE(recorder.record(sink, traits, nullptr));
    EXPECT_EQ(sink.taken(), 1u);

    traits.color = PvCmEntityColor::fromIndex(4);
    traits.layer = stub(2);
    EXPECT_EQ(recorder.changes(traits, nullptr), Change::kLayer) << "the layer's record carries the colour";
    traits.lineType = stub(3);
    traits.lineTypeScale = 2.5;
    traits.transparency = PvCmTransparency::fromAlpha(100);
    ASSERT_TRUE(recorder.record(sink, traits, nullptr));
    EXPECT_EQ(sink.taken(), 3u);

    play();
    ASSERT_EQ(context.announced.size(), 3u) << "once per change set, by its last record";
    EXPECT_EQ(context.announced[1].color, PvCmEntityColor::fromIndex(3));
    EXPECT_EQ(context.announced[2].color, traits.color);
    EXPECT_EQ(context.announced[2].layer, stub(2));
    EXPECT_EQ(context.announced[2].lineType, stub(3));
    EXPECT_EQ(context.announced[2].lineTypeScale, 2.5);
    EXPECT_EQ(context.announced[2].lineWeight, PvLineWeight(50));
    EXPECT_EQ(context.announced[2].transparency, traits.transparency);

    recorder.reset();
    ASSERT_TRUE(recorder.record(sink, traits, nullptr));
    EXPECT_EQ(sink.taken(), 1u) << "a new metafile starts with a whole set, unchanged traits or not";
}

TEST_F(TraitsRecorder, RecordsAWholeSetForEightChangedKinds)
{
    recorder.record(sink, traits, nullptr);
    sink.taken();
    PvGiSubEntityTraitsData seven = traits;
    seven.color = PvCmEntityColor::fromIndex(1);
    seven.fillType = PvGiFillType::Always;
    seven.lineType = stub(1);
    seven.lineWeight = PvLineWeight(30);
    seven.material = stub(2);
    seven.visualStyle = stub(3);
    seven.shadowFlags = 2;
    recorder.record(sink, seven, nullptr);
    EXPECT_EQ(sink.taken(), 7u);

    PvGiSubEntityTraitsData eight = seven;
    for (auto* id : {&eight.layer, &eight.lineType, &eight.plotStyleNameId, &eight.material, &eight.visualStyle})
        *id = stub(9);
    eight.plotStyleNameType = PvGiPlotStyleNameType::ById;
    eight.selectionFlags = 1;
    eight.sectionable = true;
    eight.selectionGeom = true;
    EXPECT_EQ(std::popcount(recorder.changes(eight, nullptr)), 8);
    recorder.record(sink, eight, nullptr);
    EXPECT_EQ(sink.taken(), 1u);

    play();
    ASSERT_EQ(context.announced.size(), 3u);
    EXPECT_EQ(context.announced[1].shadowFlags, 2u);
    EXPECT_EQ(context.announced[2].plotStyleNameId, stub(9));
    EXPECT_TRUE(context.announced[2].sectionable);
    EXPECT_EQ(context.announced[2].selectionFlags, 1);
}

TEST_F(TraitsRecorder, RepeatsMappersAndForcedKindsWhateverTheComparison)
{
    traits.mapper = PvGiMapper{};
    recorder.record(sink, traits, nullptr);
    sink.taken();
    EXPECT_EQ(recorder.changes(traits, nullptr), Change::kMapper) << "equal mappers still count as changed";

    const std::uint16_t colors[] = {1};
    const PvGiFaceAttributes faces{.colors = colors};
    recorder.setForcedBits(PvGiTraitsRecorderForSubEntityTraits::computeForcedBits(nullptr, &faces, nullptr));
    EXPECT_EQ(recorder.forcedBits(), Change::kColor);
    recorder.record(sink, traits, nullptr);
    EXPECT_EQ(sink.taken(), 2u) << "colour and mapper";
    EXPECT_EQ(recorder.forcedBits(), 0u);

    traits.mapper.reset();
    recorder.record(sink, traits, nullptr);
    EXPECT_EQ(recorder.changes(traits, nullptr), 0u) << "neither has a mapper";
}

TEST_F(TraitsRecorder, RecordsFillPlaneAndSecondaryColourFromTheTraitsLastAndUnannounced)
{
    PvGiSubEntityTraits source;
    recorder.record(sink, traits, &source);
    sink.taken();

    const PvGeVector3d up(0, 0, 1);
    source.setFillPlane(&up);
    traits.fillType = PvGiFillType::Always;
    recorder.record(sink, traits, &source);
    EXPECT_EQ(sink.taken(), 2u);
    play();
    EXPECT_EQ(context.announced.size(), 1u) << "only the whole set announced; the fill plane came last";
    ASSERT_TRUE(context.fillPlane());
    EXPECT_EQ(*context.fillPlane(), up);
    EXPECT_EQ(context.fillType(), PvGiFillType::Always);

    source.setSecondaryTrueColor(PvCmEntityColor::fromIndex(5));
    EXPECT_EQ(recorder.changes(traits, &source), 0u) << "without the secondary fill flag the colour is no trait";
    traits.drawFlags = PvGiDrawFlag::SecondaryColorFill;
    source.setDrawFlags(traits.drawFlags);
    recorder.record(sink, traits, &source);
    EXPECT_EQ(sink.taken(), 2u) << "draw flags and secondary colour";
    EXPECT_EQ(recorder.changes(traits, &source), 0u) << "a change is seen once";
    play();
    EXPECT_EQ(context.secondaryTrueColor(), PvCmEntityColor::fromIndex(5));
}

/// The traits that ByBlock stands for are recorded only while the recorder is enabled, and play into the traits the
/// context keeps for ByBlock, announcing nothing: the sub-entity traits stay as they were.
TEST_F(TraitsRecorder, RecordsTheTraitsForByBlockOnlyWhileEnabledAndPlaysThemApart)
{
    PvGiTraitsRecorderForByBlockTraits byBlock;
    traits.color = PvCmEntityColor::fromIndex(1);
    EXPECT_FALSE(byBlock.isEnabled());
    EXPECT_FALSE(byBlock.record(sink, traits, nullptr));
    EXPECT_EQ(sink.taken(), 0u);

    byBlock.setEnabled(true);
    EXPECT_TRUE(byBlock.record(sink, traits, nullptr));
    traits.lineWeight = PvLineWeight::W050;
    EXPECT_TRUE(byBlock.record(sink, traits, nullptr));
    EXPECT_EQ(sink.taken(), 2u) << "a whole set, then the lineweight";
    play();
    EXPECT_TRUE(context.announced.empty());
    EXPECT_EQ(context.byBlock.trueColor(), PvCmEntityColor::fromIndex(1));
    EXPECT_EQ(context.byBlock.lineWeight(), PvLineWeight::W050);
    EXPECT_EQ(context.trueColor(), PvGiSubEntityTraits().trueColor());

    byBlock.reset();
    EXPECT_FALSE(byBlock.isEnabled()) << "each metafile starts with it disabled";
}

/// Equal traits share one whole set, whichever traits came between; a full store starts afresh and still hands out
/// the traits asked for.
TEST(TraitsSnapshots, ShareOneSetForEqualTraits)
{
    PvGiTraitsSnapshots snapshots;
    PvGiSubEntityTraitsData red, blue;
    red.color = PvCmEntityColor::fromIndex(1);
    blue.color = PvCmEntityColor::fromIndex(5);
    const PvGiTraitsSnapshot first = snapshots.of(red);
    EXPECT_NE(snapshots.of(blue), first);
    EXPECT_EQ(snapshots.of(red), first);

    for (std::size_t i = 0; i <= PvGiTraitsSnapshots::kMostKept; ++i) {
        PvGiSubEntityTraitsData own;
        own.color = PvCmEntityColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7);
        EXPECT_EQ(*snapshots.of(own), own);
    }
    EXPECT_EQ(*snapshots.of(red), red);
}

} // namespace
