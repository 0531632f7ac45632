#include "app/convert/ImageFile.h"

#include "app/convert/PngEncoder.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/raster/PvStreamBufFreeImageIO.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "platform/PvPlatformReplaceFile.h"

#include <FreeImage.h>

#include <climits>
#include <memory>

namespace {

/// What the formats' headers can hold: BMP and PNG keep each side in a signed 32-bit number, GIF and TGA in an unsigned
/// 16-bit one, and libjpeg refuses more than 65,500 pixels a side.
constexpr std::uint32_t kLargestSide32 = INT32_MAX;
constexpr std::uint32_t kLargestSide16 = UINT16_MAX;
constexpr std::uint32_t kLargestJpegSide = 65500;

struct Codec {
    std::string_view extension;
    std::string_view name;
    FREE_IMAGE_FORMAT format;
    std::uint32_t largestSide;
    int flags = 0;
};

/// In the order of ImageFormat.
constexpr Codec kCodecs[] = {
    {".bmp", "BMP", FIF_BMP, kLargestSide32},
    {".jpg", "JPEG", FIF_JPEG, kLargestJpegSide, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444},
    {".gif", "GIF", FIF_GIF, kLargestSide16},
    {".tif", "TIFF", FIF_TIFF, kLargestSide32},
    {".png", "PNG", FIF_PNG, kLargestSide32},
    {".tga", "TGA", FIF_TARGA, kLargestSide16},
};

/// A BMP file states its own size, and the size of its pixels, in unsigned 32-bit numbers.
constexpr std::uint64_t kLargestBmpFile = UINT32_MAX;

const Codec& codecOf(ImageFormat format)
{
    return kCodecs[static_cast<int>(format)];
}

struct Release {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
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
Bitmap copyOf(const PvGiRasterImage& raster)
{
    const std::uint32_t height = raster.heightInPixels();
    Bitmap bitmap = owned(FreeImage_Allocate(raster.widthInPixels(), height, raster.bitsPerPixel()));
    if (raster.scanLineBytes() != FreeImage_GetPitch(bitmap.get()))
        throw PvError(PvResult::InvalidInput);
    raster.copyScanLines({FreeImage_GetBits(bitmap.get()), raster.scanLineBytes() * height}, 0, height);
    return bitmap;
}

/// The raster's own pixels, where it keeps them in memory, so that a large picture is not held twice; a copy where it
/// does not, or where the bitmap is to be changed.
Bitmap toBitmap(const PvGiRasterImage& raster, bool willBeChanged)
{
    if (raster.pixelLayout() != PvGiPixelLayout::bgr())
        throw PvError(PvResult::InvalidInput);
    // FreeImage pads each line to four bytes, and its encoders count on that.
    constexpr std::size_t kLineAlignment = 4;
    const std::size_t lineBytes =
        (std::size_t{raster.widthInPixels()} * raster.bitsPerPixel() / CHAR_BIT + kLineAlignment - 1) / kLineAlignment *
        kLineAlignment;
    const std::span<const std::uint8_t> pixels = raster.scanLineData();
    if (willBeChanged || raster.scanLineBytes() != lineBytes || pixels.size() != lineBytes * raster.heightInPixels())
        return copyOf(raster);
    // FreeImage takes the pixels as writable; what reads this bitmap only reads them.
    return owned(FreeImage_ConvertFromRawBitsEx(
        FALSE, const_cast<BYTE*>(pixels.data()), FIT_BITMAP, static_cast<int>(raster.widthInPixels()),
        static_cast<int>(raster.heightInPixels()), static_cast<int>(raster.scanLineBytes()), raster.bitsPerPixel(),
        FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE));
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

/// The bytes of a BMP file as FreeImage writes it: the file's and the picture's headers, a palette of four bytes a
/// colour for the 256 greys, and the lines of pixels, each padded to four bytes.
std::uint64_t bmpFileBytes(ColorMode mode, std::uint64_t width, std::uint64_t height)
{
    constexpr std::uint64_t kHeaderBytes = 14 + 40, kGreyPaletteBytes = 256 * 4, kLineAlignment = 4;
    const bool isGrey = mode == ColorMode::Grayscale;
    const std::uint64_t lineBytes = (width * (isGrey ? 1 : 3) + kLineAlignment - 1) / kLineAlignment * kLineAlignment;
    return kHeaderBytes + (isGrey ? kGreyPaletteBytes : 0) + lineBytes * height;
}

/// Through a stream of our own: FreeImage's memory stream leaves what the heap held where an encoder seeks beyond the
/// end, as the TIFF encoder does to align its directory, and a file holds zeros there.
void encodeByFreeImage(FIBITMAP& bitmap, ImageFormat format, PvMemoryStream& encoded)
{
    PvStreamBufFreeImageIO io(encoded, true);
    if (!FreeImage_SaveToHandle(codecOf(format).format, &bitmap, io.procedures(), io.handle(), encoderFlagsOf(format)))
        throw PvError(PvResult::FileWriteError,
                      pvFormat(u"The picture of %u by %u pixels cannot be encoded as %ls", FreeImage_GetWidth(&bitmap),
                               FreeImage_GetHeight(&bitmap), codecOf(format).name));
}

} // namespace

RgbColor inkOn(RgbColor background)
{
    const PvColorRef ink = pvBackgroundPalette(
        pvColorRef(background.red, background.green, background.blue))[PvCmEntityColor::kAciForeground];
    const auto channel = [ink](int shift) { return static_cast<std::uint8_t>(ink >> shift); };
    return {channel(0), channel(8), channel(16)};
}

std::string_view extensionOf(ImageFormat format)
{
    return codecOf(format).extension;
}

int encoderFlagsOf(ImageFormat format)
{
    return codecOf(format).flags;
}

/// Sides that the header cannot hold, or a BMP file that cannot state its size, would be read as another picture or not
/// at all.
void requireFormatHolds(ImageFormat format, ColorMode mode, std::int64_t width, std::int64_t height)
{
    const Codec& codec = codecOf(format);
    const auto fits = [&](std::int64_t side) { return side <= std::int64_t{codec.largestSide}; };
    if (!fits(width) || !fits(height))
        throw PvError(
            PvResult::OutOfRange,
            pvFormat(u"A %ls picture is at most %u pixels wide and high: one of %lld by %lld pixels is larger",
                     codec.name, codec.largestSide, width, height));
    if (format == ImageFormat::Bmp && bmpFileBytes(mode, width, height) > kLargestBmpFile)
        throw PvError(
            PvResult::OutOfRange,
            pvFormat(u"A BMP file holds at most 4 GB: a picture of %lld by %lld pixels needs more", width, height));
}

/// FreeImage does not notice a full disk, so it only encodes. PNG files have an encoder of their own, which deflates
/// on several threads.
void writeImageFile(const PvGiRasterImage& raster, ImageFormat format, ImageColors colors,
                    const std::filesystem::path& path)
{
    requireFormatHolds(format, colors.mode, raster.widthInPixels(), raster.heightInPixels());
    Bitmap bitmap = toBitmap(raster, colors.mode == ColorMode::BlackAndWhite);
    if (colors.mode == ColorMode::BlackAndWhite)
        reduceToInk(*bitmap, colors.background);
    if (colors.mode == ColorMode::Grayscale)
        bitmap = owned(FreeImage_ConvertToGreyscale(bitmap.get()));
    else if (format == ImageFormat::Gif)
        bitmap = withPalette(bitmap.get());

    std::error_code error;
    if (format == ImageFormat::Png) {
        error = pvReplaceFile(path, encodePng(pngPictureOf(*bitmap)));
    } else {
        // The file is written from the stream's pages, so that a large picture is not encoded into memory twice.
        constexpr std::size_t kPageBytes = std::size_t{1} << 20;
        PvMemoryStream encoded(kPageBytes);
        encodeByFreeImage(*bitmap, format, encoded);
        error = pvReplaceFile(path, encoded.pages());
    }
    if (error)
        throw PvError(PvResult::FileWriteError,
                      PvString::fromUtf8("Cannot write " + path.native() + ": " + error.message()));
}
