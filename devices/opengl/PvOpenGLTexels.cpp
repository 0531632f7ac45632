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
#include <utility>
#include <vector>

namespace {

constexpr int kBitsPerByte = 8;
constexpr int kDeepestPaletteBits = 8;
constexpr std::uint8_t kOpaque = 255;
constexpr std::uint8_t kClear = 0;
constexpr double kNeutral = PvGiPlacedImage::kNeutral;
/// Channels summed side by side in one 64-bit word, each in its own bits.
constexpr int kPackedChannelBits = 21;
constexpr std::uint64_t kPackedChannelMask = (std::uint64_t{1} << kPackedChannelBits) - 1;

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
/// than pixels averages every pixel that a texel's span covers, each in the part of it that lies in the span (a pixel
/// that straddles two texels gives to both), so that detail finer than a texel turns to its mean shade rather than
/// showing or vanishing by where samples fall: a scan's lines a pixel wide, its dithered greys and a photo's fine
/// texture keep their weight however far the image is reduced. Only the first and the last pixel of a span can lie
/// in it in part; those between lie in it whole and share alike, so that they are summed as a run before they are
/// weighted. A side that is not reduced takes the pixel at each texel's centre.
class TexelSide
{
public:
    struct Share {
        std::uint32_t pixel;
        std::uint32_t weight;
    };

    /// Texels over `pixels` pixels of a side, the first of them `first`.
    TexelSide(std::uint32_t texels, std::uint32_t pixels, std::uint32_t first)
    {
        m_starts.reserve(std::size_t{texels} + 1);
        m_totals.reserve(texels);
        for (std::uint32_t texel = 0; texel < texels; ++texel) {
            m_starts.push_back(m_shares.size());
            addShares(texel, texels, pixels);
            for (std::size_t i = m_starts.back(); i < m_shares.size(); ++i)
                m_shares[i].pixel += first;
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
    void addShares(std::uint32_t texel, std::uint32_t texels, std::uint32_t pixels)
    {
        const std::uint64_t t = texel;
        if (texels >= pixels) {
            m_shares.push_back({sampleOf(texel, texels, pixels), 1});
            return;
        }
        const auto first = static_cast<std::uint32_t>(t * pixels / texels);
        const auto last = static_cast<std::uint32_t>(((t + 1) * pixels - 1) / texels);
        for (std::uint32_t pixel = first; pixel <= last; ++pixel) {
            // The overlap of the pixel's span and the texel's, both counted in 1 / (pixels x texels) of the side.
            const std::uint64_t from = std::max(std::uint64_t{pixel} * texels, t * pixels);
            const std::uint64_t to = std::min((std::uint64_t{pixel} + 1) * texels, (t + 1) * pixels);
            if (to > from)
                m_shares.push_back({pixel, static_cast<std::uint32_t>(to - from)});
        }
    }

    std::vector<Share> m_shares;
    std::vector<std::size_t> m_starts;
    std::vector<std::uint32_t> m_totals;
};

/// A pixel's colour weighted by its opacity, and the opacity.
struct Premultiplied {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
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
    void add(const Premultiplied& pixel, std::uint64_t weight)
    {
        red += pixel.red * weight;
        green += pixel.green * weight;
        blue += pixel.blue * weight;
        alpha += pixel.alpha * weight;
    }
    void add(const Premultiplied& pixel)
    {
        red += pixel.red;
        green += pixel.green;
        blue += pixel.blue;
        alpha += pixel.alpha;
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
                    at[m_layout.blueShift / kBitsPerByte],
                    hasAlpha ? shownAlpha(at[m_layout.alphaShift / kBitsPerByte]) : kOpaque};
        }
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < bytes && i < sizeof word; ++i)
            word |= std::uint32_t{m_row[x * bytes + i]} << (kBitsPerByte * i);
        const std::uint8_t alpha = m_layout.alphaBits && m_transparent
                                       ? shownAlpha(channel(word, m_layout.alphaShift, m_layout.alphaBits))
                                       : kOpaque;
        return {channel(word, m_layout.redShift, m_layout.redBits),
                channel(word, m_layout.greenShift, m_layout.greenBits),
                channel(word, m_layout.blueShift, m_layout.blueBits), alpha};
    }

