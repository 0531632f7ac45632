#include "devices/opengl/ExGsOpenGLBitmapVectorizeDevice.h"
#include "tests/support/ExpectError.h"

namespace {

PvVariant valueOf(const PvSmartPtr<PvRxObject>& object)
{
    return *pvStrictCast<PvRxVariant>(object);
}

class DevicePropertiesTest : public testing::Test
{
protected:
    PvSmartPtr<ExGsOpenGLBitmapVectorizeDevice> device = pvCreate<ExGsOpenGLBitmapVectorizeDevice>();
    PvSmartPtr<PvRxDictionary> properties = device->properties();
};

TEST_F(DevicePropertiesTest, ComeInTheOrderOfTheirIdsWithTheirDefaults)
{
    const std::pair<PvStringView, PvVariant> expected[] = {
        {u"DoubleBufferEnabled", PvVariant(true)},
        {u"DrawSelection", PvVariant(false)},
        {u"DrawDragging", PvVariant(false)},
        {u"BlocksCache", PvVariant(false)},
        {u"EnableMultithread", PvVariant(false)},
        {u"ForcePartialUpdate", PvVariant(false)},
        {u"MaxRegenThreads", PvVariant(std::int16_t{4})},
        {u"WindowHDC", PvVariant(std::int32_t{0})},
        {u"WindowHWND", PvVariant(std::int32_t{0})},
        {u"DPI", PvVariant(std::int32_t{1})},
        {u"DiscardBackFaces", PvVariant(false)},
        {u"RegenCoef", PvVariant(0.0)},
        {u"ClearScreen", PvVariant(true)},
    };
    const PvArray<PvRxDictionary::Entry> entries = properties->entries();
    ASSERT_EQ(entries.size(), std::size(expected) + 2);
    for (std::size_t id = 0; id < std::size(expected); ++id) {
        EXPECT_EQ(entries[id].id, id);
        EXPECT_EQ(entries[id].key, expected[id].first);
        EXPECT_EQ(valueOf(entries[id].object), expected[id].second) << PvString(expected[id].first);
    }
    EXPECT_EQ(entries[13].key, u"RasterImage");
    EXPECT_EQ(entries[14].key, u"BitPerPixel");
    EXPECT_EQ(valueOf(entries[14].object), PvVariant(std::int32_t{0}));
}

TEST_F(DevicePropertiesTest, PuttingAValueAnswersTheFormerOne)
{
    const PvSmartPtr<PvRxObject> former = properties->putAt(u"ClearScreen", pvCreate<PvRxVariant>(false));
    EXPECT_EQ(valueOf(former), PvVariant(true));
    EXPECT_FALSE(device->clearScreen);
    EXPECT_EQ(valueOf(properties->getAt(u"ClearScreen")), PvVariant(false));
}

TEST_F(DevicePropertiesTest, DpiIsTheOneSetOrElseOne)
{
    properties->putAt(u"DPI", pvCreate<PvRxVariant>(std::int32_t{300}));
    EXPECT_EQ(valueOf(properties->getAt(u"DPI")), PvVariant(std::int32_t{300}));
    properties->putAt(u"DPI", pvCreate<PvRxVariant>(std::int32_t{0}));
    EXPECT_EQ(valueOf(properties->getAt(u"DPI")), PvVariant(std::int32_t{1}));
}

TEST_F(DevicePropertiesTest, AValueOfTheWrongTypeLeavesThePropertyAsItWas)
{
    EXPECT_PV_ERROR(properties->putAt(u"MaxRegenThreads", pvCreate<PvRxVariant>(std::int32_t{8})),
                    PvResult::InvalidResBuf);
    EXPECT_EQ(device->maxRegenThreads, 4);
    properties->putAt(u"MaxRegenThreads", pvCreate<PvRxVariant>(std::int16_t{8}));
    EXPECT_EQ(device->maxRegenThreads, 8);
    EXPECT_PV_ERROR(properties->putAt(u"DoubleBufferEnabled", pvCreate<PvRxVariant>(u"yes")), PvResult::InvalidResBuf);
    EXPECT_PV_ERROR(properties->putAt(u"RasterImage", pvCreate<PvRxVariant>(std::int32_t{1})), PvResult::InvalidResBuf);
}

TEST_F(DevicePropertiesTest, NamesAndIdsThatAreNoPropertyAreInvalidInput)
{
    EXPECT_PV_ERROR(properties->getAt(u"doublebufferenabled"), PvResult::InvalidInput);
    EXPECT_PV_ERROR(properties->putAt(u"Nothing", pvCreate<PvRxVariant>(true)), PvResult::InvalidInput);
    EXPECT_PV_ERROR(properties->getAt(PvRxDictionary::Id{15}), PvResult::InvalidInput);
    EXPECT_PV_ERROR(properties->remove(u"DPI"), PvResult::NotApplicable);
    EXPECT_FALSE(properties->has(u"WGLContext"));
    EXPECT_TRUE(properties->has(u"BitPerPixel"));
}

TEST_F(DevicePropertiesTest, TheRasterImageIsTheSameObjectEveryTime)
{
    const PvSmartPtr<PvRxObject> first = properties->getAt(u"RasterImage");
    EXPECT_TRUE(pvCast<PvGiRasterImage>(first));
    EXPECT_EQ(first, properties->getAt(u"RasterImage"));
    EXPECT_PV_ERROR(properties->putAt(u"RasterImage", pvCreate<PvRxVariant>(true)), PvResult::InvalidResBuf);
    EXPECT_PV_ERROR(properties->putAt(u"RasterImage", PvSmartPtr<PvRxObject>(device->properties())),
                    PvResult::NotThatKindOfClass);
}

TEST_F(DevicePropertiesTest, OutliveTheirDeviceWithoutReachingIt)
{
    device = nullptr;
    EXPECT_PV_ERROR(properties->getAt(u"DPI"), PvResult::NotApplicable);
}

} // namespace
