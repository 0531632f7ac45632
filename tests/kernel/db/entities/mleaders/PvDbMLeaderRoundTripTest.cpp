#include "kernel/db/entities/mleaders/PvDbMLeader.h"

#include "kernel/db/PvDbStub.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

/// Three roots, holding one, two and one lines, and a text attached below its leaders in the middle.
PvDbObjectId appendToModelSpace(PvDbDatabase& database, const PvDbMLeaderPtr& leader)
{
    return database.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(leader);
}

struct RoundTripDrawing : testing::Test, TestDatabase {
    RoundTripDrawing()
    {
        database->initialize();
        leader = pvCreate<PvDbMLeader>();
        appendToModelSpace(*database, leader);
        PvDbMLeaderAnnotContext& context = leader->annotContextForWrite();
        for (const int lines : {1, 2, 1}) {
            ML_LeaderRoot& root = context.leaderRoots.emplace_back();
            root.connectionPoint = {10, 10.0 + static_cast<double>(context.leaderRoots.size()), 0};
            root.direction = {0, 1, 0};
            root.landingDistance = 0.5;
            root.attachmentDirection = 1;
            root.leaderLines.resize(static_cast<std::size_t>(lines));
            for (ML_LeaderLine& line : root.leaderLines)
                line.points = {{0, 0, 0}};
        }
        context.textHeight = 0.25;
        context.landingGap = 0.1;
        context.textTopAttachment = 10;
        context.textBottomAttachment = 10;
        context.contentBasePoint = {10, 9, 0};
        auto& text = *static_cast<MLContent_Text*>(context.setContentKind(CMLContent::Text));
        text.contents = u"Sump";
        text.location = {10, 9, 0};
        text.direction = PvGeVector3d::kXAxis;
        leader->propertiesForWrite().textAttachmentDirection = 1;
    }

    /// Gives the multileader a round-trip record as a file of that version would bring, and loads it again.
    void composeWith(const PvResBufChain& record, DwgVersion version = DwgVersion::R2007)
    {
        leader->createXrecord(kRoundTripRecordKey)->setFromResBufChain(record.head());
        composeAgain(*leader, version);
    }

    PvDbXrecordPtr roundTripRecord() const { return leader->findXrecord(kRoundTripRecordKey); }

    PvDbMLeaderPtr leader;
};

} // namespace

TEST_F(RoundTripDrawing, AnEmpty2010SectionChangesNothingAndTheRecordGoes)
{
    const PvDbMLeaderAnnotContext before = leader->annotContext();
    PvResBufChain record;
    record.append(102, u"ACAD_ROUNDTRIP_2010_MLEADER");
    composeWith(record);
    EXPECT_FALSE(roundTripRecord());
    EXPECT_EQ(leader->annotContext().textTopAttachment, before.textTopAttachment);
    EXPECT_EQ(leader->annotContext().leaderRoots[1].landingDistance, 0.5);
    EXPECT_FALSE(leader->extensionDictionary()) << "an empty dictionary is released";
    const PvResBufPtr stamp = leader->xData(u"ACAD_MLEADERVER");
    ASSERT_TRUE(stamp && stamp->next());
    EXPECT_EQ(stamp->next()->getInt16(), 2);
}

TEST_F(RoundTripDrawing, SectionsGiveBackTheExtensionLineValuesAndLandings)
{
    PvResBufChain record;
    record.append(102, u"ACAD_ROUNDTRIP_2012_MLEADER").append(295, true);
    record.append(102, u"Leaderline1").append(91, 3).append(40, 0.75).append(93, 5);
    record.append(102, u"ROUNDTRIP_MLCONTEXT").append(272, std::int16_t{1}).append(91, 1).append(40, 2.5);
    record.append(102, u"UNKNOWN_SECTION").append(40, 9.0);
    record.append(102, u"ACAD_ROUNDTRIP_2010_MLEADER").append(41, 0.36).append(273, std::int16_t{10});
    for (ML_LeaderRoot& root : leader->annotContextForWrite().leaderRoots) {
        root.attachmentDirection = 0;
        root.landingDistance = 0;
    }
    composeWith(record);
    const PvDbMLeaderAnnotContext& context = leader->annotContext();
    EXPECT_TRUE(leader->properties().extendLeaderToText);
    EXPECT_EQ(context.leaderRoots[2].leaderLines[0].lineOverrideFlags, 5u);
    EXPECT_EQ(context.leaderRoots[2].leaderLines[0].arrowSize, 0.75);
    EXPECT_EQ(context.leaderRoots[1].leaderLines[1].lineOverrideFlags, 0u);
    for (const ML_LeaderRoot& root : context.leaderRoots)
        EXPECT_EQ(root.attachmentDirection, 1);
    EXPECT_EQ(context.leaderRoots[0].landingDistance, 0.0);
    EXPECT_EQ(context.leaderRoots[1].landingDistance, 2.5);
    EXPECT_EQ(context.leaderRoots[2].landingDistance, 0.0);
    EXPECT_EQ(leader->properties().doglegLength, 0.36);
    EXPECT_EQ(context.textBottomAttachment, 10);
    EXPECT_FALSE(roundTripRecord());
}

