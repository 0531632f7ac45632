#include "kernel/raster/ExRasterModule.h"

#include "kernel/raster/PvBmpReader.h"
#include "kernel/raster/PvBmpWriter.h"
#include "kernel/raster/PvExGiRasterImage.h"
#include "kernel/raster/PvRasterClaims.h"
#include "kernel/raster/PvRasterLimits.h"
#include "kernel/raster/PvRasterRefusals.h"
#include "kernel/raster/PvStreamBufFreeImageIO.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

PV_DEFINE_CLASS(ExRasterModule);

namespace {

/// The codes of FreeImage's format numbers 0 to 34, in their order.
constexpr std::array<std::uint32_t, 35> kCodesByFif = {
    pvRasterFormatCode("BMP "), pvRasterFormatCode("ICO "), pvRasterFormatCode("JPEG"), pvRasterFormatCode("JNG "),
    pvRasterFormatCode("KOAL"), pvRasterFormatCode("LBM "), pvRasterFormatCode("MNG "), pvRasterFormatCode("PBM "),
    pvRasterFormatCode("PBMR"), pvRasterFormatCode("PCD "), pvRasterFormatCode("PCX "), pvRasterFormatCode("PGM "),
    pvRasterFormatCode("PGMR"), pvRasterFormatCode("PNG "), pvRasterFormatCode("PPM "), pvRasterFormatCode("PPMR"),
    pvRasterFormatCode("RAS "), pvRasterFormatCode("TGA "), pvRasterFormatCode("TIFF"), pvRasterFormatCode("WBMP"),
    pvRasterFormatCode("PSD "), pvRasterFormatCode("CUT "), pvRasterFormatCode("XBM "), pvRasterFormatCode("XPM "),
    pvRasterFormatCode("DDS "), pvRasterFormatCode("GIF "), pvRasterFormatCode("HDR "), pvRasterFormatCode("FXG3"),
    pvRasterFormatCode("SGI "), pvRasterFormatCode("EXR "), pvRasterFormatCode("J2K "), pvRasterFormatCode("JP2 "),
    pvRasterFormatCode("PFM "), pvRasterFormatCode("PICT"), pvRasterFormatCode("RAW "),
};

/// The formats that can be written, and FreeImage's number of each.
struct WritableFormat {
    std::uint32_t code;
    FREE_IMAGE_FORMAT fif;
    const char* extension; ///< With its filter, where FreeImage lists no extensions.
    const char* filter;
};
constexpr WritableFormat kWritableFormats[] = {
    {pvRasterFormatCode("BMP "), FIF_BMP, ".bmp", "Bitmap (*.bmp)"},
    {pvRasterFormatCode("JPEG"), FIF_JPEG, ".jpg", "JPEG (*.jpg;*.jpeg)"},
    {pvRasterFormatCode("PNG "), FIF_PNG, ".png", "PNG (*.png)"},
    {pvRasterFormatCode("TGA "), FIF_TARGA, ".tga", "Targa (*.tga)"},
    {pvRasterFormatCode("TIFF"), FIF_TIFF, ".tif", "TIFF (*.tif;*tiff)"},
    {pvRasterFormatCode("GIF "), FIF_GIF, ".gif", "GIF (*.gif)"},
};

const WritableFormat* writableFormat(std::uint32_t code)
{
    const auto* found = std::ranges::find(kWritableFormats, code, &WritableFormat::code);
    return found == std::end(kWritableFormats) ? nullptr : found;
}

/// FREE_IMAGE_FORMAT's number of a code that can be written; FIF_UNKNOWN, which matches no file, for the others.
FREE_IMAGE_FORMAT fifFromFormatCode(std::uint32_t code)
{
    const WritableFormat* format = writableFormat(code);
    return format ? format->fif : FIF_UNKNOWN;
}

/// Whether a file of the format may be read, by the option "FMT ".
bool isRequested(FREE_IMAGE_FORMAT fif, PvRasterOptions options)
{
    constexpr std::int32_t kAnyFormat = -1;
    const std::optional<std::int32_t> wanted = pvFindRasterOption(options, PvRasterOptionKey::kFormat);
    return !wanted || *wanted == kAnyFormat || fifFromFormatCode(std::uint32_t(*wanted)) == fif;
}

/// JPEG quality by fifths of the scale, each with 4:2:0 subsampling; TIFF compression by its code.
int saveFlags(FREE_IMAGE_FORMAT fif, PvRasterOptions options)
{
    if (fif == FIF_JPEG) {
        const std::optional<std::int32_t> quality = pvFindRasterOption(options, PvRasterOptionKey::kJpegQuality);
        if (!quality)
            return 0;
        constexpr int kQualities[] = {JPEG_QUALITYBAD, JPEG_QUALITYAVERAGE, JPEG_QUALITYNORMAL, JPEG_QUALITYGOOD,
                                      JPEG_QUALITYSUPERB};
        constexpr std::int32_t kStep = 20;
        const std::int32_t step =
            std::clamp<std::int32_t>(*quality / kStep, 0, std::int32_t(std::size(kQualities)) - 1);
        return JPEG_SUBSAMPLING_420 | kQualities[step];
    }
    if (fif == FIF_TIFF) {
        const std::optional<std::int32_t> compression =
            pvFindRasterOption(options, PvRasterOptionKey::kTiffCompression);
        switch (compression ? std::uint32_t(*compression) : 0) {
        case pvRasterFormatCode("ZIP "): return TIFF_DEFLATE;
        case pvRasterFormatCode("LZW "): return TIFF_LZW;
        case pvRasterFormatCode("JPEG"): return TIFF_JPEG;
        default: return TIFF_NONE;
        }
    }
    return 0;
}

/// A FreeImage bitmap of the image's size, depth, lines and palette; for GIF, of 8 bits at most.
PvExGiRasterImage::Bitmap toBitmap(const PvGiRasterImage& image, FREE_IMAGE_FORMAT fif)
{
    const unsigned bits = image.bitsPerPixel();
    constexpr unsigned kRgb555 = 16;
    PvExGiRasterImage::Bitmap bitmap(
        bits == kRgb555 ? FreeImage_Allocate(int(image.widthInPixels()), int(image.heightInPixels()), int(bits),
                                             FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK)
                        : FreeImage_Allocate(int(image.widthInPixels()), int(image.heightInPixels()), int(bits)));
    if (!bitmap)
        throw PvError(PvResult::OutOfMemory);
    PvBinaryData line(image.scanLineBytes());
    const std::size_t lineBytes = std::min<std::size_t>(line.size(), FreeImage_GetPitch(bitmap.get()));
    for (std::uint32_t row = 0; row < image.heightInPixels(); ++row) {
        image.copyScanLines(line, row, 1);
        pvPutRedLast(image, line);
        std::copy_n(line.begin(), lineBytes, FreeImage_GetScanLine(bitmap.get(), int(row)));
    }
    if (RGBQUAD* palette = FreeImage_GetPalette(bitmap.get())) {
        const unsigned colors = std::min(FreeImage_GetColorsUsed(bitmap.get()), image.paletteSize());
        for (unsigned index = 0; index < colors; ++index) {
            const std::uint32_t color = image.paletteColor(index); // 0xAABBGGRR
            palette[index] = {BYTE(color >> 16), BYTE(color >> 8), BYTE(color), 0};
        }
    }
    constexpr unsigned kDeepestGif = 8;
    if (fif == FIF_GIF && bits > kDeepestGif) {
        bitmap.reset(FreeImage_ConvertTo8Bits(bitmap.get()));
        if (!bitmap)
            throw PvError(PvResult::OutOfMemory);
    }
    return bitmap;
}

std::string lowerCase(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string upperCase(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

/// FreeImage reads this many bytes to tell a format.
constexpr int kSignatureBytes = 16;
constexpr std::array<std::uint8_t, 2> kBmpSignature = {'B', 'M'};

/// The EXIF orientation of a TIFF, and how to undo it: rotations are counter-clockwise in degrees.
void applyTiffOrientation(PvExGiRasterImage::Bitmap& bitmap)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap.get(), "Orientation", &tag) || !tag ||
        FreeImage_GetTagType(tag) != FIDT_SHORT || !FreeImage_GetTagValue(tag))
        return;
    const auto rotated = [&](double degrees) {
        if (FIBITMAP* turned = FreeImage_Rotate(bitmap.get(), degrees, nullptr))
            bitmap.reset(turned);
    };
    switch (*static_cast<const WORD*>(FreeImage_GetTagValue(tag))) {
    case 2: FreeImage_FlipHorizontal(bitmap.get()); break;
    case 3: rotated(180); break;
    case 4: FreeImage_FlipVertical(bitmap.get()); break;
    case 5:
        rotated(90);
        FreeImage_FlipVertical(bitmap.get());
        break;
    case 6: rotated(-90); break;
    case 7:
        rotated(-90);
        FreeImage_FlipVertical(bitmap.get());
        break;
    case 8: rotated(90); break;
    default: break;
    }
}

