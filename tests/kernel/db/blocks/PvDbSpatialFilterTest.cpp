#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbIndex.h"
#include "kernel/db/blocks/PvDbLayerFilter.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "tests/kernel/db/ObjectFields.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <tuple>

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

    struct FilteredReference {
        PvSmartPtr<PvDbBlockReference> reference;
        PvSmartPtr<PvDbSpatialFilter> filter;
    };
    /// A reference in the model to a block of one segment from (0, 0) to (10, 10), and the spatial filter attached to
    /// it, which holds no boundary yet.
    FilteredReference filteredReferenceOfDiagonal(PvStringView blockName = u"Diagonal")
    {
        const auto block = addBlock(blockName);
        block->appendEntity(pvCreate<TestSegment>(PvGePoint3d(0, 0, 0), PvGePoint3d(10, 10, 0)));
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(block->objectId());
        modelSpace()->appendEntity(reference);
        const auto filter = pvCreate<PvDbSpatialFilter>();
        database->addPvDbObject(filter.get());
        attachFilter(*reference, *filter);
        return {reference, filter};
    }

    /// A reference to a block of one segment from (0, 0) to (10, 10), clipped inverted by the square from (4, 4) to
    /// (6, 6), or by the boundary of those groups, as a DXF file of another program would give the filter: the clip
    /// is in the block's own coordinates.
    PvSmartPtr<PvDbSpatialFilter> invertedClipOfReference(PvStringView blockName = u"Diagonal",
                                                          const std::string& boundary = "70|2|10|4|20|4|10|6|20|6|")
    {
        const auto [reference, filter] = filteredReferenceOfDiagonal(blockName);
        const std::string identityRows = "40|1|40|0|40|0|40|0|40|0|40|1|40|0|40|0|40|0|40|0|40|1|40|0|";
        readDxf(*filter, "100|AcDbFilter|100|AcDbSpatialFilter|" + boundary +
                             "210|0|220|0|230|1|11|0|21|0|31|0|71|1|72|0|73|0|" + identityRows + identityRows +
                             "280|1");
        return filter;
    }

    static PvGeExtents2d boxOf(std::span<const PvGePoint2d> points)
    {
        PvGeExtents2d box;
        for (const PvGePoint2d& point : points)
            box.addPoint(point);
        return box;
    }
};

