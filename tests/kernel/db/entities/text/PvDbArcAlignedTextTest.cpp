#include "kernel/db/entities/text/PvDbArcAlignedText.h"
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbRText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

namespace {

constexpr double kQuarter = std::numbers::pi / 2;

struct ArcAlignedText : testing::Test, TestDatabase {
    ArcAlignedText()
    {
        database->initialize();
        database->addPvDbObject(text.get());
        context.setDatabase(database.get());
        text->setTextString(u"ABCD");
        text->setArc({0, 0, 0}, 10, 0, kQuarter, PvGeVector3d::kZAxis);
        text->setTextSize(1);
    }

    std::vector<PvDbArcAlignedCharLayout> layout() { return text->charLayout(context); }

    PvSmartPtr<PvDbArcAlignedText> text = pvCreate<PvDbArcAlignedText>();
    PvGiContextForDbDatabase context;
};

double angleOf(const PvGePoint3d& point)
{
    return std::atan2(point.y, point.x);
}

} // namespace

TEST_F(ArcAlignedText, FitSpreadsTheCharactersOverTheArcLessItsOffsetsAtEqualAnglesIgnoringTheSpacing)
{
    text->setCharacterSpacing(5);
    text->setOffsets(0, 1, 2);
    const std::vector<PvDbArcAlignedCharLayout> records = layout();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].character, u"A");
    for (const PvDbArcAlignedCharLayout& record : records)
        EXPECT_NEAR(record.position.asVector().length(), record.cornerRadius, 1e-9);
    // Read clockwise: the first character stands nearest the end angle, less the left offset.
    EXPECT_LT(angleOf(records[0].position), kQuarter - 2.0 / 10.0 + 1e-9);
    EXPECT_GT(angleOf(records[3].position), 1.0 / 10.0 - 1e-9);
    EXPECT_GT(angleOf(records[0].position), angleOf(records[1].position));
    EXPECT_GT(angleOf(records[2].position), angleOf(records[3].position));
}

TEST_F(ArcAlignedText, AnArcWithoutRoomLaysOutNothingAndSaysSoOnce)
{
    const struct {
        const char* what;
        double radius;
        std::int16_t side;
        double spacing;
    } cases[] = {
        {"radius 0, the default", 0, PvDbArcAlignedText::kOutside, 0},
        {"a negative radius", -5, PvDbArcAlignedText::kOutside, 0},
        {"inside an arc smaller than the text", 0.5, 2, 0},
        {"spacing wider than the circle", 1, PvDbArcAlignedText::kOutside, 50},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const auto bare = pvCreate<PvDbArcAlignedText>();
        database->addPvDbObject(bare.get());
        bare->setTextString(u"AB");
        bare->setTextSize(1);
        bare->setArc({0, 0, 0}, test.radius, 0, kQuarter, PvGeVector3d::kZAxis);
        bare->setSide(test.side);
        bare->setAlignment(PvDbArcAlignedText::Alignment::kLeft);
        bare->setCharacterSpacing(test.spacing);
        host.warnings.clear();
        EXPECT_TRUE(bare->charLayout(context).empty());
        EXPECT_TRUE(bare->charLayout(context).empty());
        EXPECT_EQ(std::count_if(host.warnings.begin(), host.warnings.end(),
                                [](const std::string& w) { return w.find("\"AB\"") != std::string::npos; }),
                  1);
    }
    text->setTextString(u"");
    EXPECT_TRUE(layout().empty());
}

TEST_F(ArcAlignedText, ReadingInwardTurnsTheLeftAlignmentIntoTheRightOne)
{
    text->setAlignment(PvDbArcAlignedText::Alignment::kLeft);
    text->setOffsets(0, 1, 1);
    const std::vector<PvDbArcAlignedCharLayout> outward = layout();
    ASSERT_EQ(outward.size(), 4u);
    EXPECT_NEAR(angleOf(outward[0].position), kQuarter - 0.1 - outward[0].angle / 2, 0.05)
        << "left: from the end angle";
    text->setDirection(PvDbArcAlignedText::Direction::kInward);
    const std::vector<PvDbArcAlignedCharLayout> inward = layout();
    ASSERT_EQ(inward.size(), 4u);
    EXPECT_LT(angleOf(inward[0].position), 0.1 + inward[0].angle) << "right: from the start angle";
}

TEST_F(ArcAlignedText, TransformingScalesTheArcAndRefusesNonUniformScaling)
{
    ASSERT_EQ(text->transformBy(PvGeMatrix3d::translation({5, 0, 0}) * PvGeMatrix3d::scaling(2.0)), PvResult::Ok);
    EXPECT_EQ(text->radius(), 20);
    EXPECT_TRUE(text->center().isEqualTo({5, 0, 0}));
    EXPECT_EQ(text->textSize(), 1) << "the text keeps its size";
    EXPECT_EQ(text->transformBy(PvGeMatrix3d::scaling({1, 2, 1})), PvResult::CannotTransformByNonUniformScalingMatrix);
    EXPECT_EQ(text->radius(), 20);
}