/// Refuses a picture of no pixels, and one larger than can be held.
void refuseSize(std::uint64_t width, std::uint64_t height, std::uint64_t bitsPerPixel)
{
    if (width == 0 || height == 0)
        throw pvRasterUndecodable();
    if (!pvRasterFits(width, height, bitsPerPixel))
        throw pvRasterTooLarge(width, height);
}

/// Reads only the header: through the plug-in where it can, else through our own knowledge of the format, so that a
/// file that claims an enormous picture, or more pixels than its bytes can hold, is refused before FreeImage allocates
/// it. A format whose size cannot be told before decoding is not decoded.
void refuseClaimsOfTooManyPixels(FREE_IMAGE_FORMAT fif, PvStreamBuf& stream, std::uint64_t start)
{
    stream.seek(std::int64_t(start));
    if (pvHasRasterClaim(fif)) {
        const std::optional<PvRasterClaim> claim = pvRasterClaim(fif, stream);
        if (!claim)
            throw pvRasterUndecodable();
        refuseSize(claim->width, claim->height, claim->bitsPerPixel);
        if (!claim->isBelievable())
            throw pvRasterClaimsMoreThanItHolds();
        return;
    }
    if (!FreeImage_FIFSupportsNoPixels(fif))
        throw pvRasterUndecodable();
    PvStreamBufFreeImageIO io(stream, false);
    const PvExGiRasterImage::Bitmap header(
        FreeImage_LoadFromHandle(fif, io.procedures(), io.handle(), FIF_LOAD_NOPIXELS));
    if (!header)
        throw pvRasterUndecodable();
    refuseSize(FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get()),
               PvExGiRasterImage::heldBitsPerPixel(header.get()));
}

} // namespace

