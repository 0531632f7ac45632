#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

TEST(DisplayVariables, WipeoutVariablesAreMadeOnlyWhenAskedForWriting)
{
    TestDatabase drawing;
    EXPECT_EQ(pvDbWipeoutVariables(*drawing.database, PvDbOpenMode::Read), nullptr);
    EXPECT_FALSE(drawing.root(PvDbOpenMode::Read)->has(u"ACAD_WIPEOUT_VARS"));
    const auto made = pvDbWipeoutVariables(*drawing.database, PvDbOpenMode::Write);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isFrameDisplayed());

    drawing.root()->setAt(u"ACAD_IMAGE_VARS", pvCreate<PvDbPlaceHolder>());
    EXPECT_EQ(errorOf([&] { pvDbRasterVariables(*drawing.database, PvDbOpenMode::Read); }),
              PvResult::NotThatKindOfClass);
}

TEST(DisplayVariables, RasterVariablesTakeTheirUnitsFromTheDrawing)
{
    const std::pair<PvDbUnits, std::int16_t> kCases[] = {
        {PvDbUnits::Undefined, 0}, {PvDbUnits::Inches, 5}, {PvDbUnits::Millimeters, 1},
        {PvDbUnits::Meters, 3},    {PvDbUnits::Miles, 8},  {PvDbUnits::Decameters, 15},
    };
    for (const auto& [insUnits, imageUnits] : kCases) {
        TestDatabase drawing;
        drawing.database->header().setINSUNITS(insUnits);
        const auto variables = pvDbRasterVariables(*drawing.database, PvDbOpenMode::Read);
        EXPECT_FALSE(variables->isWriteEnabled());
        EXPECT_EQ(variables->units(), imageUnits) << static_cast<int>(insUnits);
    }
    TestDatabase drawing;
    const auto variables = pvDbRasterVariables(*drawing.database, PvDbOpenMode::Write);
    EXPECT_EQ(errorOf([&] { variables->setImageFrame(-1); }), PvResult::InvalidInput);
}
