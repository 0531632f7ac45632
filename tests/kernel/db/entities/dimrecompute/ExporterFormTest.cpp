#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/entities/dimrecompute/RecomputeDrawing.h"

#include <gmock/gmock.h>

namespace {

struct Kind {
    const char* entity;
    const char* subclass;
    int flags;
    /// The kind's points and values after its marker, barred.
    std::string groups;
    PvGePoint2d text;
};

/// One dimension of each kind, as a widespread open-source exporter writes them: no block, and group 2 empty or left
/// out. The first and second carry the rotated kind's marker or the aligned one's alone.
const Kind kKinds[] = {
    {"DIMENSION",
     "AcDbAlignedDimension",
     0,
     dxfPoint(13, {0, 0}) + dxfPoint(14, {10, 0}) + "50|0|100|AcDbRotatedDimension|",
     {5, 3}},
    {"DIMENSION", "AcDbAlignedDimension", 1, dxfPoint(13, {0, 10}) + dxfPoint(14, {8, 16}), {3, 15}},
    {"DIMENSION",
     "AcDb2LineAngularDimension",
     2,
     dxfPoint(13, {20, 0}) + dxfPoint(14, {30, 0}) + dxfPoint(15, {20, 0}) + dxfPoint(16, {27, 3}),
     {27, 3}},
    {"DIMENSION", "AcDbDiametricDimension", 3, dxfPoint(15, {45, 5}) + "40|0|", {40, 5}},
    {"DIMENSION", "AcDbRadialDimension", 4, dxfPoint(15, {54, 23}) + "40|0|", {52, 21.5}},
    {"DIMENSION",
     "AcDb3PointAngularDimension",
     5,
     dxfPoint(13, {70, 0}) + dxfPoint(14, {60, 10}) + dxfPoint(15, {60, 0}),
     {67, 7}},
    {"DIMENSION", "AcDbOrdinateDimension", 6 | 64, dxfPoint(13, {5, 30}) + dxfPoint(14, {5, 35}), {5, 35}},
    {"ARC_DIMENSION",
     "AcDbArcDimension",
     8,
     dxfPoint(13, {85, 0}) + dxfPoint(14, {80, 5}) + dxfPoint(15, {80, 0}) + "40|0|41|1.5707963|70|0|71|0|",
     {85, 5}},
    {"LARGE_RADIAL_DIMENSION",
     "AcDbRadialDimensionLarge",
     9,
     dxfPoint(13, {105, -5}) + dxfPoint(14, {107, -2}) + dxfPoint(15, {110, 0}),
     {108, 1}},
};

/// The definition point of each kind above: the dimension line point, the second line's end, the far chord point,
/// the centre, the arc point, the origin, the arc point and the centre.
const PvGePoint2d kDefinitionPoints[] = {{10, 3}, {8, 18}, {28, 6}, {35, 5}, {50, 20},
                                         {67, 7}, {0, 0},  {85, 5}, {100, 0}};

std::string exporterFile(bool namesEmptyBlock)
{
    std::string entities;
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        const Kind& kind = kKinds[i];
        entities += std::string("0|") + kind.entity + "|8|0|100|AcDbEntity|100|AcDbDimension|" +
                    (namesEmptyBlock ? "2||" : "") + dxfPoint(10, kDefinitionPoints[i]) + dxfPoint(11, kind.text) +
                    "70|" + std::to_string(kind.flags) + "|100|" + kind.subclass + "|" + kind.groups;
    }
    return entities;
}

/// The texts in the blocks that the dimension hands over to be drawn.
class DrawnTexts : public PvGiNullDraw
{
public:
    void draw(const PvGiDrawable& drawable) override
    {
        const auto* block = dynamic_cast<const PvDbBlockTableRecord*>(&drawable);
        if (!block)
            return;
        ++blocks;
        for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step()) {
            if (const auto text = pvCast<PvDbMText>(it.entity()))
                texts.push_back(text->contents().toUtf8());
        }
    }
    int blocks = 0;
    std::vector<std::string> texts;
};

} // namespace

TEST(ExporterForm, EveryKindOfDimensionWithoutABlockDrawsWithItsText)
{
    for (const bool namesEmptyBlock : {true, false}) {
        SCOPED_TRACE(namesEmptyBlock ? "group 2 empty" : "no group 2");
        RecomputeDrawing drawing;
        drawing.loadEntities(exporterFile(namesEmptyBlock));
        const std::vector<PvDbObjectId> dimensions = drawing.dimensions();
        ASSERT_EQ(dimensions.size(), std::size(kKinds));
        for (std::size_t i = 0; i < dimensions.size(); ++i) {
            const auto dimension = dimensions[i].safeOpenObject<PvDbDimension>();
            SCOPED_TRACE(PvString(dimension->rxClass()->name()).toUtf8());
            EXPECT_FALSE(dimension->dimBlockId());
            DrawnTexts drawn;
            dimension->worldDraw(drawn);
            EXPECT_EQ(drawn.blocks, 1);
            ASSERT_EQ(drawn.texts.size(), 1u);
            EXPECT_THAT(drawn.texts.front(), testing::ContainsRegex("[0-9]"));
        }
        EXPECT_THAT(drawing.host.warnings, testing::Not(testing::Contains(testing::HasSubstr("Null Block name"))));
    }
}
