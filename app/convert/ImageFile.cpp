#include "app/convert/ImageFile.h"

#include "app/convert/PngEncoder.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvError.h"
#include "platform/PvPlatformReplaceFile.h"

#include <FreeImage.h>

#include <memory>

namespace {

struct Codec {
    std::string_view extension;
    FREE_IMAGE_FORMAT format;
    int flags = 0;
};

/// In the order of ImageFormat.
constexpr Codec kCodecs[] = {
    {".bmp", FIF_BMP}, {".jpg", FIF_JPEG, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444},
    {".gif", FIF_GIF}, {".tif", FIF_TIFF},
    {".png", FIF_PNG}, {".tga", FIF_TARGA},
};

const Codec& codecOf(ImageFormat format)
{
    return kCodecs[static_cast<int>(format)];
}

struct Release {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Release>;

/// FreeImage answers null when it cannot allocate.
template <class T>
std::unique_ptr<T, Release> owned(T* allocated)
{
    if (!allocated)
        throw PvError(PvResult::OutOfMemory);
    return std::unique_ptr<T, Release>(allocated);
}

/// A FreeImage bitmap is laid out like the raster: bottom line first, blue first, lines padded to four bytes.
Bitmap toBitmap(const PvGiRasterImage& raster)
{
    const std::uint32_t height = raster.heightInPixels();
    Bitmap bitmap = owned(FreeImage_Allocate(raster.widthInPixels(), height, raster.bitsPerPixel()));
    if (raster.pixelLayout() != PvGiPixelLayout::bgr() || raster.scanLineBytes() != FreeImage_GetPitch(bitmap.get()))
        throw PvError(PvResult::InvalidInput);
    raster.copyScanLines({FreeImage_GetBits(bitmap.get()), raster.scanLineBytes() * height}, 0, height);
    return bitmap;
}

/// Most drawings have few colours, and keep them exactly.
Bitmap withPalette(FIBITMAP* bitmap)
{
    FIBITMAP* exact = FreeImage_ColorQuantize(bitmap, FIQ_LFPQUANT);
    return owned(exact ? exact : FreeImage_ColorQuantize(bitmap, FIQ_WUQUANT));
}

/// Every pixel that is not the background becomes the ink. FreeImage keeps blue first in each pixel.
void reduceToInk(FIBITMAP& bitmap, RgbColor background)
{
    constexpr unsigned kBytesPerPixel = 3;
    const RgbColor ink = inkOn(background);
    for (unsigned y = 0; y < FreeImage_GetHeight(&bitmap); ++y) {
        BYTE* pixel = FreeImage_GetScanLine(&bitmap, static_cast<int>(y));
        for (unsigned x = 0; x < FreeImage_GetWidth(&bitmap); ++x, pixel += kBytesPerPixel) {
            const bool isBackground = pixel[FI_RGBA_RED] == background.red &&
                                      pixel[FI_RGBA_GREEN] == background.green &&
                                      pixel[FI_RGBA_BLUE] == background.blue;
            const RgbColor& color = isBackground ? background : ink;
            pixel[FI_RGBA_RED] = color.red;
            pixel[FI_RGBA_GREEN] = color.green;
            pixel[FI_RGBA_BLUE] = color.blue;
        }
    }
}

/// FreeImage keeps the bottom row first; its grey bitmaps hold the levels themselves.
PngPicture pngPictureOf(FIBITMAP& bitmap)
{
    const unsigned height = FreeImage_GetHeight(&bitmap);
    const PngSamples samples = FreeImage_GetBPP(&bitmap) == 8 ? PngSamples::Grey : PngSamples::BlueGreenRed;
    return {FreeImage_GetWidth(&bitmap), height, samples, FreeImage_GetScanLine(&bitmap, static_cast<int>(height) - 1),
            -static_cast<std::ptrdiff_t>(FreeImage_GetPitch(&bitmap))};
}

PvBinaryData encodedByFreeImage(FIBITMAP& bitmap, ImageFormat format)
{
    const auto encoded = owned(FreeImage_OpenMemory());
    BYTE* bytes = nullptr;
    DWORD size = 0;
    if (!FreeImage_SaveToMemory(codecOf(format).format, &bitmap, encoded.get(), encoderFlagsOf(format)) ||
        !FreeImage_AcquireMemory(encoded.get(), &bytes, &size))
        throw PvError(PvResult::FileWriteError, u"The picture cannot be encoded in the chosen format");
    PvBinaryData result;
    result.assign(bytes, bytes + size);
    return result;
}

} // namespace

RgbColor inkOn(RgbColor background)
{
    return background == kWhite ? kBlack : kWhite;
}

std::string_view extensionOf(ImageFormat format)
{
    return codecOf(format).extension;
}

int encoderFlagsOf(ImageFormat format)
{
    return codecOf(format).flags;
}

/// FreeImage does not notice a full disk, so it only encodes. PNG files have an encoder of their own, which deflates
/// on several threads.
void writeImageFile(const PvGiRasterImage& raster, ImageFormat format, ImageColors colors,
                    const std::filesystem::path& path)
{
    Bitmap bitmap = toBitmap(raster);
    if (colors.mode == ColorMode::BlackAndWhite)
        reduceToInk(*bitmap, colors.background);
    if (colors.mode == ColorMode::Grayscale)
        bitmap = owned(FreeImage_ConvertToGreyscale(bitmap.get()));
    else if (format == ImageFormat::Gif)
        bitmap = withPalette(bitmap.get());

    const PvBinaryData encoded =
        format == ImageFormat::Png ? encodePng(pngPictureOf(*bitmap)) : encodedByFreeImage(*bitmap, format);
    if (const std::error_code error = pvReplaceFile(path, encoded))
        throw PvError(PvResult::FileWriteError,
                      PvString::fromUtf8("Cannot write " + path.native() + ": " + error.message()));
}
