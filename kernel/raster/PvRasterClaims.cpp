#include "kernel/raster/PvRasterClaims.h"

#include "kernel/raster/PvRasterLimits.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace {

/// Reads a header field by field, in either byte order; every read past the end throws UnexpectedEndOfFile.
class HeaderReader
{
public:
    explicit HeaderReader(PvStreamBuf& stream) : m_stream(stream) {}

    std::uint8_t u8() { return m_stream.getByte(); }
    std::uint16_t le16() { return m_stream.read<std::uint16_t>(); }
    std::uint32_t le32() { return m_stream.read<std::uint32_t>(); }
    std::uint16_t be16() { return static_cast<std::uint16_t>(u8() << 8 | u8()); }
    std::uint32_t be32()
    {
        const std::uint32_t high = be16();
        return high << 16 | be16();
    }
    std::uint64_t be64()
    {
        const std::uint64_t high = be32();
        return high << 32 | be32();
    }
    /// A number of 7 bits a byte, most significant first, each byte but the last with its top bit set.
    std::uint64_t multiByte()
    {
        constexpr int kMostBytes = 5;
        std::uint64_t value = 0;
        for (int byte = 0; byte < kMostBytes; ++byte) {
            const std::uint8_t next = u8();
            value = value << 7 | (next & 0x7F);
            if (!(next & 0x80))
                return value;
        }
        throw PvError(PvResult::InvalidInput);
    }
    void skip(std::uint64_t bytes)
    {
        if (bytes > m_stream.remaining())
            throw PvError(PvResult::UnexpectedEndOfFile);
        m_stream.seek(std::int64_t(bytes), PvSeekFrom::Current);
    }
    bool startsWith(std::string_view signature)
    {
        return std::all_of(signature.begin(), signature.end(), [this](char c) { return u8() == std::uint8_t(c); });
    }
    /// Up to that many bytes, as characters.
    std::string text(std::uint64_t most)
    {
        std::string characters(static_cast<std::size_t>(std::min(most, remaining())), '\0');
        for (char& c : characters)
            c = static_cast<char>(u8());
        return characters;
    }
    std::uint64_t remaining() const { return m_stream.remaining(); }
    void moveTo(std::uint64_t position) { m_stream.seek(std::int64_t(position)); }
    std::uint64_t tell() const { return m_stream.tell(); }

private:
    PvStreamBuf& m_stream;
};

/// The most pixels that LZW codes in this many bytes decode to: the k-th code after a clear stands for at most k
/// pixels, and no entry of the table, of 4096 at most, for more than 4096. Each code takes at least one bit more than
/// the minimum code size.
std::uint64_t mostLzwPixels(std::uint64_t bytes, std::uint8_t minimumCodeSize)
{
    constexpr std::uint64_t kTableEntries = 4096;
    const std::uint64_t codes = bytes * 8 / (std::uint64_t{minimumCodeSize} + 1);
    if (codes <= kTableEntries)
        return codes * (codes + 1) / 2;
    return kTableEntries * (kTableEntries + 1) / 2 + (codes - kTableEntries) * kTableEntries;
}

/// The first image of the file: FreeImage reads that one, at the size of its own descriptor.
std::optional<PvRasterClaim> gifClaim(HeaderReader& header)
{
    constexpr std::uint8_t kHasColorTable = 0x80;
    constexpr std::uint8_t kExtension = 0x21;
    constexpr std::uint8_t kImage = 0x2C;
    const auto skipColorTable = [&](std::uint8_t flags) {
        if (flags & kHasColorTable)
            header.skip(3 * (std::uint64_t{2} << (flags & 7)));
    };
    if (!header.startsWith("GIF8"))
        return std::nullopt;
    header.skip(6); // "7a" or "9a", then the screen's width and height.
    const std::uint8_t screenFlags = header.u8();
    header.skip(2);
    skipColorTable(screenFlags);
    for (;;) {
        const std::uint8_t block = header.u8();
        if (block == kExtension) {
            header.u8();
            while (const std::uint8_t length = header.u8())
                header.skip(length);
        } else if (block == kImage) {
            header.skip(4);
            PvRasterClaim claim;
            claim.width = header.le16();
            claim.height = header.le16();
            skipColorTable(header.u8());
            const std::uint8_t minimumCodeSize = header.u8();
            claim.mostPixels = mostLzwPixels(header.remaining(), minimumCodeSize);
            return claim;
        } else {
            return std::nullopt; // The end, or garbage, before any image.
        }
    }
}

