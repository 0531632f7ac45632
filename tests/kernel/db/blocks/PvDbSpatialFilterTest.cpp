#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

using Points = std::vector<PvGePoint2d>;

const Points kClip = {{0, 0}, {2, 0}, {1, 2}};
const Points kKeyhole = {{-1, -1}, {3, -1}, {3, 3}, {-1, 3}};

class PvDbSpatialFilterTest : public testing::Test, public TestDrawing
{
protected:
    PvSmartPtr<PvDbSpatialFilter> filterWithRecord(const PvResBufPtr& record)
    {
        const auto filter = pvCreate<PvDbSpatialFilter>();
        database->addPvDbObject(filter.get());
        filter->setClipBoundary(kKeyhole, PvGeVector3d::kZAxis, 0, PvDbSpatialFilter::kNoPlane,
                                PvDbSpatialFilter::kNoPlane, true);
        const auto dictionary = filter->createExtensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write);
        const auto xrecord = pvCreate<PvDbXrecord>();
        xrecord->setFromResBufChain(record);
        dictionary->setAt(u"ACAD_XREC_ROUNDTRIP", xrecord);
        return filter;
    }

    static PvResBufPtr record(const Points& clip, const std::optional<Points>& compared)
    {
        PvResBufChain chain;
        chain.append(102, PvString(u"ACAD_INVERTEDCLIP_ROUNDTRIP"));
        for (const PvGePoint2d& point : clip)
            chain.append(10, PvGePoint3d(point, 0));
        if (compared) {
            chain.append(102, PvString(u"ACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE"));
            for (const PvGePoint2d& point : *compared)
                chain.append(10, PvGePoint3d(point, 0));
        }
        return chain.head();
    }
};

TEST_F(PvDbSpatialFilterTest, ARoundTripRecordRestoresTheInvertedClipWhileTheBoundaryIsUnchanged)
{
    Points fewer = kKeyhole;
    fewer.pop_back();
    const struct {
        const char* name;
        PvResBufPtr record;
        bool isInverted;
    } cases[] = {
        {"matching", record(kClip, kKeyhole), true},
        {"without a comparison", record(kClip, std::nullopt), true},
        {"with one point fewer", record(kClip, fewer), false},
        {"with no clip points", record({}, kKeyhole), false},
        {"of another shape", PvResBuf::create(1000, PvString(u"ACAD_INVERTEDCLIP_ROUNDTRIP")), false},
    };
    for (const auto& filed : cases) {
        SCOPED_TRACE(filed.name);
        const auto filter = filterWithRecord(filed.record);
        composeAgain(*filter, DwgVersion::R2013);
        EXPECT_EQ(filter->isClipInverted(), filed.isInverted);
        EXPECT_EQ(Points(filter->points().begin(), filter->points().end()), filed.isInverted ? kClip : kKeyhole);
        EXPECT_FALSE(filter->extensionDictionary()) << "the record goes, whatever it held";
    }
}

TEST_F(PvDbSpatialFilterTest, ARecordOfTheWrongClassCostsTheClipAndNotTheDrawing)
{
    const auto filter = filterWithRecord(record(kClip, kKeyhole));
    const auto dictionary = filter->extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    dictionary->setAt(u"ACAD_XREC_ROUNDTRIP", pvCreate<PvDbDictionary>());
    composeAgain(*filter, DwgVersion::R2013);
    EXPECT_FALSE(filter->isClipInverted());
    EXPECT_EQ(host.warnings.size(), 1u);
}

} // namespace