TEST_F(PvDbSpatialFilterTest, ARoundTripRecordRestoresTheInvertedClipWhileTheBoundaryIsUnchanged)
{
    Points fewer = kKeyhole;
    fewer.pop_back();
    Points more = kKeyhole;
    more.push_back(kKeyhole.front());
    const struct {
        const char* name;
        PvResBufPtr record;
        bool isInverted;
    } cases[] = {
        {"matching", record(kClip, kKeyhole), true},
        {"without a comparison", record(kClip, std::nullopt), true},
        {"with one point fewer", record(kClip, fewer), false},
        {"with one point more", record(kClip, more), false},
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

// The record holds the clip's section alone, however often it is written; too few points write nothing.
TEST_F(PvDbSpatialFilterTest, TheRecordWriterReplacesWhatItWroteAndRefusesTooFewPoints)
{
    const auto filter = filterWithRecord(record(kClip, kKeyhole));
    const Points twoPoints(kKeyhole.begin(), kKeyhole.begin() + 2);
    EXPECT_FALSE(pvDbWriteInvertedClipRoundTrip(*filter, Points{kClip.front()}, kKeyhole));
    EXPECT_FALSE(pvDbWriteInvertedClipRoundTrip(*filter, kClip, twoPoints));
    EXPECT_TRUE(pvDbWriteInvertedClipRoundTrip(*filter, kClip, kKeyhole));
    EXPECT_TRUE(pvDbWriteInvertedClipRoundTrip(*filter, kClip, kKeyhole));

    const auto xrecord = filter->findXrecord(u"ACAD_XREC_ROUNDTRIP");
    ASSERT_TRUE(xrecord);
    std::size_t markers = 0;
    for (PvResBufPtr item = xrecord->resBufChain(); item; item = item->next())
        markers += item->restype() == 102 ? 1 : 0;
    EXPECT_EQ(markers, 2u) << "one clip section and one compare section";
    EXPECT_EQ(pvDbReadInvertedClipRoundTrip(*filter, kKeyhole), PvArray<PvGePoint2d>(kClip));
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

// The keyhole spans what the reference shows without its clip, the segment's box from (0, 0) to (10, 10), widened by
// a twentieth of its size, 0.5, on every side. Measuring the reference must not ask the clip for its keyhole again.
TEST_F(PvDbSpatialFilterTest, AnInvertedClipDrawsAsAKeyholeAroundTheReferenceWithoutItsClip)
{
    const auto filter = invertedClipOfReference();
    ASSERT_TRUE(filter->isClipInverted());
    ASSERT_TRUE(filter->isClipEnabled());
    PvGiClipBoundary boundary;
    filter->fillClipBoundary(boundary, false);
    const PvGeExtents2d box = boxOf(boundary.points);
    constexpr double kTolerance = 1e-9;
    EXPECT_NEAR(box.minPoint().x, -0.5, kTolerance);
    EXPECT_NEAR(box.minPoint().y, -0.5, kTolerance);
    EXPECT_NEAR(box.maxPoint().x, 10.5, kTolerance);
    EXPECT_NEAR(box.maxPoint().y, 10.5, kTolerance);
    // Its frame is the clip alone.
    ASSERT_EQ(boundary.outline.size(), 1u);
    EXPECT_EQ(Points(boundary.outline.front().begin(), boundary.outline.front().end()), Points({{4, 4}, {6, 6}}));
    EXPECT_TRUE(filter->isClipInverted()) << "the measure leaves the clip as it was";
    EXPECT_TRUE(filter->isClipEnabled());
}

/// A bow tie whose halves meet at (5, 5): its keyhole crosses itself as it does, and the clip stage, which keeps what
/// lies inside by the even-odd rule, still keeps all but the two halves. A file gets the clip as it is.
TEST_F(PvDbSpatialFilterTest, AnInvertedClipThatCrossesItselfDrawsAllButWhatItsClipKeeps)
{
    const auto filter = invertedClipOfReference(u"Diagonal", "70|4|10|3|20|2|10|7|20|8|10|7|20|2|10|3|20|8|");
    PvGiClipBoundary boundary;
    filter->fillClipBoundary(boundary, false);
    for (const PvGePoint2d& shown : Points{{5, 3}, {5, 7}, {1, 1}, {9, 5}, {2, 9}})
        EXPECT_EQ(pvgePointInPolygon(shown, boundary.points), PvGeContainment::Inside) << shown.x << "," << shown.y;
    for (const PvGePoint2d& hidden : Points{{4, 5}, {6, 5}, {3.5, 7}, {6.5, 3}})
        EXPECT_EQ(pvgePointInPolygon(hidden, boundary.points), PvGeContainment::Outside) << hidden.x << "," << hidden.y;
    EXPECT_EQ(PvArray<PvGePoint2d>(filter->invertedPolygon()), PvArray<PvGePoint2d>(filter->points()));
}

TEST_F(PvDbSpatialFilterTest, AFileGetsTheKeyholeOfAnInvertedClipAsTheBoundaryAndALoadPutsTheClipBack)
{
    const auto filter = invertedClipOfReference();
    const PvArray<PvGePoint2d> keyhole = filter->invertedPolygon();
    ASSERT_GT(keyhole.size(), 4u);

    filter->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R12});
    EXPECT_EQ(filter->points().size(), 2u) << "R12 files know no clips";
    EXPECT_FALSE(filter->extensionDictionary());

    filter->objectId().stub()->set(PvDbStub::Flag::Visited, false);
    filter->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    EXPECT_EQ(PvArray<PvGePoint2d>(filter->points()), keyhole);
    ASSERT_TRUE(filter->extensionDictionary());

    composeAgain(*filter, DwgVersion::R2004);
    EXPECT_TRUE(filter->isClipInverted());
    EXPECT_EQ(Points(filter->points().begin(), filter->points().end()), Points({{4, 4}, {6, 6}}));
    EXPECT_EQ(filter->invertedPolygon(), keyhole);
    EXPECT_FALSE(filter->extensionDictionary());
}

// A file whose boundary in the clip's place passes round the clip keeps it as the keyhole; one that leaves the clip
// out, as a writer may, would hide nothing, and gets a keyhole of its own around the reference.
TEST_F(PvDbSpatialFilterTest, AKeyholeFromTheFileStandsOnlyWhereItPassesRoundTheClip)
{
    const Points clip = {{4, 4}, {6, 4}, {6, 6}, {5, 5}, {4, 6}};
    const Points round = {{4, 4},  {-1, 4}, {-1, 11}, {11, 11}, {11, -1}, {-1, -1},
                          {-1, 4}, {4, 4},  {4, 6},   {5, 5},   {6, 6},   {6, 4}};
    const Points without = {{4, 4}, {-1, 4}, {-1, 11}, {11, 11}, {11, -1}, {-1, -1}, {-1, 4}, {4, 4}};
    for (const auto& [name, filed, keeps] :
         {std::tuple(u"round the clip", round, true), std::tuple(u"without the clip", without, false)}) {
        SCOPED_TRACE(PvString(name).toUtf8());
        const auto filter = invertedClipOfReference(name);
        filter->setClipBoundary(filed, PvGeVector3d::kZAxis, 0, PvDbSpatialFilter::kNoPlane,
                                PvDbSpatialFilter::kNoPlane, true);
        const auto dictionary = filter->createExtensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write);
        const auto xrecord = pvCreate<PvDbXrecord>();
        xrecord->setFromResBufChain(record(clip, filed));
        dictionary->setAt(u"ACAD_XREC_ROUNDTRIP", xrecord);
        composeAgain(*filter, DwgVersion::R2004);
        ASSERT_TRUE(filter->isClipInverted());
        const PvArray<PvGePoint2d> keyhole = filter->invertedPolygon();
        if (keeps) {
            EXPECT_EQ(Points(keyhole.begin(), keyhole.end()), filed);
        } else {
            for (const PvGePoint2d& corner : clip)
                EXPECT_TRUE(std::any_of(keyhole.begin(), keyhole.end(),
                                        [&](const PvGePoint2d& point) { return point.isEqualTo(corner); }));
        }
    }
}