/// A header of 512 bytes; the pixels follow verbatim or as runs of up to 127 values, each behind a count byte.
std::optional<PvRasterClaim> sgiClaim(HeaderReader& header)
{
    constexpr std::uint16_t kMagic = 474;
    constexpr std::uint64_t kHeaderBytes = 512;
    constexpr std::uint64_t kLongestRun = 127;
    if (header.be16() != kMagic)
        return std::nullopt;
    const bool runLengths = header.u8() != 0;
    const std::uint64_t bytesPerValue = std::max<std::uint8_t>(header.u8(), 1);
    header.be16();
    PvRasterClaim claim;
    claim.width = header.be16();
    claim.height = header.be16();
    const std::uint64_t channels = std::max<std::uint16_t>(header.be16(), 1);
    header.skip(kHeaderBytes - 12);
    claim.bitsPerPixel = std::max<std::uint64_t>(32, channels * bytesPerValue * 8);
    const std::uint64_t values =
        runLengths ? header.remaining() / (1 + bytesPerValue) * kLongestRun : header.remaining() / bytesPerValue;
    claim.mostPixels = values / channels;
    return claim;
}

/// The smallest of its codings keeps 16 pixels in 8 bytes.
std::optional<PvRasterClaim> ddsClaim(HeaderReader& header)
{
    constexpr std::uint64_t kHeaderBytes = 128;
    constexpr std::uint64_t kPixelsPerByte = 2;
    if (!header.startsWith("DDS "))
        return std::nullopt;
    header.skip(8);
    PvRasterClaim claim;
    claim.height = header.le32();
    claim.width = header.le32();
    header.skip(kHeaderBytes - 20);
    claim.mostPixels = header.remaining() * kPixelsPerByte;
    return claim;
}

/// One bit a pixel, each row in whole bytes, after a type, a header byte and the size, all in multi-byte numbers.
std::optional<PvRasterClaim> wbmpClaim(HeaderReader& header)
{
    constexpr std::uint8_t kExtended = 0x80;
    constexpr std::uint8_t kExtensionKind = 0x60;
    header.multiByte();
    const std::uint8_t fixed = header.u8();
    if (fixed & kExtended) {
        if (fixed & kExtensionKind)
            return std::nullopt; // Named parameters, which no writer uses.
        header.multiByte();
    }
    PvRasterClaim claim;
    claim.width = header.multiByte();
    claim.height = header.multiByte();
    const std::uint64_t rowBytes = (claim.width + 7) / 8;
    claim.mostPixels = rowBytes ? header.remaining() / rowBytes * claim.width : 0;
    return claim;
}

/// The sizes are C definitions, "#define NAME_width 16"; each byte of the bits after them takes two characters at
/// least.
std::optional<PvRasterClaim> xbmClaim(HeaderReader& header)
{
    constexpr std::uint64_t kHeaderBytes = 1024;
    constexpr std::uint64_t kPixelsPerCharacter = 4;
    const std::uint64_t length = header.remaining();
    const std::string text = header.text(kHeaderBytes);
    const auto sizeAfter = [&](std::string_view name) -> std::optional<std::uint64_t> {
        const std::size_t at = text.find(name);
        if (at == std::string::npos)
            return std::nullopt;
        std::size_t digit = text.find_first_not_of(" \t", at + name.size());
        std::uint64_t value = 0;
        constexpr std::uint64_t kLargest = std::uint64_t{1} << 32;
        for (; digit < text.size() && text[digit] >= '0' && text[digit] <= '9' && value < kLargest; ++digit)
            value = value * 10 + std::uint64_t(text[digit] - '0');
        return value;
    };
    const auto width = sizeAfter("_width");
    const auto height = sizeAfter("_height");
    if (!width || !height)
        return std::nullopt;
    return PvRasterClaim{.width = *width, .height = *height, .mostPixels = length * kPixelsPerCharacter};
}

