#include "kernel/raster/ExRasterModule.h"

#include "kernel/raster/PvBmpReader.h"
#include "kernel/raster/PvExGiRasterImage.h"
#include "kernel/raster/PvRasterClaims.h"
#include "kernel/raster/PvRasterLimits.h"
#include "kernel/raster/PvStreamBufFreeImageIO.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"

#include <array>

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

/// Reads only the header: through the plug-in where it can, else through our own knowledge of the format, so that a
/// file that claims an enormous picture, or more pixels than its bytes can hold, is refused before FreeImage allocates
/// it. A format whose size cannot be told before decoding is not decoded.
bool claimsTooManyPixels(FREE_IMAGE_FORMAT fif, PvStreamBuf& stream, std::uint64_t start)
{
    stream.seek(std::int64_t(start));
    if (pvHasRasterClaim(fif)) {
        const std::optional<PvRasterClaim> claim = pvRasterClaim(fif, stream);
        return !claim || !claim->isBelievable();
    }
    if (!FreeImage_FIFSupportsNoPixels(fif))
        return true;
    PvStreamBufFreeImageIO io(stream, false);
    const PvExGiRasterImage::Bitmap header(
        FreeImage_LoadFromHandle(fif, io.procedures(), io.handle(), FIF_LOAD_NOPIXELS));
    if (!header)
        return true;
    return !pvRasterFits(FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get()),
                         std::max(FreeImage_GetBPP(header.get()), 32u));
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

PvSmartPtr<PvGiRasterImage> ExRasterModule::loadRasterImage(const PvString& fileName)
{
    try {
        const PvSmartPtr<PvStreamBuf> file = pvSystemServices().createFile(fileName);
        return loadRasterImage(*file);
    } catch (const PvError&) {
        return nullptr;
    }
}

PvSmartPtr<PvGiRasterImage> ExRasterModule::loadRasterImage(PvStreamBuf& stream)
{
    try {
        return decode(stream);
    } catch (const PvError&) {
        return nullptr;
    }
}

PvSmartPtr<PvGiRasterImage> ExRasterModule::decode(PvStreamBuf& stream)
{
    const std::uint64_t start = stream.tell();
    if (stream.remaining() < kBmpSignature.size())
        return nullptr;
    std::array<std::uint8_t, 2> signature{};
    stream.getBytes(signature);
    if (signature == kBmpSignature)
        return pvReadBmp(stream);

    stream.seek(std::int64_t(start));
    PvStreamBufFreeImageIO io(stream, false);
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromHandle(io.procedures(), io.handle(), kSignatureBytes);
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif) || claimsTooManyPixels(fif, stream, start))
        return nullptr;
    stream.seek(std::int64_t(start));
    PvExGiRasterImage::Bitmap bitmap(FreeImage_LoadFromHandle(fif, io.procedures(), io.handle(), 0));
    if (!bitmap)
        return nullptr;
    if (fif == FIF_TIFF)
        applyTiffOrientation(bitmap);
    return PvExGiRasterImage::fromBitmap(std::move(bitmap));
}
