#include "kernel/raster/PvBmpReader.h"

#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/raster/PvRasterLimits.h"
#include "kernel/raster/PvRasterRefusals.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace {

/// The file header, after "BM".
struct FileHeader {
    std::uint32_t fileSize; ///< Often wrong; not used.
    std::uint32_t reserved;
    std::uint32_t pixelOffset; ///< From the start of the file; 0 when the pixels follow the palette.
};
constexpr std::uint64_t kFileHeaderBytes = 14;

/// What every header of 40 bytes or more begins with; the longer ones add masks, a colour space and a profile.
struct InfoHeader {
    std::int32_t width;
    std::int32_t height; ///< Negative for rows from the top down.
    std::uint16_t planes;
    std::uint16_t bitCount;
    std::uint32_t compression;
    std::uint32_t imageBytes;
    std::int32_t xPixelsPerMetre;
    std::int32_t yPixelsPerMetre;
    std::uint32_t colorsUsed;
    std::uint32_t colorsImportant;
};
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::uint32_t kInfoHeaderBytes = 40;
/// Headers of 52 bytes and more hold the red, green and blue masks, of 56 and more the alpha mask too.
constexpr std::uint32_t kColorMasksEnd = 52;
constexpr std::uint32_t kAlphaMaskEnd = 56;

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

/// Resolutions are kept per metre, unit 3 of the image definitions.
constexpr int kMetres = 3;
constexpr std::size_t kPaletteEntryBytes = 4;
constexpr std::size_t kCorePaletteEntryBytes = 3;
constexpr std::uint8_t kOpaque = 255;

struct Masks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::optional<std::uint32_t> alpha;
};

/// A BMP stores 16 bits as 5-5-5 and 32 as 8-8-8 with an unused byte unless its masks say otherwise.
Masks defaultMasks(std::uint16_t bitCount)
{
    if (bitCount == 16)
        return {0x7C00, 0x03E0, 0x001F, std::nullopt};
    return {0xFF0000, 0xFF00, 0xFF, std::nullopt};
}

/// One channel of a pixel through its mask, spread to 0 to 255.
class Channel
{
public:
    explicit Channel(std::uint32_t mask)
        : m_mask(mask), m_shift(mask ? std::countr_zero(mask) : 0), m_factor(mask ? 255 / (mask >> m_shift) : 1)
    {}
    std::uint8_t of(std::uint32_t pixel) const
    {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(((pixel & m_mask) >> m_shift) * m_factor, kOpaque));
    }

private:
    std::uint32_t m_mask;
    int m_shift;
    std::uint32_t m_factor;
};

template <class Number>
Number readNumber(PvStreamBuf& stream)
{
    return stream.read<Number>();
}

InfoHeader readInfoHeader(PvStreamBuf& stream)
{
    InfoHeader header{};
    // Each field is read into its member in stream order: a braced list would do the same, but not a call.
    header.width = readNumber<std::int32_t>(stream);
    header.height = readNumber<std::int32_t>(stream);
    header.planes = readNumber<std::uint16_t>(stream);
    header.bitCount = readNumber<std::uint16_t>(stream);
    header.compression = readNumber<std::uint32_t>(stream);
    header.imageBytes = readNumber<std::uint32_t>(stream);
    header.xPixelsPerMetre = readNumber<std::int32_t>(stream);
    header.yPixelsPerMetre = readNumber<std::int32_t>(stream);
    header.colorsUsed = readNumber<std::uint32_t>(stream);
    header.colorsImportant = readNumber<std::uint32_t>(stream);
    return header;
}

InfoHeader readCoreHeader(PvStreamBuf& stream)
{
    InfoHeader header{};
    header.width = readNumber<std::uint16_t>(stream);
    header.height = readNumber<std::uint16_t>(stream);
    header.planes = readNumber<std::uint16_t>(stream);
    header.bitCount = readNumber<std::uint16_t>(stream);
    header.compression = kRgb;
    return header;
}

