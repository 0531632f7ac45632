// The data that every dimension kind shares, as DWG records and DXF files give it, and how a kind's values follow a
// matrix.
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/annotation/PvDbFcfObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/geometry/PvGeAngles.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gmock/gmock.h>

#include <sstream>

namespace {

/// A memory filer that remembers where it wrote each flag and each byte, so that a test can put there what another
/// program would have written.
class MarkingFiler : public PvDbDwgCopyFiler
{
public:
    MarkingFiler(PvDbDatabase* database, FilerType type, DwgVersion version) : PvDbDwgCopyFiler(database, type)
    {
        setVersion(version);
    }

    void writeBool(bool value) override
    {
        boolsAt.push_back(tell());
        PvDbDwgCopyFiler::writeBool(value);
    }
    void writeUInt8(std::uint8_t value) override
    {
        bytesAt.push_back(tell());
        PvDbDwgCopyFiler::writeUInt8(value);
    }
    void overwriteBool(std::uint64_t position, bool value)
    {
        seek(position);
        PvDbDwgCopyFiler::writeBool(value);
    }
    void overwriteByte(std::uint64_t position, std::uint8_t value)
    {
        seek(position);
        PvDbDwgCopyFiler::writeUInt8(value);
    }
    bool boolAt(std::uint64_t position)
    {
        seek(position);
        return PvDbDwgCopyFiler::readBool();
    }
    std::uint8_t byteAt(std::uint64_t position)
    {
        seek(position);
        return PvDbDwgCopyFiler::readUInt8();
    }

    std::vector<std::uint64_t> boolsAt;
    std::vector<std::uint64_t> bytesAt;
};

// A rotated dimension writes no flag nor byte of its own after the common data: the last three flags are those of
// the arrowheads' flips, and its last byte, in records before R2010, is the flag byte.
constexpr std::size_t kFlipFlags = 3;
constexpr std::uint8_t kTextIsNotPlaced = 0x1, kBlockIsOwnOnly = 0x2, kWritten = 0x8, kKept = 0x40;

struct WrittenDimension {
    explicit WrittenDimension(const PvDbDimension& dimension, PvDbFiler::FilerType type = PvDbFiler::kCopyFiler)
        : filer(dimension.database(), type, DwgVersion::R2007)
    {
        dimension.writeDwgFields(filer);
    }
    /// The inverted-flip flag, and the first and the second flip.
    std::uint64_t flipFlag(std::size_t i) const { return filer.boolsAt[filer.boolsAt.size() - kFlipFlags + i]; }
    std::uint64_t flagByte() const { return filer.bytesAt.back(); }
    PvSmartPtr<PvDbRotatedDimension> read()
    {
        auto dimension = pvCreate<PvDbRotatedDimension>();
        filer.seek(0);
        dimension->readDwgFields(filer);
        return dimension;
    }

    MarkingFiler filer;
};

} // namespace

TEST(DimensionData, ANewDimensionHasTheDefaultsOfItsData)
{
    const auto dimension = pvCreate<PvDbRotatedDimension>();
    EXPECT_EQ(dimension->measurement(), -1.0);
    EXPECT_EQ(dimension->textAttachment(), 5);
    EXPECT_EQ(dimension->textLineSpacingStyle(), 1);
    EXPECT_EQ(dimension->textLineSpacingFactor(), 1.0);
    EXPECT_EQ(dimension->normal(), PvGeVector3d::kZAxis);
    EXPECT_TRUE(dimension->dimBlockTransform().isIdentity());
    EXPECT_TRUE(dimension->hasExclusiveBlock());
    EXPECT_TRUE(dimension->isUsingDefaultTextPosition());
    EXPECT_FALSE(dimension->flipArrow1());
    EXPECT_FALSE(dimension->flipArrow2());
}

