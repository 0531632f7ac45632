#include "kernel/db/services/PvDbHyperlink.h"

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

struct Drawing {
    Drawing()
    {
        database->initialize();
        const auto line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0));
        line->applyDatabaseDefaults(database.get());
        lineId =
            database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(line);
    }

    PvDbEntityHyperlinkPE& links() const
    {
        auto* found = pvQuery<PvDbEntityHyperlinkPE>(lineId.safeOpenObject().get());
        EXPECT_TRUE(found);
        return *found;
    }
    void setData(PvResBufChain items) const
    {
        pvDbNewRegApp(*database, u"PE_URL");
        lineId.safeOpenObject(PvDbOpenMode::Write)
            ->setXData(PvResBufChain().append(1001, u"PE_URL").append(items.head()).head());
    }
    std::vector<std::string> read(bool oneOnly = false) const
    {
        const auto collection = links().getHyperlinkCollection(*lineId.safeOpenObject(), oneOnly);
        std::vector<std::string> texts;
        for (int i = 0; i < collection->count(); ++i) {
            const PvDbHyperlink& link = *collection->item(i);
            texts.push_back(link.name().toUtf8() + "|" + link.description().toUtf8() + "|" +
                            link.subLocation().toUtf8() + "|" + std::to_string(link.nestedLevel()));
        }
        return texts;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvDbObjectId lineId;
};

} // namespace

TEST(Hyperlinks, TheCollectionKeepsItsOrderAndRefusesBadIndexes)
{
    RunningKernel kernel;
    const auto links = pvCreate<PvDbHyperlinkCollection>();
    links->addTail(u"b", {}, {});
    links->addHead(u"a", {}, {});
    links->insertAt(5, u"far", {}, {});
    EXPECT_EQ(links->count(), 2);
    links->insertAt(2, u"c", {}, {});
    links->insertAt(1, u"ab", {}, {});
    std::vector<PvString> names;
    for (int i = 0; i < links->count(); ++i)
        names.push_back(links->item(i)->name());
    EXPECT_EQ(names, (std::vector<PvString>{u"a", u"ab", u"b", u"c"}));
    EXPECT_EQ(errorOf([&] { links->insertAt(-1, u"x", {}, {}); }), PvResult::InvalidIndex);
    EXPECT_EQ(errorOf([&] { links->removeAt(4); }), PvResult::InvalidIndex);
    links->removeHead();
    links->removeTail();
    EXPECT_EQ(links->item(0)->name(), u"ab");

    const auto empty = pvCreate<PvDbHyperlinkCollection>();
    EXPECT_EQ(errorOf([&] { empty->removeTail(); }), PvResult::InvalidIndex);
    EXPECT_EQ(errorOf([&] { empty->removeHead(); }), PvResult::InvalidIndex);
}

TEST(Hyperlinks, DisplayTheDescriptionElseTheNameAndPlace)
{
    EXPECT_EQ(PvDbHyperlink(u"n", u"", u"s").displayString(), u"n - s");
    EXPECT_EQ(PvDbHyperlink(u"n", u"d", u"s").displayString(), u"d");
    EXPECT_EQ(PvDbHyperlink(u"n", u"", u"").displayString(), u"n");
}

TEST(Hyperlinks, WriteAndReadTheExtendedDataOfAnEntity)
{
    Drawing drawing;
    EXPECT_FALSE(drawing.links().hasHyperlink(*drawing.lineId.safeOpenObject()));
    const auto links = pvCreate<PvDbHyperlinkCollection>();
    links->addTail(u"site.html", u"Home", u"");
    links->addTail(u"plan.dwg", u"", u"Kitchen");
    links->addTail(u"spec.pdf", u"Specification", u"page 3");
    drawing.links().setHyperlinkCollection(*drawing.lineId.safeOpenObject(PvDbOpenMode::Write), *links);

    EXPECT_EQ(
        groupsIn(drawing.lineId.safeOpenObject()->xData(u"PE_URL")),
        (std::vector<std::string>{"1001=PE_URL", "1000=site.html", "1002={", "1000=Home", "1002=}", "1000=plan.dwg",
                                  "1000=spec.pdf", "1002={", "1000=Specification", "1000=page 3", "1002=}"}));
    EXPECT_EQ(drawing.read(),
              (std::vector<std::string>{"site.html|Home||0", "plan.dwg|||0", "spec.pdf|Specification|page 3|0"}));
    EXPECT_EQ(drawing.read(true), std::vector<std::string>{"site.html|Home||0"});
    EXPECT_EQ(drawing.links().getHyperlinkCount(PvDbObjectIdArray{drawing.lineId, drawing.lineId}), 6);
    EXPECT_TRUE(drawing.links().hasHyperlink(PvDbObjectIdArray{drawing.lineId}));
}

TEST(Hyperlinks, ReadWhatFitsOfDataThatOthersWrote)
{
    const std::pair<PvResBufChain, std::vector<std::string>> cases[] = {
        {PvResBufChain().append(1000, u"a").append(1000, u"b"), {"a|||0", "b|||0"}},
        {PvResBufChain().append(1000, u"a").append(1002, u"{").append(1000, u"d"), {}},
        {PvResBufChain()
             .append(1000, u"a")
             .append(1002, u"{")
             .append(1000, u"d")
             .append(1002, u"{")
             .append(1070, std::int16_t{2})
             .append(1002, u"}")
             .append(1002, u"}")
             .append(1000, u"b"),
         {"a|d||2"}},
        {PvResBufChain().append(1070, std::int16_t{1}).append(1000, u"a"), {}},
    };
    for (const auto& [items, expected] : cases) {
        Drawing drawing;
        drawing.setData(items);
        EXPECT_EQ(drawing.read(), expected) << groupsIn(items.head()).size();
    }
}