std::int32_t ExRasterModule::formatCodeFromFif(int fif)
{
    if (fif < 0 || std::size_t(fif) >= kCodesByFif.size())
        return -1;
    return std::int32_t(kCodesByFif[std::size_t(fif)]);
}

void ExRasterModule::initApp()
{
    FreeImage_Initialise(FALSE);
    m_formats = {pvRasterFormatCode("BMP ")};
    for (int fif = 1; fif < int(kCodesByFif.size()); ++fif)
        if (FreeImage_IsPluginEnabled(FREE_IMAGE_FORMAT(fif)) == TRUE)
            m_formats.push_back(kCodesByFif[std::size_t(fif)]);
}

void ExRasterModule::uninitApp()
{
    m_formats.clear();
    FreeImage_DeInitialise();
}

PvSmartPtr<PvGiRasterImage> ExRasterModule::loadRasterImage(const PvString& fileName, PvRasterOptions options)
{
    try {
        return readRasterImage(fileName, options);
    } catch (const PvError&) {
        return nullptr;
    }
}

PvSmartPtr<PvGiRasterImage> ExRasterModule::readRasterImage(const PvString& fileName, PvRasterOptions options)
{
    const PvSmartPtr<PvStreamBuf> file = pvSystemServices().createFile(fileName);
    return pvReadUnchanged(*file, [&] { return decode(*file, options); });
}

PvSmartPtr<PvGiRasterImage> ExRasterModule::loadRasterImage(PvStreamBuf& stream, PvRasterOptions options)
{
    try {
        return decode(stream, options);
    } catch (const PvError&) {
        return nullptr;
    }
}

PvSmartPtr<PvGiRasterImage> ExRasterModule::decode(PvStreamBuf& stream, PvRasterOptions options)
{
    const std::uint64_t start = stream.tell();
    if (stream.remaining() < kBmpSignature.size())
        throw pvRasterUnknownFormat();
    std::array<std::uint8_t, 2> signature{};
    stream.getBytes(signature);
    if (signature == kBmpSignature) {
        if (!isRequested(FIF_BMP, options))
            throw pvRasterNotOfTheFormatAskedFor();
        if (PvSmartPtr<PvGiRasterImage> image = pvReadBmp(stream))
            return image;
        throw pvRasterUndecodable();
    }

    stream.seek(std::int64_t(start));
    PvStreamBufFreeImageIO io(stream, false);
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromHandle(io.procedures(), io.handle(), kSignatureBytes);
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif))
        throw pvRasterUnknownFormat();
    if (!isRequested(fif, options))
        throw pvRasterNotOfTheFormatAskedFor();
    refuseClaimsOfTooManyPixels(fif, stream, start);
    stream.seek(std::int64_t(start));
    PvExGiRasterImage::Bitmap bitmap(FreeImage_LoadFromHandle(fif, io.procedures(), io.handle(), 0));
    if (!bitmap)
        throw pvRasterUndecodable();
    if (fif == FIF_TIFF)
        applyTiffOrientation(bitmap);
    if (PvSmartPtr<PvGiRasterImage> image = PvExGiRasterImage::fromBitmap(std::move(bitmap)))
        return image;
    throw pvRasterUndecodable();
}

