#include "kernel/db/PvDbClassList.h"

#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

const PvRxClass* const kA = PvDbLine::classDescriptor();
const PvRxClass* const kB = PvDbCircle::classDescriptor();
const PvRxClass* const kC = PvDbArc::classDescriptor();
const PvRxClass* const kD = PvDbPoint::classDescriptor();

PvDbClassList listOf(std::initializer_list<const PvRxClass*> classes)
{
    PvDbClassList list;
    for (const PvRxClass* rxClass : classes)
        list.addClass(rxClass);
    return list;
}

} // namespace

TEST(PvDbClassList, NumbersFollowTheOrderOfEntryAndNeverMove)
{
    PvDbClassList list = listOf({kA, kB, kC});
    EXPECT_EQ(list.classNumber(kA), 500);
    EXPECT_EQ(list.classNumber(kB), 501);
    EXPECT_EQ(list.classNumber(kC), 502);

    list.remove(kB->name());
    EXPECT_EQ(list.classNumber(kC), 502);
    EXPECT_EQ(list.classes().size(), 3u) << "a cleared place still counts";
    EXPECT_EQ(list.classByName(kB->name()), nullptr);
    EXPECT_EQ(list.classByNumber(501), nullptr);
    EXPECT_PV_ERROR(list.classNumber(kB), PvResult::InvalidKey);
    list.addClass(kD);
    EXPECT_EQ(list.classNumber(kD), 503);
}

TEST(PvDbClassList, OnlyTheLastNumberIsGivenOutAgain)
{
    PvDbClassList list = listOf({kA, kB, kC});
    list.remove(kC->name());
    list.addClass(kD);
    EXPECT_EQ(list.classNumber(kD), 502);
    EXPECT_EQ(list.classByNumber(502), kD);
    EXPECT_EQ(list.classes().size(), 3u);
}