// With 72 = 1 the first 40 is the front distance, and the 40 after 73 starts the 24 values of the two matrices; with
// 72 = 0 the first 40 after 73 starts them. Distances of 1e300 switch their planes off, and then go out as no group.
TEST_F(PvDbSpatialFilterTest, DxfTellsTheFrontDistanceFromTheMatricesByWhereTheFirst40Stands)
{
    std::string matrices;
    for (int value = 1; value <= 24; ++value)
        matrices += "|40|" + std::to_string(value);
    const std::string head = "100|AcDbFilter|100|AcDbSpatialFilter|70|2|10|0|20|0|10|1|20|1|71|1|";
    const auto filter = pvCreate<PvDbSpatialFilter>();
    database->addPvDbObject(filter.get());

    readDxf(*filter, head + "72|1|40|7.5|73|1|41|-2" + matrices);
    EXPECT_DOUBLE_EQ(filter->frontClip(), 7.5);
    EXPECT_DOUBLE_EQ(filter->backClip(), -2);
    EXPECT_DOUBLE_EQ(filter->inverseBlockMatrix().entry[0][0], 1);
    EXPECT_DOUBLE_EQ(filter->inverseBlockMatrix().entry[2][3], 12);
    EXPECT_DOUBLE_EQ(filter->clipSpaceMatrix().entry[0][0], 13);
    EXPECT_DOUBLE_EQ(filter->clipSpaceMatrix().entry[2][3], 24);

    readDxf(*filter, head + "72|0|73|0" + matrices);
    EXPECT_EQ(filter->frontClip(), PvDbSpatialFilter::kNoPlane);
    EXPECT_EQ(filter->backClip(), PvDbSpatialFilter::kNoPlane);
    EXPECT_DOUBLE_EQ(filter->inverseBlockMatrix().entry[0][0], 1);
    EXPECT_DOUBLE_EQ(filter->clipSpaceMatrix().entry[2][3], 24);

    filter->setClipBoundary(Points{{0, 0}, {1, 1}}, PvGeVector3d::kZAxis, 0, PvDbSpatialFilter::kNoPlane,
                            PvDbSpatialFilter::kNoPlane, true);
    const std::vector<std::string> groups = dxfGroupsOf(*filter);
    const auto count = [&](const std::string& prefix) {
        return std::ranges::count_if(groups, [&](const std::string& group) { return group.starts_with(prefix); });
    };
    EXPECT_EQ(count("40="), 24) << "the matrices alone";
    EXPECT_EQ(count("41="), 0);
    EXPECT_EQ(count("72=0"), 1);
    EXPECT_EQ(count("73=0"), 1);
}

