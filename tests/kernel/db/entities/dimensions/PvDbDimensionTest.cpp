#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gmock/gmock.h>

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
