#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/reactors/PvDbDatabaseReactor.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/audit/MendingAudit.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gmock/gmock.h>

#include <numbers>

#include <optional>
#include <sstream>

namespace {

/// Counts what a dimension hands over to be drawn.
class DrawnCount : public PvGiNullDraw
{
public:
    void draw(const PvGiDrawable&) override { ++drawables; }
    int drawables = 0;
};

struct DimensionDxf : testing::Test, DxfLoad {
    PvSmartPtr<PvDbDimension> firstDimension() const
    {
        const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        for (const auto& entity : space->entities()) {
            if (const auto dimension = pvCast<PvDbDimension>(entity))
                return dimension;
        }
        return nullptr;
    }
};

const std::string kBlock = "0|SECTION|2|BLOCKS|0|BLOCK|8|0|2|*D1|70|1|10|0|20|0|30|0|3|*D1|"
                           "0|LINE|8|0|10|0|20|0|30|0|11|10|21|0|31|0|0|ENDBLK|8|0|0|ENDSEC|";
const std::string kDimension = "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|2|*D1|10|10|20|5|30|0|"
                               "11|5|21|5|31|0|70|32|1||3|Standard|100|AcDbAlignedDimension|"
                               "13|0|23|0|33|0|14|10|24|0|34|0|50|0|100|AcDbRotatedDimension|";

/// The groups that an object writes to a DXF file of that version, one "code=value" for each.
std::vector<std::string> writtenGroups(const PvDbObject& object, DwgVersion version)
{
    PvDbAsciiDxfFiler filer;
    filer.setDatabase(object.database());
    filer.setVersion(version);
    object.dxfOut(filer);
    object.id()->set(PvDbStub::Flag::Visited, false);
    std::vector<std::string> groups;
    std::istringstream lines(std::string(filer.contents()));
    std::string code;
    std::string value;
    while (std::getline(lines, code) && std::getline(lines, value)) {
        const auto trimmed = [](std::string text) {
            std::erase(text, '\r');
            text.erase(0, text.find_first_not_of(' '));
            return text;
        };
        groups.push_back(trimmed(code) + "=" + trimmed(value));
    }
    return groups;
}

} // namespace

TEST_F(DimensionDxf, DrawsTheBlockItNames)
{
    ASSERT_EQ(load(newerFile(kBlock + "0|SECTION|2|ENTITIES|" + kDimension + "0|ENDSEC|")), PvResult::Ok);
    const auto dimension = firstDimension();
    ASSERT_TRUE(dimension);
    EXPECT_TRUE(dimension->isKindOf<PvDbRotatedDimension>());
    EXPECT_EQ(dimension->definitionPoint(), PvGePoint3d(10, 5, 0));
    DrawnCount draw;
    dimension->worldDraw(draw);
    EXPECT_EQ(draw.drawables, 1);
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

TEST_F(DimensionDxf, WithoutItsBlockItDrawsNothingAndSaysSo)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + kDimension + "0|ENDSEC|")), PvResult::Ok);
    const auto dimension = firstDimension();
    ASSERT_TRUE(dimension);
    DrawnCount draw;
    dimension->worldDraw(draw);
    EXPECT_EQ(draw.drawables, 0);
    EXPECT_THAT(host.warnings, testing::Contains(testing::HasSubstr("Null Block name")));
}

namespace {

/// An R12 file: one record for every kind, no markers, and the kind in group 70.
std::string r12File(const std::string& entities)
{
    return "0|SECTION|2|HEADER|9|$ACADVER|1|AC1009|0|ENDSEC|" + kBlock + "0|SECTION|2|ENTITIES|" + entities +
           "0|ENDSEC|0|EOF";
}

} // namespace