TEST_F(RoundTripDrawing, AnotherProgramsSectionStopsTheWalkAndALineBeyondTheLastEndsIt)
{
    PvResBufChain foreign;
    foreign.append(102, u"ACAD_ROUNDTRIP_2012_MLEADER").append(295, true);
    foreign.append(102, u"ACAD_OTHER").append(70, std::int16_t{1});
    foreign.append(102, u"ACAD_ROUNDTRIP_2010_MLEADER").append(41, 0.36);
    composeWith(foreign);
    EXPECT_TRUE(leader->properties().extendLeaderToText);
    EXPECT_EQ(leader->properties().doglegLength, 0.0);
    EXPECT_TRUE(roundTripRecord()) << "kept for the program that wrote it";

    leader->createXrecord(kRoundTripRecordKey)->erase();
    PvResBufChain beyond;
    beyond.append(102, u"Leaderline0").append(91, 4).append(93, 5);
    beyond.append(102, u"ACAD_ROUNDTRIP_2010_MLEADER").append(41, 0.36);
    composeWith(beyond);
    EXPECT_EQ(leader->properties().doglegLength, 0.0);
    EXPECT_FALSE(roundTripRecord());
}

TEST_F(RoundTripDrawing, SavingFor2010KeepsOnlyTheExtensionAnd2007Always2010Values)
{
    leader->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2010});
    EXPECT_FALSE(roundTripRecord());
    // Each save takes an object apart once.
    leader->id()->set(PvDbStub::Flag::Visited, false);

    leader->propertiesForWrite().textAttachmentDirection = 0;
    for (ML_LeaderRoot& root : leader->annotContextForWrite().leaderRoots)
        root.attachmentDirection = 0;
    leader->annotContextForWrite().textTopAttachment = 9;
    leader->annotContextForWrite().textBottomAttachment = 9;
    leader->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2007});
    ASSERT_TRUE(roundTripRecord());
    EXPECT_EQ(groupsIn(roundTripRecord()->resBufChain()), std::vector<std::string>{"102=ACAD_ROUNDTRIP_2010_MLEADER"});
}

TEST_F(RoundTripDrawing, LinesWithValuesOfTheirOwnGetASectionEach)
{
    PvDbMLeaderAnnotContext& context = leader->annotContextForWrite();
    context.leaderRoots[1].leaderLines[1].lineOverrideFlags = 0x11;
    context.leaderRoots[1].leaderLines[1].lineType = 2;
    context.leaderRoots[1].leaderLines[1].arrowSize = 0.5;
    context.leaderRoots[2].leaderLines[0].lineOverrideFlags = 0x8;
    context.leaderRoots[2].leaderLines[0].lineWeight = 35;
    leader->propertiesForWrite().extendLeaderToText = true;
    leader->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    ASSERT_TRUE(roundTripRecord());
    const std::vector<std::string> groups = groupsIn(roundTripRecord()->resBufChain());
    const auto at = [&](const std::string& group) { return std::find(groups.begin(), groups.end(), group); };
    EXPECT_EQ(groups.front(), "102=ACAD_ROUNDTRIP_2012_MLEADER");
    ASSERT_NE(at("102=Leaderline0"), groups.end());
    EXPECT_EQ(std::vector<std::string>(at("102=Leaderline0"), at("102=Leaderline1")),
              (std::vector<std::string>{"102=Leaderline0", "91=2", "170=2", "40=0.5", "93=17"}));
    EXPECT_EQ(std::vector<std::string>(at("102=Leaderline1"), at("102=ACAD_ROUNDTRIP_2010_MLEADER")),
              (std::vector<std::string>{"102=Leaderline1", "91=3", "171=35", "93=8"}));
    EXPECT_LT(at("102=ROUNDTRIP_MLCONTEXT"), at("102=Leaderline0"));
}

