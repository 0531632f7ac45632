#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/raster/PvRasterProcessingServicesImpl.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

/// A 24-bit image, blue first, whose pixel at (x, line) has blue x, green line and red 100.
PvSmartPtr<PvGiMemoryImage> ramp(std::uint32_t width, std::uint32_t height)
{
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = width, .height = height});
    for (std::uint32_t line = 0; line < height; ++line)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* pixel = &image->scanLine(line)[x * 3];
            pixel[0] = std::uint8_t(x);
            pixel[1] = std::uint8_t(line);
            pixel[2] = 100;
        }
    return image;
}

PvGiRasterImageDesc layoutOf(const PvGiRasterImage& image)
{
    PvGiRasterImageDesc layout(image.widthInPixels(), image.heightInPixels(), image.bitsPerPixel(), {});
    layout.setPixelLayout(image.pixelLayout());
    layout.setScanLineAlignment(image.scanLineAlignment());
    return layout;
}

std::array<int, 3> bgrAt(const PvGiRasterImage& image, std::uint32_t x, std::uint32_t line)
{
    PvBinaryData row(image.scanLineBytes());
    image.copyScanLines(row, line, 1);
    const std::size_t bytes = image.bitsPerPixel() / 8;
    return {row[x * bytes], row[x * bytes + 1], row[x * bytes + 2]};
}

TEST(RasterProcessing, AnswersTheSourceItselfWhenNothingChanges)
{
    const auto image = ramp(4, 2);
    EXPECT_EQ(pvConvertRaster(*image, {}, layoutOf(*image)).get(), image.get());
}

TEST(RasterProcessing, AppliesBrightnessContrastAndFadeToEveryPixel)
{
    const auto image = ramp(4, 2);
    // Fade 50 towards white: red 100 becomes 177.5, rounded up; blue 0 becomes 127.5, rounded up.
    const auto faded = pvConvertRaster(*image, {.fade = 50, .backgroundColor = 0xFFFFFF}, layoutOf(*image));
    EXPECT_EQ(bgrAt(*faded, 0, 0), (std::array<int, 3>{128, 128, 178}));
    // Brightness 25: 100 - 100 is 0.
    const auto darker = pvConvertRaster(*image, {.brightness = 25}, layoutOf(*image));
    EXPECT_EQ(bgrAt(*darker, 3, 1)[2], 0);
}

TEST(RasterProcessing, HalvingTakesEverySecondPixelOfEverySecondLineFromTheFirst)
{
    const auto image = ramp(8, 6);
    PvGiRasterImageDesc half = layoutOf(*image);
    half.setWidth(4);
    half.setHeight(3);
    const auto halved = pvConvertRaster(*image, {}, half);
    ASSERT_EQ(halved->widthInPixels(), 4U);
    EXPECT_EQ(bgrAt(*halved, 1, 1), (std::array<int, 3>{2, 2, 100}));
    EXPECT_EQ(bgrAt(*halved, 3, 2), (std::array<int, 3>{6, 4, 100}));
    PvGiRasterConversion mirrored;
    mirrored.options[PvRasterConversionOption::kMirrorX] = true;
    EXPECT_EQ(bgrAt(*pvConvertRaster(*image, mirrored, layoutOf(*image)), 0, 0)[0], 7);
}

TEST(RasterProcessing, TurnsAPaletteIntoTrueColourOnRequest)
{
    const PvBinaryData palette = {10, 20, 30, 255, 40, 50, 60, 255};
    auto indexed = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{
        .width = 2, .height = 1, .bitsPerPixel = 8, .layout = PvGiPixelLayout::bgra(), .palette = palette});
    indexed->scanLine(0)[1] = 1;
    const auto colours = pvConvertRaster(*indexed, {.adjust = true}, layoutOf(*indexed));
    EXPECT_EQ(colours->bitsPerPixel(), 32U) << "8 bits of a BGRA palette become 32";
    EXPECT_EQ(bgrAt(*colours, 1, 0), (std::array<int, 3>{40, 50, 60}));
    // Without true colour the palette itself is adjusted, and the indexes stay.
    const auto brighter = pvConvertRaster(*indexed, {.brightness = 100}, layoutOf(*indexed));
    EXPECT_EQ(brighter->bitsPerPixel(), 8U);
    EXPECT_EQ(brighter->paletteColor(0), 0xFFFFFFFFU);
}

TEST(RasterProcessing, RefusesSourcesItCannotDecodeAndTheReservedFlag)
{
    auto grey = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 2, .height = 2, .bitsPerPixel = 8});
    EXPECT_PV_ERROR(pvConvertRaster(*grey, {.brightness = 60}, layoutOf(*grey)), PvResult::NotImplementedYet);
    const auto image = ramp(2, 2);
    PvGiRasterConversion reserved;
    reserved.options[PvRasterConversionOption::kReserved] = true;
    EXPECT_PV_ERROR(pvConvertRaster(*image, reserved, layoutOf(*image)), PvResult::NotImplementedYet);
}

} // namespace