TEST_F(DimensionDxf, AnR12RecordBecomesItsKindWithTheElevationInEveryPoint)
{
    ASSERT_EQ(load(r12File("0|DIMENSION|8|0|2|*D1|10|10|20|5|30|0|11|5|21|5|31|0|12|1|22|2|32|0|38|5|70|0|"
                           "13|0|23|0|33|0|14|10|24|0|34|0|50|30|")),
              PvResult::Ok);
    const auto dimension = pvCast<PvDbRotatedDimension>(firstDimension());
    ASSERT_TRUE(dimension);
    EXPECT_EQ(dimension->definitionPoint(), PvGePoint3d(10, 5, 5));
    EXPECT_DOUBLE_EQ(dimension->textPosition().z, 5);
    EXPECT_DOUBLE_EQ(dimension->rotation(), kPvPi / 6);
    EXPECT_EQ(dimension->xLine2Point(), PvGePoint3d(10, 0, 0));
    EXPECT_EQ(dimension->dimensionStyle(), database->getDimStyleStandardId()) << "a record without a style";
    DrawnCount draw;
    dimension->worldDraw(draw);
    EXPECT_EQ(draw.drawables, 1) << "the block that group 2 names";
}

// Group 12 is a point of the world in the plane of the normal, which may come after it, at the elevation (group 11's
// height in the plane, which the normal turns over); group 73 says that the second flip is kept inverted. Both go back
// out as they came, in R12 files too, which also name an empty block.
TEST_F(DimensionDxf, TheBlocksPlaceAndTheSecondFlipGoOutAsTheyCameIn)
{
    const std::string dimension = "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|10|20|5|30|0|"
                                  "11|5|21|5|31|-3|12|1|22|2|32|3|70|32|73|1|75|0|54|90|210|0|220|0|230|-1|"
                                  "100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|50|0|"
                                  "100|AcDbRotatedDimension|";
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + dimension + "0|ENDSEC|")), PvResult::Ok);
    const auto read = firstDimension();
    ASSERT_TRUE(read);
    using testing::Contains;
    using testing::Not;
    const std::vector<std::string> groups = writtenGroups(*read, DwgVersion::R2010);
    EXPECT_THAT(groups, testing::IsSupersetOf({"12=1.0", "22=2.0", "32=3.0", "73=0", "75=1", "54=90.0"}));
    EXPECT_THAT(groups, Not(Contains(testing::StartsWith("2="))));
    const std::vector<std::string> r12 = writtenGroups(*read, DwgVersion::R12);
    EXPECT_THAT(r12, testing::IsSupersetOf({"2=", "12=1.0", "22=2.0", "32=3.0", "54=90.0", "14=10.0"}));
    EXPECT_THAT(r12, Not(Contains(testing::StartsWith("100="))));
}

TEST_F(DimensionDxf, AnR12KindTakesOnlyItsOwnPointGroups)
{
    struct Case {
        std::string record;
        int group;
        std::optional<PvGePoint3d> point;
    };
    const Case cases[] = {
        {"70|4|13|1|23|2|33|0|15|3|25|4|35|0|40|2|", 15, PvGePoint3d(3, 4, 0)},
        {"70|4|13|1|23|2|33|0|15|3|25|4|35|0|40|2|", 13, std::nullopt},
        {"70|5|13|1|23|2|33|0|14|5|24|6|34|0|15|3|25|4|35|0|", 13, PvGePoint3d(1, 2, 0)},
        {"70|1|13|1|23|2|33|0|14|5|24|6|34|0|50|30|", 14, PvGePoint3d(5, 6, 0)},
        {"70|0|13|1|23|2|33|0|38|1e-11|", 10, PvGePoint3d(1, 1, 0)},
        // The arc's point lies in the plane of the normal.
        {"70|2|210|0|220|0|230|-1|16|1|26|2|36|0|", 16, PvGePoint3d(-1, 2, 0)},
    };
    for (const Case& c : cases) {
        database = pvCreate<PvDbDatabase>(&host);
        ASSERT_EQ(load(r12File("0|DIMENSION|8|0|10|1|20|1|30|0|" + c.record)), PvResult::Ok) << c.record;
        const auto dimension = firstDimension();
        ASSERT_TRUE(dimension) << c.record;
        const PvGePoint3d* point = dimension->dxfPoint(c.group);
        EXPECT_EQ(point != nullptr, c.point.has_value()) << c.record;
        if (point && c.point) {
            EXPECT_TRUE(point->isEqualTo(*c.point)) << c.record << " " << c.group;
        }
    }
}

