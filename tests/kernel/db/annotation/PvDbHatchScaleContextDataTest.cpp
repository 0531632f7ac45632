#include "kernel/db/annotation/PvDbHatchScaleContextData.h"

#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

struct HatchScaleData : testing::Test, TestDatabase {
    HatchScaleData() { pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true)); }

    PvSmartPtr<PvDbHatchScaleContextData> newData(PvStringView scale = u"1:4") const
    {
        auto data = pvCreate<PvDbHatchScaleContextData>();
        data->setContext(pvDbAnnotationScales(*database).getContext(scale).get());
        database->addPvDbObject(data.get());
        return data;
    }

    /// Reads into new data what the data write to DXF, followed by these groups.
    PvSmartPtr<PvDbHatchScaleContextData> readDxf(const PvDbHatchScaleContextData& data,
                                                  const PvResBufChain& more) const
    {
        PvBagFiler written(database.get());
        data.dxfOut(written);
        PvBagFiler filer(database.get(), PvResBufChain(written.head()).append(more.head()).head());
        filer.nextItem();
        filer.readString();
        auto copy = newData();
        copy->dxfIn(filer);
        return copy;
    }
};

const PvHatchPatternLine kLine{.angle = 0, .basePoint = {1, 0}, .offset = {0, 1}, .dashes = {0.5, -0.25}};

} // namespace

TEST_F(HatchScaleData, NewDataHaveNoPatternNoLoopsAndNoStrokes)
{
    const auto data = newData();
    EXPECT_TRUE(data->pattern().empty());
    EXPECT_TRUE(data->loops().empty());
    EXPECT_DOUBLE_EQ(data->scaleFactor(), 1.0);
    EXPECT_EQ(data->direction(), PvGeVector3d::kXAxis);
    EXPECT_FALSE(data->strokesValid());
}

TEST_F(HatchScaleData, CopyingAHatchTakesItsPatternSizedForTheScale)
{
    const auto hatch = pvCreate<PvDbHatch>();
    hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", {&kLine, 1});
    const auto data = newData(u"1:4");
    data->copyFrom(*hatch);
    EXPECT_DOUBLE_EQ(data->scaleFactor(), 4.0);
    ASSERT_EQ(data->pattern().size(), 1u);

    const auto unscaled = pvCreate<PvDbHatchScaleContextData>();
    unscaled->copyFrom(*hatch);
    EXPECT_DOUBLE_EQ(unscaled->scaleFactor(), 1.0) << "a scale that does not open";
    EXPECT_EQ(unscaled->pattern().size(), 1u);
}

TEST_F(HatchScaleData, PatternAndScaleGoThroughDwgAndDxf)
{
    const auto data = newData();
    data->setPattern(PvArray<PvHatchPatternLine>{kLine});
    const auto hatch = pvCreate<PvDbHatch>();
    data->copyFrom(*hatch); // a hatch of no pattern: the factor
    data->setPattern(PvArray<PvHatchPatternLine>{kLine});

    PvDbDwgCopyFiler filer(database.get());
    data->dwgOut(filer);
    filer.seek(0);
    const auto fromDwg = newData(u"1:2");
    fromDwg->dwgIn(filer);
    const auto fromDxf = readDxf(*data, {});
    for (const auto& copy : {fromDwg, fromDxf}) {
        ASSERT_EQ(copy->pattern().size(), 1u);
        EXPECT_EQ(copy->pattern()[0].dashes.size(), 2u);
        EXPECT_DOUBLE_EQ(copy->scaleFactor(), 4.0);
        EXPECT_TRUE(copy->loops().empty());
    }
}

TEST_F(HatchScaleData, DxfLoopsWithoutGeometryKeepTheirTypes)
{
    const auto read = readDxf(*newData(), PvResBufChain().append(90, 5).append(290, 1).append(90, 17).append(290, 1));
    ASSERT_EQ(read->loops().size(), 2u);
    EXPECT_EQ(read->loops()[0].type.bits(), 5u);
    EXPECT_EQ(read->loops()[1].type.bits(), 17u);
    EXPECT_TRUE(read->loops()[1].edges.empty());

    EXPECT_PV_ERROR(readDxf(*newData(), PvResBufChain().append(90, 1).append(290, 0).append(93, 1).append(72, 5)),
                    PvResult::InvalidGroupCode);
}

TEST_F(HatchScaleData, StrokesAreACacheThatMovesWithTheData)
{
    const auto data = newData();
    data->invalidateStrokes(false);
    EXPECT_TRUE(data->strokesValid());
    data->setStrokes(PvArray<PvGePoint2d>{{0, 0}, {1, 1}}, PvArray<PvGePoint2d>{{1, 0}});
    EXPECT_EQ(data->strokeCount(), 2u);
    PvGePoint2d start, end;
    EXPECT_PV_ERROR(data->strokeAt(1, start, end), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(data->transformBy(PvGeMatrix2d::scaling(2)), PvResult::InvalidIndex);

    data->setPattern(PvArray<PvHatchPatternLine>{kLine});
    EXPECT_FALSE(data->strokesValid()); // a new pattern has strokes of its own
    data->setStrokes(PvArray<PvGePoint2d>{{0, 0}}, PvArray<PvGePoint2d>{{1, 0}});
    data->transformBy(PvGeMatrix2d::scaling(2));
    data->strokeAt(0, start, end);
    EXPECT_EQ(end, PvGePoint2d(2, 0));
    const PvHatchPatternLine& scaled = data->pattern()[0];
    EXPECT_EQ(scaled.basePoint, PvGePoint2d(2, 0));
    EXPECT_EQ(scaled.offset, PvGeVector2d(0, 2));
    EXPECT_DOUBLE_EQ(scaled.dashes[0], 1.0);
    EXPECT_DOUBLE_EQ(scaled.dashes[1], -0.5);

    data->transformBy(PvGeMatrix2d::rotation(std::numbers::pi / 2));
    EXPECT_NEAR(data->pattern()[0].angle, std::numbers::pi / 2, 1e-12);
    EXPECT_DOUBLE_EQ(data->pattern()[0].dashes[0], 1.0);
    EXPECT_TRUE(data->strokesValid());
}
