#include "kernel/raster/PvRasterProcessingServicesImpl.h"

#include "kernel/gi/raster/PvGiImageAdjustment.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/raster/PvChannelLookup.h"
#include "kernel/runtime/PvError.h"
#include "platform/PvPlatformMemory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

PV_DEFINE_CLASS(PvRasterProcessingServicesImpl);

namespace {

constexpr double kIgnored = 1e-10;
constexpr double kNeutral = 50.0;
constexpr std::uint8_t kOpaque = 255;
constexpr std::uint32_t kDeepestPalette = 8;

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = kOpaque;
};

/// How the pixels of a true-colour image, or the entries of a palette, lie in memory.
enum class ChannelOrder { Rgb, Bgr, Rgba, Bgra };

ChannelOrder channelOrder(const PvGiPixelLayout& layout)
{
    if (layout == PvGiPixelLayout::rgb())
        return ChannelOrder::Rgb;
    if (layout == PvGiPixelLayout::bgr())
        return ChannelOrder::Bgr;
    if (layout == PvGiPixelLayout::rgba())
        return ChannelOrder::Rgba;
    if (layout == PvGiPixelLayout::bgra())
        return ChannelOrder::Bgra;
    pvThrowError(PvResult::NotImplementedYet);
}

bool hasAlpha(ChannelOrder order)
{
    return order == ChannelOrder::Rgba || order == ChannelOrder::Bgra;
}

std::size_t bytesOf(ChannelOrder order)
{
    return hasAlpha(order) ? 4 : 3;
}

Rgba readEntry(const std::uint8_t* bytes, ChannelOrder order)
{
    const bool redFirst = order == ChannelOrder::Rgb || order == ChannelOrder::Rgba;
    return {redFirst ? bytes[0] : bytes[2], bytes[1], redFirst ? bytes[2] : bytes[0],
            hasAlpha(order) ? bytes[3] : kOpaque};
}

void writeEntry(std::uint8_t* bytes, ChannelOrder order, const Rgba& color)
{
    const bool redFirst = order == ChannelOrder::Rgb || order == ChannelOrder::Rgba;
    bytes[0] = redFirst ? color.red : color.blue;
    bytes[1] = color.green;
    bytes[2] = redFirst ? color.blue : color.red;
    if (hasAlpha(order))
        bytes[3] = color.alpha;
}

/// The kinds of source pixel that the conversion decodes.
enum class SourceKind { Indexed, Rgb555, Bgr24, Rgb24, Bgra32, Rgba32 };

SourceKind sourceKindOf(const PvGiRasterImage& image)
{
    const std::uint32_t bits = image.bitsPerPixel();
    if (image.paletteSize() > 0 && bits <= kDeepestPalette)
        return SourceKind::Indexed;
    if (bits == 16)
        return SourceKind::Rgb555;
    const PvGiPixelLayout layout = image.pixelLayout();
    if (bits == 24 && layout == PvGiPixelLayout::bgr())
        return SourceKind::Bgr24;
    if (bits == 24 && layout == PvGiPixelLayout::rgb())
        return SourceKind::Rgb24;
    if (bits == 32 && layout == PvGiPixelLayout::bgra())
        return SourceKind::Bgra32;
    if (bits == 32 && layout == PvGiPixelLayout::rgba())
        return SourceKind::Rgba32;
    pvThrowError(PvResult::NotImplementedYet);
}

/// `bits` bits from bit position `x * bits` of the line, most significant first.
std::uint32_t packedIndex(std::span<const std::uint8_t> line, std::uint64_t x, std::uint32_t bits)
{
    const std::uint64_t bit = x * bits;
    const std::uint8_t byte = line[bit / 8];
    const std::uint32_t shift = 8 - bits - bit % 8;
    return (byte >> shift) & ((1u << bits) - 1);
}

void putPackedIndex(std::span<std::uint8_t> line, std::uint64_t x, std::uint32_t bits, std::uint32_t index)
{
    const std::uint64_t bit = x * bits;
    std::uint8_t& byte = line[bit / 8];
    const std::uint32_t shift = 8 - bits - bit % 8;
    const std::uint32_t mask = ((1u << bits) - 1) << shift;
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((index << shift) & mask));
}