/// An arc-length dimension gives its leader points after its flags and parameters, and reads them in any order.
TEST_F(DimensionDxf, AnArcLengthDimensionWritesItsLeaderPointsLast)
{
    const std::string arc = "0|ARC_DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|2|*D1|10|1|20|2|30|0|"
                            "11|5|21|5|31|0|70|5|3|Standard|100|AcDbArcDimension|16|7|26|7|36|0|17|8|27|8|37|0|"
                            "13|3|23|3|33|0|14|4|24|4|34|0|15|6|25|6|35|0|70|1|40|0.5|41|1.5|71|1|";
    ASSERT_EQ(load(newerFile(kBlock + "0|SECTION|2|ENTITIES|" + arc + "0|ENDSEC|")), PvResult::Ok);
    const auto dimension = pvCast<PvDbArcDimension>(firstDimension());
    ASSERT_TRUE(dimension);
    EXPECT_EQ(dimension->leader1Point(), PvGePoint3d(7, 7, 0));
    EXPECT_EQ(dimension->leader2Point(), PvGePoint3d(8, 8, 0));

    std::vector<int> codes;
    bool inKind = false;
    for (const PvResBuf& item : PvResBufChain(pvDbEntGet(*dimension))) {
        if (item.restype() == 100)
            inKind = item.getString() == u"AcDbArcDimension";
        else if (inKind)
            codes.push_back(item.restype());
    }
    EXPECT_EQ(codes, (std::vector{13, 14, 15, 70, 40, 41, 71, 16, 17}));
}

/// A transformed copy turns the horizontal direction of a jogged radius with it; a move in place keeps it.
TEST_F(DimensionDxf, AJoggedRadiusCopyTurnsItsHorizontalDirection)
{
    const std::string jogged = "0|LARGE_RADIAL_DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|2|*D1|10|1|20|2|30|0|"
                               "11|5|21|5|31|0|70|9|51|30|3|Standard|100|AcDbRadialDimensionLarge|"
                               "13|3|23|3|33|0|14|4|24|4|34|0|15|6|25|6|35|0|";
    ASSERT_EQ(load(newerFile(kBlock + "0|SECTION|2|ENTITIES|" + jogged + "0|ENDSEC|")), PvResult::Ok);
    const auto dimension = firstDimension()->objectId().openObject<PvDbRadialDimensionLarge>(PvDbOpenMode::Write);
    ASSERT_TRUE(dimension);
    ASSERT_NEAR(dimension->horizontalRotation(), std::numbers::pi / 6, 1e-12);

    const PvGeMatrix3d quarterTurn = PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kZAxis);
    PvDbEntityPtr copy;
    ASSERT_EQ(dimension->getTransformedCopy(quarterTurn, copy), PvResult::Ok);
    const auto turned = pvCast<PvDbRadialDimensionLarge>(copy.get());
    ASSERT_TRUE(turned);
    EXPECT_NEAR(turned->horizontalRotation(), std::numbers::pi / 6 - std::numbers::pi / 2, 1e-12);
    EXPECT_TRUE(turned->jogPoint().isEqualTo({-4, 4, 0}));

    ASSERT_EQ(dimension->transformBy(quarterTurn), PvResult::Ok);
    EXPECT_NEAR(dimension->horizontalRotation(), std::numbers::pi / 6, 1e-12);
}

TEST_F(DimensionDxf, AJoggedRadiusKeepsItsPointsAndTakesItsJogAngleFromTheStyle)
{
    const std::string jogged = "0|LARGE_RADIAL_DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|2|*D1|10|1|20|2|30|0|"
                               "11|5|21|5|31|0|70|9|3|Standard|100|AcDbRadialDimensionLarge|"
                               "13|3|23|3|33|0|14|4|24|4|34|0|15|6|25|6|35|0|40|0.5235987756|";
    ASSERT_EQ(load(newerFile(kBlock + "0|SECTION|2|ENTITIES|" + jogged + "0|ENDSEC|")), PvResult::Ok);
    const auto dimension = pvCast<PvDbRadialDimensionLarge>(firstDimension());
    ASSERT_TRUE(dimension);
    EXPECT_EQ(dimension->center(), PvGePoint3d(1, 2, 0));
    EXPECT_EQ(dimension->overrideCenter(), PvGePoint3d(3, 3, 0));
    EXPECT_EQ(dimension->jogPoint(), PvGePoint3d(4, 4, 0));
    EXPECT_EQ(dimension->chordPoint(), PvGePoint3d(6, 6, 0));
    EXPECT_DOUBLE_EQ(dimension->jogAngle(), std::numbers::pi / 4);
    DrawnCount draw;
    dimension->worldDraw(draw);
    EXPECT_EQ(draw.drawables, 1);
}