bool isIndexed(std::uint16_t bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8;
}

/// Whether the depth and compression make a picture that this reader decodes.
bool isDecodable(const InfoHeader& header)
{
    switch (header.compression) {
    case kRgb:
        return isIndexed(header.bitCount) || header.bitCount == 16 || header.bitCount == 24 || header.bitCount == 32;
    case kRle8: return header.bitCount == 8;
    case kRle4: return header.bitCount == 4;
    case kBitFields: return header.bitCount == 16 || header.bitCount == 32;
    default: return false;
    }
}

/// The colours of an indexed image, as 4-byte entries in blue, green, red, alpha; a grey ramp when the file has none.
PvBinaryData readPalette(PvStreamBuf& stream, std::uint64_t paletteBytes, std::size_t entryBytes,
                         std::uint16_t bitCount)
{
    const std::size_t most = std::size_t{1} << bitCount;
    const std::size_t entries = std::min<std::uint64_t>(paletteBytes / entryBytes, most);
    PvBinaryData palette;
    if (entries == 0) {
        palette.reserve(most * kPaletteEntryBytes);
        for (std::size_t index = 0; index < most; ++index) {
            const auto grey = static_cast<std::uint8_t>(index * 255 / (most - 1));
            palette.insert(palette.end(), {grey, grey, grey, kOpaque});
        }
        return palette;
    }
    const PvBinaryData filed = stream.readBytes(entries * entryBytes);
    palette.reserve(entries * kPaletteEntryBytes);
    for (std::size_t entry = 0; entry < entries; ++entry) {
        const std::uint8_t* bgr = &filed[entry * entryBytes];
        palette.insert(palette.end(), {bgr[0], bgr[1], bgr[2], kOpaque});
    }
    return palette;
}

/// Reads as many bytes as the stream still holds, up to the buffer's size; a file cut short leaves the rest zero.
std::size_t readAvailable(PvStreamBuf& stream, std::span<std::uint8_t> buffer)
{
    const auto available = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), stream.remaining()));
    stream.getBytes(buffer.first(available));
    return available;
}

void readRows(PvStreamBuf& stream, PvGiMemoryImage& image, bool topDown)
{
    const std::uint32_t height = image.heightInPixels();
    if (!topDown) {
        readAvailable(stream, image.pixels());
        return;
    }
    for (std::uint32_t row = 0; row < height && !stream.isEof(); ++row)
        readAvailable(stream, image.scanLine(height - 1 - row));
}

