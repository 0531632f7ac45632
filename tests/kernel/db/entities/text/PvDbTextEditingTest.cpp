#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeAngles.h"
#include "tests/kernel/db/audit/MendingAudit.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

namespace {

constexpr double kTolerance = 1e-9;

/// An edited text that is closed is aligned again, in a style whose "A" is four units wide at a height of ten.
class ClosingTextTest : public testing::Test
{
protected:
    PvDbObjectId fourUnitStyle()
    {
        const std::vector<std::uint8_t> bytes = regularShapeFont({{0, "font", {10, 2, 0}}, {65, "A", {0x01, 0x40}}});
        const auto path =
            folder.write("four.shx", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const PvDbTextStyleTableRecordPtr record = pvCreate<PvDbTextStyleTableRecord>();
        record->setName(u"four");
        record->setFileName(PvString::fromUtf8(path.string()));
        return database->getTextStyleTableId()
            .safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write)
            ->add(record.get());
    }

    /// A text "AA" of height ten whose alignment point, set while it is open, is (100, 50).
    PvDbObjectId closedText(PvDbText::HorizontalMode horizontal, PvDbText::VerticalMode vertical,
                            const PvGePoint3d& position = {7.0, 8.0, 0.0}, double widthFactor = 1.0,
                            bool backward = false)
    {
        if (!style)
            style = fourUnitStyle();
        const PvSmartPtr<PvDbText> text = pvCreate<PvDbText>();
        text->applyDatabaseDefaults(database.get());
        const PvDbObjectId id = database->getModelSpaceId()
                                    .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
                                    ->appendEntity(text.get());
        text->setTextStyle(style);
        text->setHeight(10.0);
        text->setTextString(u"AA");
        text->setWidthFactor(widthFactor);
        text->setMirroredInX(backward);
        text->setPosition(position);
        text->setHorizontalMode(horizontal);
        text->setVerticalMode(vertical);
        text->setAlignmentPoint({100.0, 50.0, 0.0});
        return id;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbObjectId style;
    PvDbDatabasePtr database = [this] {
        PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        drawing->initialize();
        return drawing;
    }();
    TemporaryFolder folder;
};

TEST_F(ClosingTextTest, TakesItsPositionFromItsAlignmentPointWhenClosed)
{
    struct Case {
        PvDbText::HorizontalMode horizontal;
        PvDbText::VerticalMode vertical;
        PvGePoint3d position;
        double widthFactor = 1.0;
        bool backward = false;
    };
    // "AA" runs eight units from its position, on a baseline whose font reaches ten above and two below it. A
    // backward text runs the other way from its position, and so does one of a negative width factor, as it draws:
    // both together read forwards again.
    const Case cases[] = {
        {PvDbText::HorizontalMode::Left, PvDbText::VerticalMode::Baseline, {7.0, 8.0, 0.0}},
        {PvDbText::HorizontalMode::Center, PvDbText::VerticalMode::Baseline, {96.0, 50.0, 0.0}},
        {PvDbText::HorizontalMode::Right, PvDbText::VerticalMode::Baseline, {92.0, 50.0, 0.0}},
        {PvDbText::HorizontalMode::Left, PvDbText::VerticalMode::Top, {100.0, 40.0, 0.0}},
        {PvDbText::HorizontalMode::Right, PvDbText::VerticalMode::Bottom, {92.0, 52.0, 0.0}},
        {PvDbText::HorizontalMode::Right, PvDbText::VerticalMode::Baseline, {84.0, 50.0, 0.0}, 2.0},
        {PvDbText::HorizontalMode::Right, PvDbText::VerticalMode::Baseline, {108.0, 50.0, 0.0}, 1.0, true},
        {PvDbText::HorizontalMode::Center, PvDbText::VerticalMode::Baseline, {104.0, 50.0, 0.0}, -1.0},
        {PvDbText::HorizontalMode::Right, PvDbText::VerticalMode::Baseline, {116.0, 50.0, 0.0}, -2.0},
        {PvDbText::HorizontalMode::Right, PvDbText::VerticalMode::Baseline, {92.0, 50.0, 0.0}, -1.0, true},
    };
    for (const Case& c : cases) {
        const PvDbObjectId id = closedText(c.horizontal, c.vertical, {7.0, 8.0, 0.0}, c.widthFactor, c.backward);
        const auto text = id.safeOpenObject<PvDbText>();
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.horizontal) << "/" << static_cast<int>(c.vertical)
                                        << " width " << c.widthFactor << (c.backward ? " backward" : ""));
        EXPECT_TRUE(text->position().isEqualTo(c.position, PvGeTolerance(kTolerance)))
            << text->position().x << ", " << text->position().y;
    }
}