namespace {

/// Which blocks a dimension hands over to be drawn.
class DrawnBlocks : public PvGiNullDraw
{
public:
    void draw(const PvGiDrawable& drawable) override
    {
        if (const auto* block = dynamic_cast<const PvDbBlockTableRecord*>(&drawable))
            blocks.push_back(block->objectId());
    }
    std::vector<PvDbObjectId> blocks;
};

} // namespace

namespace {

/// A style whose TrueType font reads the Windows Cyrillic code page.
PvDbObjectId addCyrillicStyle(PvDbDatabase& database)
{
    const auto cyrillic = pvCreate<PvDbTextStyleTableRecord>();
    cyrillic->setName(u"Cyrillic");
    cyrillic->setFont(u"Arial", false, false, 204, 34);
    return database.getTextStyleTableId().safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write)->add(cyrillic.get());
}

} // namespace

// Before 2007, files of either format keep the text as bytes of the drawing's code page (1252 here), as they are
// written; the Cyrillic font of the dimension's text style reads the bytes EC EC, "ìì" in 1252, as "мм".
TEST(PvDbDimension, OldTextReadsAsTheFontOfItsTextStyleDoes)
{
    TestDatabase test;
    test.database->initialize();
    const PvDbObjectId style = addCyrillicStyle(*test.database);
    const struct {
        PvDbFileType format;
        DwgVersion version;
        PvStringView expected;
    } cases[] = {
        {PvDbFileType::Dwg, DwgVersion::R2004, u"<> \u043C\u043C"},
        {PvDbFileType::Dwg, DwgVersion::R2007, u"<> \u00EC\u00EC"},
        {PvDbFileType::Dxf, DwgVersion::R2000, u"<> \u043C\u043C"},
        {PvDbFileType::Dxf, DwgVersion::R2007, u"<> \u00EC\u00EC"},
    };
    for (const auto& [format, version, expected] : cases) {
        const auto dimension = pvCreate<PvDbRotatedDimension>();
        test.database->addPvDbObject(dimension.get());
        pvSetDimtxsty(*dimension, style, false);
        dimension->setDimensionText(u"<> \u00EC\u00EC");
        dimension->id()->set(PvDbStub::Flag::Composed, false);
        dimension->composeForLoad({.format = format, .version = version});
        EXPECT_EQ(dimension->dimensionText(), expected) << static_cast<int>(version);
    }
}

// The way back: a file before 2007 gets the bytes that the Cyrillic font reads as the text, in the drawing's code page
// 1252; a later one gets the text as it is. Style suffixes go the same way.
TEST(PvDbDimension, OldFilesGetTheBytesThatTheFontOfItsTextStyleReadsAsItsText)
{
    TestDatabase test;
    test.database->initialize();
    const PvDbObjectId style = addCyrillicStyle(*test.database);
    auto dimension = pvCreate<PvDbRotatedDimension>();
    const PvDbObjectId dimensionId = test.database->addPvDbObject(dimension.get());
    pvSetDimtxsty(*dimension, style, false);
    dimension->setDimensionText(u"");
    EXPECT_TRUE(dimension->textForOldVersion().isEmpty());
    dimension->setDimensionText(u"<> \u043C\u043C");
    EXPECT_EQ(dimension->textForOldVersion().bytes(), "<> \xEC\xEC");
    dimension.reset();

    const auto closed = dimensionId.safeOpenObject<PvDbDimension>();
    EXPECT_THAT(writtenGroups(*closed, DwgVersion::R2000), testing::Contains("1=<> \xEC\xEC"));
    EXPECT_THAT(writtenGroups(*closed, DwgVersion::R2007), testing::Contains("1=<> \u043C\u043C"));

    auto suffixed = pvCreate<PvDbDimStyleTableRecord>();
    suffixed->setName(u"Suffixed");
    test.database->getDimStyleTableId().safeOpenObject<PvDbDimStyleTable>(PvDbOpenMode::Write)->add(suffixed.get());
    PvDbDimVars vars = suffixed->dimVars();
    vars.dimtxsty = style;
    vars.dimpost = u"<> \u043C\u043C";
    suffixed->setDimVars(vars);
    const PvDbObjectId suffixedId = suffixed->objectId();
    suffixed.reset();
    EXPECT_THAT(writtenGroups(*suffixedId.safeOpenObject<PvDbDimStyleTableRecord>(), DwgVersion::R2000),
                testing::Contains("3=<> \xEC\xEC"));
}

