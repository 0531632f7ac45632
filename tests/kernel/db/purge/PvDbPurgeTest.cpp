#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

/// A new drawing with a layer that two lines use and one that nothing uses.
class Purge : public testing::Test
{
protected:
    Purge()
    {
        drawing->initialize(true);
        used = addLayer(u"Used");
        unused = addLayer(u"Unused");
        for (int line = 0; line < 2; ++line)
            addLine(used);
    }

    PvDbObjectId addLayer(const PvString& name)
    {
        const auto table = drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLayerTableRecord> layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(name);
        return table->add(layer.get());
    }

    void addLine(PvDbObjectId layer)
    {
        const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(), PvGePoint3d(1, 0, 0));
        line->applyDatabaseDefaults(drawing.get());
        line->setLayer(layer);
        model->appendEntity(line);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    PvDbObjectId used;
    PvDbObjectId unused;
};

TEST_F(Purge, KeepsWhatNothingHoldsByAHardReference)
{
    PvDbObjectIdArray ids{used, unused, drawing->getLinetypeContinuousId(), drawing->getModelSpaceId()};
    drawing->purge(ids);
    // The header points at the linetype and at model space.
    EXPECT_THAT(ids, ElementsAre(unused));
}

/// The header points at the current records, those that the variable dictionary of a file keeps among them.
TEST_F(Purge, KeepsTheCurrentRecordsOfTheHeader)
{
    PvDbHeaderValues& values = drawing->header().stored();
    const auto styles = drawing->getDictionaryId(PvDbWellKnown::MLeaderStyleDictionary, true)
                            .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    values.CMLEADERSTYLE = styles->setAt(u"Current", pvCreate<PvDbMLeaderStyle>().get());
    const std::pair<const char*, PvDbObjectId> kCurrent[] = {
        {"CLAYER", values.CLAYER},     {"TEXTSTYLE", values.TEXTSTYLE},         {"DIMSTYLE", values.DIMSTYLE},
        {"CMLSTYLE", values.CMLSTYLE}, {"CMLEADERSTYLE", values.CMLEADERSTYLE},
    };
    for (const auto& [name, current] : kCurrent) {
        ASSERT_TRUE(current) << name;
        PvDbObjectIdArray ids{current, unused};
        drawing->purge(ids);
        EXPECT_THAT(ids, ElementsAre(unused)) << name;
    }
}

TEST_F(Purge, CountsHardReferencesIntoTheLastPlaceOfAnId)
{
    const PvDbObjectIdArray ids{used, unused, used};
    std::vector<std::uint32_t> counters{10, 10, 10};
    drawing->countHardReferences(ids, counters);
    EXPECT_THAT(counters, ElementsAre(10, 10, 12)) << "the two lines, counted once, into the later place";
}

TEST_F(Purge, LeavesNoMarksForTheNextWalk)
{
    PvDbObjectIdArray first{unused};
    drawing->purge(first);
    addLine(unused);
    PvDbObjectIdArray second{unused};
    drawing->purge(second);
    EXPECT_TRUE(second.empty());
    PvDbObjectIdArray third{used};
    drawing->countHardReferences(third, {});
    EXPECT_THAT(third, ElementsAre(used)) << "no counters, no walk";
}

} // namespace