/// Reads the pixels of one kind of source: the palette's colours stand ready, in the source's own order.
class PixelDecoder
{
public:
    PixelDecoder(const PvGiRasterImage& image, bool premultiplies)
        : m_kind(sourceKindOf(image)), m_bits(image.bitsPerPixel()), m_premultiplies(premultiplies)
    {
        if (m_kind != SourceKind::Indexed)
            return;
        const ChannelOrder order = channelOrder(image.pixelLayout());
        const std::span<const std::uint8_t> palette = image.paletteData();
        const std::size_t entry = image.pixelLayout().bitsPerPixel / 8;
        for (std::size_t at = 0; entry >= 3 && at + entry <= palette.size(); at += entry)
            m_palette.push_back(readEntry(&palette[at], order));
        if (const int clear = image.transparentIndex(); clear >= 0 && std::size_t(clear) < m_palette.size())
            m_palette[std::size_t(clear)].alpha = 0;
    }

    Rgba pixel(std::span<const std::uint8_t> line, std::uint64_t x) const
    {
        switch (m_kind) {
        case SourceKind::Indexed: {
            const std::uint32_t index = packedIndex(line, x, m_bits);
            return index < m_palette.size() ? m_palette[index] : Rgba{};
        }
        case SourceKind::Rgb555: {
            const std::uint32_t v = line[x * 2] | line[x * 2 + 1] << 8;
            return {std::uint8_t((v >> 10 & 31) * 8), std::uint8_t((v >> 5 & 31) * 8), std::uint8_t((v & 31) * 8)};
        }
        case SourceKind::Bgr24: return readEntry(&line[x * 3], ChannelOrder::Bgr);
        case SourceKind::Rgb24: return readEntry(&line[x * 3], ChannelOrder::Rgb);
        case SourceKind::Bgra32: return premultiplied(readEntry(&line[x * 4], ChannelOrder::Bgra));
        case SourceKind::Rgba32: return premultiplied(readEntry(&line[x * 4], ChannelOrder::Rgba));
        }
        return {};
    }

    bool isIndexed() const { return m_kind == SourceKind::Indexed; }
    std::uint32_t index(std::span<const std::uint8_t> line, std::uint64_t x) const
    {
        return packedIndex(line, x, m_bits);
    }
    std::span<const Rgba> palette() const { return m_palette; }

private:
    Rgba premultiplied(Rgba color) const
    {
        if (!m_premultiplies)
            return color;
        const double share = color.alpha / 255.0;
        color.red = std::uint8_t(std::trunc(color.red * share));
        color.green = std::uint8_t(std::trunc(color.green * share));
        color.blue = std::uint8_t(std::trunc(color.blue * share));
        return color;
    }

    SourceKind m_kind;
    std::uint32_t m_bits;
    bool m_premultiplies;
    PvArray<Rgba> m_palette;
};

/// The first entry nearest the colour by weighted squares of the differences.
std::uint32_t nearestPaletteIndex(std::span<const Rgba> palette, const Rgba& color)
{
    std::uint32_t best = 0;
    std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
    for (std::uint32_t index = 0; index < palette.size(); ++index) {
        const std::int64_t red = int(palette[index].red) - color.red;
        const std::int64_t green = int(palette[index].green) - color.green;
        const std::int64_t blue = int(palette[index].blue) - color.blue;
        const std::int64_t distance = 30 * red * red + 59 * green * green + 11 * blue * blue;
        if (distance < nearest) {
            nearest = distance;
            best = index;
            if (distance == 0)
                break;
        }
    }
    return best;
}

bool isNeutral(const PvGiRasterConversion& conversion)
{
    return std::abs(conversion.brightness - kNeutral) <= kIgnored &&
           std::abs(conversion.contrast - kNeutral) <= kIgnored && std::abs(conversion.fade) <= kIgnored;
}

/// What the new image is to be.
struct Target {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bits;
    PvGiPixelLayout layout;
    std::uint32_t alignment;
};

Target targetOf(const PvGiRasterImage& source, const PvGiRasterImage& target)
{
    return {target.widthInPixels() ? target.widthInPixels() : source.widthInPixels(),
            target.heightInPixels() ? target.heightInPixels() : source.heightInPixels(),
            target.bitsPerPixel() ? target.bitsPerPixel() : source.bitsPerPixel(),
            target.pixelLayout().bitsPerPixel ? target.pixelLayout() : source.pixelLayout(),
            target.scanLineAlignment() ? target.scanLineAlignment() : source.scanLineAlignment()};
}

/// The raster processor's images: like an image in memory, but with pixels that start unwritten, since every
/// conversion writes all of them.
class PvRasterImageImpl final : public PvGiRasterImage
{
public:
    explicit PvRasterImageImpl(PvGiMemoryImage::Format format) : m_format(std::move(format))
    {
        const std::size_t lineBytes = scanLineBytes();
        if (m_format.height > 0 && lineBytes > std::numeric_limits<std::size_t>::max() / m_format.height)
            pvThrowError(PvResult::OutOfMemory);
        m_pixels = pvAllocateLargeBuffer(lineBytes * m_format.height);
    }