// What a dimension keeps per annotation scale moves with it, and its extended data once.
TEST(AnnotativeDimension, TheDataOfEachScaleAndTheExtendedDataMoveWithTheDimension)
{
    TestDatabase test;
    test.database->initialize();
    pvDbLoadAnnotationScaleCollections(test.database->getScaleListDictionaryId(true));
    const auto dimension = pvCreate<PvDbRotatedDimension>();
    test.database->addPvDbObject(dimension.get());
    const auto data = pvCreate<PvDbAlignedDimensionObjectContextData>();
    data->setContext(pvDbAnnotationScales(*test.database).getContext(u"1:2").get());
    data->setTextLocation({1, 2});
    data->setDefPoint({3, 4, 0});
    dimension->contextDataManager()->ensureSubManager(kAnnotationScalesCollection).addContextData(*data);
    pvDbNewRegApp(*test.database, u"POINTS");
    dimension->setXData(PvResBufChain().append(1001, u"POINTS").append(1011, PvGePoint3d(5, 5, 0)).head());

    ASSERT_EQ(dimension->transformBy(PvGeMatrix3d::translation({10, 0, 0})), PvResult::Ok);
    EXPECT_EQ(data->textLocation(), PvGePoint2d(11, 2));
    EXPECT_EQ(data->defPoint(), PvGePoint3d(13, 4, 0));
    EXPECT_EQ(dimension->xData(u"POINTS")->next()->getPoint3d(), PvGePoint3d(15, 5, 0));
}

TEST(AnnotativeDimension, ItsTextAndBlockAreThoseOfTheCurrentScaleInTheWorld)
{
    TestDatabase test;
    test.database->initialize();
    pvDbLoadAnnotationScaleCollections(test.database->getScaleListDictionaryId(true));
    const auto dimension = pvCreate<PvDbRotatedDimension>();
    test.database->addPvDbObject(dimension.get());
    const PvDbObjectId ownBlock = test.database->getModelSpaceId();
    dimension->setDimBlockId(ownBlock, true);
    ASSERT_EQ(dimension->transformBy(PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kYAxis)), PvResult::Ok);
    ASSERT_TRUE(dimension->normal().isEqualTo(PvGeVector3d::kXAxis)); // the plane's x is the world's y, its y the z
    dimension->setTextPosition({5, 1, 2});
    EXPECT_EQ(dimension->textPositionInPlane(), PvGePoint3d(1, 2, 5));
    EXPECT_TRUE(dimension->textPosition().isEqualTo({5, 1, 2}));

    const auto data = pvCreate<PvDbAlignedDimensionObjectContextData>();
    data->setContext(pvDbAnnotationScales(*test.database).getContext(u"1:2").get());
    data->setTextLocation({7, 8});
    data->setDefaultTextPosition(true);
    dimension->contextDataManager()->ensureSubManager(kAnnotationScalesCollection).addContextData(*data);
    dimension->useSetTextPosition();
    EXPECT_FALSE(dimension->isUsingDefaultTextPosition()) << "the drawing's scale has no data";
    ASSERT_EQ(pvDbAnnotationScales(*test.database)
                  .setCurrentContext(pvDbAnnotationScales(*test.database).getContext(u"1:2").get()),
              PvResult::Ok);
    EXPECT_TRUE(dimension->isUsingDefaultTextPosition());
    EXPECT_TRUE(dimension->textPosition().isEqualTo({5, 7, 8}));
    EXPECT_TRUE(dimension->dimBlockId().isNull());

    dimension->setTextPosition({6, 3, 4});
    dimension->useSetTextPosition();
    dimension->setDimBlockId(ownBlock, true);
    EXPECT_EQ(data->textLocation(), PvGePoint2d(3, 4));
    EXPECT_FALSE(data->isDefaultTextPosition());
    EXPECT_EQ(data->blockId(), ownBlock);
    EXPECT_EQ(dimension->textPositionInPlane(), PvGePoint3d(1, 2, 6))
        << "the dimension's own place, at the new elevation";
    EXPECT_TRUE(dimension->textPosition().isEqualTo({6, 3, 4}));
}