/// A header of 512 bytes that nothing reads, then the picture's size and its frame.
std::optional<PvRasterClaim> pictClaim(HeaderReader& header)
{
    constexpr std::uint64_t kUnusedHeaderBytes = 512;
    header.skip(kUnusedHeaderBytes + 2);
    const auto top = static_cast<std::int16_t>(header.be16());
    const auto left = static_cast<std::int16_t>(header.be16());
    const auto bottom = static_cast<std::int16_t>(header.be16());
    const auto right = static_cast<std::int16_t>(header.be16());
    if (bottom <= top || right <= left)
        return std::nullopt;
    return PvRasterClaim{.width = std::uint64_t(right - left), .height = std::uint64_t(bottom - top)};
}

/// Components deeper than 8 bits make 16 bits a channel.
std::uint64_t jpeg2000Bits(bool deep)
{
    return deep ? 64 : 32;
}

/// The codestream's first marker after its start gives the canvas, the offset of the image on it, and the components.
std::optional<PvRasterClaim> j2kClaim(HeaderReader& header)
{
    constexpr std::uint16_t kStart = 0xFF4F;
    constexpr std::uint16_t kSize = 0xFF51;
    if (header.be16() != kStart || header.be16() != kSize)
        return std::nullopt;
    header.skip(4);
    const std::uint32_t right = header.be32();
    const std::uint32_t bottom = header.be32();
    const std::uint32_t left = header.be32();
    const std::uint32_t top = header.be32();
    header.skip(16);
    const std::uint16_t components = header.be16();
    bool deep = false;
    for (std::uint16_t component = 0; component < components; ++component) {
        constexpr std::uint8_t kDepthBits = 0x7F;
        deep = deep || (header.u8() & kDepthBits) + 1 > 8;
        header.skip(2);
    }
    if (right <= left || bottom <= top)
        return std::nullopt;
    return PvRasterClaim{.width = right - left, .height = bottom - top, .bitsPerPixel = jpeg2000Bits(deep)};
}

constexpr std::uint32_t boxType(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

/// The image header box inside the header superbox. Boxes have a 32-bit length, or 1 and a 64-bit one after the
/// type, or 0 to reach the end.
std::optional<PvRasterClaim> jp2Claim(HeaderReader& header)
{
    constexpr int kMostBoxes = 64;
    std::uint64_t end = header.tell() + header.remaining();
    for (int box = 0; box < kMostBoxes && header.tell() < end; ++box) {
        const std::uint64_t start = header.tell();
        std::uint64_t length = header.be32();
        const std::uint32_t type = header.be32();
        if (length == 1)
            length = header.be64();
        else if (length == 0)
            length = end - start;
        if (length < header.tell() - start || length > end - start)
            return std::nullopt;
        if (type == boxType("jp2h")) {
            end = start + length; // Its boxes follow.
            continue;
        }
        if (type == boxType("ihdr")) {
            PvRasterClaim claim;
            claim.height = header.be32();
            claim.width = header.be32();
            header.skip(2);
            claim.bitsPerPixel = jpeg2000Bits((header.u8() & 0x7F) + 1 > 8);
            return claim;
        }
        header.skip(start + length - header.tell());
    }
    return std::nullopt;
}

/// Chunks of a 32-bit identifier and a 32-bit length, padded to even lengths; the bitmap header gives the size.
std::optional<PvRasterClaim> iffClaim(HeaderReader& header)
{
    constexpr int kMostChunks = 64;
    if (!header.startsWith("FORM"))
        return std::nullopt;
    header.skip(8);
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        const std::uint32_t type = header.be32();
        const std::uint32_t length = header.be32();
        if (type == boxType("BMHD")) {
            PvRasterClaim claim;
            claim.width = header.be16();
            claim.height = header.be16();
            return claim;
        }
        header.skip(length + (length & 1));
    }
    return std::nullopt;
}