bool ExRasterModule::writeImage(const PvGiRasterImage& image, PvStreamBuf& stream, std::uint32_t format,
                                PvRasterOptions options)
{
    const FREE_IMAGE_FORMAT fif = fifFromFormatCode(format);
    if (fif == FIF_UNKNOWN)
        return false;
    try {
        if (fif == FIF_BMP) {
            pvWriteBmp(image, stream);
            return true;
        }
        const PvExGiRasterImage::Bitmap bitmap = toBitmap(image, fif);
        PvStreamBufFreeImageIO io(stream, true);
        return FreeImage_SaveToHandle(fif, bitmap.get(), io.procedures(), io.handle(), saveFlags(fif, options)) == TRUE;
    } catch (const PvError&) {
        return false;
    }
}

bool ExRasterModule::writeImage(const PvGiRasterImage& image, const PvString& fileName, std::uint32_t format,
                                PvRasterOptions options)
{
    PvMemoryStream encoded;
    if (!writeImage(image, encoded, format, options))
        return false;
    try {
        const PvSmartPtr<PvStreamBuf> file =
            pvSystemServices().createFile(fileName, PvFileAccess::Write, PvFileCreation::CreateAlways);
        encoded.rewind();
        encoded.copyDataTo(*file);
        file->close();
        return true;
    } catch (const PvError&) {
        return false;
    }
}

bool ExRasterModule::writeImage(const PvGiRasterImage& image, const PvString& fileName, PvRasterOptions options)
{
    const std::int32_t format = formatFromFileName(fileName);
    return format != -1 && writeImage(image, fileName, std::uint32_t(format), options);
}

bool ExRasterModule::convertImage(PvStreamBuf& input, PvStreamBuf& output, std::uint32_t format,
                                  PvRasterOptions inputOptions, PvRasterOptions outputOptions)
{
    if (fifFromFormatCode(format) == FIF_UNKNOWN)
        return false;
    const PvSmartPtr<PvGiRasterImage> image = loadRasterImage(input, inputOptions);
    if (!image || !writeImage(*image, output, format, outputOptions))
        return false;
    output.rewind();
    return true;
}

/// FreeImage's list of extensions, such as "jpg,jif,jpeg,jpe", gives the first as the extension and all of them to
/// the filter.
PvString ExRasterModule::formatExtension(std::uint32_t format, PvString* filter) const
{
    if (filter)
        filter->clear();
    const WritableFormat* writable = writableFormat(format);
    if (!writable)
        return {};
    const char* listed = FreeImage_GetFIFExtensionList(writable->fif);
    if (!listed || !*listed) {
        if (filter)
            *filter = PvString::fromUtf8(writable->filter);
        return PvString::fromUtf8(writable->extension);
    }
    const std::string extensions = lowerCase(listed);
    const char* described = FreeImage_GetFIFDescription(writable->fif);
    const std::string description = described && *described ? std::string(described) : upperCase(listed);
    if (filter) {
        std::string patterns;
        for (const char c : extensions)
            patterns += c == ',' ? std::string(";*.") : std::string(1, c);
        *filter = PvString::fromUtf8(description + " (*." + patterns + ")");
    }
    return PvString::fromUtf8("." + extensions.substr(0, extensions.find(',')));
}

std::int32_t ExRasterModule::formatFromFileName(const PvString& fileName) const
{
    std::string name = fileName.toUtf8();
    if (name.find('.') == std::string::npos)
        name = "a." + name;
    return formatCodeFromFif(FreeImage_GetFIFFromFilename(name.c_str()));
}

std::int32_t ExRasterModule::formatFromStream(PvStreamBuf& stream) const
{
    const std::uint64_t start = stream.tell();
    std::int32_t format = -1;
    try {
        std::array<std::uint8_t, 2> signature{};
        if (stream.remaining() >= signature.size()) {
            stream.getBytes(signature);
            stream.seek(std::int64_t(start));
        }
        if (signature == kBmpSignature) {
            format = std::int32_t(pvRasterFormatCode("BMP "));
        } else {
            PvStreamBufFreeImageIO io(stream, false);
            format = formatCodeFromFif(FreeImage_GetFileTypeFromHandle(io.procedures(), io.handle(), kSignatureBytes));
        }
    } catch (const PvError&) {
        format = -1;
    }
    stream.seek(std::int64_t(start));
    return format;
}

std::int32_t ExRasterModule::formatFromFile(const PvString& fileName) const
{
    try {
        return formatFromStream(*pvSystemServices().createFile(fileName));
    } catch (const PvError&) {
        return -1;
    }
}