TEST(AnnotativeDimension, DrawsTheBlockOfTheCurrentScale)
{
    RunningKernel kernel;
    RecordingHost host;
    const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    database->initialize();
    pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true));
    const auto addBlock = [&](PvStringView name) {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(name);
        return database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    };
    const PvDbObjectId own = addBlock(u"*D");
    const PvDbObjectId halfScale = addBlock(u"*D");

    const auto dimension = pvCreate<PvDbRotatedDimension>();
    database->addPvDbObject(dimension.get());
    dimension->setDimBlockId(own, true);
    const auto data = pvCreate<PvDbAlignedDimensionObjectContextData>();
    data->setContext(pvDbAnnotationScales(*database).getContext(u"1:2").get());
    data->setBlockId(halfScale);
    dimension->contextDataManager()->ensureSubManager(kAnnotationScalesCollection).addContextData(*data);
    pvDbNewRegApp(*database, u"AcadAnnotative");
    dimension->setXData(PvResBufChain()
                            .append(1001, u"AcadAnnotative")
                            .append(1000, u"AnnotativeData")
                            .append(1002, u"{")
                            .append(1070, 1)
                            .append(1070, 1)
                            .append(1002, u"}")
                            .head());

    const auto blocksDrawn = [&] {
        DrawnBlocks draw;
        if (!dimension->worldDraw(draw))
            dimension->viewportDraw(draw);
        return draw.blocks;
    };
    EXPECT_EQ(blocksDrawn(), std::vector{own}) << "a scale without data of its own";
    ASSERT_EQ(
        pvDbAnnotationScales(*database).setCurrentContext(pvDbAnnotationScales(*database).getContext(u"1:2").get()),
        PvResult::Ok);
    EXPECT_EQ(blocksDrawn(), std::vector{halfScale});
}

namespace {

/// A block of two points and three lines, and a dimension of it whose text rotation is damage.
const std::string kPointsAndLines =
    "0|SECTION|2|BLOCKS|0|BLOCK|8|0|2|*D1|70|1|10|0|20|0|30|0|3|*D1|"
    "0|POINT|8|0|10|0|20|0|30|0|0|POINT|8|0|10|10|20|0|30|0|"
    "0|LINE|8|0|10|0|20|0|30|0|11|10|21|0|31|0|0|LINE|8|0|10|0|20|1|30|0|11|0|21|0|31|0|"
    "0|LINE|8|0|10|10|20|1|30|0|11|10|21|0|31|0|0|ENDBLK|8|0|0|ENDSEC|";
const std::string kDamagedDimension = "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|2|*D1|10|10|20|5|30|0|"
                                      "11|5|21|5|31|0|70|32|53|1e13|3|Standard|100|AcDbAlignedDimension|"
                                      "13|0|23|0|33|0|14|10|24|0|34|0|100|AcDbRotatedDimension|";

std::vector<PvGePoint3d> lineStarts(const PvDbEntityPtrArray& pieces)
{
    std::vector<PvGePoint3d> starts;
    for (const PvDbEntityPtr& piece : pieces) {
        if (const auto line = pvCast<PvDbLine>(piece))
            starts.push_back(line->startPoint());
    }
    return starts;
}

} // namespace

TEST_F(DimensionDxf, ExplodesIntoTheEntitiesOfItsBlockButThePoints)
{
    ASSERT_EQ(load(newerFile(kPointsAndLines + "0|SECTION|2|ENTITIES|" + kDamagedDimension + "0|ENDSEC|")),
              PvResult::Ok);
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(firstDimension()->explode(pieces), PvResult::Ok);
    EXPECT_EQ(pieces.size(), 3u);
    EXPECT_EQ(lineStarts(pieces).size(), 3u);
}

