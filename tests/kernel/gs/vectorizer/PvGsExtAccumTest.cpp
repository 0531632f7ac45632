#include "kernel/gs/vectorizer/PvGsExtAccum.h"

#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

namespace {

class PvGsExtAccumTest : public testing::Test
{
protected:
    PvGsExtAccumTest()
    {
        pvRuntimeInitialize(services);
        device->setUserGiContext(&context);
    }
    ~PvGsExtAccumTest() override
    {
        device.reset();
        pvRuntimeUninitialize();
    }

    void drawWith(PvLineWeight weight, auto draw)
    {
        vectorizer.subEntityTraits().setLineWeight(weight);
        vectorizer.onTraitsModified();
        draw();
    }
    void line(PvLineWeight weight, double x)
    {
        const PvGePoint3d points[] = {{0, 0, 0}, {x, 1, 0}};
        drawWith(weight, [&] { measure.polylineProc(points, nullptr, nullptr, kPvGiNoMarker); });
    }

    PvRxSystemServices services;
    TestContext context;
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
    PvGsBaseVectorizer vectorizer{view};
    PvGsExtAccum measure;
};

TEST_F(PvGsExtAccumTest, KeepsTheWidestStandardWeightOfWhatItMeasures)
{
    const struct {
        PvLineWeight weight;
        PvLineWeight widest;
    } cases[] = {
        {PvLineWeight::ByLayer, PvLineWeight::W000},
        {PvLineWeight::ByBlock, PvLineWeight::W000},
        {PvLineWeight::ByDefault, PvLineWeight::W000},
        {PvLineWeight::W000, PvLineWeight::W000},
        {PvLineWeight::W211, PvLineWeight::W211},
        {static_cast<PvLineWeight>(212), PvLineWeight::W000}, // not one of the standard weights
    };
    for (const auto& test : cases) {
        measure.restart(&vectorizer);
        line(test.weight, 2);
        EXPECT_EQ(measure.maxLineweight(), test.widest) << static_cast<int>(test.weight);
    }

    measure.restart(&vectorizer);
    line(PvLineWeight::W050, 2);
    line(PvLineWeight::W030, 3);
    EXPECT_EQ(measure.maxLineweight(), PvLineWeight::W050);
}

TEST_F(PvGsExtAccumTest, WeighsNeitherEndlessLinesNorTrueTypeTextAndNothingWithoutASource)
{
    measure.restart(&vectorizer);
    drawWith(PvLineWeight::W100, [&] {
        measure.xlineProc({0, 0, 0}, {1, 0, 0});
        measure.rayProc({0, 0, 0}, {0, 1, 0});
    });
    EXPECT_EQ(measure.maxLineweight(), PvLineWeight::W000);

    PvGiTextStyle trueType;
    PvGiTextStyle shapes;
    shapes.setShxFont(true);
    for (const PvGiTextStyle* style : {&trueType, &shapes}) {
        measure.restart(&vectorizer);
        const PvGiText text{.position = {}, .u = {1, 0, 0}, .v = {0, 1, 0}, .characters = u"A", .style = style};
        drawWith(PvLineWeight::W100, [&] { measure.textProc(text); });
        EXPECT_EQ(measure.maxLineweight(), style == &shapes ? PvLineWeight::W100 : PvLineWeight::W000);
    }

    measure.restart(nullptr);
    line(PvLineWeight::W211, 7);
    EXPECT_EQ(measure.maxLineweight(), PvLineWeight::W000);
    const std::optional<PvGeExtents3d> box = measure.getExtents();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->maxPoint(), PvGePoint3d(7, 1, 0)) << "the box still grows";
}

} // namespace
