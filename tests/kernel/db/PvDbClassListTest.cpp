#include "kernel/db/PvDbClassList.h"

#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/proxies/PvProxyClass.h"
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

std::shared_ptr<const PvRxClass> fileClass(PvStringView name)
{
    return std::make_shared<PvProxyClass>(PvProxyClass::Record{.name = PvString(name), .dxfName = PvString(name)});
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

TEST(PvDbClassList, AFileKeepsItsNumbersWithFillersAndRepeats)
{
    PvDbClassList list;
    const PvRxClass* first = list.registerFileClass(fileClass(u"First"), 500);
    const PvRxClass* second = list.registerFileClass(fileClass(u"Second"), 501);
    const PvRxClass* fourth = list.registerFileClass(fileClass(u"Fourth"), 503);
    EXPECT_EQ(list.classByNumber(502), first) << "a gap repeats the first class";
    EXPECT_EQ(list.classNumber(first), 500);
    EXPECT_EQ(list.classNumber(fourth), 503);

    EXPECT_EQ(list.registerFileClass(fileClass(u"Second"), 504), second);
    EXPECT_EQ(list.classByNumber(501), second);
    EXPECT_EQ(list.classNumber(second), 504) << "the name finds the latest number";

    const PvRxClass* late = list.registerFileClass(fileClass(u"Late"), 501);
    EXPECT_EQ(list.classNumber(late), 505) << "a number that is taken gives the next free one";
    EXPECT_EQ(list.classByNumber(499), nullptr);
    EXPECT_EQ(list.classByNumber(506), nullptr);

    PvDbClassList empty;
    EXPECT_PV_ERROR(empty.registerFileClass(fileClass(u"Alone"), 502), PvResult::InvalidIndex);
}