// Some writers keep the second flip inverted and say so in the flag before the flips; the record written back says
// nothing is inverted, and keeps the flip that was read. The flag byte always has its bit 3, and carries its bit 6.
TEST(DimensionData, TheDwgRecordTakesAnInvertedFlipAndCarriesItsFlags)
{
    TestDatabase test;
    test.database->initialize();
    const auto dimension = pvCreate<PvDbRotatedDimension>();
    test.database->addPvDbObject(dimension.get());

    WrittenDimension written(*dimension);
    EXPECT_EQ(written.filer.byteAt(written.flagByte()), kTextIsNotPlaced | kBlockIsOwnOnly | kWritten);
    written.filer.overwriteBool(written.flipFlag(0), true);
    written.filer.overwriteByte(written.flagByte(), kTextIsNotPlaced | kWritten | kKept);
    const auto read = written.read();
    EXPECT_FALSE(read->flipArrow1());
    EXPECT_TRUE(read->flipArrow2()) << "the inverse of the third flag";
    EXPECT_FALSE(read->hasExclusiveBlock());

    WrittenDimension again(*read);
    EXPECT_FALSE(again.filer.boolAt(again.flipFlag(0)));
    EXPECT_TRUE(again.filer.boolAt(again.flipFlag(2)));
    EXPECT_EQ(again.filer.byteAt(again.flagByte()), kTextIsNotPlaced | kWritten | kKept);

    WrittenDimension cloned(*dimension, PvDbFiler::kDeepCloneFiler);
    EXPECT_FALSE(cloned.read()->hasExclusiveBlock()) << "a clone shares its source's block until it builds its own";
}

namespace {

struct DimensionDxfData : testing::Test, DxfLoad {
    PvSmartPtr<PvDbDimension> firstDimension(PvDbOpenMode mode = PvDbOpenMode::Read) const
    {
        const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        for (const auto& entity : space->entities()) {
            if (pvCast<PvDbDimension>(entity))
                return entity->objectId().openObject<PvDbDimension>(mode);
        }
        return nullptr;
    }
};

/// The groups that a dimension writes to a DXF file, one "code=value" each.
std::vector<std::string> dxfGroups(const PvDbObject& object, DwgVersion version = DwgVersion::R2010)
{
    PvDbAsciiDxfFiler filer;
    filer.setDatabase(object.database());
    filer.setVersion(version);
    object.dxfOut(filer);
    object.id()->set(PvDbStub::Flag::Visited, false);
    std::vector<std::string> groups;
    std::istringstream lines(std::string(filer.contents()));
    std::string code, value;
    while (std::getline(lines, code) && std::getline(lines, value)) {
        std::erase(code, ' ');
        std::erase(code, '\r');
        std::erase(value, '\r');
        value.erase(0, value.find_first_not_of(' '));
        groups.push_back(code + "=" + value);
    }
    return groups;
}

const std::string kLineBlock = "0|SECTION|2|BLOCKS|0|BLOCK|8|0|2|*D1|70|1|10|0|20|0|30|0|3|*D1|"
                               "0|LINE|8|0|10|0|20|0|30|0|11|10|21|0|31|0|0|ENDBLK|8|0|0|ENDSEC|";

} // namespace

// The arc point of a two-line angular dimension lies in the world, but files give it in the dimension's plane. For
// the normal (0,0,-1) the plane's X axis is (-1,0,0) and its Y axis (0,1,0), by the arbitrary axis rule.
TEST_F(DimensionDxfData, ATwoLineArcPointIsFiledInTheDimensionsPlane)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|0|20|0|30|0|"
                             "11|0|21|0|31|0|70|34|210|0|220|0|230|-1|100|AcDb2LineAngularDimension|"
                             "13|0|23|0|33|0|14|1|24|0|34|0|15|0|25|1|35|0|16|1|26|2|36|0|0|ENDSEC|")),
              PvResult::Ok);
    const auto read = pvCast<PvDb2LineAngularDimension>(firstDimension());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->arcPoint(), PvGePoint3d(-1, 2, 0));
    EXPECT_THAT(dxfGroups(*read), testing::IsSupersetOf({"16=1.0", "26=2.0", "36=0.0"}));

    PvDbDwgCopyFiler filer(database.get());
    read->writeDwgFields(filer);
    filer.seek(0);
    const auto copy = pvCreate<PvDb2LineAngularDimension>();
    copy->readDwgFields(filer);
    EXPECT_EQ(copy->arcPoint(), PvGePoint3d(-1, 2, 0));
}

