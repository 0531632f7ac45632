#include "kernel/db/entities/mleaders/PvDbMLeader.h"

#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/support/ExpectError.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

std::vector<PvDbMLeaderPtr> multileadersOf(PvDbDatabase& database)
{
    std::vector<PvDbMLeaderPtr> found;
    for (PvDbStub* stub : database.stubs().inHandleOrder()) {
        if (const auto leader = PvDbObjectId(stub).openObject<PvDbMLeader>())
            found.push_back(leader);
    }
    return found;
}

/// Two roots of two lines each, a text content, and a value other than the default wherever the record has one.
PvDbMLeaderPtr filledMLeader(TestDrawing& drawing)
{
    const auto leader = pvCreate<PvDbMLeader>();
    drawing.modelSpace()->appendEntity(leader);
    PvDbMLeaderAnnotContext& context = leader->annotContextForWrite();
    for (int r = 0; r < 2; ++r) {
        ML_LeaderRoot& root = context.leaderRoots.emplace_back();
        root.hasConnectionPoint = true;
        root.hasDirection = r == 0;
        root.connectionPoint = {10.0 + r, 5, 0};
        root.direction = {r == 0 ? -1.0 : 1.0, 0, 0};
        root.leaderIndex = 7 + r;
        root.landingDistance = 0.36 * (r + 1);
        root.attachmentDirection = 1;
        for (int l = 0; l < 2; ++l) {
            ML_LeaderLine& line = root.leaderLines.emplace_back();
            line.points = {{1.0 * l, 2.0 * r, 0}, {3.0, 4.0 + l, 0}};
            line.lineIndex = 2 * r + l;
            line.rootIndex = root.leaderIndex;
            line.lineType = 2;
            line.lineColor = PvCmColor::fromIndex(3);
            line.lineWeight = 50;
            line.arrowSize = 0.25;
            line.lineOverrideFlags = 0x11;
        }
    }
    context.overallScale = 2.0;
    context.contentBasePoint = {12, 6, 0};
    context.textHeight = 0.18;
    context.arrowheadSize = 0.2;
    context.landingGap = 0.09;
    context.textLeftAttachment = 1;
    context.textRightAttachment = 3;
    context.textAlignmentType = 2;
    context.blockConnectionType = 1;
    context.planeOrigin = {1, 2, 0};
    context.textTopAttachment = 10;
    context.textBottomAttachment = 11;
    auto& text = *static_cast<MLContent_Text*>(context.setContentKind(CMLContent::Text));
    text.contents = u"North\\Pwall";
    text.location = {12.5, 6, 0};
    text.direction = PvGeVector3d::kXAxis;
    text.rotation = 0.5;
    text.boundaryWidth = 3.0;
    text.boundaryHeight = 1.5;
    text.lineSpacingFactor = 1.2;
    text.lineSpacingStyle = 2;
    text.textColor = PvCmColor::fromIndex(5);
    text.alignment = 3;
    text.flowDirection = 1;
    text.backgroundColor = PvCmColor::fromIndex(8);
    text.backgroundScaleFactor = 1.5;
    text.backgroundTransparency = 0x02000040;
    text.useBackgroundColor = true;
    text.backgroundFill = true;
    text.columnType = 2;
    text.columnAutoHeight = true;
    text.columnWidth = 1.25;
    text.columnGutter = 0.5;
    text.columnFlowReversed = true;
    text.columnSizes = {1.0, 2.0};
    text.wordBreak = true;
    text.textFlag2 = true;
    PvMLeaderProperties& p = leader->propertiesForWrite();
    p.contentType = 2;
    p.overrideFlags = 0x1234;
    p.leaderLineType = 2;
    p.leaderLineColor = PvCmColor::fromIndex(1);
    p.leaderLineWeight = 35;
    p.enableDogleg = false;
    p.doglegLength = 0.36;
    p.arrowheadSize = 0.18;
    p.textAngleType = 1;
    p.textColor = PvCmColor::fromIndex(2);
    p.enableFrameText = true;
    p.blockContentScale = PvGeScale3d(2.0);
    p.textDirectionNegative = true;
    p.blockContentRotation = 0.25;
    p.blockConnectionType = 1;
    p.ipeAlign = 2;
    p.textAttachmentPoint = 3;
    p.scaleFactor = 4.0;
    p.textAttachmentDirection = 1;
    p.extendLeaderToText = true;
    leader->setBlockAttributes({{.text = u"A-101", .index = 2, .width = 1.5}});
    return leader;
}

