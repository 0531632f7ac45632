#include "kernel/gi/raster/PvGiRasterImageWrapper.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

namespace {

/// The classes of images that answer as PvGiRasterImageParam have no descriptors to cast by.
template <class T, class From>
PvSmartPtr<T> wrapped(const PvSmartPtr<From>& object)
{
    return PvSmartPtr<T>(dynamic_cast<T*>(object.get()));
}

using Parameter = PvGiRasterImageParam::Parameter;
using SourceKind = PvGiRasterImage::SourceKind;

/// Two lines of one-bit pixels, white first in the palette. The upper one starts 0001 1111 1110 0000.
PvSmartPtr<PvGiMemoryImage> bitonalImage(std::uint32_t width = 16,
                                         PvBinaryData palette = {255, 255, 255, 0, 0, 0, 0, 0})
{
    const auto image =
        pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{width, 2, 1, PvGiPixelLayout::bgra(), 1, std::move(palette)});
    image->scanLine(1)[0] = 0x1F;
    image->scanLine(1)[1] = 0xE0;
    return image;
}

PvBinaryData firstLineOf(const PvGiRasterImage& image)
{
    PvBinaryData line(image.scanLineBytes());
    image.copyScanLines(line, 0, 1);
    return line;
}

TEST(RasterImageWrapper, ACropIsCutToItsSourceAndShiftsItsLinesToABytesStart)
{
    const auto crop = bitonalImage()->cropped(3, 1, UINT32_MAX, 30);
    EXPECT_EQ(crop->widthInPixels(), 13u);
    EXPECT_EQ(crop->heightInPixels(), 1u);
    EXPECT_THAT(firstLineOf(*crop), testing::ElementsAre(0xFF, 0x00));
    EXPECT_TRUE(crop->scanLineData().empty());
    PvBinaryData line(crop->scanLineBytes());
    EXPECT_PV_ERROR(crop->copyScanLines(line, 1, 1), PvResult::InvalidIndex);

    // The last three pixels of the byte come from the source's second byte, though the crop ends with the source.
    const auto narrow = bitonalImage(11)->cropped(3, 1, 8, 1);
    EXPECT_THAT(firstLineOf(*narrow), testing::ElementsAre(0xFF));
}

TEST(RasterImageWrapper, CroppingClampsTheRectangleToTheImage)
{
    const auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 100, .height = 50});
    const auto corner = image->cropped(90, 40, 30, 30);
    EXPECT_EQ(corner->widthInPixels(), 10u);
    EXPECT_EQ(corner->heightInPixels(), 10u);
    const auto beyond = image->cropped(120, 60, 30, 30);
    EXPECT_EQ(beyond->widthInPixels(), 0u);
    EXPECT_EQ(beyond->heightInPixels(), 0u);
    PvBinaryData untouched{7};
    beyond->copyScanLines(untouched, 0, 0);
    EXPECT_THAT(untouched, testing::ElementsAre(7));

    const auto whole = image->cropped(0, 0, 100, 50);
    EXPECT_EQ(whole->scanLineData().data(), image->scanLineData().data());
    EXPECT_TRUE(image->cropped(0, 0, 99, 50)->scanLineData().empty());
    EXPECT_EQ(whole->rxClass(), PvGiRasterImageParam::classDescriptor());
}

TEST(RasterImageWrapper, CroppingAWrapperWrapsTheWrapper)
{
    const auto image = bitonalImage();
    const auto crop = image->cropped(1, 0, 8, 2);
    const auto cropOfCrop = wrapped<PvGiRasterImageCropWrapper>(crop->cropped(0, 0, 4, 1));
    ASSERT_NE(cropOfCrop, nullptr);
    EXPECT_EQ(cropOfCrop->sourceImage().get(), crop.get());
}

TEST(RasterImageWrapper, TheBrighterOfTwoColoursBecomesTheBackground)
{
    const PvGiBitonalRasterTransformer tinted(bitonalImage(), pvColorRef(1, 2, 3), pvColorRef(4, 5, 6), true);
    EXPECT_EQ(tinted.paletteColor(0), pvColorRef(4, 5, 6));
    EXPECT_EQ(tinted.paletteColor(1), pvColorRef(1, 2, 3));
    EXPECT_EQ(tinted.paletteSize(), 2u);
    EXPECT_THAT(tinted.paletteData(), testing::ElementsAre(6, 5, 4, 0, 3, 2, 1, 0));
    EXPECT_EQ(tinted.transparentIndex(), 0);

    // A tie goes to the second entry.
    PvGiBitonalRasterTransformer even;
    even.setSourceImage(bitonalImage(16, {255, 255, 255, 0, 255, 255, 255, 0}), pvColorRef(1, 2, 3),
                        pvColorRef(4, 5, 6), false);
    EXPECT_EQ(even.paletteColor(1), pvColorRef(4, 5, 6));
    EXPECT_EQ(even.transparentIndex(), -1);

    const auto trueColor = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{1, 1});
    PvGiBitonalRasterTransformer refused;
    EXPECT_PV_ERROR(refused.setSourceImage(trueColor, 0, 0, false), PvResult::NotApplicable);
    EXPECT_EQ(refused.sourceImage().get(), trueColor.get());
}