    std::span<std::uint8_t> scanLine(std::uint32_t row) { return {&m_pixels[row * scanLineBytes()], scanLineBytes()}; }

    std::uint32_t widthInPixels() const override { return m_format.width; }
    std::uint32_t heightInPixels() const override { return m_format.height; }
    std::uint32_t bitsPerPixel() const override { return m_format.bitsPerPixel; }
    PvGiPixelLayout pixelLayout() const override { return m_format.layout; }
    Resolution resolution() const override { return m_format.resolution; }
    std::span<const std::uint8_t> paletteData() const override { return m_format.palette; }
    std::uint32_t scanLineAlignment() const override { return m_format.scanLineAlignment; }
    std::span<const std::uint8_t> scanLineData() const override
    {
        return {m_pixels.get(), scanLineBytes() * m_format.height};
    }
    void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const override
    {
        if (first > heightInPixels() || count > heightInPixels() - first || buffer.size() < scanLineBytes() * count)
            pvThrowError(PvResult::InvalidIndex);
        std::copy_n(&m_pixels[first * scanLineBytes()], count * scanLineBytes(), buffer.begin());
    }
    SourceKind sourceKind() const override { return m_format.sourceKind; }

private:
    PvGiMemoryImage::Format m_format;
    PvLargeBuffer m_pixels;
};

/// The one pass of an image that keeps its size, order of channels and alignment: each byte through its channel's
/// table, alpha and padding as they are.
void adjustInPlaceOrder(const PvGiRasterImage& source, const PvGiImageAdjustment& adjustment, PvRasterImageImpl& result)
{
    const bool redFirst = channelOrder(source.pixelLayout()) == ChannelOrder::Rgb ||
                          channelOrder(source.pixelLayout()) == ChannelOrder::Rgba;
    const std::array<PvChannelTable, 3> tables = {redFirst ? adjustment.redTable() : adjustment.blueTable(),
                                                  adjustment.greenTable(),
                                                  redFirst ? adjustment.blueTable() : adjustment.redTable()};
    const std::size_t pixelBytes = source.bitsPerPixel() / 8;
    const std::size_t lineBytes = source.scanLineBytes();
    const std::size_t pixelsBytes = std::size_t{source.widthInPixels()} * pixelBytes;
    std::span<const std::uint8_t> all = source.scanLineData();
    PvBinaryData line(all.empty() ? lineBytes : 0);
    for (std::uint32_t y = 0; y < source.heightInPixels(); ++y) {
        std::span<const std::uint8_t> in =
            all.empty() ? std::span<const std::uint8_t>(line) : all.subspan(y * lineBytes, lineBytes);
        if (all.empty())
            source.copyScanLines(line, y, 1);
        const std::span<std::uint8_t> out = result.scanLine(y);
        std::copy(in.begin() + std::ptrdiff_t(pixelsBytes), in.end(), out.begin() + std::ptrdiff_t(pixelsBytes));
        pvLookUpChannels(in.first(pixelsBytes), out.first(pixelsBytes), tables, pixelBytes);
    }
}

class RasterConvertPE final : public PvRasterConvertPE
{
public:
    PvSmartPtr<PvGiRasterImage> convertImage(const PvGiRasterImage& image, const PvGiRasterConversion& conversion,
                                             const PvGiRasterImage& destination) override
    {
        return pvConvertRaster(image, conversion, destination);
    }
};

} // namespace

void PvRasterProcessingServicesImpl::initApp()
{
    m_converter = pvCreate<RasterConvertPE>();
    PvGiRasterImage::classDescriptor()->addExtension(PvRasterConvertPE::classDescriptor(), m_converter);
}

void PvRasterProcessingServicesImpl::uninitApp()
{
    PvGiRasterImage::classDescriptor()->removeExtension(PvRasterConvertPE::classDescriptor());
    m_converter.reset();
}

