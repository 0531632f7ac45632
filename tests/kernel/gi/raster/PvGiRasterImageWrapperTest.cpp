#include "kernel/gi/raster/PvGiRasterImageWrapper.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

namespace {

/// Two lines of 16 pixels, white first in the palette. The upper one is 0001 1111 1110 0000.
PvSmartPtr<PvGiMemoryImage> bitonalImage()
{
    const auto image = pvCreate<PvGiMemoryImage>(
        PvGiRasterImageDesc{16, 2, 1, PvGiPixelLayout::bgra(), 1, {255, 255, 255, 0, 0, 0, 0, 0}});
    image->scanLine(1)[0] = 0x1F;
    image->scanLine(1)[1] = 0xE0;
    return image;
}

TEST(RasterImageWrapper, ACropIsCutToItsSourceAndMayStartWithinAByte)
{
    const PvGiRasterImageCropWrapper crop(bitonalImage(), 3, 1, UINT32_MAX, 30);
    EXPECT_EQ(crop.widthInPixels(), 13u);
    EXPECT_EQ(crop.heightInPixels(), 1u);
    PvBinaryData line(crop.scanLineBytes());
    crop.copyScanLines(line, 0, 1);
    EXPECT_THAT(line, testing::ElementsAre(0xFF, 0x00));
    EXPECT_TRUE(crop.scanLineData().empty());
    EXPECT_PV_ERROR(crop.copyScanLines(line, 1, 1), PvResult::InvalidIndex);
}

TEST(RasterImageWrapper, TheBrighterOfTwoColoursBecomesTheBackground)
{
    const PvGiBitonalRasterTransformer tinted(bitonalImage(), pvColorRef(1, 2, 3), pvColorRef(4, 5, 6), true);
    EXPECT_EQ(tinted.paletteColor(0), pvColorRef(4, 5, 6));
    EXPECT_EQ(tinted.paletteColor(1), pvColorRef(1, 2, 3));
    EXPECT_EQ(tinted.transparentIndex(), 0);

    const auto trueColor = pvCreate<PvGiMemoryImage>(PvGiRasterImageDesc{1, 1});
    EXPECT_PV_ERROR(PvGiBitonalRasterTransformer(trueColor, 0, 0, false), PvResult::NotApplicable);
}

} // namespace