// The oblique angle of a rotated dimension may stand among the groups that every dimension has.
TEST_F(DimensionDxfData, TheObliqueAngleMayComeWithTheCommonGroups)
{
    ASSERT_EQ(load(newerFile(kLineBlock + "0|SECTION|2|ENTITIES|0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|"
                                          "2|*D1|10|10|20|5|30|0|11|5|21|5|31|0|70|160|52|30|"
                                          "100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|50|0|"
                                          "100|AcDbRotatedDimension|0|ENDSEC|")),
              PvResult::Ok);
    const auto read = pvCast<PvDbRotatedDimension>(firstDimension());
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(read->oblique(), kPvPi / 6);
    EXPECT_THAT(dxfGroups(*read), testing::Contains("70=160")) << "rotated (0), own block (32), placed text (128)";
}

// An old record names its style, which only the dimension's drawing can find.
TEST(DimensionData, AnR12StyleNeedsADrawing)
{
    PvDbAsciiDxfFiler filer(dxfText("3|Standard|0|EOF"));
    const auto dimension = pvCreate<PvDbRotatedDimension>();
    EXPECT_EQ(codeThrownBy([&] { dimension->readDxfFieldsR12(filer); }), PvResult::NoDatabase);
}

// Where the block of a dimension of a drawing was, and where its line starts, after a move: the block keeps its
// placement, and its entities move so that it shows them where the move takes them, once.
TEST_F(DimensionDxfData, AMoveOfADimensionOfADrawingMovesWhatItsBlockShowsOnce)
{
    ASSERT_EQ(load(newerFile(kLineBlock + "0|SECTION|2|ENTITIES|0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|"
                                          "2|*D1|10|10|20|5|30|0|11|5|21|5|31|0|12|1|22|2|32|0|54|90|70|32|"
                                          "100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|50|0|"
                                          "100|AcDbRotatedDimension|0|ENDSEC|")),
              PvResult::Ok);
    const auto dimension = firstDimension(PvDbOpenMode::Write);
    const PvGeMatrix3d placement = dimension->dimBlockTransform();
    ASSERT_EQ(placement * PvGePoint3d::kOrigin, PvGePoint3d(1, 2, 0));
    ASSERT_EQ(dimension->transformBy(PvGeMatrix3d::translation({10, 0, 0})), PvResult::Ok);
    EXPECT_TRUE(dimension->dimBlockTransform().isEqualTo(placement));
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(dimension->explode(pieces), PvResult::Ok);
    ASSERT_EQ(pieces.size(), 1u);
    const auto line = pvCast<PvDbLine>(pieces[0]);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->startPoint().isEqualTo({11, 2, 0}));
    EXPECT_TRUE(line->endPoint().isEqualTo({11, 12, 0})) << "the block turned by 90 degrees";
}

// Values that are not points follow the matrix too: a radial leader's length (signed, and taking its direction from
// the horizontal direction when the two points coincide), a rotated dimension's angles (an oblique angle of 0 is a
// right angle, and stays 0), and the placement of the block of a dimension outside a drawing.
TEST(DimensionTransform, KindsMoveTheirValuesWithTheirPoints)
{
    const PvGeMatrix3d quarterTurn = PvGeMatrix3d::rotation(kPvPi / 2, PvGeVector3d::kZAxis);
    const PvGeMatrix3d doubled = PvGeMatrix3d::scaling(2.0);
    const struct {
        double leaderLength;
        PvGeMatrix3d matrix;
        double expected;
    } leaders[] = {{-2, doubled, -4}, {3, doubled * quarterTurn, 6}, {0, doubled, 0}};
    for (const auto& [length, matrix, expected] : leaders) {
        const auto radial = pvCreate<PvDbRadialDimension>();
        radial->setLeaderLength(length);
        ASSERT_EQ(radial->transformBy(matrix), PvResult::Ok);
        EXPECT_DOUBLE_EQ(radial->leaderLength(), expected) << length;
    }

    const auto rotated = pvCreate<PvDbRotatedDimension>();
    rotated->setRotation(0.3);
    ASSERT_EQ(rotated->transformBy(doubled * quarterTurn), PvResult::Ok);
    EXPECT_DOUBLE_EQ(rotated->rotation(), 0.3 + kPvPi / 2);
    EXPECT_EQ(rotated->oblique(), 0.0);
    const PvGeVector3d blockX = rotated->dimBlockTransform() * PvGeVector3d::kXAxis;
    EXPECT_TRUE(blockX.isEqualTo({0, 2, 0})) << "the block is turned and scaled with the dimension";
}