PvSmartPtr<PvGiRasterImage> pvConvertRaster(const PvGiRasterImage& source, const PvGiRasterConversion& conversion,
                                            const PvGiRasterImage& target)
{
    using namespace PvRasterConversionOption;
    const bool mirrorX = conversion.options[kMirrorX];
    const bool mirrorY = conversion.options[kMirrorY];
    const bool premultiplies = conversion.finalOption;
    Target wanted = targetOf(source, target);
    const bool sameShape = wanted.width == source.widthInPixels() && wanted.height == source.heightInPixels() &&
                           wanted.bits == source.bitsPerPixel() && wanted.layout == source.pixelLayout() &&
                           wanted.alignment == source.scanLineAlignment();
    if (sameShape && isNeutral(conversion) && !mirrorX && !mirrorY && !conversion.options[kReserved] &&
        !premultiplies && (source.paletteSize() == 0 || !conversion.adjust))
        return PvSmartPtr<PvGiRasterImage>(const_cast<PvGiRasterImage*>(&source));
    if (conversion.options[kReserved])
        pvThrowError(PvResult::NotImplementedYet);

    const PixelDecoder decoder(source, premultiplies);
    const bool usesTargetPalette = !conversion.adjust && target.paletteSize() > 0;
    const bool usesSourcePalette = !conversion.adjust && !usesTargetPalette && decoder.isIndexed();
    const bool trueColor = !usesTargetPalette && !usesSourcePalette;
    if (trueColor && wanted.bits <= kDeepestPalette)
        wanted.bits = wanted.layout.bitsPerPixel == 24 ? 24 : 32;

    const std::uint32_t background = conversion.backgroundColor;
    const PvGiImageAdjustment adjustment(
        conversion.brightness, conversion.contrast, conversion.fade,
        {std::uint8_t(background), std::uint8_t(background >> 8), std::uint8_t(background >> 16)});
    const ChannelOrder order = channelOrder(wanted.layout);
    PvGiMemoryImage::Format format{.width = wanted.width,
                                   .height = wanted.height,
                                   .bitsPerPixel = wanted.bits,
                                   .layout = wanted.layout,
                                   .scanLineAlignment = wanted.alignment,
                                   .resolution = source.resolution(),
                                   .sourceKind = source.sourceKind()};
    // A palette of the source's colours, adjusted: its pixels keep their indexes.
    PvArray<Rgba> palette;
    if (usesTargetPalette) {
        format.palette.assign(target.paletteData().begin(), target.paletteData().end());
        const std::size_t entry = wanted.layout.bitsPerPixel / 8;
        for (std::size_t at = 0; entry >= 3 && at + entry <= format.palette.size(); at += entry)
            palette.push_back(readEntry(&format.palette[at], order));
    } else if (usesSourcePalette) {
        for (Rgba color : decoder.palette()) {
            adjustment.apply(color.red, color.green, color.blue);
            palette.push_back(color);
            format.palette.resize(format.palette.size() + bytesOf(order));
            writeEntry(&format.palette[format.palette.size() - bytesOf(order)], order, color);
        }
    }
    if (!trueColor && wanted.bits > kDeepestPalette)
        pvThrowError(PvResult::NotImplementedYet);

    const auto result = pvCreate<PvRasterImageImpl>(std::move(format));
    const bool keepsTrueColor = trueColor && sameShape && !mirrorX && !mirrorY && !premultiplies &&
                                !decoder.isIndexed() && source.bitsPerPixel() >= 24;
    if (keepsTrueColor) {
        adjustInPlaceOrder(source, adjustment, *result);
        return result;
    }
    const std::uint32_t sourceWidth = source.widthInPixels();
    const std::uint32_t sourceHeight = source.heightInPixels();
    if (sourceWidth == 0 || sourceHeight == 0)
        return result;
    PvBinaryData sourceLine(source.scanLineBytes());
    const std::size_t pixelBytes = wanted.bits / 8;
    // The source column of each target column, found once rather than for every line.
    PvArray<std::uint32_t> columns(wanted.width);
    for (std::uint32_t x = 0; x < wanted.width; ++x) {
        const auto column = std::uint32_t(std::uint64_t{x} * sourceWidth / wanted.width);
        columns[x] = mirrorX ? sourceWidth - column - 1 : column;
    }
    std::uint32_t loadedLine = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t y = 0; y < wanted.height; ++y) {
        std::uint32_t sourceY = std::uint32_t(std::uint64_t{y} * sourceHeight / wanted.height);
        if (mirrorY)
            sourceY = sourceHeight - sourceY - 1;
        if (sourceY != loadedLine) {
            source.copyScanLines(sourceLine, sourceY, 1);
            loadedLine = sourceY;
        }
        const std::span<std::uint8_t> line = result->scanLine(y);
        std::fill(line.begin(), line.end(), 0);
        for (std::uint32_t x = 0; x < wanted.width; ++x) {
            const std::uint32_t sourceX = columns[x];
            if (usesSourcePalette) {
                putPackedIndex(line, x, wanted.bits, decoder.index(sourceLine, sourceX));
                continue;
            }
            Rgba color = decoder.pixel(sourceLine, sourceX);
            adjustment.apply(color.red, color.green, color.blue);
            if (trueColor)
                writeEntry(&line[x * pixelBytes], order, color);
            else
                putPackedIndex(line, x, wanted.bits, nearestPaletteIndex(palette, color));
        }
    }
    return result;
}