/// The frame of the whole animation, and that of the first image in it, which FreeImage reads as a PNG or JNG.
std::optional<PvRasterClaim> mngClaim(HeaderReader& header)
{
    constexpr int kMostChunks = 256;
    constexpr std::uint64_t kSignatureBytes = 8;
    constexpr std::uint64_t kChecksumBytes = 4;
    header.skip(kSignatureBytes);
    PvRasterClaim claim;
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        const std::uint32_t length = header.be32();
        const std::uint32_t type = header.be32();
        if (type == boxType("MHDR") || type == boxType("IHDR") || type == boxType("JHDR")) {
            claim.width = std::max<std::uint64_t>(claim.width, header.be32());
            claim.height = std::max<std::uint64_t>(claim.height, header.be32());
            if (type != boxType("MHDR"))
                return claim;
            header.skip(length - 8 + kChecksumBytes);
            continue;
        }
        header.skip(std::uint64_t{length} + kChecksumBytes);
    }
    return std::nullopt;
}

/// Text numbers of the portable formats, with their comments from "#" to the end of the line.
std::optional<std::uint64_t> pnmNumber(HeaderReader& header)
{
    std::uint8_t c = header.u8();
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#') {
        if (c == '#')
            while (c != '\n' && c != '\r')
                c = header.u8();
        c = header.u8();
    }
    constexpr std::uint64_t kLargest = std::uint64_t{1} << 32;
    std::uint64_t value = 0;
    bool digits = false;
    for (; c >= '0' && c <= '9'; c = header.u8(), digits = true) {
        value = value * 10 + std::uint64_t(c - '0');
        if (value >= kLargest)
            return std::nullopt;
    }
    return digits ? std::optional(value) : std::nullopt;
}

/// "P1" to "P6": bits, greys and colours, as text or as bytes of one or two a value; a text value takes a digit and a
/// separator at least, but bits as text may stand without separators.
std::optional<PvRasterClaim> pnmClaim(HeaderReader& header)
{
    if (header.u8() != 'P')
        return std::nullopt;
    const std::uint8_t kind = header.u8();
    if (kind < '1' || kind > '6')
        return std::nullopt;
    const auto width = pnmNumber(header);
    const auto height = pnmNumber(header);
    if (!width || !height)
        return std::nullopt;
    const bool bits = kind == '1' || kind == '4';
    std::uint64_t widest = 1;
    if (!bits) {
        const auto largest = pnmNumber(header);
        if (!largest)
            return std::nullopt;
        widest = *largest > 255 ? 2 : 1;
    }
    const std::uint64_t values = kind == '3' || kind == '6' ? 3 : 1;
    PvRasterClaim claim{
        .width = *width, .height = *height, .bitsPerPixel = std::max<std::uint64_t>(32, values * widest * 16)};
    const std::uint64_t bytes = header.remaining();
    switch (kind) {
    case '1': claim.mostPixels = bytes; break;
    case '4': claim.mostPixels = claim.width ? bytes / ((claim.width + 7) / 8) * claim.width : 0; break;
    case '2':
    case '3': claim.mostPixels = bytes / (2 * values); break;
    default: claim.mostPixels = bytes / (values * widest); break;
    }
    return claim;
}

/// "PF" for colour, "Pf" for grey, then the size as text and raw floats.
std::optional<PvRasterClaim> pfmClaim(HeaderReader& header)
{
    if (header.u8() != 'P')
        return std::nullopt;
    const std::uint8_t kind = header.u8();
    if (kind != 'F' && kind != 'f')
        return std::nullopt;
    const auto width = pnmNumber(header);
    const auto height = pnmNumber(header);
    if (!width || !height)
        return std::nullopt;
    const std::uint64_t pixelBytes = kind == 'F' ? 12 : 4;
    return PvRasterClaim{.width = *width,
                         .height = *height,
                         .bitsPerPixel = pixelBytes * 8,
                         .mostPixels = header.remaining() / pixelBytes};
}