/// Everything that a record of the version carries, and for the rest the value of a new multileader.
void expectSameRecord(const PvDbMLeader& read, const PvDbMLeader& written, DwgVersion version)
{
    const bool has2010 = version > DwgVersion::R2007;
    const bool has2013 = version > DwgVersion::R2010;
    const PvMLeaderProperties fresh;
    const PvMLeaderProperties& got = read.properties();
    const PvMLeaderProperties& want = written.properties();
    EXPECT_EQ(got.classVersion, want.classVersion);
    EXPECT_EQ(got.overrideFlags, want.overrideFlags);
    EXPECT_EQ(got.leaderLineType, want.leaderLineType);
    EXPECT_EQ(got.leaderLineColor.color(), want.leaderLineColor.color());
    EXPECT_EQ(got.leaderLineWeight, want.leaderLineWeight);
    EXPECT_EQ(got.enableDogleg, want.enableDogleg);
    EXPECT_EQ(got.doglegLength, want.doglegLength);
    EXPECT_EQ(got.arrowheadSize, want.arrowheadSize);
    EXPECT_EQ(got.contentType, want.contentType);
    EXPECT_EQ(got.textAngleType, want.textAngleType);
    EXPECT_EQ(got.textColor.color(), want.textColor.color());
    EXPECT_EQ(got.enableFrameText, want.enableFrameText);
    EXPECT_EQ(got.blockContentScale.sy, want.blockContentScale.sy);
    EXPECT_EQ(got.textDirectionNegative, want.textDirectionNegative);
    EXPECT_EQ(got.blockContentRotation, want.blockContentRotation);
    EXPECT_EQ(got.blockConnectionType, want.blockConnectionType);
    EXPECT_EQ(got.ipeAlign, want.ipeAlign);
    EXPECT_EQ(got.textAttachmentPoint, want.textAttachmentPoint);
    EXPECT_EQ(got.scaleFactor, want.scaleFactor);
    EXPECT_EQ(got.textAttachmentDirection, has2010 ? want.textAttachmentDirection : fresh.textAttachmentDirection);
    EXPECT_EQ(got.extendLeaderToText, has2013 && want.extendLeaderToText);
    ASSERT_EQ(read.blockAttributes().size(), 1u);
    EXPECT_EQ(read.blockAttributes()[0].text, u"A-101");
    EXPECT_EQ(read.blockAttributes()[0].index, 2);
    EXPECT_EQ(read.blockAttributes()[0].width, 1.5);

    const PvDbMLeaderAnnotContext& in = read.annotContext();
    const PvDbMLeaderAnnotContext& out = written.annotContext();
    const ML_LeaderLine freshLine;
    ASSERT_EQ(in.leaderRoots.size(), 2u);
    for (std::size_t r = 0; r < 2; ++r) {
        const ML_LeaderRoot& root = in.leaderRoots[r];
        EXPECT_EQ(root.hasDirection, out.leaderRoots[r].hasDirection);
        EXPECT_EQ(root.connectionPoint, out.leaderRoots[r].connectionPoint);
        EXPECT_EQ(root.direction, out.leaderRoots[r].direction);
        EXPECT_EQ(root.leaderIndex, out.leaderRoots[r].leaderIndex);
        EXPECT_EQ(root.landingDistance, out.leaderRoots[r].landingDistance);
        EXPECT_EQ(root.attachmentDirection, has2010 ? 1 : 0);
        ASSERT_EQ(root.leaderLines.size(), 2u);
        for (std::size_t l = 0; l < 2; ++l) {
            const ML_LeaderLine& line = root.leaderLines[l];
            EXPECT_EQ(line.points, out.leaderRoots[r].leaderLines[l].points);
            EXPECT_EQ(line.lineIndex, out.leaderRoots[r].leaderLines[l].lineIndex);
            EXPECT_EQ(line.rootIndex, root.leaderIndex);
            EXPECT_EQ(line.lineType, has2010 ? 2 : freshLine.lineType);
            EXPECT_EQ(line.lineColor.color(), (has2010 ? PvCmColor::fromIndex(3) : freshLine.lineColor).color());
            EXPECT_EQ(line.lineWeight, has2010 ? 50 : freshLine.lineWeight);
            EXPECT_EQ(line.arrowSize, has2010 ? 0.25 : freshLine.arrowSize);
            EXPECT_EQ(line.lineOverrideFlags, has2010 ? 0x11u : 0u);
        }
    }
    EXPECT_EQ(in.overallScale, out.overallScale);
    EXPECT_EQ(in.contentBasePoint, out.contentBasePoint);
    EXPECT_EQ(in.textHeight, out.textHeight);
    EXPECT_EQ(in.arrowheadSize, out.arrowheadSize);
    EXPECT_EQ(in.landingGap, out.landingGap);
    EXPECT_EQ(in.textLeftAttachment, out.textLeftAttachment);
    EXPECT_EQ(in.textRightAttachment, out.textRightAttachment);
    EXPECT_EQ(in.textAlignmentType, out.textAlignmentType);
    EXPECT_EQ(in.blockConnectionType, out.blockConnectionType);
    EXPECT_EQ(in.planeOrigin, out.planeOrigin);
    EXPECT_EQ(in.planeXDir, PvGeVector3d::kXAxis);
    EXPECT_EQ(in.textTopAttachment, has2010 ? 10 : 9);
    EXPECT_EQ(in.textBottomAttachment, has2010 ? 11 : 9);
    ASSERT_TRUE(in.hasTextContent);
    ASSERT_NE(in.textContent(), nullptr);
    const MLContent_Text& text = *in.textContent();
    const MLContent_Text& sent = *out.textContent();
    EXPECT_EQ(text.contents, sent.contents);
    EXPECT_EQ(text.location, sent.location);
    EXPECT_EQ(text.direction, sent.direction);
    EXPECT_EQ(text.rotation, sent.rotation);
    EXPECT_EQ(text.boundaryWidth, sent.boundaryWidth);
    EXPECT_EQ(text.boundaryHeight, sent.boundaryHeight);
    EXPECT_EQ(text.lineSpacingFactor, sent.lineSpacingFactor);
    EXPECT_EQ(text.lineSpacingStyle, sent.lineSpacingStyle);
    EXPECT_EQ(text.textColor.color(), sent.textColor.color());
    EXPECT_EQ(text.alignment, sent.alignment);
    EXPECT_EQ(text.flowDirection, sent.flowDirection);
    EXPECT_EQ(text.backgroundColor.color(), sent.backgroundColor.color());
    EXPECT_EQ(text.backgroundScaleFactor, sent.backgroundScaleFactor);
    EXPECT_EQ(text.backgroundTransparency, sent.backgroundTransparency);
    EXPECT_EQ(text.useBackgroundColor, sent.useBackgroundColor);
    EXPECT_EQ(text.backgroundFill, sent.backgroundFill);
    EXPECT_EQ(text.columnType, sent.columnType);
    EXPECT_EQ(text.columnAutoHeight, sent.columnAutoHeight);
    EXPECT_EQ(text.columnWidth, sent.columnWidth);
    EXPECT_EQ(text.columnGutter, sent.columnGutter);
    EXPECT_EQ(text.columnFlowReversed, sent.columnFlowReversed);
    EXPECT_EQ(text.columnSizes, sent.columnSizes);
    EXPECT_EQ(text.wordBreak, sent.wordBreak);
}

