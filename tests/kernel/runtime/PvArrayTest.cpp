#include "kernel/runtime/PvArray.h"

#include "tests/support/ExpectError.h"

TEST(PvArray, RefusesBadIndexesAndImpossibleSizes)
{
    PvArray<double> empty;
    EXPECT_PV_ERROR(empty.back(), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(empty.pop_back(), PvResult::InvalidIndex);

    PvArray<double> array{1, 2};
    EXPECT_PV_ERROR(array[2], PvResult::InvalidIndex);
    EXPECT_PV_ERROR(array[-1], PvResult::InvalidIndex);
    EXPECT_PV_ERROR(array.removeAt(2), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(array.insertAt(3, 0), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(array.resize(SIZE_MAX / sizeof(double) + 2), PvResult::OutOfMemory);
    array.insertAt(2, 3);
    EXPECT_EQ(array, (PvArray<double>{1, 2, 3}));
}

TEST(PvArray, TakesItsOwnElementsWhileItGrows)
{
    PvArray<PvString> array{u"long enough for the heap", u"b"};
    array.insertAt(0, array[1]);
    array.shrink_to_fit();
    array.append(std::span(array).subspan(1));
    EXPECT_EQ(array, (PvArray<PvString>{u"b", u"long enough for the heap", u"b", u"long enough for the heap", u"b"}));
}