/// An 18-byte header; image types 9 to 11 code runs of up to 128 pixels in a count byte and one pixel.
std::optional<PvRasterClaim> tgaClaim(HeaderReader& header)
{
    constexpr std::uint8_t kFirstRunLengthType = 9;
    constexpr std::uint64_t kLongestRun = 128;
    const std::uint8_t idBytes = header.u8();
    header.u8();
    const std::uint8_t type = header.u8();
    header.skip(2);
    const std::uint16_t mapEntries = header.le16();
    const std::uint8_t mapEntryBits = header.u8();
    header.skip(4);
    PvRasterClaim claim;
    claim.width = header.le16();
    claim.height = header.le16();
    const std::uint64_t pixelBytes = std::max<std::uint64_t>(1, (header.u8() + 7u) / 8);
    header.u8();
    header.skip(idBytes + std::uint64_t{mapEntries} * ((mapEntryBits + 7u) / 8));
    claim.mostPixels = type >= kFirstRunLengthType ? header.remaining() / (1 + pixelBytes) * kLongestRun
                                                   : header.remaining() / pixelBytes;
    return claim;
}

/// The rows of all planes, whose bytes may come in runs of up to 63 behind a byte of their own, fill a picture a row
/// at a time.
std::uint64_t rowsOfRuns(std::uint64_t decodedBytes, std::uint64_t rowBytes, std::uint64_t width)
{
    return rowBytes ? decodedBytes / rowBytes * width : 0;
}

/// A 128-byte header: the inclusive bounds of the picture, then the planes and the bytes of a row of each.
std::optional<PvRasterClaim> pcxClaim(HeaderReader& header)
{
    constexpr std::uint8_t kManufacturer = 0x0A;
    constexpr std::uint64_t kHeaderBytes = 128;
    constexpr std::uint64_t kLongestRun = 63;
    if (header.u8() != kManufacturer)
        return std::nullopt;
    header.u8();
    const bool runLengths = header.u8() == 1;
    header.u8();
    const std::uint16_t left = header.le16();
    const std::uint16_t top = header.le16();
    const std::uint16_t right = header.le16();
    const std::uint16_t bottom = header.le16();
    header.skip(65 - 12);
    const std::uint64_t planes = header.u8();
    const std::uint64_t planeBytes = header.le16();
    header.skip(kHeaderBytes - 68);
    if (right < left || bottom < top)
        return std::nullopt;
    PvRasterClaim claim{.width = right - left + 1u, .height = bottom - top + 1u};
    const std::uint64_t decoded = runLengths ? header.remaining() / 2 * kLongestRun : header.remaining();
    claim.mostPixels = rowsOfRuns(decoded, planes * planeBytes, claim.width);
    return claim;
}

/// Eight 32-bit numbers, rows of whole 16-bit words; the run-length type codes up to 256 bytes in three.
std::optional<PvRasterClaim> rasClaim(HeaderReader& header)
{
    constexpr std::uint32_t kMagic = 0x59A66A95;
    constexpr std::uint32_t kRunLengthType = 2;
    constexpr std::uint64_t kLongestRun = 256;
    if (header.be32() != kMagic)
        return std::nullopt;
    PvRasterClaim claim;
    claim.width = header.be32();
    claim.height = header.be32();
    const std::uint64_t depth = header.be32();
    header.be32();
    const std::uint32_t type = header.be32();
    header.be32();
    header.skip(header.be32());
    const std::uint64_t rowBytes = (claim.width * std::max<std::uint64_t>(depth, 1) + 15) / 16 * 2;
    const std::uint64_t decoded = type == kRunLengthType ? header.remaining() / 3 * kLongestRun : header.remaining();
    claim.mostPixels = rowsOfRuns(decoded, rowBytes, claim.width);
    return claim;
}

/// Whether every word of the colour strings that follow is short enough for FreeImage's reader, which copies the
/// colour into a buffer on its stack: a word of a few hundred characters overruns it, and aborts the process. No
/// colour needs more than a few dozen.
bool hasShortColourWords(HeaderReader& header, std::uint64_t colours)
{
    constexpr std::size_t kLongestColourWord = 64;
    for (std::uint64_t colour = 0; colour < colours; ++colour) {
        while (header.u8() != '"') {
        }
        std::size_t word = 0;
        for (std::uint8_t c = header.u8(); c != '"'; c = header.u8()) {
            word = c == ' ' || c == '\t' ? 0 : word + 1;
            if (word > kLongestColourWord)
                return false;
        }
    }
    return true;
}