/// The groups of an object as its DXF writer gives them for the version.
PvResBufPtr dxfGroupsOf(const PvDbObject& object, DwgVersion version)
{
    PvBagFiler bag(object.database());
    bag.setVersion(version);
    object.writeDxfFields(bag);
    return bag.head();
}

struct MLeaderDxf : testing::Test, TestDrawing {
    /// A new multileader of the drawing that has read the groups, as an entity record gives them: the entity's
    /// subclass first.
    PvResult read(const std::string& groups, DwgVersion version, PvDbMLeaderPtr* result = nullptr)
    {
        const auto leader = pvCreate<PvDbMLeader>();
        modelSpace()->appendEntity(leader);
        if (result)
            *result = leader;
        return thrownResult([&] { readDxf(*leader, "100|AcDbEntity|8|0|100|AcDbMLeader|" + groups, version); });
    }
};

} // namespace

TEST(PvDbMLeader, StartsWithTheValuesOfANewMultileader)
{
    const auto leader = pvCreate<PvDbMLeader>();
    const PvMLeaderProperties& p = leader->properties();
    EXPECT_EQ(p.classVersion, 2);
    EXPECT_EQ(p.leaderLineType, 1);
    EXPECT_EQ(p.leaderLineWeight, -2);
    EXPECT_EQ(p.arrowheadSize, 4.0);
    EXPECT_EQ(p.scaleFactor, 1.0);
    EXPECT_EQ(p.blockContentScale.sx, 1.0);
    EXPECT_EQ(p.blockContentScale.sz, 1.0);
    for (const PvCmColor* color : {&p.leaderLineColor, &p.textColor, &p.blockContentColor})
        EXPECT_TRUE(color->isByBlock());
    const PvDbMLeaderAnnotContext& context = leader->annotContext();
    EXPECT_EQ(context.arrowheadSize, 4.0);
    EXPECT_EQ(context.overallScale, 1.0);
    EXPECT_EQ(context.textTopAttachment, 9);
    EXPECT_EQ(context.textBottomAttachment, 9);
    EXPECT_EQ(context.contentKind(), CMLContent::None);
    EXPECT_FALSE(context.hasTextContent || context.hasBlockContent);
    PvGePlane plane;
    EXPECT_EQ(leader->getPlane(plane), PvDbPlanarity::Planar);
    EXPECT_EQ(plane.normal(), PvGeVector3d::kZAxis);
    const MLContent_Text text;
    EXPECT_EQ(text.flowDirection, 5);
    EXPECT_EQ(text.lineSpacingStyle, 1);
    EXPECT_EQ(text.backgroundTransparency, 0x01000000);
    EXPECT_TRUE(text.columnSizes.empty());
}