TEST(RasterImageWrapper, ASourceIsHeldUntilItIsReplaced)
{
    const auto first = bitonalImage();
    const auto second = bitonalImage();
    PvGiRasterImageSourceWrapper wrapper(first, SourceKind::File);
    EXPECT_EQ(first->numRefs(), 2);
    wrapper.setSourceImage(second);
    EXPECT_EQ(first->numRefs(), 1);
    EXPECT_EQ(second->numRefs(), 2);

    PvGiRasterImageSourceWrapper empty;
    EXPECT_PV_ERROR(empty.widthInPixels(), PvResult::NullObjectPointer);
}

TEST(RasterImageWrapper, ASourceWrapperReportsItsOwnKindAndPassesTheRestOn)
{
    const auto description = pvCreate<PvGiRasterImageDesc>();
    PvGiRasterImageSourceWrapper wrapper(description, SourceKind::Snapshot);
    EXPECT_EQ(wrapper.sourceKind(), SourceKind::Snapshot);
    EXPECT_EQ(description->sourceKind(), SourceKind::Unknown);
    wrapper.setSourceKind(SourceKind::File);
    EXPECT_EQ(wrapper.sourceKind(), SourceKind::File);
    EXPECT_EQ(description->sourceKind(), SourceKind::Unknown);
    wrapper.setTransparencyKind(3);
    EXPECT_EQ(description->transparencyKind(), 3);
    EXPECT_EQ(wrapper.supportedParameters(), (PvFlags<Parameter>{Parameter::SourceKind, Parameter::TransparencyKind}));

    const PvGiRasterImageSourceWrapper overPixels(bitonalImage(), SourceKind::File);
    EXPECT_EQ(overPixels.supportedParameters(), PvFlags<Parameter>(Parameter::SourceKind));
}

TEST(RasterImageWrapper, ACropPassesTheSettersToASourceThatTakesThem)
{
    const auto description = pvCreate<PvGiRasterImageDesc>(4, 4, PvGiRasterImage::Resolution{});
    const auto crop = pvCast<PvGiRasterImageParam>(description->cropped(0, 0, 2, 2));
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->supportedParameters(), description->supportedParameters());
    crop->setSourceKind(SourceKind::Bitmap);
    EXPECT_EQ(description->sourceKind(), SourceKind::Bitmap);

    const auto overPixels = pvCast<PvGiRasterImageParam>(bitonalImage()->cropped(0, 0, 2, 2));
    EXPECT_EQ(overPixels->supportedParameters(), PvFlags<Parameter>());
    overPixels->setSourceKind(SourceKind::Bitmap);
    EXPECT_EQ(overPixels->sourceKind(), SourceKind::Unknown);
}

TEST(RasterImageWrapper, AClonedWrapperWrapsACloneOfItsSource)
{
    const auto description = pvCreate<PvGiRasterImageDesc>(40, 30, 8, PvGiRasterImage::Resolution{});
    const auto crop = wrapped<PvGiRasterImageCropWrapper>(description->cropped(10, 5, 100, 10)->clone());
    ASSERT_NE(crop, nullptr);
    EXPECT_NE(crop->sourceImage().get(), description.get());
    EXPECT_EQ(crop->sourceImage()->widthInPixels(), 40u);
    EXPECT_EQ(crop->widthInPixels(), 30u);
    EXPECT_EQ(crop->heightInPixels(), 10u);

    const auto source =
        wrapped<PvGiRasterImageSourceWrapper>(PvGiRasterImageSourceWrapper(description, SourceKind::Snapshot).clone());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->sourceKind(), SourceKind::Snapshot);
    EXPECT_NE(source->sourceImage().get(), description.get());

    const auto palette = pvCreate<PvGiRasterImageDesc>();
    const std::uint8_t colours[] = {0, 0, 0, 0, 255, 255, 255, 0};
    palette->setPixelLayout(PvGiPixelLayout::bgra());
    palette->setPalette(colours);
    const PvGiBitonalRasterTransformer tinted(palette, pvColorRef(1, 2, 3), pvColorRef(4, 5, 6), true);
    const auto tintedCopy = wrapped<PvGiBitonalRasterTransformer>(tinted.clone());
    ASSERT_NE(tintedCopy, nullptr);
    EXPECT_EQ(tintedCopy->paletteColor(1), pvColorRef(4, 5, 6));
    EXPECT_EQ(tintedCopy->transparentIndex(), 1);
    EXPECT_NE(tintedCopy->sourceImage().get(), palette.get());

    // An image that keeps its pixels has no class of its own to make a copy from.
    EXPECT_PV_ERROR(bitonalImage()->cropped(0, 0, 1, 1)->clone(), PvResult::NotApplicable);
}

} // namespace
