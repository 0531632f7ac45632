#include "kernel/gi/raster/PvGiRasterImageLoader.h"
#include "kernel/gi/raster/PvGiRasterImageWrapper.h"
#include "kernel/gi/raster/PvRxRasterServices.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

/// The classes of images that answer as PvGiRasterImageParam have no descriptors to cast by.
template <class T, class From>
PvSmartPtr<T> wrapped(const PvSmartPtr<From>& object)
{
    return PvSmartPtr<T>(dynamic_cast<T*>(object.get()));
}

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

TEST(PvGiRasterImage, DevicesPadTheirLinesToWholeWords)
{
    EXPECT_EQ(PvGiRasterImage::dwordAlignedScanLineBytes(10, 1), 4u);
    EXPECT_EQ(PvGiRasterImage::dwordAlignedScanLineBytes(3, 24), 12u);
    EXPECT_EQ(PvGiRasterImage::dwordAlignedScanLineBytes(0, 24), 0u);
}

TEST(PvGiRasterImage, AnImageThatReportsTheSourceKindAlreadyIsItsOwnAnswer)
{
    struct Snapshot : TwoColorImage {
        SourceKind sourceKind() const override { return SourceKind::Snapshot; }
    };
    const auto snapshot = pvCreate<Snapshot>();
    EXPECT_EQ(snapshot->withSourceKind(PvGiRasterImage::SourceKind::Snapshot).get(), snapshot.get());

    // One that cannot be told gets a wrapper that tells; one that can be told is told.
    const auto file = snapshot->withSourceKind(PvGiRasterImage::SourceKind::File);
    EXPECT_NE(file.get(), snapshot.get());
    EXPECT_EQ(file->sourceKind(), PvGiRasterImage::SourceKind::File);
    EXPECT_EQ(snapshot->sourceKind(), PvGiRasterImage::SourceKind::Snapshot);
    EXPECT_EQ(file->withSourceKind(PvGiRasterImage::SourceKind::Bitmap).get(), file.get());
    EXPECT_EQ(file->sourceKind(), PvGiRasterImage::SourceKind::Bitmap);
}

TEST(PvGiRasterImage, AnImageThatNoModuleConvertsCannotBeConverted)
{
    const TwoColorImage image;
    const PvGiRasterImageDesc destination(10, 1, 24, {});
    EXPECT_PV_ERROR(image.convertedCopy({}, destination), PvResult::NotThatKindOfClass);
}

TEST(PvGiRasterImageDesc, IsAnImageWithoutPixels)
{
    const auto description = pvCreate<PvGiRasterImageDesc>();
    EXPECT_EQ(description->rxClass(), PvGiRasterImageParam::classDescriptor());
    EXPECT_EQ(description->widthInPixels(), 0u);
    EXPECT_EQ(description->bitsPerPixel(), 0u);
    EXPECT_EQ(description->scanLineAlignment(), 1u);
    EXPECT_EQ(description->pixelLayout(), PvGiPixelLayout());
    EXPECT_EQ(description->sourceKind(), PvGiRasterImage::SourceKind::Unknown);
    EXPECT_EQ(description->transparencyKind(), -1);
    EXPECT_EQ(description->transparentIndex(), -1);
    EXPECT_EQ(description->imageFlags(), 0u);

    description->setWidth(10);
    description->setBitsPerPixel(24);
    description->setScanLineAlignment(4);
    EXPECT_EQ(description->scanLineBytes(), 0u);
    EXPECT_TRUE(description->scanLineData().empty());
    PvBinaryData line(32);
    EXPECT_PV_ERROR(description->copyScanLines(line, 0, 1), PvResult::NotApplicable);

    const PvGiRasterImageDesc sized(640, 480, 24, {.unit = 2, .xPixelsPerUnit = 3.5, .yPixelsPerUnit = 4.5});
    EXPECT_EQ(sized.heightInPixels(), 480u);
    EXPECT_EQ(sized.resolution().unit, 2);
    EXPECT_EQ(sized.resolution().yPixelsPerUnit, 4.5);
    EXPECT_EQ(PvGiRasterImageDesc(640, 480, {}).bitsPerPixel(), 0u);
}

TEST(PvGiRasterImageDesc, ReadsItsPaletteThroughItsLayout)
{
    PvGiRasterImageDesc description;
    const std::uint8_t eightBytes[] = {0x10, 0x20, 0x30, 0x40, 0, 0, 0, 0};
    description.setPalette(eightBytes);
    EXPECT_EQ(description.paletteSize(), 0u);
    description.setPixelLayout({16, 8, 8, 8, 0, 8, 24, 8, 32});
    EXPECT_EQ(description.paletteSize(), 2u);
    // Red 0x30, green 0x20, blue 0x10, alpha 0x40, as 0xAABBGGRR.
    EXPECT_EQ(description.paletteColor(0), 0x40102030u);

    const auto copy = wrapped<PvGiRasterImageDesc>(description.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->paletteData().data(), eightBytes);
    EXPECT_EQ(copy->pixelLayout(), description.pixelLayout());
    EXPECT_PV_ERROR(copy->copyFrom(description), PvResult::NotApplicable);
}

TEST(PvRxRasterServices, SupportsTheFormatsThatItLists)
{
    struct Services : PvRxRasterServices {
        std::vector<std::uint32_t> formats;
        void initApp() override {}
        void uninitApp() override {}
        PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString&, PvRasterOptions) override { return nullptr; }
        PvSmartPtr<PvGiRasterImage> loadRasterImage(PvStreamBuf&, PvRasterOptions) override { return nullptr; }
        std::span<const std::uint32_t> supportedFormats() const override { return formats; }
    };
    Services services;
    EXPECT_FALSE(services.isFormatSupported(0));
    services.formats = {3, 5};
    EXPECT_TRUE(services.isFormatSupported(5));
    EXPECT_FALSE(services.isFormatSupported(4));
}

TEST(PvRxRasterServices, FindsAnOptionBeforeTheFirstKeyOfZero)
{
    const PvRasterOption options[] = {{PvRasterOptionKey::kJpegQuality, 0},
                                      {PvRasterOptionKey::kFormat, -1},
                                      {0, 0},
                                      {PvRasterOptionKey::kTiffCompression, 7}};
    EXPECT_EQ(pvFindRasterOption(options, PvRasterOptionKey::kJpegQuality), 0) << "a value of 0 is a value";
    EXPECT_EQ(pvFindRasterOption(options, PvRasterOptionKey::kFormat), -1);
    EXPECT_EQ(pvFindRasterOption(options, PvRasterOptionKey::kTiffCompression), std::nullopt) << "after the end";
    EXPECT_EQ(pvFindRasterOption({}, PvRasterOptionKey::kFormat), std::nullopt);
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
