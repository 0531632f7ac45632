#include "kernel/db/entities/dimrecompute/PvAlignedDimRecomputor.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "tests/kernel/db/entities/dimrecompute/RecomputeDrawing.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

namespace {

struct Linear {
    PvGePoint2d first;
    PvGePoint2d second;
    PvGePoint2d dimLine;
    /// Null for an aligned dimension.
    std::optional<double> rotationDegrees;
    std::string groups;
    std::string overrides;
    double obliqueDegrees = 0.0;
};

/// Without group 2 and without a block; the text position is the dimension line point, where no program would keep
/// it, since the recompute puts it anew.
std::string linearDxf(const Linear& d)
{
    const bool rotated = d.rotationDegrees.has_value();
    std::string text = "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|" + dxfPoint(10, d.dimLine) +
                       dxfPoint(11, d.dimLine) + "70|" + std::to_string(rotated ? 32 : 33) + "|" + d.groups +
                       "100|AcDbAlignedDimension|" + dxfPoint(13, d.first) + dxfPoint(14, d.second);
    if (d.obliqueDegrees != 0.0)
        text += "52|" + std::to_string(d.obliqueDegrees) + "|";
    if (rotated)
        text += "50|" + std::to_string(*d.rotationDegrees) + "|100|AcDbRotatedDimension|";
    if (!d.overrides.empty())
        text += "1001|ACAD|1000|DSTYLE|1002|{|" + d.overrides + "1002|}|";
    return text;
}

struct LinearDrawing : RecomputeDrawing {
    void build(const Linear& linear)
    {
        loadEntities(linearDxf(linear));
        ASSERT_TRUE(dimension()->recomputeDimBlock(true));
    }
    /// The rotated kind is a linear one in C++ but not among the runtime's classes.
    PvSmartPtr<PvDbAlignedDimension> linear() const
    {
        return PvSmartPtr<PvDbAlignedDimension>(
            dynamic_cast<PvDbAlignedDimension*>(dimension(0, PvDbOpenMode::Read).get()));
    }
};

bool isFinite(const PvGePoint3d& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

// From (0,0) to (3,4): along X 3, along Y 4, and 5 along the points themselves.
TEST(LinearRecompute, MeasuresAlongItsDirection)
{
    const struct {
        std::optional<double> rotation;
        double expected;
    } cases[] = {{0.0, 3.0}, {90.0, 4.0}, {std::nullopt, 5.0}};
    for (const auto& c : cases) {
        LinearDrawing drawing;
        drawing.build({.first = {0, 0}, .second = {3, 4}, .dimLine = {3, 6}, .rotationDegrees = c.rotation});
        EXPECT_NEAR(drawing.linear()->measurement(), c.expected, 1e-12);
    }
}

// Two extension lines, the dimension line in two pieces around the text, two arrowheads, the text and three points,
// in that order.
TEST(LinearRecompute, BuildsTheBlockOfAHorizontalDimension)
{
    LinearDrawing drawing;
    drawing.build({.first = {0, 0}, .second = {10, 0}, .dimLine = {10, 2}, .rotationDegrees = 0.0});
    const auto entities = drawing.blockEntities();
    std::vector<std::string> kinds;
    for (const auto& entity : entities)
        kinds.push_back(PvString(entity->rxClass()->name()).toUtf8());
    EXPECT_THAT(kinds, testing::ElementsAre("AcDbLine", "AcDbLine", "AcDbLine", "AcDbLine", "AcDbSolid", "AcDbSolid",
                                            "AcDbMText", "AcDbPoint", "AcDbPoint", "AcDbPoint"));
    const auto text = drawing.blockEntitiesOf<PvDbMText>().front();
    EXPECT_TRUE(text->location().isEqualTo(PvGePoint3d(5, 2, 0)));
    EXPECT_EQ(text->contents(), u"\\A1;10.0000");
    // The extension line runs from the origin's offset to beyond the dimension line.
    const auto lines = drawing.blockEntitiesOf<PvDbLine>();
    EXPECT_TRUE(lines[0]->startPoint().isEqualTo(PvGePoint3d(0, 0.0625, 0)));
    EXPECT_TRUE(lines[0]->endPoint().isEqualTo(PvGePoint3d(0, 2.18, 0)));
    for (const auto& mark : drawing.blockEntitiesOf<PvDbPoint>())
        EXPECT_EQ(mark->layer(), PvDbSymbolName::kDefpoints);
}

// A text placed by the user keeps the dimension line where DIMTMOVE 0 makes it follow the text; otherwise the point
// goes onto the second extension line.
TEST(LinearRecompute, APlacedTextKeepsItsLineOnlyWhenTheLineFollowsIt)
{
    for (const int dimtmove : {0, 1}) {
        LinearDrawing drawing;
        drawing.loadEntities(linearDxf({.first = {0, 0},
                                        .second = {10, 0},
                                        .dimLine = {4, 3},
                                        .overrides = "1070|279|1070|" + std::to_string(dimtmove) + "|"}));
        {
            const auto dimension = drawing.dimension();
            dimension->setTextPosition({5, 3, 0});
            dimension->useSetTextPosition();
            ASSERT_TRUE(dimension->recomputeDimBlock(true));
        }
        const PvGePoint3d point = drawing.linear()->dimLinePoint();
        EXPECT_NEAR(point.x, 10.0, 1e-9) << dimtmove;
        EXPECT_NEAR(point.y, 3.0, 1e-9) << dimtmove;
    }
}

// Parallel extension lines, as an oblique angle of 180 degrees makes them, meet the dimension line nowhere: the
// dimension keeps finite points.
TEST(LinearRecompute, AnObliqueAngleOfHalfATurnLeavesThePointsFinite)
{
    for (const double oblique : {180.0, 360.0}) {
        for (const std::optional<double> rotation : {std::optional<double>(), std::optional<double>(0.0)}) {
            LinearDrawing drawing;
            drawing.loadEntities(linearDxf({.first = {0, 0},
                                            .second = {10, 0},
                                            .dimLine = {10, 2},
                                            .rotationDegrees = rotation,
                                            .obliqueDegrees = oblique}));
            drawing.dimension()->recomputeDimBlock(true);
            const auto linear = drawing.linear();
            EXPECT_TRUE(isFinite(linear->dimLinePoint()));
            EXPECT_TRUE(isFinite(linear->textPosition()));
            for (const auto& entity : drawing.blockEntitiesOf<PvDbLine>()) {
                EXPECT_TRUE(isFinite(entity->startPoint()));
                EXPECT_TRUE(isFinite(entity->endPoint()));
            }
        }
    }
}

// The part after "\X" goes under the line; a text that the user placed keeps it as a second paragraph.
TEST(LinearRecompute, ALineBreakSplitsTheTextUnlessTheUserPlacedIt)
{
    {
        LinearDrawing drawing;
        drawing.build({.first = {0, 0}, .second = {10, 0}, .dimLine = {10, 2}, .groups = "1|<>\\XBelow|"});
        const auto texts = drawing.blockEntitiesOf<PvDbMText>();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0]->contents(), u"\\A1;10.0000");
        EXPECT_EQ(texts[1]->contents(), u"\\A1;Below");
        EXPECT_GT(texts[0]->location().y, 2.0);
        EXPECT_LT(texts[1]->location().y, 2.0);
    }
    {
        LinearDrawing drawing;
        drawing.loadEntities(
            linearDxf({.first = {0, 0}, .second = {10, 0}, .dimLine = {10, 2}, .groups = "1|<>\\XBelow|"}));
        {
            const auto dimension = drawing.dimension();
            dimension->useSetTextPosition();
            ASSERT_TRUE(dimension->recomputeDimBlock(true));
        }
        const auto texts = drawing.blockEntitiesOf<PvDbMText>();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->contents(), u"\\A1;10.0000\\PBelow");
    }
}