// XCLIPFRAME: 0 never draws the frame, 1 always, 2 on screen only.
TEST_F(PvDbSpatialFilterTest, TheFrameIsDrawnAsXclipframeSays)
{
    const struct {
        std::int16_t xclipframe;
        bool onScreen;
        bool inPlot;
    } cases[] = {{0, false, false}, {1, true, true}, {2, true, false}};
    const auto filter = pvCreate<PvDbSpatialFilter>();
    const auto frameOf = [&](bool forPlot) {
        PvGiClipBoundary boundary;
        filter->fillClipBoundary(boundary, forPlot);
        return boundary.drawBoundary;
    };
    EXPECT_FALSE(frameOf(false)) << "outside a database";
    database->addPvDbObject(filter.get());
    for (const auto& frame : cases) {
        SCOPED_TRACE(frame.xclipframe);
        database->header().setXCLIPFRAME(frame.xclipframe);
        EXPECT_EQ(frameOf(false), frame.onScreen);
        EXPECT_EQ(frameOf(true), frame.inPlot);
    }
}

/// A clip whose boundary is not all finite numbers cannot say what it keeps: the reference is measured and drawn
/// whole, where it drew what the numbers happened to leave, or nothing. A sound clip of the same reference cuts it.
TEST_F(PvDbSpatialFilterTest, AClipOfNumbersThatAreNotFiniteLeavesTheReferenceWhole)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNoPlane = PvDbSpatialFilter::kNoPlane;
    const struct {
        const char* name;
        Points points;
        PvGeMatrix3d clipSpace{};
        double front = kNoPlane;
        bool isSound = false;
    } cases[] = {
        {"sound", {{2, 2}, {8, 8}}, {}, kNoPlane, true},
        {"a corner of no number", {{2, 2}, {kNaN, 8}}},
        {"a corner at infinity", {{2, 2}, {8, 2}, {kInfinity, 8}, {2, 8}}},
        {"a front plane at no distance", {{2, 2}, {8, 8}}, {}, kNaN},
        {"a clip space of no elevation", {{2, 2}, {8, 8}}, PvGeMatrix3d::translation({0, 0, kNaN})},
    };
    database->header().setXCLIPFRAME(0); // the segment alone
    const auto [reference, filter] = filteredReferenceOfDiagonal();
    for (const auto& [name, points, clipSpace, front, isSound] : cases) {
        SCOPED_TRACE(name);
        filter->setClipBoundaryInClipSpace(points, clipSpace, front, kNoPlane, true);
        EXPECT_EQ(filter->isBoundaryFinite(), isSound);
        EXPECT_EQ(pvDbSpatialFilterOf(*reference) != nullptr, isSound);
        const std::vector<RecordedPrimitive> drawn = recordDrawing(database.get(), *reference);
        ASSERT_EQ(drawn.size(), 1u);
        ASSERT_EQ(drawn.front().points.size(), 2u);
        const double from = isSound ? 2 : 0, to = isSound ? 8 : 10;
        EXPECT_TRUE(drawn.front().points.front().isEqualTo({from, from, 0}, PvGeTolerance(1e-9)));
        EXPECT_TRUE(drawn.front().points.back().isEqualTo({to, to, 0}, PvGeTolerance(1e-9)));
    }
}

TEST_F(PvDbSpatialFilterTest, EachKindOfFilterNamesTheIndexThatServesIt)
{
    EXPECT_EQ(pvCreate<PvDbSpatialFilter>()->matchingIndexClass(), PvDbSpatialIndex::classDescriptor());
    EXPECT_EQ(pvCreate<PvDbLayerFilter>()->matchingIndexClass(), PvDbLayerIndex::classDescriptor());
}

} // namespace
