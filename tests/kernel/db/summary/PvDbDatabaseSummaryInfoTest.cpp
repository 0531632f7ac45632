#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"

#include "kernel/db/objects/PvDbXrecord.h"
#include "tests/kernel/db/TestDatabase.h"

namespace {

std::vector<std::pair<std::string, std::string>> pairsOf(const PvDbDatabaseSummaryInfo& info)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < info.numCustomProperties(); ++i)
        pairs.emplace_back(info.customProperty(i).key.toUtf8(), info.customProperty(i).value.toUtf8());
    return pairs;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

/// The xrecord "DWGPROPS" as files up to R2000 hold it, with the given custom items.
void addDwgProps(TestDatabase& test, int firstGroup, std::initializer_list<PvStringView> customItems)
{
    PvResBufChain items;
    items.append(firstGroup, PvString(firstGroup == 1 ? u"DWGPROPS COOKIE" : u"Title first"))
        .append(3, PvString(u"Subject"))
        .append(6, PvString(u"Comments"))
        .append(7, PvString(u"Keywords"))
        .append(8, PvString(u"alber"));
    int group = 300;
    for (const PvStringView item : customItems)
        items.append(group++, PvString(item));
    items.append(41, 2459632.47).append(1, PvString(u"http://base/")).append(90, std::int32_t{0});
    const auto xrecord = pvCreate<PvDbXrecord>();
    xrecord->setFromResBufChain(items.head());
    test.root()->setAt(u"DWGPROPS", xrecord.get());
}

} // namespace

TEST(PvDbDatabaseSummaryInfo, KeysAreExactAndIndexesChecked)
{
    const auto info = pvCreate<PvDbDatabaseSummaryInfo>();
    info->addCustomProperty(u"A", u"1");
    info->addCustomProperty(u"A", u"2");
    PvString value = u"stale";
    EXPECT_TRUE(info->customProperty(u"A", value));
    EXPECT_EQ(value, u"1");
    EXPECT_FALSE(info->customProperty(u"a", value));
    EXPECT_TRUE(value.isEmpty());

    info->setCustomProperty(u"A", u"3");
    info->setCustomProperty(u"B", u"4");
    EXPECT_EQ(pairsOf(*info), (Pairs{{"A", "3"}, {"A", "2"}, {"B", "4"}}));
    EXPECT_TRUE(info->removeCustomProperty(u"A"));
    EXPECT_FALSE(info->removeCustomProperty(u"b"));
    info->removeCustomProperty(0);
    EXPECT_EQ(pairsOf(*info), (Pairs{{"B", "4"}}));

    info->setCustomProperty(3, u"K", u"V");
    EXPECT_EQ(pairsOf(*info), (Pairs{{"B", "4"}, {"", ""}, {"", ""}, {"K", "V"}}));
    for (const int index : {-1, 4}) {
        EXPECT_EQ(errorOf([&] { info->customProperty(index); }), PvResult::InvalidIndex);
        EXPECT_EQ(errorOf([&] { info->removeCustomProperty(index); }), PvResult::InvalidIndex);
    }
    EXPECT_EQ(errorOf([&] { info->setCustomProperty(-1, u"K", u"V"); }), PvResult::InvalidIndex);
}

TEST(PvDbDatabaseSummaryInfo, ReachesTheDrawingOnlyWhenPut)
{
    TestDatabase test;
    const auto first = pvDbGetSummaryInfo(test.database.get());
    EXPECT_EQ(first->database(), test.database.get());
    EXPECT_TRUE(first->title().isEmpty());
    EXPECT_EQ(first->numCustomProperties(), 0);

    first->setTitle(u"Plan");
    first->addCustomProperty(u"Sheet", u"A1");
    EXPECT_TRUE(pvDbGetSummaryInfo(test.database.get())->title().isEmpty());
    pvDbPutSummaryInfo(first.get());
    first->setTitle(u"Changed after the put");
    const auto second = pvDbGetSummaryInfo(test.database.get());
    EXPECT_EQ(second->title(), u"Plan");
    EXPECT_EQ(pairsOf(*second), (Pairs{{"Sheet", "A1"}}));

    EXPECT_EQ(errorOf([] { pvDbGetSummaryInfo(nullptr); }), PvResult::NullObjectPointer);
    EXPECT_EQ(errorOf([] { pvDbPutSummaryInfo(nullptr); }), PvResult::NullObjectPointer);
    EXPECT_EQ(errorOf([] { pvDbPutSummaryInfo(pvCreate<PvDbDatabaseSummaryInfo>().get()); }), PvResult::NoDatabase);
}