/// The run-length codes of 8 and 4 bits a pixel, rows from the bottom; what would fall outside the image is dropped.
void decodeRle(PvStreamBuf& stream, PvGiMemoryImage& image, bool fourBits)
{
    const std::uint32_t width = image.widthInPixels();
    const std::uint32_t height = image.heightInPixels();
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    const auto put = [&](std::uint8_t index) {
        if (x < width && y < height) {
            std::uint8_t& byte = image.scanLine(static_cast<std::uint32_t>(y))[fourBits ? x / 2 : x];
            if (!fourBits)
                byte = index;
            else if (x % 2 == 0)
                byte = static_cast<std::uint8_t>((byte & 0x0F) | (index << 4));
            else
                byte = static_cast<std::uint8_t>((byte & 0xF0) | (index & 0x0F));
        }
        ++x;
    };
    enum Escape : std::uint8_t { kEndOfLine = 0, kEndOfImage = 1, kDelta = 2 };
    while (stream.remaining() >= 2 && y < height) {
        const std::uint8_t count = stream.getByte();
        const std::uint8_t value = stream.getByte();
        if (count > 0) {
            for (std::uint8_t i = 0; i < count && (fourBits || x < width); ++i)
                put(fourBits ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        switch (value) {
        case kEndOfLine:
            x = 0;
            ++y;
            break;
        case kEndOfImage: return;
        case kDelta:
            if (stream.remaining() < 2)
                return;
            x += stream.getByte();
            y += stream.getByte();
            break;
        default: {
            const std::size_t bytes = fourBits ? (value + 1u) / 2 : value;
            if (stream.remaining() < bytes)
                return;
            const PvBinaryData literal = stream.readBytes(bytes);
            for (std::uint8_t i = 0; i < value; ++i)
                put(fourBits ? static_cast<std::uint8_t>(i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F)
                             : literal[i]);
            if (bytes % 2 != 0 && !stream.isEof())
                stream.getByte();
            break;
        }
        }
    }
}

/// Pixels of 16 or 32 bits, each channel through its mask, as 32-bit blue, green, red and alpha.
void expandMaskedPixels(PvStreamBuf& stream, PvGiMemoryImage& image, std::uint16_t bitCount, const Masks& masks,
                        bool topDown)
{
    const std::uint32_t width = image.widthInPixels();
    const std::uint32_t height = image.heightInPixels();
    const std::size_t pixelBytes = bitCount / 8;
    PvBinaryData row(PvGiRasterImage::dwordAlignedScanLineBytes(width, bitCount));
    const Channel red(masks.red), green(masks.green), blue(masks.blue), alpha(masks.alpha.value_or(0));
    for (std::uint32_t filed = 0; filed < height && !stream.isEof(); ++filed) {
        // Only the pixels that the file holds: the rest of a line cut short stays empty.
        const std::size_t pixels = std::min<std::size_t>(width, readAvailable(stream, row) / pixelBytes);
        std::uint8_t* out = image.scanLine(topDown ? height - 1 - filed : filed).data();
        for (std::size_t x = 0; x < pixels; ++x, out += 4) {
            std::uint32_t pixel = 0;
            std::copy_n(&row[x * pixelBytes], pixelBytes, reinterpret_cast<std::uint8_t*>(&pixel));
            out[0] = blue.of(pixel);
            out[1] = green.of(pixel);
            out[2] = red.of(pixel);
            out[3] = masks.alpha ? alpha.of(pixel) : kOpaque;
        }
    }
}

/// A file that ends early keeps the rows that it holds; one that lacks more than this of the pixels it claims was not
/// cut short but has a garbled header, and is not worth the memory of the picture.
constexpr std::uint64_t kMostMissingPixelBytes = std::uint64_t{16} << 20;

/// Only where the pixels are stored as they are: runs of a compressed file can skip any part of a picture.
bool lacksTooManyPixels(const InfoHeader& header, std::uint64_t width, std::uint64_t height, std::uint64_t available)
{
    if (header.compression != kRgb && header.compression != kBitFields)
        return false;
    const std::uint64_t claimed =
        PvGiRasterImage::dwordAlignedScanLineBytes(static_cast<std::uint32_t>(width), header.bitCount) * height;
    return claimed > available + kMostMissingPixelBytes;
}

} // namespace

PvSmartPtr<PvGiRasterImage> pvReadBmp(PvStreamBuf& stream)
{
    const std::uint64_t start = stream.tell() - 2;
    if (stream.remaining() < kFileHeaderBytes - 2 + sizeof(std::uint32_t))
        return nullptr;
    FileHeader file{};
    file.fileSize = readNumber<std::uint32_t>(stream);
    file.reserved = readNumber<std::uint32_t>(stream);
    file.pixelOffset = readNumber<std::uint32_t>(stream);
    const auto headerBytes = readNumber<std::uint32_t>(stream);
    if (headerBytes != kCoreHeaderBytes && headerBytes < kInfoHeaderBytes)
        return nullptr;
    if (stream.remaining() < headerBytes - sizeof(std::uint32_t))
        return nullptr;
    const bool isCore = headerBytes == kCoreHeaderBytes;
    const InfoHeader header = isCore ? readCoreHeader(stream) : readInfoHeader(stream);

    Masks masks = defaultMasks(header.bitCount);
    const std::uint64_t headerEnd = start + kFileHeaderBytes + headerBytes;
    if (header.compression == kBitFields && headerBytes >= kColorMasksEnd) {
        masks.red = readNumber<std::uint32_t>(stream);
        masks.green = readNumber<std::uint32_t>(stream);
        masks.blue = readNumber<std::uint32_t>(stream);
        if (headerBytes >= kAlphaMaskEnd)
            masks.alpha = readNumber<std::uint32_t>(stream);
    }
    if (masks.alpha == 0u)
        masks.alpha.reset(); // No alpha mask: the pixels are opaque.
    stream.seek(std::int64_t(headerEnd));

    const bool topDown = header.height < 0;
    const std::uint64_t width = header.width > 0 ? std::uint64_t(header.width) : 0;
    const std::uint64_t height =
        topDown ? 0 - std::uint64_t(std::int64_t{header.height}) : std::uint64_t(header.height);
    if (!isDecodable(header) || width == 0 || height == 0)
        return nullptr;
    if (!pvRasterFits(width, height, header.bitCount == 16 ? 32 : header.bitCount))
        throw pvRasterTooLarge(width, height);

    // What lies between the header and the pixels: the masks of a 40-byte header, then the palette. Without an
    // offset the palette holds the colours used, or all that the depth can index.
    const std::size_t entryBytes = isCore ? kCorePaletteEntryBytes : kPaletteEntryBytes;
    const std::uint64_t maskBytes = header.compression == kBitFields && headerBytes < kColorMasksEnd ? 12 : 0;
    const std::uint64_t impliedPalette =
        isIndexed(header.bitCount) ? (header.colorsUsed ? header.colorsUsed : 1u << header.bitCount) * entryBytes : 0;
    const std::uint64_t pixelStart =
        file.pixelOffset != 0 ? start + file.pixelOffset : headerEnd + maskBytes + impliedPalette;
    if (pixelStart < headerEnd || pixelStart > stream.length() ||
        lacksTooManyPixels(header, width, height, stream.length() - pixelStart))
        return nullptr;
    if (header.compression == kBitFields && headerBytes < kColorMasksEnd) {
        constexpr std::uint64_t kThreeMasks = 12;
        if (pixelStart - stream.tell() < kThreeMasks)
            return nullptr;
        masks.red = readNumber<std::uint32_t>(stream);
        masks.green = readNumber<std::uint32_t>(stream);
        masks.blue = readNumber<std::uint32_t>(stream);
        constexpr std::uint64_t kFourMasks = 16;
        if (pixelStart - headerEnd >= kFourMasks && pixelStart - headerEnd < kFourMasks + sizeof(std::uint32_t))
            if (const auto alpha = readNumber<std::uint32_t>(stream))
                masks.alpha = alpha;
    }

    PvGiMemoryImage::Format format;
    format.width = static_cast<std::uint32_t>(width);
    format.height = static_cast<std::uint32_t>(height);
    format.resolution = {kMetres, double(header.xPixelsPerMetre), double(header.yPixelsPerMetre)};
    if (isIndexed(header.bitCount)) {
        format.bitsPerPixel = header.bitCount;
        format.layout = PvGiPixelLayout::bgra();
        format.palette = readPalette(stream, pixelStart - stream.tell(), entryBytes, header.bitCount);
    } else {
        format.bitsPerPixel = header.bitCount == 24 ? 24 : 32;
        format.layout = header.bitCount == 24 ? PvGiPixelLayout::bgr() : PvGiPixelLayout::bgra();
    }
    auto image = pvCreate<PvGiMemoryImage>(std::move(format));
    stream.seek(std::int64_t(pixelStart));

    switch (header.compression) {
    case kRle8:
    case kRle4: decodeRle(stream, *image, header.compression == kRle4); break;
    default:
        if (header.bitCount == 16 || header.bitCount == 32)
            expandMaskedPixels(stream, *image, header.bitCount, masks, topDown);
        else
            readRows(stream, *image, topDown);
        break;
    }
    return image;
}