// DIMTSZ makes the arrowheads 45 degree ticks of half length DIMTSZ·√2; DIMASZ 0 makes none at all.
TEST(LinearRecompute, TicksAndNoArrowheads)
{
    {
        LinearDrawing drawing;
        drawing.build({.first = {0, 0}, .second = {10, 0}, .dimLine = {10, 2}, .overrides = "1070|142|1040|0.1|"});
        EXPECT_TRUE(drawing.blockEntitiesOf<PvDbSolid>().empty());
        int ticks = 0;
        for (const auto& line : drawing.blockEntitiesOf<PvDbLine>()) {
            const PvGeVector3d v = line->endPoint() - line->startPoint();
            if (std::abs(std::abs(v.x) - std::abs(v.y)) < 1e-9 && std::abs(v.x) > 0) {
                ++ticks;
                EXPECT_NEAR(v.length(), 2 * 0.1 * std::numbers::sqrt2, 1e-9);
            }
        }
        EXPECT_EQ(ticks, 2);
    }
    {
        LinearDrawing drawing;
        drawing.build({.first = {0, 0}, .second = {10, 0}, .dimLine = {10, 2}, .overrides = "1070|41|1040|0.0|"});
        EXPECT_TRUE(drawing.blockEntitiesOf<PvDbSolid>().empty());
    }
}