TEST(PvDbMLeader, AContentKindKeepsAContentOfThatKindAndReplacesAnother)
{
    PvDbMLeaderAnnotContext context;
    CMLContent* text = context.setContentKind(CMLContent::Text);
    ASSERT_NE(context.textContent(), nullptr);
    EXPECT_TRUE(context.hasTextContent);
    EXPECT_EQ(context.setContentKind(CMLContent::Text), text);

    const auto* block = static_cast<MLContent_Block*>(context.setContentKind(CMLContent::Block));
    ASSERT_EQ(context.blockContent(), block);
    EXPECT_TRUE(block->transform.isIdentity());
    EXPECT_TRUE(context.hasBlockContent);
    EXPECT_FALSE(context.hasTextContent);

    for (const std::int16_t none : {0, 3}) {
        context.setContentKind(CMLContent::Text);
        EXPECT_EQ(context.setContentKind(none), nullptr);
        EXPECT_EQ(context.contentKind(), CMLContent::None);
        EXPECT_FALSE(context.hasTextContent || context.hasBlockContent);
    }
}

TEST(PvDbMLeader, ACopiedContextOwnsACopyOfTheContent)
{
    PvDbMLeaderAnnotContext context;
    static_cast<MLContent_Text*>(context.setContentKind(CMLContent::Text))->contents = u"Vent";
    context.leaderRoots.emplace_back().leaderIndex = 3;
    const PvDbMLeaderAnnotContext& self = context;
    context = self;
    ASSERT_NE(context.textContent(), nullptr);
    EXPECT_EQ(context.textContent()->contents, u"Vent");

    PvDbMLeaderAnnotContext copy = context;
    copy.textContent()->contents = u"Duct";
    EXPECT_EQ(context.textContent()->contents, u"Vent");
    EXPECT_EQ(copy.leaderRoots.at(0).leaderIndex, 3);
    EXPECT_NE(copy.textContent(), context.textContent());
}

TEST(PvDbMLeader, LinesAreCountedOverAllRoots)
{
    PvDbMLeaderAnnotContext context;
    context.leaderRoots.resize(2);
    context.leaderRoots[0].leaderLines.resize(1);
    context.leaderRoots[1].leaderLines.resize(3);
    context.leaderRoots[1].leaderLines[2].lineIndex = 9;
    EXPECT_EQ(context.leaderLineCount(), 4u);
    ASSERT_NE(context.leaderLineAt(3), nullptr);
    EXPECT_EQ(context.leaderLineAt(3)->lineIndex, 9);
    EXPECT_EQ(context.leaderLineAt(4), nullptr);
}