/// Pixels as characters, one character or more a pixel, in text lines, after a line of the size and one line for each
/// colour.
std::optional<PvRasterClaim> xpmClaim(HeaderReader& header)
{
    constexpr std::uint64_t kHeaderBytes = 1024;
    const std::uint64_t start = header.tell();
    const std::uint64_t length = header.remaining();
    const std::string text = header.text(kHeaderBytes);
    // The values line is the first string: "WIDTH HEIGHT COLOURS CHARACTERS".
    const std::size_t quote = text.find('"');
    if (quote == std::string::npos)
        return std::nullopt;
    std::uint64_t numbers[3] = {};
    std::size_t at = quote + 1;
    for (std::uint64_t& number : numbers) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos || text[at] < '0' || text[at] > '9')
            return std::nullopt;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && number < (std::uint64_t{1} << 32); ++at)
            number = number * 10 + std::uint64_t(text[at] - '0');
    }
    const std::size_t valuesEnd = text.find('"', at);
    if (valuesEnd == std::string::npos)
        return std::nullopt;
    header.moveTo(start + valuesEnd + 1);
    if (!hasShortColourWords(header, numbers[2]))
        return std::nullopt;
    return PvRasterClaim{.width = numbers[0], .height = numbers[1], .mostPixels = length};
}

using ClaimReader = std::optional<PvRasterClaim> (*)(HeaderReader&);

/// The C64 format has one size.
std::optional<PvRasterClaim> koalaClaim(HeaderReader&)
{
    return PvRasterClaim{.width = 320, .height = 200};
}

struct FormatClaim {
    FREE_IMAGE_FORMAT fif;
    ClaimReader read;
};

constexpr FormatClaim kClaims[] = {
    {FIF_PBM, pnmClaim}, {FIF_PBMRAW, pnmClaim}, {FIF_PGM, pnmClaim},   {FIF_PGMRAW, pnmClaim},
    {FIF_PPM, pnmClaim}, {FIF_PPMRAW, pnmClaim}, {FIF_PFM, pfmClaim},   {FIF_TARGA, tgaClaim},
    {FIF_PCX, pcxClaim}, {FIF_RAS, rasClaim},    {FIF_XPM, xpmClaim},   {FIF_KOALA, koalaClaim},
    {FIF_IFF, iffClaim}, {FIF_MNG, mngClaim},    {FIF_WBMP, wbmpClaim}, {FIF_XBM, xbmClaim},
    {FIF_DDS, ddsClaim}, {FIF_GIF, gifClaim},    {FIF_SGI, sgiClaim},   {FIF_J2K, j2kClaim},
    {FIF_JP2, jp2Claim}, {FIF_PICT, pictClaim},
};

ClaimReader claimReaderOf(FREE_IMAGE_FORMAT fif)
{
    const auto* found = std::ranges::find(kClaims, fif, &FormatClaim::fif);
    return found == std::end(kClaims) ? nullptr : found->read;
}

} // namespace

bool PvRasterClaim::isBelievable() const
{
    return pvRasterFits(width, height, bitsPerPixel) && width * height <= mostPixels;
}

bool pvHasRasterClaim(FREE_IMAGE_FORMAT fif)
{
    return claimReaderOf(fif) != nullptr;
}

std::optional<PvRasterClaim> pvRasterClaim(FREE_IMAGE_FORMAT fif, PvStreamBuf& stream)
{
    const ClaimReader read = claimReaderOf(fif);
    if (!read)
        return std::nullopt;
    const std::uint64_t start = stream.tell();
    std::optional<PvRasterClaim> claim;
    try {
        HeaderReader header(stream);
        claim = read(header);
    } catch (const PvError&) {
        claim.reset();
    }
    stream.seek(std::int64_t(start));
    return claim;
}
