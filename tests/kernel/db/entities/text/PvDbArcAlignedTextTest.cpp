#include "kernel/db/entities/text/PvDbArcAlignedText.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/TestDatabase.h"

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