    /// The sum of a texel's shares of this row, colour weighted by opacity. Those between the first and the last lie
    /// in the texel whole and share alike: they are summed as a run and weighted once.
    WeightedSum sumOf(std::span<const TexelSide::Share> shares) const
    {
        WeightedSum sum;
        constexpr std::size_t kEnds = 2;
        if (shares.size() <= kEnds) {
            for (const TexelSide::Share share : shares)
                sum.add(pixel(share.pixel), share.weight);
            return sum;
        }
        sum.add(premultipliedAt(shares.front().pixel), shares.front().weight);
        sum.add(premultipliedAt(shares.back().pixel), shares.back().weight);
        sum.add(runOf(shares[1].pixel, shares[shares.size() - 2].pixel), shares[1].weight);
        return sum;
    }

private:
    /// A pixel of a transparent image is clear only where it is wholly clear: one that is partly clear shows whole,
    /// as the mask of a transparent image on GDI and the software device's texel fetch draw it. Where one texel
    /// covers many pixels, the clear ones still give it their share of clearness.
    static std::uint8_t shownAlpha(std::uint8_t alpha) { return alpha == kClear ? kClear : kOpaque; }

    /// The pixel at `x`, colour weighted by opacity: read at once where a row holds bytes.
    Premultiplied premultipliedAt(std::uint32_t x) const
    {
        if (m_bits == kDeepestPaletteBits)
            return m_premultiplied[m_row[x]];
        if (m_channelsAreBytes && !(m_layout.alphaBits && m_transparent)) {
            const std::uint8_t* at = m_row.data() + std::size_t{x} * (m_bits / kBitsPerByte);
            return {std::uint32_t{at[m_layout.redShift / kBitsPerByte]} * kOpaque,
                    std::uint32_t{at[m_layout.greenShift / kBitsPerByte]} * kOpaque,
                    std::uint32_t{at[m_layout.blueShift / kBitsPerByte]} * kOpaque, kOpaque};
        }
        const Rgba read = pixel(x);
        return {std::uint32_t{read.red} * read.alpha, std::uint32_t{read.green} * read.alpha,
                std::uint32_t{read.blue} * read.alpha, read.alpha};
    }

    /// Whether the pixels are indices of two colours, which are counted rather than read one by one.
    bool isTwoColor() const { return m_bits == 1 && m_palette.size() == 2; }

    /// The sum of pixels `from` to `to` of the row, each in full, read in the way that the pixels are held.
    WeightedSum runOf(std::uint32_t from, std::uint32_t to) const
    {
        WeightedSum sum;
        if (isTwoColor()) {
            const std::uint64_t ones = onesBetween(from, to);
            sum.add(m_palette[1], ones);
            sum.add(m_palette[0], std::uint64_t{to - from + 1} - ones);
            return sum;
        }
        if (m_bits == kDeepestPaletteBits && m_isOpaquePalette)
            return opaqueRunOf(from, to);
        if (m_bits == kDeepestPaletteBits) {
            for (std::uint32_t x = from; x <= to; ++x)
                sum.add(m_premultiplied[m_row[x]]);
            return sum;
        }
        if (m_channelsAreBytes) {
            const std::size_t bytes = m_bits / kBitsPerByte;
            const std::uint8_t* at = m_row.data() + std::size_t{from} * bytes;
            const std::uint8_t* const end = m_row.data() + (std::size_t{to} + 1) * bytes;
            const std::size_t red = m_layout.redShift / kBitsPerByte;
            const std::size_t green = m_layout.greenShift / kBitsPerByte;
            const std::size_t blue = m_layout.blueShift / kBitsPerByte;
            if (m_layout.alphaBits && m_transparent) {
                const std::size_t alpha = m_layout.alphaShift / kBitsPerByte;
                for (; at != end; at += bytes) {
                    const std::uint32_t shown = shownAlpha(at[alpha]);
                    sum.add(Premultiplied{at[red] * shown, at[green] * shown, at[blue] * shown, shown});
                }
                return sum;
            }
            // Opaque: the colours are summed as they stand and weighted by full opacity once.
            std::uint64_t reds = 0, greens = 0, blues = 0;
            for (; at != end; at += bytes) {
                reds += at[red];
                greens += at[green];
                blues += at[blue];
            }
            const std::uint64_t count = to - from + 1;
            return {reds * kOpaque, greens * kOpaque, blues * kOpaque, count * kOpaque};
        }
        for (std::uint32_t x = from; x <= to; ++x)
            sum.add(pixel(x), 1);
        return sum;
    }