TEST_F(DimensionDxf, MovesByAMatrixThatKeepsItsShapeAndCopiesWithoutMovingTheBlockItShares)
{
    ASSERT_EQ(load(newerFile(kPointsAndLines + "0|SECTION|2|ENTITIES|" + kDamagedDimension + "0|ENDSEC|")),
              PvResult::Ok);
    const auto dimension = firstDimension()->objectId().openObject<PvDbDimension>(PvDbOpenMode::Write);
    EXPECT_EQ(dimension->transformBy(PvGeMatrix3d::scaling(PvGeScale3d(2, 1, 1))),
              PvResult::CannotTransformByNonUniformScalingMatrix);
    EXPECT_EQ(dimension->definitionPoint(), PvGePoint3d(10, 5, 0)) << "unchanged";

    const PvGeMatrix3d mirror = PvGeMatrix3d::mirroring(PvGePlane(PvGePoint3d::kOrigin, PvGeVector3d::kXAxis));
    ASSERT_EQ(dimension->transformBy(mirror), PvResult::Ok);
    EXPECT_EQ(dimension->definitionPoint(), PvGePoint3d(-10, 5, 0));

    PvDbEntityPtr copy;
    ASSERT_EQ(dimension->getTransformedCopy(PvGeMatrix3d::translation({0, 100, 0}), copy), PvResult::Ok);
    PvDbEntityPtrArray original, copied;
    ASSERT_EQ(dimension->explode(original), PvResult::Ok);
    ASSERT_EQ(copy->explode(copied), PvResult::Ok);
    const std::vector<PvGePoint3d> before = lineStarts(original), after = lineStarts(copied);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i] + PvGeVector3d(0, 100, 0));
    EXPECT_EQ(before.front(), PvGePoint3d(0, 0, 0)) << "the shared block did not move";
}

TEST_F(DimensionDxf, AnAuditSetsADamagedAngleToNought)
{
    ASSERT_EQ(load(newerFile(kPointsAndLines + "0|SECTION|2|ENTITIES|" + kDamagedDimension + "0|ENDSEC|")),
              PvResult::Ok);
    for (const bool fix : {false, true}) {
        const auto dimension = firstDimension()->objectId().openObject<PvDbDimension>(PvDbOpenMode::Write);
        ASSERT_TRUE(database->getDimStyleStandardId());
        dimension->setDimensionStyle(database->getDimStyleStandardId());
        MendingAudit info;
        info.setFixErrors(fix);
        dimension->audit(info);
        EXPECT_EQ(info.numErrors(), 1) << testing::PrintToString(info.values);
        EXPECT_EQ(info.numFixes(), fix ? 1 : 0);
        EXPECT_EQ(dimension->textRotation() == 0.0, fix);
    }
}

namespace {

/// The objects that the drawing says were changed, in order.
class ChangedObjects : public PvDbDatabaseReactor
{
public:
    void objectModified(PvDbDatabase&, const PvDbObject& object) override { ids.push_back(object.objectId()); }

    std::vector<PvDbObjectId> ids;
};

} // namespace

// A dimension hears of a change to the line it measures, and its class's evaluation watcher marks it changed so that
// it is evaluated anew; a line listening to the same line has no watcher and stays as it was.
TEST(PvDbDimension, TheEvaluationWatcherMarksADimensionChangedWhenWhatItMeasuresChanges)
{
    TestDatabase test;
    test.database->initialize();
    const auto add = [&](const PvDbEntityPtr& entity) {
        return test.database->getModelSpaceId()
            .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
            ->appendEntity(entity);
    };
    const PvDbObjectId lineId = add(pvCreate<PvDbLine>());
    const PvDbObjectId dimensionId = add(pvCreate<PvDbAlignedDimension>());
    const PvDbObjectId listenerId = add(pvCreate<PvDbLine>());
    {
        const auto line = lineId.safeOpenObject<PvDbLine>(PvDbOpenMode::Write);
        line->addPersistentReactor(dimensionId);
        line->addPersistentReactor(listenerId);
    }
    ASSERT_TRUE(PvDbEvalWatcherPE::cast(*dimensionId.safeOpenObject<PvDbDimension>()));
    ASSERT_FALSE(PvDbEvalWatcherPE::cast(*listenerId.safeOpenObject<PvDbLine>()));

    ChangedObjects changed;
    test.database->addReactor(&changed);
    lineId.safeOpenObject<PvDbLine>(PvDbOpenMode::Write)->setEndPoint({10, 0, 0});
    test.database->removeReactor(&changed);
    EXPECT_THAT(changed.ids, testing::Contains(lineId));
    EXPECT_THAT(changed.ids, testing::Contains(dimensionId));
    EXPECT_THAT(changed.ids, testing::Not(testing::Contains(listenerId)));
}
