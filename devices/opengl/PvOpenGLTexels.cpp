#include "devices/opengl/PvOpenGLTexels.h"

#include "kernel/gi/raster/PvGiImageAdjustment.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr int kBitsPerByte = 8;
constexpr int kDeepestPaletteBits = 8;
constexpr std::uint8_t kOpaque = 255;
constexpr std::uint8_t kClear = 0;
constexpr double kNeutral = PvGiPlacedImage::kNeutral;

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = kOpaque;
};

Rgba fromRgb(std::uint32_t rgb)
{
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

/// A component of `bits` bits, scaled to eight.
std::uint8_t channel(std::uint32_t word, std::uint8_t shift, std::uint8_t bits)
{
    if (bits == 0)
        return 0;
    const std::uint32_t mask = bits >= 32 ? 0xFFFFFFFFU : (1U << bits) - 1;
    const std::uint32_t value = (word >> shift) & mask;
    if (bits == kBitsPerByte)
        return static_cast<std::uint8_t>(value);
    return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + mask / 2) / mask);
}

/// The centres of `target` cells, as cells of `source`.
std::uint32_t sampleOf(std::uint32_t index, std::uint32_t target, std::uint32_t source)
{
    return static_cast<std::uint32_t>((std::uint64_t{index} * 2 + 1) * source / (std::uint64_t{target} * 2));
}

/// Which pixels of one side of the image each texel of that side takes, and in what share. A side with fewer texels
/// than pixels averages the pixels that a texel's span covers, each in the part of it that lies in the span (a pixel
/// that straddles two texels gives to both), so that detail finer than a texel turns to its mean shade rather than
/// showing or vanishing by where the samples fall. A texel whose span touches more than `kMostAveragedPixels` pixels
/// takes `kSamplesPerTexel` of them, at the centres of equal parts of its span, in equal shares, so that a small
/// picture of a large image costs a few reads a texel, not every pixel; unless it `averagesEveryPixel`, as an image
/// of two colours does, whose pixels are counted a byte at a time: a scan's lines a pixel or two wide and its dithered
/// greys would show or vanish by where samples fall. A side that is not reduced takes the pixel at each texel's
/// centre.
class TexelSide
{
public:
    struct Share {
        std::uint32_t pixel;
        std::uint32_t weight;
    };

    TexelSide(std::uint32_t texels, std::uint32_t pixels, bool averagesEveryPixel)
        : m_mostAveragedPixels(averagesEveryPixel ? pixels : kMostAveragedPixels)
    {
        m_starts.reserve(std::size_t{texels} + 1);
        m_totals.reserve(texels);
        for (std::uint32_t texel = 0; texel < texels; ++texel) {
            m_starts.push_back(m_shares.size());
            addShares(texel, texels, pixels);
            std::uint32_t total = 0;
            for (std::size_t i = m_starts.back(); i < m_shares.size(); ++i)
                total += m_shares[i].weight;
            m_totals.push_back(total);
        }
        m_starts.push_back(m_shares.size());
    }

    /// In the order of their pixels.
    std::span<const Share> sharesOf(std::uint32_t texel) const
    {
        return std::span(m_shares).subspan(m_starts[texel], m_starts[texel + 1] - m_starts[texel]);
    }
    std::uint32_t total(std::uint32_t texel) const { return m_totals[texel]; }

private:
    static constexpr std::uint32_t kMostAveragedPixels = 6;
    static constexpr std::uint64_t kSamplesPerTexel = 4;