// Each version's record holds what that version has; the rest keeps a new multileader's value.
TEST(PvDbMLeader, DwgRecordsOfEachVersionReadBackWhatTheyHold)
{
    for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2007, DwgVersion::R2010, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        TestDrawing drawing;
        const auto written = filledMLeader(drawing);
        const auto read = pvCreate<PvDbMLeader>();
        drawing.modelSpace()->appendEntity(read);
        copyThroughDwg(*written, *read, version);
        expectSameRecord(*read, *written, version);
        // Text flag 2 is filed in DWG only.
        EXPECT_TRUE(read->annotContext().textContent()->textFlag2);
    }
}

namespace {

/// A 2010 context record of one root with one line of two points, with `breaks` break pairs on the root and as
/// many breaks of one pair on the line, and no content.
void writeContextRecord(PvDbDwgFiler& filer, std::int32_t breaks)
{
    const auto writeBreakPairs = [&](std::int32_t pairs) {
        filer.writeInt32(pairs);
        for (std::int32_t i = 0; i < pairs; ++i) {
            filer.writePoint3d({1.0 * i, 0, 0});
            filer.writePoint3d({1.0 * i, 1, 0});
        }
    };
    filer.writeInt32(1);
    filer.writeBool(true);
    filer.writeBool(true);
    filer.writePoint3d({5, 6, 0});
    filer.writeVector3d(PvGeVector3d::kXAxis);
    writeBreakPairs(breaks);
    filer.writeInt32(4); // the root's index
    filer.writeDouble(0.5);
    filer.writeInt32(1);
    filer.writeInt32(2);
    filer.writePoint3d({0, 0, 0});
    filer.writePoint3d({5, 6, 0});
    filer.writeInt32(breaks);
    for (std::int32_t i = 0; i < breaks; ++i) {
        filer.writeInt32(i); // the segment
        writeBreakPairs(1);
    }
    filer.writeInt32(3); // the line's index
    filer.writeInt16(1);
    PvCmColor(PvCmEntityColor::Method::ByBlock).dwgOut(filer);
    filer.writeHardPointerId({});
    filer.writeInt32(-2);
    filer.writeDouble(0.0);
    filer.writeHardPointerId({});
    filer.writeInt32(0);
    filer.writeInt16(0);    // the root's attachment direction
    filer.writeDouble(2.5); // the overall scale
    filer.writePoint3d({7, 8, 0});
    filer.writeDouble(0.18);
    filer.writeDouble(0.25);
    filer.writeDouble(0.09);
    for (const std::int16_t attachment : {1, 3, 0, 0})
        filer.writeInt16(attachment);
    filer.writeBool(false); // no text
    filer.writeBool(false); // no block
    filer.writePoint3d({0, 0, 0});
    filer.writeVector3d(PvGeVector3d::kXAxis);
    filer.writeVector3d(PvGeVector3d::kYAxis);
    filer.writeBool(false);
    filer.writeInt16(7);
    filer.writeInt16(8);
}

PvBinaryData contextRecord(std::int32_t breaks)
{
    PvBinaryData bytes;
    PvDwgStream filer;
    filer.setVersion(DwgVersion::R2010);
    filer.attachForWriting(bytes);
    writeContextRecord(filer, breaks);
    return bytes;
}

} // namespace

// Breaks of roots and lines are read past and not kept: the record reads on after them, and goes back to a file with
// none.
TEST(PvDbMLeader, BreaksInADwgContextAreReadPastAndWrittenAsNone)
{
    PvDbMLeaderAnnotContext context;
    const PvBinaryData record = contextRecord(2);
    PvDwgStream read(record);
    read.setVersion(DwgVersion::R2010);
    context.readDwgFields(read);
    ASSERT_EQ(context.leaderRoots.size(), 1u);
    const ML_LeaderRoot& root = context.leaderRoots[0];
    EXPECT_EQ(root.leaderIndex, 4);
    ASSERT_EQ(root.leaderLines.size(), 1u);
    EXPECT_EQ(root.leaderLines[0].points.size(), 2u);
    EXPECT_EQ(root.leaderLines[0].lineIndex, 3);
    EXPECT_EQ(root.leaderLines[0].rootIndex, 4);
    EXPECT_EQ(context.overallScale, 2.5);
    EXPECT_EQ(context.textRightAttachment, 3);
    EXPECT_EQ(context.textTopAttachment, 7);
    EXPECT_EQ(context.textBottomAttachment, 8);

    PvBinaryData written;
    PvDwgStream write;
    write.setVersion(DwgVersion::R2010);
    write.attachForWriting(written);
    context.writeDwgFields(write);
    EXPECT_EQ(written, contextRecord(0));
}