// A basic dimension frames its text with four lines; a positive gap draws none.
TEST(LinearRecompute, ANegativeGapFramesTheText)
{
    const struct {
        double gap;
        std::size_t lines;
    } cases[] = {{-0.09, 4u + 4u}, {0.09, 4u}};
    for (const auto& c : cases) {
        LinearDrawing drawing;
        drawing.build({.first = {0, 0},
                       .second = {10, 0},
                       .dimLine = {10, 2},
                       .overrides = "1070|147|1040|" + std::to_string(c.gap) + "|"});
        EXPECT_EQ(drawing.blockEntitiesOf<PvDbLine>().size(), c.lines) << c.gap;
    }
}

// Coinciding origins give a line along X with extension lines along Y, and measure 0.
TEST(LinearRecompute, CoincidingOriginsMeasureNothing)
{
    LinearDrawing drawing;
    drawing.build({.first = {1, 1}, .second = {1, 1}, .dimLine = {1, 3}});
    EXPECT_EQ(drawing.linear()->measurement(), 0.0);
    const auto lines = drawing.blockEntitiesOf<PvDbLine>();
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines[0]->startPoint().x, lines[0]->endPoint().x, 1e-12);
}

// The aligned and rotated kinds keep "\X" in the text, where the build splits it.
TEST(LinearRecompute, FormattingKeepsTheLineBreak)
{
    RunningKernel kernel;
    PvDbDimStyleTableRecord style;
    const auto recomputor = pvCreate<PvAlignedDimRecomputor>();
    recomputor->dimText = u"A\\XB";
    EXPECT_EQ(recomputor->formatMeasurement(style), u"\\A1;A\\XB");
}

// A negative DIMLFAC applies in paper space only: model space measures with 1.
TEST(LinearRecompute, ANegativeLinearFactorCountsInPaperSpaceOnly)
{
    const struct {
        const char* space;
        double expected;
    } cases[] = {{"", 10.0}, {"67|1|", 20.0}};
    for (const auto& c : cases) {
        LinearDrawing drawing;
        std::string entity =
            linearDxf({.first = {0, 0}, .second = {10, 0}, .dimLine = {10, 2}, .overrides = "1070|144|1040|-2.0|"});
        entity.insert(entity.find("100|AcDbDimension|"), c.space);
        drawing.loadEntities(entity);
        const auto paper = drawing.database->getPaperSpaceId().safeOpenObject<PvDbBlockTableRecord>();
        PvDbObjectId id = drawing.dimensions().empty() ? PvDbObjectId() : drawing.dimensions().front();
        for (PvDbObjectIterator it = paper->newIterator(); !id && !it.done(); it.step())
            id = it.objectId();
        ASSERT_TRUE(id);
        const auto linear = id.safeOpenObject<PvDbDimension>(PvDbOpenMode::Write);
        linear->recomputePE()->updateMeasurement(*linear);
        EXPECT_DOUBLE_EQ(linear->measurement(), c.expected) << c.space;
    }
}

// The default arrowhead is a filled triangle DIMASZ long and a third of that wide, its tip on the extension line.
TEST(LinearRecompute, TheDefaultArrowheadIsATriangle)
{
    LinearDrawing drawing;
    drawing.build({.first = {0, 0}, .second = {10, 0}, .dimLine = {10, 2}, .rotationDegrees = 0.0});
    const auto solids = drawing.blockEntitiesOf<PvDbSolid>();
    ASSERT_EQ(solids.size(), 2u);
    constexpr double kSize = 0.18;
    EXPECT_TRUE(solids[0]->getPointAt(0).isEqualTo(PvGePoint3d(kSize, 2 + kSize / 6, 0)));
    EXPECT_TRUE(solids[0]->getPointAt(1).isEqualTo(PvGePoint3d(kSize, 2 - kSize / 6, 0)));
    EXPECT_TRUE(solids[0]->getPointAt(2).isEqualTo(PvGePoint3d(0, 2, 0)));
    EXPECT_TRUE(solids[1]->getPointAt(2).isEqualTo(PvGePoint3d(10, 2, 0)));
}