TEST_F(ArcAlignedText, FollowsItsArcUntilTheArcIsErased)
{
    auto arc = pvCreate<PvDbArc>();
    arc->setCenter({1, 2, 0});
    arc->setRadius(5);
    arc->setAngles(0, kQuarter);
    const PvDbObjectId arcId = database->addPvDbObject(arc.get());
    arc = nullptr;
    const PvDbObjectId textId = text->objectId();
    text = nullptr;
    const auto follower = [&] { return textId.safeOpenObject<PvDbArcAlignedText>(PvDbOpenMode::Write); };

    follower()->setArcId(arcId);
    EXPECT_TRUE(arcId.safeOpenObject<PvDbArc>()->hasPersistentReactor(textId));
    EXPECT_EQ(follower()->radius(), 5);
    EXPECT_TRUE(follower()->center().isEqualTo({1, 2, 0}));

    arcId.safeOpenObject<PvDbArc>(PvDbOpenMode::Write)->setRadius(7);
    EXPECT_EQ(follower()->radius(), 7) << "a change of the arc reaches the text";

    arcId.safeOpenObject<PvDbArc>(PvDbOpenMode::Write)->erase();
    EXPECT_TRUE(follower()->arcId().isNull());
    EXPECT_EQ(follower()->radius(), 7) << "the geometry stays";

    EXPECT_EQ(errorOf([&] { follower()->setArcId(add()); }), PvResult::NotThatKindOfClass);
}

TEST_F(ArcAlignedText, ExplodesIntoATextPerCharacterAndALinePerUnderlineAndSoSavesForR14)
{
    text->setUnderlined(true);
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(text->explode(pieces), PvResult::Ok);
    const auto countOf = [&](const PvRxClass* type) {
        return std::ranges::count_if(pieces, [&](const PvDbEntityPtr& piece) { return piece->isKindOf(type); });
    };
    EXPECT_EQ(countOf(PvDbText::classDescriptor()), 4);
    EXPECT_EQ(countOf(PvDbLine::classDescriptor()) + countOf(PvDbPolyline::classDescriptor()), 4);

    const auto later = pvCreate<PvDbArcAlignedText>();
    later->copyFrom(*text);
    const PvDbObjectId laterId = database->addPvDbObject(later.get());
    const PvDbObjectId id = text->objectId();
    text = nullptr;
    laterId.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2000});
    EXPECT_TRUE(laterId.openObject<PvDbArcAlignedText>()) << "R2000 files hold it";
    id.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    const auto reference = id.openObject<PvDbBlockReference>();
    ASSERT_TRUE(reference);
    const auto block = reference->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
    int pieceCount = 0;
    for (const auto& piece : block->entities()) {
        EXPECT_TRUE(piece->isKindOf<PvDbText>() || piece->isKindOf<PvDbPolyline>() || piece->isKindOf<PvDbLine>());
        ++pieceCount;
    }
    EXPECT_EQ(pieceCount, 8);
}

/// The normals of the entities of that kind that the DXF file of one such record reads into model space.
template <class Entity>
std::vector<PvGeVector3d> normalsRead(const std::string& record)
{
    DxfLoad dxf;
    EXPECT_EQ(dxf.load(newerFile("0|SECTION|2|ENTITIES|" + record + "|0|ENDSEC|")), PvResult::Ok);
    std::vector<PvGeVector3d> normals;
    for (const auto& entity : dxf.database->getModelSpaceId().openObject<PvDbBlockTableRecord>()->entities<Entity>()) {
        normals.push_back(entity->normal());
        EXPECT_TRUE(entity->getGeomExtents()) << "it draws";
    }
    return normals;
}

TEST(TextOfArcsAndExpressionsDxf, ANormalWithoutUnitLengthIsMadeOneAndOneWithoutDirectionTheZAxis)
{
    const std::pair<const char*, PvGeVector3d> cases[] = {
        {"210|0|220|0|230|0", PvGeVector3d::kZAxis},
        {"210|0|220|0|230|5", PvGeVector3d::kZAxis},
        {"210|3|220|0|230|4", {0.6, 0, 0.8}},
    };
    for (const auto& [normal, expected] : cases) {
        SCOPED_TRACE(normal);
        const std::string groups(normal);
        const std::vector<PvGeVector3d> along =
            normalsRead<PvDbArcAlignedText>("0|ARCALIGNEDTEXT|8|0|100|AcDbEntity|100|AcDbArcAlignedText|1|ABC|10|0|20|"
                                            "0|30|0|40|5|42|1|50|0|51|180|72|4|" +
                                            groups);
        const std::vector<PvGeVector3d> reactive =
            normalsRead<PvDbRText>("0|RTEXT|8|0|100|AcDbEntity|100|RText|10|0|20|0|30|0|40|1|70|1|1|value|" + groups);
        for (const auto& normals : {along, reactive}) {
            ASSERT_EQ(normals.size(), 1u);
            EXPECT_TRUE(normals[0].isEqualTo(expected));
        }
    }
}