    void addShares(std::uint32_t texel, std::uint32_t texels, std::uint32_t pixels)
    {
        const std::uint64_t t = texel;
        if (texels >= pixels) {
            m_shares.push_back({sampleOf(texel, texels, pixels), 1});
            return;
        }
        const auto first = static_cast<std::uint32_t>(t * pixels / texels);
        const auto last = static_cast<std::uint32_t>(((t + 1) * pixels - 1) / texels);
        if (last - first < m_mostAveragedPixels) {
            for (std::uint32_t pixel = first; pixel <= last; ++pixel) {
                // The overlap of the pixel's span and the texel's, both counted in 1 / (pixels x texels) of the side.
                const std::uint64_t from = std::max(std::uint64_t{pixel} * texels, t * pixels);
                const std::uint64_t to = std::min((std::uint64_t{pixel} + 1) * texels, (t + 1) * pixels);
                if (to > from)
                    m_shares.push_back({pixel, static_cast<std::uint32_t>(to - from)});
            }
            return;
        }
        const std::uint64_t parts = kSamplesPerTexel;
        for (std::uint64_t part = 0; part < parts; ++part) {
            const std::uint64_t centre = (2 * (t * parts + part) + 1) * pixels / (2 * std::uint64_t{texels} * parts);
            m_shares.push_back({static_cast<std::uint32_t>(centre), 1});
        }
    }

    std::uint32_t m_mostAveragedPixels;
    std::vector<Share> m_shares;
    std::vector<std::size_t> m_starts;
    std::vector<std::uint32_t> m_totals;
};

/// Colour weighted by opacity, and the opacity, summed over a texel's pixels: a clear pixel gives no colour.
struct WeightedSum {
    std::uint64_t red = 0, green = 0, blue = 0, alpha = 0;

    void add(const Rgba& pixel, std::uint64_t weight)
    {
        const std::uint64_t opacity = std::uint64_t{pixel.alpha} * weight;
        red += pixel.red * opacity;
        green += pixel.green * opacity;
        blue += pixel.blue * opacity;
        alpha += opacity;
    }
    void add(const WeightedSum& sum, std::uint64_t weight)
    {
        red += sum.red * weight;
        green += sum.green * weight;
        blue += sum.blue * weight;
        alpha += sum.alpha * weight;
    }
    /// The mean of pixels whose shares add up to `total`.
    Rgba mean(std::uint64_t total) const
    {
        const auto rounded = [](std::uint64_t value, std::uint64_t by) {
            return static_cast<std::uint8_t>((value + by / 2) / by);
        };
        if (alpha == 0)
            return {0, 0, 0, kClear};
        return {rounded(red, alpha), rounded(green, alpha), rounded(blue, alpha), rounded(alpha, total)};
    }
};

/// Reads pixels of the rows of one image.
class PixelReader
{
public:
    PixelReader(const PvGiRasterImage& image, const PvOpenGLTexelSettings& settings, bool transparent)
        : m_image(image), m_layout(image.pixelLayout()), m_bits(image.bitsPerPixel()), m_all(image.scanLineData()),
          m_copy(image.scanLineBytes()), m_transparent(transparent)
    {
        const auto isByte = [this](std::uint8_t shift, std::uint8_t bits) {
            return bits == kBitsPerByte && shift % kBitsPerByte == 0 && shift + bits <= m_bits;
        };
        m_channelsAreBytes = m_bits > kDeepestPaletteBits && m_bits % kBitsPerByte == 0 && m_bits <= 32 &&
                             isByte(m_layout.redShift, m_layout.redBits) &&
                             isByte(m_layout.greenShift, m_layout.greenBits) &&
                             isByte(m_layout.blueShift, m_layout.blueBits) &&
                             (m_layout.alphaBits == 0 || isByte(m_layout.alphaShift, m_layout.alphaBits));
        if (m_bits <= kDeepestPaletteBits)
            readPalette(settings);
    }

    /// In place where the image keeps its scan lines in memory: a reduced image reads only a few pixels of a row.
    void readRow(std::uint32_t row)
    {
        const std::size_t bytes = m_image.scanLineBytes();
        if (m_all.size() >= (std::size_t{row} + 1) * bytes) {
            m_row = m_all.subspan(std::size_t{row} * bytes, bytes);
            return;
        }
        m_image.copyScanLines(m_copy, row, 1);
        m_row = m_copy;
    }