// The text's height: DIMTXT times DIMSCALE, a DIMSCALE of 0 counting as 1, unless its style fixes one; a line spacing
// out of range is single.
TEST(LinearRecompute, TheTextTakesItsHeightFromTheStyle)
{
    const struct {
        double dimscale;
        double height;
    } cases[] = {{10.0, 1.8}, {0.0, 0.18}};
    for (const auto& c : cases) {
        LinearDrawing drawing;
        drawing.build({.first = {0, 0},
                       .second = {10, 0},
                       .dimLine = {10, 2},
                       .groups = "41|5.0|",
                       .overrides = "1070|140|1040|0.18|1070|40|1040|" + std::to_string(c.dimscale) + "|"});
        const auto texts = drawing.blockEntitiesOf<PvDbMText>();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NEAR(texts[0]->textHeight(), c.height, 1e-12) << c.dimscale;
        EXPECT_DOUBLE_EQ(texts[0]->lineSpacingFactor(), 1.0);
    }
}

// A dimension seen from below, its points mirrored in x, is the mirror image of the one seen from above, and one a
// thousand times smaller or larger is the same to scale.
TEST(LinearRecompute, MirroredAndScaledCopiesBuildAlike)
{
    const auto textOf = [](const Linear& linear, const std::string& normal) {
        LinearDrawing drawing;
        std::string entity = linearDxf(linear);
        entity.insert(entity.find("100|AcDbAlignedDimension|"), normal);
        drawing.loadEntities(entity);
        EXPECT_TRUE(drawing.dimension()->recomputeDimBlock(true));
        return std::pair(drawing.linear()->textPosition(), drawing.linear()->measurement());
    };
    const auto [above, length] = textOf({.first = {0, 0}, .second = {10, 0}, .dimLine = {10, 2}}, "");
    const auto [below, mirroredLength] =
        textOf({.first = {0, 0}, .second = {-10, 0}, .dimLine = {-10, 2}}, "210|0|220|0|230|-1|");
    EXPECT_DOUBLE_EQ(mirroredLength, length);
    EXPECT_NEAR(below.x, -above.x, 1e-9);
    EXPECT_NEAR(below.y, above.y, 1e-9);
    for (const double scale : {1e-3, 1e3}) {
        const auto [scaled, scaledLength] = textOf({.first = {0, 0},
                                                    .second = {10 * scale, 0},
                                                    .dimLine = {10 * scale, 2 * scale},
                                                    .overrides = "1070|40|1040|" + std::to_string(scale) + "|"},
                                                   "");
        EXPECT_NEAR(scaledLength, length * scale, 1e-9 * scale);
        EXPECT_NEAR(scaled.x, above.x * scale, 1e-6 * scale);
        EXPECT_NEAR(scaled.y, above.y * scale, 1e-6 * scale);
    }
}

// A text style's fixed height stands as it is, but at an annotation scale it is scaled by the DIMSCALE in force.
TEST(LinearRecompute, AFixedTextHeightIsScaledAtAnAnnotationScaleOnly)
{
    LinearDrawing drawing;
    drawing.loadEntities(linearDxf({.first = {0, 0}, .second = {10, 0}, .dimLine = {10, 2}, .rotationDegrees = 0.0}));
    {
        const auto style = pvCreate<PvDbTextStyleTableRecord>();
        style->setName(u"Fixed");
        style->setTextSize(5.0);
        const PvDbObjectId fixed = drawing.database->getTextStyleTableId()
                                       .safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write)
                                       ->add(style.get());
        const auto dimension = drawing.dimension();
        dimension->setDimtxsty(fixed);
        dimension->setDimscale(2.0);
    }
    const struct {
        bool atScale;
        double height;
    } cases[] = {{false, 5.0}, {true, 10.0}};
    for (const auto& c : cases) {
        const auto dimension = drawing.dimension();
        const auto data = pvCreate<PvDbAlignedDimensionObjectContextData>();
        ASSERT_TRUE(dimension->recomputePE()->recomputeDimBlock(*dimension, c.atScale ? data.get() : nullptr));
        const PvDbObjectId block = c.atScale ? data->blockId() : dimension->dimBlockId();
        const auto record = block.safeOpenObject<PvDbBlockTableRecord>();
        double height = 0.0;
        for (PvDbObjectIterator it = record->newIterator(); !it.done(); it.step()) {
            if (const auto text = pvCast<PvDbMText>(it.entity()))
                height = text->textHeight();
        }
        EXPECT_DOUBLE_EQ(height, c.height) << c.atScale;
    }
}