    /// The sum of pixels `from` to `to` of a row of eight bits a pixel whose palette is opaque, as a scan in grey is:
    /// each entry's three channels are packed into one word, so that a pixel costs one read and one addition, and the
    /// runs are summed in parts short enough that no channel overflows into the next.
    WeightedSum opaqueRunOf(std::uint32_t from, std::uint32_t to) const
    {
        constexpr std::uint32_t kPart = kPackedChannelMask / kOpaque;
        std::uint64_t reds = 0, greens = 0, blues = 0;
        for (std::uint32_t start = from; start <= to;) {
            const std::uint32_t end = start + std::min(to - start, kPart - 1);
            std::uint64_t packed = 0;
            for (std::uint32_t x = start; x <= end; ++x)
                packed += m_packed[m_row[x]];
            reds += packed & kPackedChannelMask;
            greens += (packed >> kPackedChannelBits) & kPackedChannelMask;
            blues += packed >> (2 * kPackedChannelBits);
            if (end == to)
                break;
            start = end + 1;
        }
        const std::uint64_t count = to - from + 1;
        return {reds * kOpaque, greens * kOpaque, blues * kOpaque, count * kOpaque};
    }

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
        // Every byte of a row of eight bits a pixel indexes this table; an index beyond the palette is black, as
        // `pixel` reads it.
        if (m_bits == kDeepestPaletteBits) {
            m_premultiplied.fill({0, 0, 0, kOpaque});
            m_isOpaquePalette = true;
            for (std::size_t i = 0; i < m_palette.size(); ++i) {
                const Rgba& entry = m_palette[i];
                m_premultiplied[i] = {std::uint32_t{entry.red} * entry.alpha, std::uint32_t{entry.green} * entry.alpha,
                                      std::uint32_t{entry.blue} * entry.alpha, entry.alpha};
                m_packed[i] = entry.red | std::uint64_t{entry.green} << kPackedChannelBits |
                              std::uint64_t{entry.blue} << (2 * kPackedChannelBits);
                m_isOpaquePalette = m_isOpaquePalette && entry.alpha == kOpaque;
            }
        }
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
    std::array<Premultiplied, 1U << kDeepestPaletteBits> m_premultiplied{};
    /// Red, green and blue of each entry of an eight-bit palette, `kPackedChannelBits` apart.
    std::array<std::uint64_t, 1U << kDeepestPaletteBits> m_packed{};
    bool m_isOpaquePalette = false;
    bool m_transparent;
};

/// Gives each wholly clear texel the colour of the nearest texel that is not, counted in steps across and up, and
/// leaves it clear. Every texel is visited once, from those that show outwards.
void colourClearTexelsFromTheNearest(PvOpenGLTexels& texels)
{
    constexpr std::size_t kChannels = 4;
    constexpr std::size_t kAlpha = 3;
    const std::size_t width = texels.width;
    const std::size_t count = width * texels.height;
    std::uint8_t* const rgba = texels.rgba.data();
    std::vector<std::uint8_t> isColoured(count);
    std::vector<std::uint32_t> reached;
    for (std::size_t at = 0; at < count; ++at) {
        if (rgba[at * kChannels + kAlpha] != kClear) {
            isColoured[at] = 1;
            reached.push_back(static_cast<std::uint32_t>(at));
        }
    }
    if (reached.empty() || reached.size() == count)
        return;
    reached.reserve(count);
    const auto reach = [&](std::size_t from, std::size_t to) {
        if (isColoured[to])
            return;
        isColoured[to] = 1;
        std::copy_n(rgba + from * kChannels, kAlpha, rgba + to * kChannels);
        reached.push_back(static_cast<std::uint32_t>(to));
    };
    for (std::size_t next = 0; next < reached.size(); ++next) {
        const std::size_t at = reached[next];
        const std::size_t column = at % width;
        if (column > 0)
            reach(at, at - 1);
        if (column + 1 < width)
            reach(at, at + 1);
        if (at >= width)
            reach(at, at - width);
        if (at + width < count)
            reach(at, at + width);
    }
}

/// The image entity's brightness, contrast and fade, towards the background given as 0xRRGGBB.
PvGiImageAdjustment adjustmentOf(const PvGiPlacedImage& placed, std::uint32_t background)
{
    const Rgba towards = fromRgb(background);
    return {placed.brightness, placed.contrast, placed.fade, {towards.red, towards.green, towards.blue}};
}

/// The window cut to an image of so many columns and rows; the whole image without one.
PvOpenGLPixelWindow windowWithin(const std::optional<PvOpenGLPixelWindow>& window, std::uint32_t columns,
                                 std::uint32_t rows)
{
    if (!window)
        return {.columns = columns, .rows = rows};
    const std::uint32_t column = std::min(window->column, columns);
    const std::uint32_t row = std::min(window->row, rows);
    return {.column = column,
            .row = row,
            .columns = std::min(window->columns, columns - column),
            .rows = std::min(window->rows, rows - row)};
}

} // namespace