// The lines of a dimension's block that are ByBlock take the dimension's colour, as those of a block reference do.
TEST_F(DimensionDxfData, ItsBlocksByBlockEntitiesTakeTheDimensionsTraits)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|BLOCKS|0|BLOCK|8|0|2|*D1|70|1|10|0|20|0|30|0|3|*D1|"
                             "0|LINE|8|0|62|0|10|0|20|0|30|0|11|10|21|0|31|0|0|ENDBLK|8|0|0|ENDSEC|"
                             "0|SECTION|2|ENTITIES|0|DIMENSION|100|AcDbEntity|8|0|62|5|100|AcDbDimension|2|*D1|"
                             "10|10|20|5|30|0|11|5|21|5|31|0|70|32|100|AcDbAlignedDimension|"
                             "13|0|23|0|33|0|14|10|24|0|34|0|50|0|100|AcDbRotatedDimension|0|ENDSEC|")),
              PvResult::Ok);
    const std::vector<RecordedPrimitive> drawn = recordDrawing(database.get(), *firstDimension());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].traits.color.colorIndex(), 5);
}

// The values of an annotation scale become the dimension's own: its block, text and flips, the fit variables whose
// override bit is set (as overrides), and the points the scale keeps, for a diameter the far chord point first.
TEST(DimensionScales, AScalesValuesBecomeTheDimensionsOwn)
{
    TestDatabase test;
    test.database->initialize();
    const auto dimension = pvCreate<PvDbDiametricDimension>();
    test.database->addPvDbObject(dimension.get());
    const auto data = pvCreate<PvDbDiametricDimensionObjectContextData>();
    data->setDefPoint({1, 2, 0});
    data->setDefPoint2({3, 4, 0});
    data->setDefaultTextPosition(false);
    data->setTextLocation({5, 6});
    data->setTextRotation(0.5);
    data->setArrow2Flipped(true);
    data->setDimtmove(2);
    data->setOverride(PvDbDimensionObjectContextData::Dimtmove, true);
    data->setDimtix(true);

    dimension->setFromContextData(*data);
    EXPECT_EQ(dimension->definitionPoint(), PvGePoint3d(1, 2, 0)) << "the far chord point";
    EXPECT_EQ(*dimension->dxfPoint(15), PvGePoint3d(3, 4, 0)) << "the chord point";
    EXPECT_FALSE(dimension->isUsingDefaultTextPosition());
    EXPECT_EQ(dimension->textPositionInPlane(), PvGePoint3d(5, 6, 0));
    EXPECT_EQ(dimension->textRotation(), 0.5);
    EXPECT_TRUE(dimension->flipArrow2());
    EXPECT_EQ(dimension->getDimtmove(), 2);
    EXPECT_FALSE(pvHasDimOverride(*dimension, PvDbVar::Dimtix)) << "kept without its override bit";

    const auto rotated = pvCreate<PvDbRotatedDimension>();
    EXPECT_EQ(codeThrownBy([&] { rotated->setFromContextData(*pvCreate<PvDbFcfObjectContextData>()); }),
              PvResult::NotThatKindOfClass);
}

// A new elevation moves the points into the plane at that height, but for a two-line arc point, which stays.
TEST(DimensionTransform, AnElevationMovesThePointsButTheTwoLineArcPoint)
{
    const auto dimension = pvCreate<PvDb2LineAngularDimension>();
    dimension->setArcPoint({1, 2, 0});
    dimension->setElevation(5);
    EXPECT_EQ(dimension->elevation(), 5);
    EXPECT_EQ(dimension->definitionPoint(), PvGePoint3d(0, 0, 5));
    EXPECT_EQ(dimension->xLine1Start(), PvGePoint3d(0, 0, 5));
    EXPECT_EQ(dimension->arcPoint(), PvGePoint3d(1, 2, 0));
}