TEST(PvDbMLeader, DwgRecordsCarryBlockContentOrNone)
{
    TestDrawing drawing;
    const auto written = filledMLeader(drawing);
    auto& block = *static_cast<MLContent_Block*>(written->annotContextForWrite().setContentKind(CMLContent::Block));
    block.scale = PvGeScale3d(3.0);
    block.rotation = 0.75;
    block.transform(0, 3) = 12.0;
    block.blockColor = PvCmColor::fromIndex(4);
    const auto read = pvCreate<PvDbMLeader>();
    drawing.modelSpace()->appendEntity(read);
    copyThroughDwg(*written, *read, DwgVersion::R2010);
    ASSERT_NE(read->annotContext().blockContent(), nullptr);
    EXPECT_EQ(read->annotContext().blockContent()->scale.sy, 3.0);
    EXPECT_EQ(read->annotContext().blockContent()->rotation, 0.75);
    EXPECT_EQ(read->annotContext().blockContent()->transform, block.transform);
    EXPECT_EQ(read->annotContext().blockContent()->blockColor.color(), block.blockColor.color());

    written->annotContextForWrite().setContentKind(CMLContent::None);
    copyThroughDwg(*written, *read, DwgVersion::R2010);
    EXPECT_EQ(read->annotContext().contentKind(), CMLContent::None);
    EXPECT_FALSE(read->annotContext().hasBlockContent);

    // A text flag without text content has no record.
    written->annotContextForWrite().hasTextContent = true;
    EXPECT_PV_ERROR(copyThroughDwg(*written, *read, DwgVersion::R2010), PvResult::IllegalEntityType);
}

TEST(PvDbMLeader, UpTo2007TheArrowheadsOfLinesAreAListOfTheirOwn)
{
    TestDrawing drawing;
    const auto written = filledMLeader(drawing);
    readDxf(*written, "100|AcDbEntity|8|0|100|AcDbMLeader|300|CONTEXT_DATA{|40|1|301|}|94|1|345|0|94|0|345|0",
            DwgVersion::R2007);
    ASSERT_EQ(written->arrowheadOverrides().size(), 2u);
    EXPECT_TRUE(written->arrowheadOverrides()[0].isDefault);
    EXPECT_FALSE(written->arrowheadOverrides()[1].isDefault);
    const auto read = pvCreate<PvDbMLeader>();
    drawing.modelSpace()->appendEntity(read);
    copyThroughDwg(*written, *read, DwgVersion::R2007);
    EXPECT_EQ(read->arrowheadOverrides().size(), 2u);
    copyThroughDwg(*written, *read, DwgVersion::R2010);
    EXPECT_TRUE(read->arrowheadOverrides().empty());
}

TEST_F(MLeaderDxf, WrittenGroupsReadBackInEachVersion)
{
    for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2007, DwgVersion::R2010, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto written = filledMLeader(*this);
        const auto read = pvCreate<PvDbMLeader>();
        modelSpace()->appendEntity(read);
        PvBagFiler bag(database.get(), dxfGroupsOf(*written, version));
        bag.setVersion(version);
        read->readDxfFields(bag);
        expectSameRecord(*read, *written, version);
        EXPECT_FALSE(read->annotContext().textContent()->textFlag2);
    }
}

TEST_F(MLeaderDxf, ALineOfTheDefaultColourWritesItsColourAndTheLeaderIsClosedByBraces)
{
    const auto leader = pvCreate<PvDbMLeader>();
    modelSpace()->appendEntity(leader);
    leader->annotContextForWrite().leaderRoots.emplace_back().leaderLines.emplace_back().points = {{1, 2, 0}};
    const std::vector<std::string> groups = groupsIn(dxfGroupsOf(*leader, DwgVersion::R2013));
    const auto at = [&](const std::string& group) { return std::find(groups.begin(), groups.end(), group); };
    ASSERT_NE(at("304=LEADER_LINE{"), groups.end());
    const std::string byBlock =
        "92=" + std::to_string(static_cast<std::int32_t>(PvCmColor(PvCmEntityColor::Method::ByBlock).color()));
    EXPECT_NE(std::find(at("304=LEADER_LINE{"), at("305=}"), byBlock), at("305=}"));
    EXPECT_LT(at("305=}"), at("303=}"));
    EXPECT_LT(at("303=}"), at("301=}"));
    ASSERT_NE(at("100=AcDbMLeader"), groups.end());
    EXPECT_EQ(*(at("100=AcDbMLeader") + 1), "270=2");
}