PvOpenGLTexels pvOpenGLTexelsOf(const PvGiPlacedImage& placed, const PvOpenGLTexelSettings& settings)
{
    const PvGiRasterImage& image = *placed.image;
    const PvOpenGLPixelWindow window = windowWithin(settings.window, image.widthInPixels(), image.heightInPixels());
    const std::uint32_t sourceWidth = window.columns;
    const std::uint32_t sourceHeight = window.rows;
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
    const TexelSide across(texels.width, sourceWidth, window.column);
    const TexelSide up(texels.height, sourceHeight, window.row);
    std::vector<WeightedSum> sums(texels.width);
    // A row that straddles two rows of texels is summed once for both.
    std::vector<WeightedSum> rowSums(texels.width);
    std::optional<std::uint32_t> rowSummed;
    std::uint8_t* out = texels.rgba.data();
    for (std::uint32_t y = 0; y < texels.height; ++y) {
        std::ranges::fill(sums, WeightedSum{});
        for (const TexelSide::Share row : up.sharesOf(y)) {
            if (rowSummed != row.pixel) {
                reader.readRow(row.pixel);
                for (std::uint32_t x = 0; x < texels.width; ++x)
                    rowSums[x] = reader.sumOf(across.sharesOf(x));
                rowSummed = row.pixel;
            }
            for (std::uint32_t x = 0; x < texels.width; ++x)
                sums[x].add(rowSums[x], row.weight);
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
    if (settings.isFiltered && texels.hasAlpha)
        colourClearTexelsFromTheNearest(texels);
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

PvOpenGLPixelWindow pvPixelsBetween(const PvGePoint2d& from, const PvGePoint2d& to, std::uint32_t columns,
                                    std::uint32_t rows)
{
    // One more pixel on each side, for the samples of a pixel at the edge and a fraction that rounds either way.
    const auto first = [](double fraction, std::uint32_t count) {
        return static_cast<std::uint32_t>(std::clamp(std::floor(fraction * count) - 1.0, 0.0, double(count)));
    };
    const auto end = [](double fraction, std::uint32_t count) {
        return static_cast<std::uint32_t>(std::clamp(std::ceil(fraction * count) + 1.0, 0.0, double(count)));
    };
    const std::uint32_t column = first(from.x, columns);
    const std::uint32_t row = first(from.y, rows);
    return {.column = column,
            .row = row,
            .columns = std::max(end(to.x, columns), column) - column,
            .rows = std::max(end(to.y, rows), row) - row};
}

std::optional<PvOpenGLPixelWindow> pvPixelWindowInPicture(const PvGePoint3d& origin, const PvGeVector3d& across,
                                                          const PvGeVector3d& up, std::uint32_t columns,
                                                          std::uint32_t rows, double pictureWidth, double pictureHeight)
{
    constexpr double kTolerance = 1e-10;
    const double determinant = across.x * up.y - across.y * up.x;
    if (!(std::abs(determinant) > kTolerance) || columns == 0 || rows == 0)
        return std::nullopt;
    // The picture's corners in fractions of the image's sides.
    double fromS = 1.0, toS = 0.0, fromT = 1.0, toT = 0.0;
    for (const auto& [x, y] :
         {std::pair{0.0, 0.0}, {pictureWidth, 0.0}, {0.0, pictureHeight}, {pictureWidth, pictureHeight}}) {
        const double dx = x - origin.x;
        const double dy = y - origin.y;
        const double s = (dx * up.y - dy * up.x) / determinant;
        const double t = (across.x * dy - across.y * dx) / determinant;
        fromS = std::min(fromS, s);
        toS = std::max(toS, s);
        fromT = std::min(fromT, t);
        toT = std::max(toT, t);
    }
    if (!(toS > 0.0 && fromS < 1.0 && toT > 0.0 && fromT < 1.0))
        return std::nullopt;
    const PvOpenGLPixelWindow window = pvPixelsBetween({fromS, fromT}, {toS, toT}, columns, rows);
    if (window.columns == 0 || window.rows == 0 || (window.columns == columns && window.rows == rows))
        return std::nullopt;
    return window;
}

PvOpenGLTexelBlend PvOpenGLTexelSampling::at(double fraction) const
{
    constexpr double kHalf = 0.5;
    const double position = (fraction * imagePixels - first) / count * texels;
    const double last = texels - 1.0;
    const auto clamped = [last](double index) { return static_cast<std::uint32_t>(std::clamp(index, 0.0, last)); };
    if (keepsEdges) {
        const std::uint32_t under = clamped(std::floor(position));
        return {.first = under, .second = under};
    }
    const double below = std::floor(position - kHalf);
    return {.first = clamped(below), .second = clamped(below + 1.0), .secondShare = position - kHalf - below};
}

void pvBlendTexels(const PvOpenGLTexels& texels, const PvOpenGLTexelBlend& across, const PvOpenGLTexelBlend& up,
                   std::uint8_t* to)
{
    const auto texel = [&texels](std::uint32_t row, std::uint32_t column) {
        return texels.rgba.data() + (std::size_t(row) * texels.width + column) * kPvOpenGLBytesPerTexel;
    };
    const std::uint8_t* lowLeft = texel(up.first, across.first);
    const std::uint8_t* lowRight = texel(up.first, across.second);
    const std::uint8_t* highLeft = texel(up.second, across.first);
    const std::uint8_t* highRight = texel(up.second, across.second);
    const double right = across.secondShare;
    const double high = up.secondShare;
    for (std::size_t channel = 0; channel < kPvOpenGLBytesPerTexel; ++channel) {
        const double low = lowLeft[channel] + (lowRight[channel] - lowLeft[channel]) * right;
        const double upper = highLeft[channel] + (highRight[channel] - highLeft[channel]) * right;
        to[channel] = static_cast<std::uint8_t>(std::lround(low + (upper - low) * high));
    }
}

std::uint32_t pvTexelSideToCover(double coveredPixels)
{
    constexpr double kTexelsPerCoveredPixel = 2.0;
    constexpr std::uint32_t kLeastSide = 16;
    constexpr std::uint32_t kLargestSide = 8192;
    const double wanted = std::min(std::ceil(coveredPixels * kTexelsPerCoveredPixel), double(kLargestSide));
    return std::max(static_cast<std::uint32_t>(wanted), kLeastSide);
}

namespace {

/// A convex quadrilateral cut by the sides of a cell: four corners, and one more at most for each side.
using CutPolygon = std::array<PvGePoint2d, 8>;

/// The part of the convex polygon of `count` corners on the side of the line x = `bound` (y where `axis` is 1) that
/// `keepsBelow` says.
int cutAt(const CutPolygon& polygon, int count, int axis, double bound, bool keepsBelow, CutPolygon& kept)
{
    const auto value = [axis](const PvGePoint2d& point) { return axis == 0 ? point.x : point.y; };
    const auto inside = [&](const PvGePoint2d& point) {
        return keepsBelow ? value(point) <= bound : value(point) >= bound;
    };
    int keptCount = 0;
    for (int i = 0; i < count; ++i) {
        const PvGePoint2d& from = polygon[std::size_t(i)];
        const PvGePoint2d& to = polygon[std::size_t((i + 1) % count)];
        if (inside(from))
            kept[std::size_t(keptCount++)] = from;
        if (inside(from) != inside(to)) {
            const double t = (bound - value(from)) / (value(to) - value(from));
            kept[std::size_t(keptCount++)] = {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        }
    }
    return keptCount;
}

} // namespace

double pvAreaInTexel(std::span<const PvGePoint2d, 4> quadrilateral, double column, double row)
{
    CutPolygon first;
    CutPolygon second;
    std::copy(quadrilateral.begin(), quadrilateral.end(), first.begin());
    int count = cutAt(first, 4, 0, column, false, second);
    count = cutAt(second, count, 0, column + 1, true, first);
    count = cutAt(first, count, 1, row, false, second);
    count = cutAt(second, count, 1, row + 1, true, first);
    double twiceArea = 0;
    for (int i = 0; i < count; ++i) {
        const PvGePoint2d& a = first[std::size_t(i)];
        const PvGePoint2d& b = first[std::size_t((i + 1) % count)];
        twiceArea += a.x * b.y - b.x * a.y;
    }
    return std::abs(twiceArea) / 2;
}

int pvTexelSamplesFor(double texelsSpanned)
{
    constexpr int kMostSamplesPerSide = 8;
    constexpr double kSpanTolerance = 0.01;
    if (!(texelsSpanned > 1 + kSpanTolerance))
        return 1;
    return static_cast<int>(std::min(std::ceil(texelsSpanned - kSpanTolerance), double(kMostSamplesPerSide)));
}