TEST(PvDbDatabaseSummaryInfo, UndoBringsBackWhatAPutReplaced)
{
    TestDatabase test;
    const auto info = pvDbGetSummaryInfo(test.database.get());
    info->setAuthor(u"First");
    info->addCustomProperty(u"B", u"2");
    info->addCustomProperty(u"A", u"1");
    pvDbPutSummaryInfo(info.get());

    test.beginUndoStep();
    info->setAuthor(u"Second");
    info->removeCustomProperty(0);
    pvDbPutSummaryInfo(info.get());
    test.undo();

    const auto restored = pvDbGetSummaryInfo(test.database.get());
    EXPECT_EQ(restored->author(), u"First");
    EXPECT_EQ(pairsOf(*restored), (Pairs{{"B", "2"}, {"A", "1"}}));
}

TEST(PvDbDatabaseSummaryInfo, TakesTheXrecordOfOlderFilesAndRemovesIt)
{
    struct Case {
        int firstGroup;
        std::initializer_list<PvStringView> customItems;
        Pairs expected;
    };
    const Case cases[] = {
        {1, {u"a=b=c", u"=", u"=x", u"novalue", u"k="}, {{"a", "b=c"}, {"", "x"}, {"k", ""}}},
        // No cookie: the first item is data.
        {2, {}, {}},
    };
    for (const Case& entry : cases) {
        TestDatabase test;
        addDwgProps(test, entry.firstGroup, entry.customItems);
        pvDbSummaryInfoFromDwgProps(*test.database);

        const auto info = pvDbGetSummaryInfo(test.database.get());
        EXPECT_EQ(info->title(), entry.firstGroup == 1 ? u"" : u"Title first");
        EXPECT_EQ(info->subject(), u"Subject");
        EXPECT_EQ(info->comments(), u"Comments");
        EXPECT_EQ(info->keywords(), u"Keywords");
        EXPECT_EQ(info->lastSavedBy(), u"alber");
        EXPECT_EQ(info->hyperlinkBase(), u"http://base/");
        EXPECT_EQ(pairsOf(*info), entry.expected);
        EXPECT_FALSE(test.root()->has(u"DWGPROPS"));
    }
}

TEST(PvDbDatabaseSummaryInfo, WritesTheFirstTenPairsToTheXrecord)
{
    TestDatabase test;
    pvDbSummaryInfoToDwgProps(*test.database);
    EXPECT_FALSE(test.root()->has(u"DWGPROPS"));

    const auto info = pvDbGetSummaryInfo(test.database.get());
    info->setTitle(u"Plan");
    info->setComments(u"Comments");
    for (int i = 0; i < 12; ++i)
        info->addCustomProperty(u"k" + PvString::fromUtf8(std::to_string(i)), u"v");
    pvDbPutSummaryInfo(info.get());
    pvDbSummaryInfoToDwgProps(*test.database);

    const auto xrecord = test.root()->getAt<PvDbXrecord>(u"DWGPROPS", PvDbOpenMode::Read);
    ASSERT_TRUE(xrecord);
    std::map<int, std::vector<std::string>> groups;
    for (const PvResBuf& item : PvResBufChain(xrecord->resBufChain()))
        groups[item.restype()].push_back(item.restype() == 90                     ? std::to_string(item.getInt32())
                                         : item.type() == PvDxfCode::Type::Double ? "date"
                                                                                  : item.getString().toUtf8());
    EXPECT_EQ(groups[1], (std::vector<std::string>{"DWGPROPS COOKIE", ""}));
    EXPECT_EQ(groups[2], std::vector<std::string>{"Plan"});
    EXPECT_EQ(groups[6], std::vector<std::string>{"Comments"});
    EXPECT_EQ(groups[300], std::vector<std::string>{"k0=v"});
    EXPECT_EQ(groups[309], std::vector<std::string>{"k9=v"});
    EXPECT_EQ(groups[90], std::vector<std::string>{"10"});

    // Back again, the ten pairs come out as they went in.
    pvDbSummaryInfoFromDwgProps(*test.database);
    EXPECT_EQ(pvDbGetSummaryInfo(test.database.get())->numCustomProperties(), 12 + 10);
}