TEST_F(MLeaderDxf, RefusesASubclassThatLacksItsVersionOrOpensWithoutItsContext)
{
    EXPECT_EQ(read("340|0|90|0", DwgVersion::R2007), PvResult::InvalidInput);
    EXPECT_EQ(read("300|CONTEXT_DATA{|301|}|340|0", DwgVersion::R2010), PvResult::InvalidInput);
    EXPECT_EQ(read("270|2|300|CONTEXT_DATA{|301|}|90|5", DwgVersion::R2010), PvResult::Ok);
    PvDbMLeaderPtr leader;
    EXPECT_EQ(read("40|2.5|10|1|20|2|30|0|301|}|90|5", DwgVersion::R2007, &leader), PvResult::Ok);
    EXPECT_EQ(leader->annotContext().overallScale, 2.5);
    EXPECT_EQ(leader->properties().overrideFlags, 5u);
}

// The entity's own groups for the attachments come after the context block, and win.
TEST_F(MLeaderDxf, TheEntitysAttachmentGroupsOverwriteThoseOfItsContext)
{
    PvDbMLeaderPtr leader;
    ASSERT_EQ(read("270|2|300|CONTEXT_DATA{|40|1|174|1|175|2|177|0|272|9|273|9|301|}|"
                   "173|3|95|4|175|1|272|11|273|10",
                   DwgVersion::R2010, &leader),
              PvResult::Ok);
    const PvDbMLeaderAnnotContext& context = leader->annotContext();
    EXPECT_EQ(context.textLeftAttachment, 3);
    EXPECT_EQ(context.textRightAttachment, 4);
    EXPECT_EQ(context.blockConnectionType, 1);
    EXPECT_EQ(context.textBottomAttachment, 11);
    EXPECT_EQ(context.textTopAttachment, 10);
}

TEST_F(MLeaderDxf, ReadsBlockAttributesInAnyOrderAndRootsAsTheyCome)
{
    PvDbMLeaderPtr leader;
    ASSERT_EQ(read("300|CONTEXT_DATA{|40|1|"
                   "302|LEADER{|90|4|304|LEADER_LINE{|10|1|20|1|30|0|91|0|305|}|304|LEADER_LINE{|10|2|20|2|30|0|"
                   "10|3|20|3|30|0|91|1|305|}|303|}|"
                   "302|LEADER{|90|5|303|}|"
                   "302|LEADER{|90|6|304|LEADER_LINE{|10|4|20|4|30|0|91|2|305|}|303|}|301|}|"
                   "330|0|44|1.5|1|stray|302|Room 4|177|3|45|2",
                   DwgVersion::R2007, &leader),
              PvResult::Ok);
    const auto& roots = leader->annotContext().leaderRoots;
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0].leaderLines.size(), 2u);
    EXPECT_EQ(roots[0].leaderLines[1].points.size(), 2u);
    EXPECT_EQ(roots[0].leaderLines[1].rootIndex, 4);
    EXPECT_TRUE(roots[1].leaderLines.empty());
    ASSERT_EQ(roots[2].leaderLines.size(), 1u);
    EXPECT_EQ(roots[2].leaderLines[0].rootIndex, 6);
    ASSERT_EQ(leader->blockAttributes().size(), 1u);
    EXPECT_EQ(leader->blockAttributes()[0].width, 1.5);
    EXPECT_EQ(leader->blockAttributes()[0].index, 3);
    EXPECT_EQ(leader->blockAttributes()[0].text, u"Room 4");
    // The root without lines does not take the values after it.
    EXPECT_EQ(leader->properties().scaleFactor, 2.0);
}