// A version before 2010 sees the text attached at its side and the landings folded into the leaders; loading the
// save again gives back what there was.
TEST_F(RoundTripDrawing, VerticalAttachmentIsFlattenedForOlderVersionsAndRestoredOnLoad)
{
    const PvDbMLeaderAnnotContext before = leader->annotContext();
    leader->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2007});
    const PvDbMLeaderAnnotContext& flat = leader->annotContext();
    for (std::size_t i = 0; i < flat.leaderRoots.size(); ++i) {
        EXPECT_EQ(flat.leaderRoots[i].landingDistance, 0.0);
        EXPECT_TRUE(flat.leaderRoots[i].connectionPoint.isEqualTo(before.leaderRoots[i].connectionPoint +
                                                                  PvGeVector3d(0, 0.5, 0)));
    }
    EXPECT_EQ(flat.textLeftAttachment, 5) << "attached at the bottom";
    EXPECT_EQ(flat.textRightAttachment, 6) << "every root meets the top";
    EXPECT_TRUE(leader->properties().overrides(PvMLeaderOverride::TextLeftAttachment));
    EXPECT_TRUE(leader->properties().overrides(PvMLeaderOverride::TextRightAttachment));
    EXPECT_EQ(leader->properties().doglegLength, 0.0);
    EXPECT_LT(flat.contentBasePoint.x, before.contentBasePoint.x);
    // Up by the text's height and twice its gap, so that the line under the text stays where the text's top was.
    EXPECT_NEAR(flat.contentBasePoint.y, before.contentBasePoint.y + 0.25 + 2 * 0.025, 1e-12);

    ASSERT_TRUE(roundTripRecord());
    EXPECT_EQ(
        groupsIn(roundTripRecord()->resBufChain()),
        (std::vector<std::string>{"102=ROUNDTRIP_MLCONTEXT", "272=1", "174=0", "175=0", "273=10", "274=10", "91=0",
                                  "40=0.5", "91=1", "40=0.5", "91=2", "40=0.5", "102=ACAD_ROUNDTRIP_2010_MLEADER",
                                  "272=1", "173=5", "174=6", "41=0.0", "273=10", "274=10"}));

    // What the older file keeps of the record is what the writer made: a load of it reads it back.
    composeAgain(*leader, DwgVersion::R2007);
    const PvDbMLeaderAnnotContext& restored = leader->annotContext();
    EXPECT_TRUE(restored.contentBasePoint.isEqualTo(before.contentBasePoint));
    for (std::size_t i = 0; i < restored.leaderRoots.size(); ++i) {
        EXPECT_EQ(restored.leaderRoots[i].landingDistance, 0.5);
        EXPECT_EQ(restored.leaderRoots[i].attachmentDirection, 1);
        EXPECT_TRUE(restored.leaderRoots[i].connectionPoint.isEqualTo(before.leaderRoots[i].connectionPoint));
    }
    EXPECT_EQ(restored.textTopAttachment, 10);
    EXPECT_EQ(restored.textBottomAttachment, 10);
    EXPECT_FALSE(roundTripRecord());
}

TEST_F(RoundTripDrawing, R14KeepsAProxyInDxfOrNothingWithoutRoundTripData)
{
    struct Case {
        PvDbFileType format;
        bool savesRoundTrip;
        bool isProxy;
        bool isErased;
    };
    for (const Case test : {Case{PvDbFileType::Dxf, true, true, false}, Case{PvDbFileType::Dwg, true, false, false},
                            Case{PvDbFileType::Dxf, false, false, true}}) {
        TestDatabase drawing;
        drawing.database->initialize();
        drawing.host.setSAVEROUNDTRIP(test.savesRoundTrip);
        PvDbObjectId id;
        {
            const auto saved = pvCreate<PvDbMLeader>();
            saved->annotContextForWrite().leaderRoots.emplace_back().leaderIndex = 6;
            id = appendToModelSpace(*drawing.database, saved);
        }
        id.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave({test.format, DwgVersion::R14});
        EXPECT_EQ(id.isErased(), test.isErased);
        {
            const auto proxy = id.openObject<PvDbProxyEntity>(PvDbOpenMode::Read, true);
            EXPECT_EQ(static_cast<bool>(proxy), test.isProxy);
            if (!proxy)
                continue;
            EXPECT_EQ(proxy->originalClass(), PvDbMLeader::classDescriptor());
            EXPECT_EQ(proxy->layerId(), drawing.database->getLayerZeroId());
        }
        // Loaded again, the proxy gives back the multileader that it stands for.
        composeAgain(*id.safeOpenObject(PvDbOpenMode::Write, true), DwgVersion::R14);
        const auto restored = id.openObject<PvDbMLeader>();
        ASSERT_TRUE(restored);
        ASSERT_EQ(restored->annotContext().leaderRoots.size(), 1u);
        EXPECT_EQ(restored->annotContext().leaderRoots[0].leaderIndex, 6);
    }
}