    Rgba pixel(std::uint32_t x) const
    {
        if (m_bits <= kDeepestPaletteBits) {
            const std::size_t bit = std::size_t{x} * m_bits;
            const std::uint32_t byte = m_row[bit / kBitsPerByte];
            // The first pixel of a byte is in its high bits.
            const auto shift = static_cast<std::uint32_t>(kBitsPerByte - m_bits - bit % kBitsPerByte);
            const std::uint32_t index = (byte >> shift) & ((1U << m_bits) - 1);
            return index < m_palette.size() ? m_palette[index] : Rgba{};
        }
        const std::size_t bytes = m_bits / kBitsPerByte;
        if (m_channelsAreBytes) {
            const std::uint8_t* at = m_row.data() + x * bytes;
            const bool hasAlpha = m_layout.alphaBits && m_transparent;
            return {at[m_layout.redShift / kBitsPerByte], at[m_layout.greenShift / kBitsPerByte],
                    at[m_layout.blueShift / kBitsPerByte], hasAlpha ? at[m_layout.alphaShift / kBitsPerByte] : kOpaque};
        }
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < bytes && i < sizeof word; ++i)
            word |= std::uint32_t{m_row[x * bytes + i]} << (kBitsPerByte * i);
        const std::uint8_t alpha =
            m_layout.alphaBits && m_transparent ? channel(word, m_layout.alphaShift, m_layout.alphaBits) : kOpaque;
        return {channel(word, m_layout.redShift, m_layout.redBits),
                channel(word, m_layout.greenShift, m_layout.greenBits),
                channel(word, m_layout.blueShift, m_layout.blueBits), alpha};
    }

    /// Whether the pixels are indices of two colours, which are counted rather than read one by one.
    bool isTwoColor() const { return m_bits == 1 && m_palette.size() == 2; }
    const Rgba& paletteEntry(std::size_t index) const { return m_palette[index]; }

    /// The weight of the pixels of index 1 among a texel's shares in this row of a two-colour image: those between
    /// the first and the last, which the texel's span covers whole and so share alike, are counted by their bits.
    std::uint64_t weightOfOnes(std::span<const TexelSide::Share> shares) const
    {
        const auto bitOf = [this](std::uint32_t pixel) {
            return (m_row[pixel / kBitsPerByte] >> (kBitsPerByte - 1 - pixel % kBitsPerByte)) & 1U;
        };
        constexpr std::size_t kEnds = 2;
        if (shares.size() <= kEnds) {
            std::uint64_t weight = 0;
            for (const TexelSide::Share share : shares)
                weight += bitOf(share.pixel) * std::uint64_t{share.weight};
            return weight;
        }
        const std::uint64_t ends = bitOf(shares.front().pixel) * std::uint64_t{shares.front().weight} +
                                   bitOf(shares.back().pixel) * std::uint64_t{shares.back().weight};
        return ends + onesBetween(shares[1].pixel, shares[shares.size() - 2].pixel) * shares[1].weight;
    }