// Files before R10 get the points of the plane only, but for a rotated dimension's extension line points, which they
// get in full; R12 files leave out an angle of 0.
TEST_F(DimensionDxfData, OldFilesGetPlanePointsButARotatedDimensionsOwn)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|"
                             "0|DIMENSION|100|AcDbEntity|8|0|100|AcDbDimension|10|10|20|5|30|0|11|5|21|5|31|0|70|33|"
                             "100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|"
                             "0|DIMENSION|100|AcDbEntity|8|0|100|AcDbDimension|10|10|20|5|30|0|11|5|21|5|31|0|70|32|"
                             "100|AcDbAlignedDimension|13|0|23|0|33|0|14|10|24|0|34|0|50|0|"
                             "100|AcDbRotatedDimension|0|ENDSEC|")),
              PvResult::Ok);
    const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
    std::vector<PvSmartPtr<PvDbDimension>> dimensions;
    for (const auto& entity : space->entities())
        dimensions.push_back(pvCast<PvDbDimension>(entity));
    ASSERT_EQ(dimensions.size(), 2u);
    using testing::Contains;
    using testing::Not;
    const std::vector<std::string> aligned = dxfGroups(*dimensions[0], DwgVersion::R9);
    EXPECT_THAT(aligned, testing::IsSupersetOf({"13=0.0", "24=0.0"}));
    EXPECT_THAT(aligned, Not(Contains("33=0.0")));
    const std::vector<std::string> rotated = dxfGroups(*dimensions[1], DwgVersion::R9);
    EXPECT_THAT(rotated, testing::IsSupersetOf({"33=0.0", "34=0.0"}));
    for (const std::string& group : dxfGroups(*dimensions[1], DwgVersion::R12)) {
        EXPECT_THAT(group, Not(testing::StartsWith("50=")));
        EXPECT_THAT(group, Not(testing::StartsWith("52=")));
    }
}

namespace {

/// Remembers the objects that a record refers to.
class ReferenceFiler : public PvDbDwgCopyFiler
{
public:
    using PvDbDwgCopyFiler::PvDbDwgCopyFiler;
    void addReference(PvDbObjectId id, PvDbReferenceType type) override { references.emplace_back(id, type); }
    std::vector<std::pair<PvDbObjectId, PvDbReferenceType>> references;
};

} // namespace

// The objects that a dimension's overrides name, its text style among them, are hard references of its record.
TEST(DimensionData, TheObjectsOfItsOverridesAreReferencesOfItsRecord)
{
    TestDatabase test;
    test.database->initialize();
    const auto dimension = pvCreate<PvDbRotatedDimension>();
    test.database->addPvDbObject(dimension.get());
    const PvDbObjectId style = test.database->getTextStyleStandardId();
    dimension->setDimtxsty(style);
    ReferenceFiler filer(test.database.get());
    dimension->writeDwgFields(filer);
    EXPECT_THAT(filer.references, testing::Contains(std::pair(style, PvDbReferenceType::HardPointer)));
}

// A bag gets the same groups of every kind, with the origin or a zero for those that the kind lacks; a radius and a
// diameter give them in orders of their own.
TEST(DimensionData, ABagGetsTheGroupsOfEveryKind)
{
    TestDatabase test;
    test.database->initialize();
    const auto groupsAfterKindMarker = [&](const PvDbDimension& dimension) {
        PvBagFiler bag(test.database.get());
        dimension.writeDxfFields(bag);
        std::vector<int> codes;
        bool inKind = false;
        for (const PvResBuf& item : PvResBufChain(bag.head())) {
            if (item.restype() == 100)
                inKind = item.getString() != u"AcDbEntity" && item.getString() != u"AcDbDimension";
            else if (inKind)
                codes.push_back(item.restype());
        }
        return codes;
    };
    EXPECT_THAT(groupsAfterKindMarker(*pvCreate<PvDbRadialDimension>()), testing::ElementsAre(13, 14, 15, 16, 40, 50));
    EXPECT_THAT(groupsAfterKindMarker(*pvCreate<PvDbDiametricDimension>()),
                testing::ElementsAre(13, 14, 15, 16, 50, 40));
    EXPECT_THAT(groupsAfterKindMarker(*pvCreate<PvDbRotatedDimension>()),
                testing::ElementsAre(13, 14, 15, 16, 40, 50, 52));
    EXPECT_THAT(groupsAfterKindMarker(*pvCreate<PvDbOrdinateDimension>()),
                testing::ElementsAre(13, 14, 15, 16, 40, 50));
}