// The twins are one drawing from another program in two formats: both readers must give every multileader the
// same data, and leader-AC1027 shows what each holds.
TEST(PvDbMLeader, RealTwinsGiveTheSameLeadersTextAndArrowsFromDwgAndDxf)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    int compared = 0;
    int inLeaderTwin = 0;
    forEachRealTwinPair([&](RealTwinPair& twins) {
        for (const PvDbMLeaderPtr& fromDxf : multileadersOf(*twins.fromDxf)) {
            SCOPED_TRACE(fromDxf->handle().toString().toUtf8());
            const auto fromDwg = twins.fromDwg->getObjectId(fromDxf->handle()).openObject<PvDbMLeader>();
            ASSERT_NE(fromDwg, nullptr);
            const PvDbMLeaderAnnotContext& dxf = fromDxf->annotContext();
            const PvDbMLeaderAnnotContext& dwg = fromDwg->annotContext();
            ASSERT_EQ(dwg.leaderRoots.size(), dxf.leaderRoots.size());
            for (std::size_t r = 0; r < dxf.leaderRoots.size(); ++r) {
                ASSERT_EQ(dwg.leaderRoots[r].leaderLines.size(), dxf.leaderRoots[r].leaderLines.size());
                EXPECT_TRUE(dwg.leaderRoots[r].connectionPoint.isEqualTo(dxf.leaderRoots[r].connectionPoint));
                EXPECT_NEAR(dwg.leaderRoots[r].landingDistance, dxf.leaderRoots[r].landingDistance, 1e-9);
                for (std::size_t l = 0; l < dxf.leaderRoots[r].leaderLines.size(); ++l) {
                    const ML_LeaderLine& a = dwg.leaderRoots[r].leaderLines[l];
                    const ML_LeaderLine& b = dxf.leaderRoots[r].leaderLines[l];
                    ASSERT_EQ(a.points.size(), b.points.size());
                    for (std::size_t i = 0; i < a.points.size(); ++i)
                        EXPECT_TRUE(a.points[i].isEqualTo(b.points[i]));
                    EXPECT_EQ(a.lineOverrideFlags, b.lineOverrideFlags);
                }
            }
            EXPECT_EQ(dwg.contentKind(), dxf.contentKind());
            if (dxf.textContent() && dwg.textContent()) {
                EXPECT_EQ(dwg.textContent()->contents, dxf.textContent()->contents);
                EXPECT_TRUE(dwg.textContent()->location.isEqualTo(dxf.textContent()->location));
            }
            EXPECT_NEAR(dwg.arrowheadSize, dxf.arrowheadSize, 1e-9);
            EXPECT_NEAR(dwg.textHeight, dxf.textHeight, 1e-9);
            EXPECT_EQ(fromDwg->properties().overrideFlags, fromDxf->properties().overrideFlags);
            EXPECT_EQ(fromDwg->properties().arrowheadId.isNull(), fromDxf->properties().arrowheadId.isNull());
            EXPECT_NEAR(fromDwg->properties().arrowheadSize, fromDxf->properties().arrowheadSize, 1e-9);
            EXPECT_EQ(fromDwg->properties().textAttachmentDirection, fromDxf->properties().textAttachmentDirection);
            ++compared;
            if (twins.version != "AC1027" || twins.dwgPath.filename().string().rfind("leader", 0) != 0)
                continue;
            ++inLeaderTwin;
            ASSERT_FALSE(dxf.leaderRoots.empty());
            for (const ML_LeaderRoot& root : dxf.leaderRoots) {
                ASSERT_FALSE(root.leaderLines.empty());
                for (const ML_LeaderLine& line : root.leaderLines)
                    EXPECT_FALSE(line.points.empty());
            }
            ASSERT_NE(dxf.textContent(), nullptr);
            EXPECT_FALSE(dxf.textContent()->contents.isEmpty());
            EXPECT_GT(dxf.arrowheadSize, 0.0);
        }
    });
    EXPECT_GT(compared, 30);
    EXPECT_GT(inLeaderTwin, 0);
}

// A drawing of a version before multileaders keeps one as a proxy, which loads as the multileader it stands for.
TEST(PvDbMLeader, RestoredFromAProxyItHasItsLeadersAndText)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    for (const char* name : {"leader-AC1014.dxf", "leader-AC1014.dwg"}) {
        SCOPED_TRACE(name);
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*database, pvSystemServices().createFile(
                                    PvString::fromUtf8((realDrawingsFolder() / "twins" / name).string())));
        const auto leaders = multileadersOf(*database);
        ASSERT_EQ(leaders.size(), 1u);
        const PvDbMLeaderAnnotContext& context = leaders[0]->annotContext();
        ASSERT_EQ(context.leaderRoots.size(), 1u);
        EXPECT_EQ(context.leaderRoots[0].leaderLines.size(), 1u);
        ASSERT_NE(context.textContent(), nullptr);
        EXPECT_EQ(context.textContent()->contents, u"LEADER");
    }
}