private:
    /// The pixels of index 1 from `from` to `to` of a row of one bit a pixel, the first pixel of a byte in its high
    /// bit.
    std::uint64_t onesBetween(std::uint32_t from, std::uint32_t to) const
    {
        // A table, since the target's processors need not count bits themselves.
        static constexpr std::array<std::uint8_t, 256> kOnes = [] {
            std::array<std::uint8_t, 256> ones{};
            for (std::size_t byte = 0; byte < ones.size(); ++byte)
                ones[byte] = static_cast<std::uint8_t>(std::popcount(byte));
            return ones;
        }();
        constexpr unsigned kByte = 0xFF;
        const std::uint32_t first = from / kBitsPerByte;
        const std::uint32_t last = to / kBitsPerByte;
        const unsigned fromOn = kByte >> (from % kBitsPerByte);
        const unsigned upTo = (kByte << (kBitsPerByte - 1 - to % kBitsPerByte)) & kByte;
        if (first == last)
            return kOnes[m_row[first] & fromOn & upTo];
        std::uint64_t ones = kOnes[m_row[first] & fromOn] + kOnes[m_row[last] & upTo];
        for (std::uint32_t byte = first + 1; byte < last; ++byte)
            ones += kOnes[m_row[byte]];
        return ones;
    }

    void readPalette(const PvOpenGLTexelSettings& settings)
    {
        const std::uint32_t size = std::min(m_image.paletteSize(), 1U << m_bits);
        for (std::uint32_t i = 0; i < size; ++i) {
            const std::uint32_t color = m_image.paletteColor(i);
            m_palette.push_back({static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                                 static_cast<std::uint8_t>(color >> 16)});
        }
        if (m_bits == 1 && m_palette.size() == 2)
            return makeBitonal(settings);
        if (m_transparent && m_image.transparentIndex() >= 0 &&
            static_cast<std::size_t>(m_image.transparentIndex()) < m_palette.size())
            m_palette[static_cast<std::size_t>(m_image.transparentIndex())].alpha = kClear;
    }

    /// Draws the dark colour in the pen, and the light one in the two-colour background or its own; drawn
    /// transparent, the light one is clear (ties count as light).
    void makeBitonal(const PvOpenGLTexelSettings& settings)
    {
        const auto lightness = [](const Rgba& c) { return c.red * 30 + c.green * 59 + c.blue * 11; };
        const std::size_t dark = lightness(m_palette[0]) <= lightness(m_palette[1]) ? 0 : 1;
        const std::size_t light = 1 - dark;
        m_palette[dark] = fromRgb(settings.foreground);
        if (settings.twoColorBackground)
            m_palette[light] = fromRgb(*settings.twoColorBackground);
        if (m_transparent)
            m_palette[light].alpha = kClear;
    }

    const PvGiRasterImage& m_image;
    const PvGiPixelLayout m_layout;
    const std::uint32_t m_bits;
    const std::span<const std::uint8_t> m_all;
    PvBinaryData m_copy;
    std::span<const std::uint8_t> m_row;
    /// Whether each channel is a whole byte of the pixel, read as it stands.
    bool m_channelsAreBytes = false;
    PvArray<Rgba> m_palette;
    bool m_transparent;
};

/// The image entity's brightness, contrast and fade, towards the background given as 0xRRGGBB.
PvGiImageAdjustment adjustmentOf(const PvGiPlacedImage& placed, std::uint32_t background)
{
    const Rgba towards = fromRgb(background);
    return {placed.brightness, placed.contrast, placed.fade, {towards.red, towards.green, towards.blue}};
}

} // namespace

