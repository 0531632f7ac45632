#include "kernel/gi/raster/PvGiRasterImageLoader.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gtest/gtest.h>

namespace {

struct TwoColorImage : PvGiRasterImage {
    static constexpr std::uint8_t kPalette[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};

    std::uint32_t widthInPixels() const override { return 10; }
    std::uint32_t heightInPixels() const override { return 0; }
    std::uint32_t bitsPerPixel() const override { return 1; }
    PvGiPixelLayout pixelLayout() const override { return PvGiPixelLayout::bgr(); }
    std::span<const std::uint8_t> paletteData() const override { return kPalette; }
    std::uint32_t scanLineAlignment() const override { return 4; }
    void copyScanLines(std::span<std::uint8_t>, std::uint32_t, std::uint32_t) const override {}
};

TEST(PvGiRasterImage, ReadsItsPaletteAndSizesItsLinesWithoutOverflow)
{
    const TwoColorImage image;
    EXPECT_EQ(image.paletteColor(1), 0x405060u);
    EXPECT_THROW(image.paletteColor(2), PvError);
    EXPECT_EQ(image.scanLineBytes(), 4u);
    EXPECT_EQ(PvGiRasterImage::alignedScanLineBytes(0x80000001, 24, 4), 0x180000004u);
}

TEST(PvGiRasterImageLoader, AsksTheExtensionOfTheContext)
{
    struct Extension : PvGiRasterImageLoaderPE {
        PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString&, PvRxObject*, int) override
        {
            return pvCreate<TwoColorImage>();
        }
    };
    const TestContext context;
    const PvGiRasterImageLoader loader;
    EXPECT_FALSE(loader.loadRasterImage(u"wood.png", context));
    context.rxClass()->addExtension(Extension::classDescriptor(), pvCreate<Extension>());
    EXPECT_TRUE(loader.loadRasterImage(u"wood.png", context));
    context.rxClass()->removeExtension(Extension::classDescriptor());
}

} // namespace
