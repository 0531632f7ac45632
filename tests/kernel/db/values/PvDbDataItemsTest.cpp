#include "kernel/db/values/PvDbDataItems.h"

#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST(PvDbDataItems, ReadsDamagedNumbersAsZeroAndOnlyBracesAsControlStrings)
{
    for (const double stored : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::denorm_min(), -0.0}) {
        PvDbDataItems items(XData, Classic);
        items.append(*PvResBuf::create(1040, stored));
        items.append(*PvResBuf::create(1010, PvGePoint3d(1.5, stored, 2.5)));
        const PvResBufPtr chain = items.toChain();
        EXPECT_EQ(chain->getDouble(), 0.0) << stored;
        EXPECT_FALSE(std::signbit(chain->getDouble())) << stored;
        EXPECT_EQ(chain->next()->getPoint3d(), PvGePoint3d(1.5, 0.0, 2.5)) << stored;
    }
    PvDbDataItems braces(XData);
    for (const PvStringView text : {u"}", u"{", u"x"})
        braces.append(*PvResBuf::create(1002, text));
    EXPECT_EQ(braces.bytes(), (PvBinaryData{2, 1, 2, 0, 2, 0}));
    EXPECT_EQ(describeChain(braces.toChain()), "1002=} 1002={ 1002={");
}

// Restypes from 5000 up are no group codes: their ids cannot come back from a handle, so they come back empty.
TEST(PvDbDataItems, GivesAnIdItemAt5000OrAboveNoValue)
{
    const PvDbDataItems items(Xrecord, R21, {0x8E, 0x13, 1, 2, 3, 4, 5, 6, 7, 8});
    const PvResBufPtr item = items.toChain();
    EXPECT_EQ(item->restype(), 5006);
    EXPECT_TRUE(item->getHandle().isNull());
    EXPECT_FALSE(item->next());
}

} // namespace
