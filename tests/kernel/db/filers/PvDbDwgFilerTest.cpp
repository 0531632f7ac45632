#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/filers/PvDbIdFiler.h"
#include "kernel/db/filers/PvFlatFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

template <class Check>
void forEachFiler(const Check& check)
{
    for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2013}) {
        PvDbDwgCopyFiler memory;
        PvFlatFiler flat(*pvCreate<PvMemoryStream>());
        PvBinaryData bytes;
        PvDwgStream bits;
        bits.attachForWriting(bytes);
        for (PvDbDwgFiler* filer : std::initializer_list<PvDbDwgFiler*>{&memory, &flat, &bits}) {
            filer->setVersion(version);
            check(*filer);
        }
    }
}

TEST(PvDbDwgFiler, EveryFilerReadsBackEveryKindOfValue)
{
    forEachFiler([](PvDbDwgFiler& filer) {
        const PvResBufPtr chain = chainOfEveryType();
        const PvGePoint3d start(1, 2, 3);
        const PvGePoint3d end(1, 2.0000001, -7);
        filer.writeBB(2);
        pvDbWriteResBufChain(filer, chain);
        filer.writeRawInt16(-2);
        filer.writeLinePoints(start, end);
        filer.writePoint2dWithDefault({1, 5}, {1, 2});
        filer.writeThickness(0);
        filer.writeThickness(4);
        filer.writeExtrusion(PvGeVector3d::kZAxis);
        filer.writeExtrusion({0, 0, -9});

        filer.seek(0);
        EXPECT_EQ(filer.readBB(), 2);
        EXPECT_EQ(describeChain(pvDbReadResBufChain(filer)), describeChain(chain));
        EXPECT_EQ(filer.readRawInt16(), -2);
        EXPECT_EQ(filer.readLinePoints(), std::pair(start, end));
        EXPECT_EQ(filer.readPoint2dWithDefault({1, 2}), PvGePoint2d(1, 5));
        EXPECT_EQ(filer.readThickness(), 0);
        EXPECT_EQ(filer.readThickness(), 4);
        EXPECT_EQ(filer.readExtrusion(), PvGeVector3d::kZAxis);
        EXPECT_EQ(filer.readExtrusion(), PvGeVector3d(0, 0, -1));
        EXPECT_THROW(filer.readBool(), PvError);
    });
}

TEST(PvDbDwgFiler, RefusesACountThatTheRestOfTheDataCannotHold)
{
    for (const int count : {2, 3, -1, INT32_MAX}) {
        forEachFiler([count](PvDbDwgFiler& filer) {
            filer.writeInt32(count);
            filer.writePoint2d({1, 2});
            filer.writePoint2d({3, 4});
            filer.seek(0);
            EXPECT_EQ(codeThrownBy([&] { filer.readCount(PvMinBits::Point2d); }),
                      count == 2 ? PvResult::Ok : PvResult::ObjectImproperlyRead);
        });
    }
}

TEST(PvDbDwgCopyFiler, KeepsATextLongerThanSixteenBitsCanCount)
{
    const PvString text(70000, u'\u4E2D');
    PvDbDwgCopyFiler filer;
    filer.writeString(text);
    filer.seek(0);
    EXPECT_TRUE(filer.readString() == text);
}

TEST(PvFlatFiler, HasHandlesHighByteFirstAndNoIds)
{
    PvFlatFiler filer(*pvCreate<PvMemoryStream>());
    filer.writeBytes(PvBinaryData{0, 0, 0, 0, 0, 0, 1, 2});
    filer.writeDouble(INFINITY);
    filer.writeInt16(-1);
    filer.seek(0);
    EXPECT_EQ(filer.readHandle(), PvDbHandle(0x102));
    EXPECT_EQ(filer.readDouble(), 0.0);
    EXPECT_EQ(codeThrownBy([&] { filer.readString(); }), PvResult::ObjectImproperlyRead);
    EXPECT_EQ(codeThrownBy([&] { filer.readHardPointerId(); }), PvResult::NotApplicable);
}

/// A filer that only collects ids reads the values that leave an object as it was: no ids, no offsets, unit scales.
TEST(PvDbIdFiler, ReadsNeutralValuesInTheNewestFormat)
{
    struct Collector : PvDbIdFiler {
    } filer;
    EXPECT_EQ(filer.filerType(), PvDbFiler::kIdFiler);
    EXPECT_EQ(filer.version(), DwgVersion::R2013);
    EXPECT_EQ(filer.maintenanceRelease(), 1);
    EXPECT_FALSE(filer.readHardOwnershipId());
    EXPECT_EQ(filer.readPoint2d(), PvGePoint2d(0, 0));
    EXPECT_EQ(filer.readVector3d(), PvGeVector3d(0, 0, 0));
    const PvGeScale3d scale = filer.readScale3d();
    EXPECT_EQ(std::tuple(scale.sx, scale.sy, scale.sz), std::tuple(1.0, 1.0, 1.0));
}

} // namespace
