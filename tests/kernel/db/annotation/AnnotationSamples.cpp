#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbBlkRefObjectContextData.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/annotation/PvDbFcfObjectContextData.h"
#include "kernel/db/annotation/PvDbHatchScaleContextData.h"
#include "kernel/db/annotation/PvDbLeaderObjectContextData.h"
#include "kernel/db/annotation/PvDbMLeaderObjectContextData.h"
#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "kernel/db/annotation/PvDbTextObjectContextData.h"
#include "kernel/geometry/PvGeAngles.h"
#include "tests/kernel/db/ClassSamples.h"
#include "tests/kernel/db/entities/mleaders/MLeaderSamples.h"

namespace {

void tieToScale(PvDbAnnotScaleObjectContextData& data, TestDatabase& drawing)
{
    pvDbLoadAnnotationScaleCollections(drawing.database->getScaleListDictionaryId(true));
    data.setContext(pvDbAnnotationScales(*drawing.database).getContext(u"1:50").get());
}

/// Files keep the fit and the text movement in one bit each, so the sample sets 1.
void fillDimensionData(PvDbDimensionObjectContextData& data, TestDatabase& drawing, int points)
{
    tieToScale(data, drawing);
    data.setTextLocation({2, 3});
    data.setTextRotation(0.5);
    data.setDefaultTextPosition(true);
    data.setArrow2Flipped(true);
    data.setDimtofl(true);
    data.setDimatfit(1);
    data.setDimtmove(1);
    data.setOverride(PvDbDimensionObjectContextData::Dimatfit | PvDbDimensionObjectContextData::Dimtmove, true);
    if (points > 0)
        data.setDefPoint({1, 2, 3});
    if (points > 1)
        data.setDefPoint2({4, 5, 6});
}

void fillTextData(PvDbTextObjectContextData& data, TestDatabase& drawing)
{
    tieToScale(data, drawing);
    data.setHorizontalMode(2);
    data.setRotation(kPvPi / 2);
    data.setPosition({1, 2});
    data.setAlignmentPoint({3, 4});
}

/// Dynamic columns of fixed heights: every group that files keep.
void fillMTextData(PvDbMTextObjectContextData& data, TestDatabase& drawing)
{
    tieToScale(data, drawing);
    data.setAttachment(5);
    data.setDirection({0, 1, 0});
    data.setLocation({1, 2, 3});
    data.setWidth(20);
    data.setDefinedHeight(8);
    data.setActualSize(18, 7);
    data.setColumnType(PvDbMTextObjectContextData::kDynamicColumns);
    data.setColumnCount(2);
    data.setColumnWidth(9);
    data.setColumnGutter(1);
    data.setColumnFlowReversed(true);
    data.setColumnHeights({4, 3});
}

template <class Kind>
void addHatchDataSample(ClassSamples& samples)
{
    samples.add<Kind>([](Kind& data, TestDatabase& drawing) {
        tieToScale(data, drawing);
        data.setPattern(PvArray<PvHatchPatternLine>{
            {.angle = 0.5, .basePoint = {1, 2}, .offset = {0, 0.125}, .dashes = {0.25, -0.125}}});
    });
}

template <class Kind>
void addDimensionDataSample(ClassSamples& samples, int points)
{
    samples.add<Kind>([points](Kind& data, TestDatabase& drawing) { fillDimensionData(data, drawing, points); });
}

} // namespace

void addAnnotationSamples(ClassSamples& samples)
{
    samples.add<PvDbAnnotScaleObjectContextData>([](PvDbAnnotScaleObjectContextData& data, TestDatabase& drawing) {
        tieToScale(data, drawing);
        data.setIsDefaultContextData(true);
    });
    samples.add<PvDbBlkRefObjectContextData>([](PvDbBlkRefObjectContextData& data, TestDatabase& drawing) {
        tieToScale(data, drawing);
        data.setPosition({1, 2, 3});
        data.setRotation(1.5);
        data.setScaleFactors({2, 3, 4});
    });
    samples.add<PvDbFcfObjectContextData>([](PvDbFcfObjectContextData& data, TestDatabase& drawing) {
        tieToScale(data, drawing);
        data.setLocation({1, 2, 3});
        data.setDirection({0, 1, 0});
    });
    samples.add<PvDbLeaderObjectContextData>([](PvDbLeaderObjectContextData& data, TestDatabase& drawing) {
        tieToScale(data, drawing);
        data.appendVertex({0, 0, 0});
        data.appendVertex({5, 5, 0});
        data.setHorizontalDirection({1, 0, 0});
        data.setHookLineDirectionFlag(true);
        data.setBlockOffset({1, 1, 0});
        data.setAnnotationOffset({0.5, 0, 0});
    });
    samples.add<PvDbMLeaderObjectContextData>([](PvDbMLeaderObjectContextData& data, TestDatabase& drawing) {
        tieToScale(data, drawing);
        fillMLeaderContextSample(data.contextForWrite());
    });
    addDimensionDataSample<PvDbDimensionObjectContextData>(samples, 0);
    addDimensionDataSample<PvDbAlignedDimensionObjectContextData>(samples, 1);
    addDimensionDataSample<PvDbAngularDimensionObjectContextData>(samples, 1);
    addDimensionDataSample<PvDbDiametricDimensionObjectContextData>(samples, 2);
    addDimensionDataSample<PvDbOrdinateDimensionObjectContextData>(samples, 2);
    addDimensionDataSample<PvDbRadialDimensionObjectContextData>(samples, 1);
    addDimensionDataSample<PvDbRadialDimensionLargeObjectContextData>(samples, 2);
    samples.add<PvDbTextObjectContextData>(fillTextData);
    samples.add<PvDbMTextObjectContextData>(fillMTextData);
    samples.add<PvDbMTextAttributeObjectContextData>(
        [](PvDbMTextAttributeObjectContextData& data, TestDatabase& drawing) {
            fillTextData(data, drawing);
            auto embedded = pvCreate<PvDbMTextObjectContextData>();
            fillMTextData(*embedded, drawing);
            data.setMTextContextData(std::move(embedded));
        });
    addHatchDataSample<PvDbHatchScaleContextData>(samples);
    addHatchDataSample<PvDbHatchViewContextData>(samples);
}
