#include "kernel/db/values/PvDbDataItems.h"

#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

using enum PvDbDataItems::Kind;
using enum PvDbDataItems::Form;

TEST(PvDbDataItems, PacksItemsAsDwgFilesDo)
{
    const std::pair<PvDbDataItems, std::string> cases[] = {
        {PvDbDataItems(XData, Classic, {0, 2, 0, 30, 'a', 0xE9}), "1000=a\u00E9"},
        {PvDbDataItems(XData, R21, {0, 1, 0, 0x2D, 0x4E}), "1000=\u4E2D"},
        {PvDbDataItems(XData, R21, {2, 0, 70, 0xFE, 0xFF, 4, 1, 0xAB, 2, 1}), "1002={ 1070=-2 1004=AB 1002=}"},
        {PvDbDataItems(XData, R21, {5, 0, 0, 0, 0, 0, 0, 1, 2}), "1005=102"},
        {PvDbDataItems(Xrecord, R21, {0x4A, 1, 2, 1, 0, 0, 0, 0, 0, 0}), "330=102"},
        {PvDbDataItems(Xrecord, R21, {0xED, 3, 1, 0, 'F', 0}), "1005=F"},
    };
    for (const auto& [items, expected] : cases) {
        EXPECT_EQ(describeChain(items.toChain()), expected);
        const auto otherForm = items.form() == Classic ? R21 : Classic;
        EXPECT_EQ(items.convertedTo(otherForm).convertedTo(items.form()).bytes(), items.bytes()) << expected;
    }
}

TEST(PvDbDataItems, DecodesTextByItsOwnCodePageAndWithoutItsTerminator)
{
    EXPECT_EQ(describeChain(PvDbDataItems(XData, Classic, {0, 3, 0, 29, 0xC6, 0, 'x'}).toChain()), "1000=\u0416");
    EXPECT_EQ(describeChain(PvDbDataItems(XData, R21, {0, 2, 0, 'a', 0, 0, 0}).toChain()), "1000=a");
}

TEST(PvDbDataItems, NeverReadsBeyondItemsThatAreCutShort)
{
    for (const PvResBuf& item : PvResBufChain(chainOfEveryType())) {
        for (const auto form : {Classic, R21}) {
            PvDbDataItems whole(Xrecord, form);
            whole.append(item);
            for (PvBinaryData bytes = whole.bytes(); bytes.pop_back(), !bytes.empty();)
                EXPECT_EQ(codeThrownBy([&] { PvDbDataItems(Xrecord, form, bytes).toChain(); }), PvResult::InvalidIndex);
        }
    }
    EXPECT_EQ(codeThrownBy([] { PvDbDataItems(XData, R21, {6, 0}).toChain(); }), PvResult::InvalidGroupCode);
}

TEST(PvDbDataItems, SplitsLongChunksAndRefusesWhatDoesNotFit)
{
    PvDbDataItems items(XData);
    EXPECT_EQ(codeThrownBy([&] { items.append(*PvResBuf::create(70, 1)); }), PvResult::InvalidIndex);
    EXPECT_EQ(codeThrownBy([&] { items.append(*PvResBuf::create(1000, PvString(32768, u'x'))); }),
              PvResult::StringTooLong);
    items.append(*PvResBuf::create(1004, PvBinaryData(300)));
    EXPECT_EQ(items.toChain()->getBinaryChunk().size(), 255u);
    EXPECT_EQ(items.toChain()->next()->getBinaryChunk().size(), 45u);
}

} // namespace