TEST_F(ClosingTextTest, AlignedTextWhosePointsCoincideKeepsItsHeight)
{
    const PvDbObjectId id =
        closedText(PvDbText::HorizontalMode::Aligned, PvDbText::VerticalMode::Baseline, {100.0, 50.0, 0.0});
    const auto text = id.safeOpenObject<PvDbText>();
    EXPECT_TRUE(text->position().isEqualTo({100.0, 50.0, 0.0}));
    EXPECT_NEAR(text->rotation(), 0.0, kTolerance);
    EXPECT_NEAR(text->widthFactor(), 1.0, kTolerance);
    EXPECT_NEAR(text->height(), 10.0, kTolerance);
}

TEST_F(ClosingTextTest, ACompositeTextFieldLeavesItsTextBehindWhenRemoved)
{
    const PvDbObjectId id = closedText(PvDbText::HorizontalMode::Left, PvDbText::VerticalMode::Baseline);
    const auto text = id.safeOpenObject<PvDbText>(PvDbOpenMode::Write);
    const auto field = pvCreate<PvDbField>();
    const PvDbObjectId fieldId = text->setField(PvDbField::kTextProperty, field.get());
    field->setFieldCode(u"Total: %<\\_FldIdx 0>%", PvDbField::CodeOption::kTextField);
    const auto child = pvCreate<PvDbField>();
    field->setField({}, child.get());
    child->setFieldCode(u"2024", PvDbField::CodeOption::kTextField);
    ASSERT_TRUE(field->isCompositeTextField());
    EXPECT_EQ(text->textString().toUtf8(), "AA");

    EXPECT_EQ(text->removeField(fieldId), PvResult::Ok);
    EXPECT_EQ(text->textString().toUtf8(), "Total: 2024");
    EXPECT_FALSE(text->getField(PvDbField::kTextProperty));
}

TEST_F(ClosingTextTest, AStringSetByHandNoLongerShowsTheField)
{
    const PvDbObjectId id = closedText(PvDbText::HorizontalMode::Left, PvDbText::VerticalMode::Baseline);
    const auto text = id.safeOpenObject<PvDbText>(PvDbOpenMode::Write);
    const auto field = pvCreate<PvDbField>();
    text->setField(PvDbField::kTextProperty, field.get());
    field->setFieldCode(u"2024", PvDbField::CodeOption::kTextField);
    ASSERT_TRUE(text->getField(PvDbField::kTextProperty));

    text->setTextString(u"by hand");
    EXPECT_EQ(text->textString().toUtf8(), "by hand");
    EXPECT_FALSE(text->getField(PvDbField::kTextProperty));
}

struct TextAuditTest : testing::Test, DxfLoad {
    PvSmartPtr<PvDbText> firstText() const
    {
        const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        for (const auto& entity : space->entities()) {
            if (pvCast<PvDbText>(entity))
                return entity->objectId().safeOpenObject<PvDbText>(PvDbOpenMode::Write);
        }
        return nullptr;
    }
};

TEST_F(TextAuditTest, MendsHeightWidthObliqueAndStyle)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|0|TEXT|5|20|8|0|100|AcDbEntity|100|AcDbText|10|1|20|2|30|0|"
                             "40|0|1|A|41|0|51|95|100|AcDbText|0|ENDSEC|",
                             "9|$TEXTSIZE|40|3.5|")),
              PvResult::Ok);
    const PvDbTextStyleTableRecordPtr shapes = pvCreate<PvDbTextStyleTableRecord>();
    shapes->setIsShapeFile(true);
    shapes->setFileName(u"shapes.shx");
    const PvDbObjectId shapeStyle =
        database->getTextStyleTableId().safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write)->add(shapes.get());
    const auto text = firstText();
    ASSERT_TRUE(text);
    text->setTextStyle(shapeStyle);
    text->setHeight(-2.0);
    MendingAudit audit;
    text->audit(audit);
    EXPECT_THAT(audit.values, testing::ElementsAre("Height (-2)", "WidthFactor (0)", "ObliqueAngle (95)",
                                                   testing::MatchesRegex("TextStyle \\([0-9A-F]+\\)")));
    EXPECT_EQ(audit.numFixes(), 4);
    EXPECT_DOUBLE_EQ(text->height(), 3.5);
    EXPECT_DOUBLE_EQ(text->widthFactor(), 1.0);
    EXPECT_DOUBLE_EQ(text->oblique(), 0.0);
    EXPECT_EQ(text->textStyle(), database->header().getTEXTSTYLE());

    // Within 85 degrees of a whole turn, either way, an oblique is sound.
    MendingAudit again;
    text->audit(again);
    EXPECT_THAT(again.values, testing::IsEmpty());
}

} // namespace
