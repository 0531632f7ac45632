#include "kernel/db/io/dwg/r12/PvDwgR12XData.h"

#include "kernel/runtime/PvError.h"
#include "tests/kernel/db/TestDatabase.h"

#include <bit>
#include <gtest/gtest.h>

namespace {

PvString name(std::u16string_view prefix, std::int16_t number)
{
    if (number > 2)
        throw PvError(PvResult::InvalidIndex);
    return PvString(prefix) + PvString::fromUtf8(std::to_string(number));
}

PvResBufPtr chainOf(const PvBinaryData& bytes)
{
    return pvDwgR12XDataChain(
        bytes, PvCodePageIndex{}, [](std::int16_t number) { return name(u"APP", number); },
        [](std::int16_t number) { return name(u"LAYER", number); });
}

void appendDouble(PvBinaryData& bytes, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

} // namespace

TEST(PvDwgR12XData, GivesApplicationsAndLayersByNameAndEveryKindOfItem)
{
    PvBinaryData bytes = {1,  2,    0,                               // 1001: application 2
                          2,  0,                                     // 1002 "{"
                          0,  2,    'h',  'i',                       // 1000 "hi"
                          3,  1,    0,                               // 1003: layer 1
                          70, 0xFE, 0xFF,                            // 1070: -2
                          71, 1,    0,    0,    1,                   // 1071
                          4,  2,    0xAB, 0xCD,                      // 1004
                          5,  0,    0,    0,    0, 0, 0, 0x01, 0x2C, // 1005, most significant byte first
                          40};
    appendDouble(bytes, 2.5);
    bytes.push_back(10);
    for (const double coordinate : {1.0, 2.0, 3.0})
        appendDouble(bytes, coordinate);
    bytes.insert(bytes.end(), {2, 1, 1, 0, 0}); // 1002 "}", then application 0 with nothing
    EXPECT_EQ(groupsIn(chainOf(bytes)),
              (std::vector<std::string>{"1001=APP2", "1002={", "1000=hi", "1003=LAYER1", "1070=-2", "1071=16777217",
                                        "1004=ABCD", "1005=12C", "1040=2.5", "1010=1.0", "1020=2.0", "1030=3.0",
                                        "1002=}", "1001=APP0"}));
}

TEST(PvDwgR12XData, RefusesItemsCutShortOrOutsideAnyApplication)
{
    const std::pair<const char*, PvBinaryData> cases[] = {
        {"cut short", {1, 0, 0, 0, 5, 'a'}},
        {"no application", {0, 1, 'a'}},
        {"unknown code", {1, 0, 0, 200}},
        {"unknown application", {1, 9, 0}},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(chainOf(bytes), PvError);
    }
}