PvOpenGLTexels pvOpenGLTexelsOf(const PvGiPlacedImage& placed, const PvOpenGLTexelSettings& settings)
{
    const PvGiRasterImage& image = *placed.image;
    const std::uint32_t sourceWidth = image.widthInPixels();
    const std::uint32_t sourceHeight = image.heightInPixels();
    PvOpenGLTexels texels;
    if (sourceWidth == 0 || sourceHeight == 0 || image.scanLineBytes() == 0)
        return texels;

    // Both sides are reduced alike, so that a texel spans as many pixels across as up: a texture drawn smaller
    // shows each side's detail at one scale, where a side kept whole would be spanned several texels to a pixel.
    const std::uint32_t largest = std::max(settings.largestSide, 1U);
    const std::uint32_t longer = std::max(sourceWidth, sourceHeight);
    const auto reduced = [&](std::uint32_t side) {
        if (longer <= largest)
            return side;
        const std::uint64_t kept = (std::uint64_t{side} * largest + longer / 2) / longer;
        return static_cast<std::uint32_t>(std::max<std::uint64_t>(kept, 1));
    };
    texels.width = reduced(sourceWidth);
    texels.height = reduced(sourceHeight);
    if (settings.powersOfTwo) {
        const std::uint32_t largestPower = std::bit_floor(largest);
        texels.width = std::min(std::bit_ceil(texels.width), largestPower);
        texels.height = std::min(std::bit_ceil(texels.height), largestPower);
    }
    texels.rgba.resize(std::size_t{texels.width} * texels.height * 4);

    PixelReader reader(image, settings, placed.transparent);
    const bool isTwoColor = image.bitsPerPixel() == 1;
    PvGiPlacedImage adjusted = placed;
    if (isTwoColor && !settings.adjustsTwoColors) {
        adjusted.brightness = kNeutral;
        adjusted.contrast = kNeutral;
        adjusted.fade = 0.0;
    }
    const PvGiImageAdjustment adjustment = adjustmentOf(adjusted, settings.background);
    const TexelSide across(texels.width, sourceWidth, reader.isTwoColor());
    const TexelSide up(texels.height, sourceHeight, reader.isTwoColor());
    std::vector<WeightedSum> sums(texels.width);
    std::vector<std::uint64_t> ones(reader.isTwoColor() ? texels.width : 0);
    std::optional<std::uint32_t> rowRead;
    std::uint8_t* out = texels.rgba.data();
    for (std::uint32_t y = 0; y < texels.height; ++y) {
        std::ranges::fill(sums, WeightedSum{});
        std::ranges::fill(ones, 0);
        for (const TexelSide::Share row : up.sharesOf(y)) {
            if (rowRead != row.pixel)
                reader.readRow(row.pixel);
            rowRead = row.pixel;
            if (reader.isTwoColor()) {
                for (std::uint32_t x = 0; x < texels.width; ++x)
                    ones[x] += reader.weightOfOnes(across.sharesOf(x)) * row.weight;
                continue;
            }
            for (std::uint32_t x = 0; x < texels.width; ++x) {
                WeightedSum inRow;
                for (const TexelSide::Share column : across.sharesOf(x))
                    inRow.add(reader.pixel(column.pixel), column.weight);
                sums[x].add(inRow, row.weight);
            }
        }
        for (std::uint32_t x = 0; x < texels.width && reader.isTwoColor(); ++x) {
            const std::uint64_t total = std::uint64_t{across.total(x)} * up.total(y);
            sums[x].add(reader.paletteEntry(1), ones[x]);
            sums[x].add(reader.paletteEntry(0), total - ones[x]);
        }
        for (std::uint32_t x = 0; x < texels.width; ++x) {
            Rgba pixel = sums[x].mean(std::uint64_t{across.total(x)} * up.total(y));
            if (!adjustment.isNeutral())
                adjustment.apply(pixel.red, pixel.green, pixel.blue);
            if (settings.opaqueUnlessClear && pixel.alpha != kClear)
                pixel.alpha = kOpaque;
            texels.hasAlpha = texels.hasAlpha || pixel.alpha != kOpaque;
            *out++ = pixel.red;
            *out++ = pixel.green;
            *out++ = pixel.blue;
            *out++ = pixel.alpha;
        }
    }
    return texels;
}

std::uint32_t pvTwoColorBackground(const PvGiPlacedImage& image, const PvGiSubEntityTraits& traits,
                                   std::span<const std::uint32_t> palette, std::uint32_t background)
{
    if (image.transparent || !traits.drawFlags().has(PvGiDrawFlag::SecondaryColorFill))
        return background;
    const PvCmEntityColor secondary = traits.secondaryTrueColor();
    if (!secondary.isIndexed())
        return secondary.rgb();
    const auto index = static_cast<std::size_t>(secondary.colorIndex());
    if (index >= palette.size())
        return background;
    return PvCmEntityColor::fromRgb(pvSwapRedAndBlue(palette[index])).rgb();
}

std::uint32_t pvTexelSideToCover(double coveredPixels)
{
    constexpr double kTexelsPerCoveredPixel = 2.0;
    constexpr std::uint32_t kLeastSide = 16;
    constexpr std::uint32_t kLargestSide = 8192;
    const double wanted = std::min(std::ceil(coveredPixels * kTexelsPerCoveredPixel), double(kLargestSide));
    return std::max(static_cast<std::uint32_t>(wanted), kLeastSide);
}

int pvTexelSamplesFor(double texelsSpanned)
{
    constexpr int kMostSamplesPerSide = 8;
    constexpr double kSpanTolerance = 0.01;
    if (!(texelsSpanned > 1 + kSpanTolerance))
        return 1;
    return static_cast<int>(std::min(std::ceil(texelsSpanned - kSpanTolerance), double(kMostSamplesPerSide)));
}
