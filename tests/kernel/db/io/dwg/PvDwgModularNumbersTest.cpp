#include "kernel/db/io/dwg/PvDwgModularNumbers.h"

#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

PvSmartPtr<PvStreamBuf> streamOf(PvBinaryData bytes)
{
    return pvCreate<PvFlatMemStream>(std::move(bytes));
}

} // namespace

TEST(PvDwgModularNumbers, ReadTheObjectMapsOffsets)
{
    const struct {
        PvBinaryData bytes;
        std::int64_t value;
        bool isSigned;
    } kCases[] = {
        {{0x81, 0x01}, 129, false}, {{0x05}, 5, false},         {{0x41}, -1, true},
        {{0xC1, 0x00}, 65, true},   {{0x81, 0x41}, -129, true},
    };
    for (const auto& [bytes, value, isSigned] : kCases) {
        SCOPED_TRACE(value);
        const auto stream = streamOf(bytes);
        std::uint64_t taken = 0;
        const std::int64_t read = isSigned ? pvDwgReadSignedModularChar(*stream, taken)
                                           : static_cast<std::int64_t>(pvDwgReadModularChar(*stream, taken));
        EXPECT_EQ(read, value);
        EXPECT_EQ(taken, bytes.size());
    }
}

TEST(PvDwgModularNumbers, RefuseMoreBytesThanTheFormHolds)
{
    std::uint64_t taken = 0;
    EXPECT_EQ(errorOf([&] { pvDwgReadModularChar(*streamOf(PvBinaryData(11, 0x80)), taken); }),
              PvResult::DwgFileNeedsRecovery);
    EXPECT_EQ(errorOf([&] { pvDwgReadSignedModularChar(*streamOf(PvBinaryData(7, 0x80)), taken); }),
              PvResult::DwgFileNeedsRecovery);
}

/// Up to R2007 a size has two words at most, so that one whose second word goes on ends there all the same.
TEST(PvDwgModularNumbers, StopRecordSizesAfterTheirLastWord)
{
    const PvBinaryData twoLongWords{0x01, 0x80, 0x02, 0x80, 0x03, 0x00};
    PvBinaryData read;
    EXPECT_EQ(pvDwgReadModularShort(*streamOf(twoLongWords), 2, read), 1u + 2u * 0x8000);
    EXPECT_EQ(read.size(), 4u);
    read.clear();
    EXPECT_EQ(pvDwgReadModularShort(*streamOf(twoLongWords), 5, read), 1u + 2u * 0x8000 + 3u * 0x8000 * 0x8000);
    EXPECT_EQ(read.size(), 6u);
}
