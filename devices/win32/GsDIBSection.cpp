#include "devices/win32/GsDIBSection.h"

#include "devices/win32/PvFramebufferBox.h"

#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/runtime/PvError.h"
#include "platform/PvPlatformMemory.h"

#include <new>
#include <unordered_map>

PV_DEFINE_CLASS(GsDIBSection);

namespace {

constexpr std::int32_t kDepths[] = {1, 2, 4, 8, 16, 24, 32};
constexpr std::uint32_t kTrueColorDepth = 24;
constexpr std::uint32_t kFiveBitsEachDepth = 16;
constexpr std::size_t kColorTableEntryBytes = 4;
constexpr std::size_t kBgraBytes = 4;
constexpr int kBitsPerByte = 8;
constexpr int kFiveBitShift = 3;

/// The weights by which the eye tells colours apart, in hundredths.
int distance(const std::uint8_t* bgr, const std::uint8_t* entry)
{
    const int blue = bgr[0] - entry[0];
    const int green = bgr[1] - entry[1];
    const int red = bgr[2] - entry[2];
    return 30 * red * red + 59 * green * green + 11 * blue * blue;
}

bool isSupportedDepth(std::int32_t bitsPerPixel)
{
    return std::find(std::begin(kDepths), std::end(kDepths), bitsPerPixel) != std::end(kDepths);
}

} // namespace

void pvRequirePictureMemory(std::uint64_t bytes, std::optional<std::uint64_t> available)
{
    constexpr double kBytesPerGigabyte = 1e9;
    constexpr std::uint64_t kKeptShare = 8;
    if (!available)
        return;
    const std::uint64_t spared = *available - *available / kKeptShare;
    if (bytes > spared)
        throw PvError(PvResult::OutOfMemory,
                      pvFormat(u"The picture needs %.1f GB of memory, and no more than %.1f GB can be spared for it",
                               double(bytes) / kBytesPerGigabyte, double(spared) / kBytesPerGigabyte));
}

void GsDIBSection::create(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel)
{
    if (width <= 0 || height <= 0 || !isSupportedDepth(bitsPerPixel))
        pvThrowError(PvResult::InvalidInput);
    const auto newWidth = static_cast<std::uint32_t>(width);
    const auto newHeight = static_cast<std::uint32_t>(height);
    const auto newDepth = static_cast<std::uint32_t>(bitsPerPixel);
    if (newWidth == m_width && newHeight == m_height && newDepth == m_bitsPerPixel)
        return;

    destroyBitmap();
    const std::size_t rowBytes = alignedScanLineBytes(newWidth, newDepth, kRowAlignment);
    pvRequirePictureMemory(std::uint64_t{rowBytes} * newHeight, pvAvailableMemory());
    try {
        m_bits.assign(rowBytes * newHeight, 0);
    } catch (const std::bad_alloc&) {
        pvThrowError(PvResult::OutOfMemory);
    }
    m_width = newWidth;
    m_height = newHeight;
    m_bitsPerPixel = newDepth;
}

void GsDIBSection::destroyBitmap()
{
    m_bits = {};
    m_width = m_height = m_bitsPerPixel = 0;
}

std::span<std::uint8_t> GsDIBSection::scanLine(std::uint32_t row)
{
    if (row >= m_height)
        pvThrowError(PvResult::InvalidIndex);
    const std::size_t rowBytes = scanLineBytes();
    return std::span(m_bits).subspan(row * rowBytes, rowBytes);
}

void GsDIBSection::setColorTable(std::span<const PvColorRef> palette)
{
    m_colorTable.resize(palette.size() * kColorTableEntryBytes);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const PvColorRef color = palette[i];
        std::uint8_t* const entry = m_colorTable.data() + i * kColorTableEntryBytes;
        entry[0] = static_cast<std::uint8_t>(color >> 16);
        entry[1] = static_cast<std::uint8_t>(color >> 8);
        entry[2] = static_cast<std::uint8_t>(color);
        entry[3] = static_cast<std::uint8_t>(color >> 24);
    }
}

/// With a colour table, the layout of its entries.
void GsDIBSection::setPixelsFromBgra(std::span<const std::uint8_t> bgra, std::uint32_t firstRow)
{
    const std::size_t bgraRowBytes = std::size_t{m_width} * kBgraBytes;
    if (bgraRowBytes == 0 || bgra.size() % bgraRowBytes != 0 || firstRow > m_height ||
        bgra.size() / bgraRowBytes > m_height - firstRow)
        pvThrowError(PvResult::InvalidInput);
    const auto rows = static_cast<std::uint32_t>(bgra.size() / bgraRowBytes);
    const std::size_t entries = m_colorTable.size() / kColorTableEntryBytes;
    if (m_bitsPerPixel < kFiveBitsEachDepth && entries == 0)
        pvThrowError(PvResult::InvalidIndex);

    // A drawing has few colours: each is looked up in the table once.
    std::unordered_map<std::uint32_t, std::uint8_t> nearest;
    const auto indexOf = [&](const std::uint8_t* pixel) {
        const std::uint32_t key = pixel[0] | pixel[1] << 8 | pixel[2] << 16;
        const auto [found, isNew] = nearest.try_emplace(key, 0);
        if (isNew) {
            int best = std::numeric_limits<int>::max();
            for (std::size_t i = 0; i < entries && i < (std::size_t{1} << m_bitsPerPixel); ++i) {
                const int d = distance(pixel, m_colorTable.data() + i * kColorTableEntryBytes);
                if (d < best) {
                    best = d;
                    found->second = static_cast<std::uint8_t>(i);
                }
            }
        }
        return found->second;
    };

    const std::size_t rowBytes = scanLineBytes();
    std::fill_n(m_bits.begin() + static_cast<std::ptrdiff_t>(firstRow * rowBytes), rows * rowBytes, 0);
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::uint8_t* const row = m_bits.data() + (firstRow + y) * rowBytes;
        const std::uint8_t* pixel = bgra.data() + y * bgraRowBytes;
        for (std::uint32_t x = 0; x < m_width; ++x, pixel += kBgraBytes) {
            if (m_bitsPerPixel >= kTrueColorDepth) {
                const std::size_t bytes = m_bitsPerPixel / kBitsPerByte;
                std::copy_n(pixel, bytes, row + x * bytes);
                continue;
            }
            if (m_bitsPerPixel == kFiveBitsEachDepth) {
                const auto word = static_cast<std::uint16_t>(
                    (pixel[2] >> kFiveBitShift) << 10 | (pixel[1] >> kFiveBitShift) << 5 | pixel[0] >> kFiveBitShift);
                row[x * 2] = static_cast<std::uint8_t>(word);
                row[x * 2 + 1] = static_cast<std::uint8_t>(word >> 8);
                continue;
            }
            // The first pixel of a byte is in its high bits.
            const std::size_t bit = std::size_t{x} * m_bitsPerPixel;
            const auto shift = static_cast<unsigned>(kBitsPerByte - m_bitsPerPixel - bit % kBitsPerByte);
            row[bit / kBitsPerByte] |= static_cast<std::uint8_t>(indexOf(pixel) << shift);
        }
    }
}

void GsDIBSection::reverseRows()
{
    const std::size_t rowBytes = scanLineBytes();
    for (std::uint32_t low = 0, high = m_height; low + 1 < high; ++low, --high) {
        const auto bottom = m_bits.begin() + static_cast<std::ptrdiff_t>(low * rowBytes);
        const auto top = m_bits.begin() + static_cast<std::ptrdiff_t>((high - 1) * rowBytes);
        std::swap_ranges(bottom, bottom + static_cast<std::ptrdiff_t>(rowBytes), top);
    }
}

PvGiPixelLayout GsDIBSection::pixelLayout() const
{
    static constexpr PvGiPixelLayout kColorTableEntry{16, 8, 8, 8, 0, 8, 0, 0, 32};
    static constexpr PvGiPixelLayout kFiveBitsEach{10, 5, 5, 5, 0, 5, 0, 0, 16};
    if (m_bitsPerPixel > kTrueColorDepth)
        return PvGiPixelLayout::bgra();
    if (m_bitsPerPixel == kTrueColorDepth)
        return PvGiPixelLayout::bgr();
    return m_bitsPerPixel == kFiveBitsEachDepth ? kFiveBitsEach : kColorTableEntry;
}

std::size_t GsDIBSection::scanLineBytes() const
{
    return m_width == 0 ? 0 : alignedScanLineBytes(m_width, m_bitsPerPixel, kRowAlignment);
}

void GsDIBSection::copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const
{
    const std::size_t rowBytes = scanLineBytes();
    if (first > m_height || count > m_height - first || buffer.size() < rowBytes * count)
        pvThrowError(PvResult::InvalidIndex);
    std::copy_n(m_bits.begin() + static_cast<std::ptrdiff_t>(first * rowBytes), rowBytes * count, buffer.begin());
}

/// The snapshot has the area's size and this picture's depth, palette and pixel layout, or 24 bits when there is no
/// picture; what the picture does not show there stays 0.
PvSmartPtr<PvGiRasterImage> GsDIBSection::snapshotOf(const PvGsDCRect& deviceRect, const PvGsDCRect& area,
                                                     const PvGsDCRect& within) const
{
    const PvGsDCRect requested = area.normalized();
    const std::int64_t width = std::int64_t{requested.max.x} - requested.min.x;
    const std::int64_t height = std::int64_t{requested.max.y} - requested.min.y;
    if (width <= 0 || height <= 0)
        pvThrowError(PvResult::InvalidInput);
    const bool hasPicture = isCreated();
    auto snapshot = pvCreate<PvGiMemoryImage>(
        PvGiMemoryImage::Format{.width = static_cast<std::uint32_t>(width),
                                .height = static_cast<std::uint32_t>(height),
                                .bitsPerPixel = hasPicture ? m_bitsPerPixel : kTrueColorDepth,
                                .layout = hasPicture ? pixelLayout() : PvGiPixelLayout::bgr(),
                                .palette = PvBinaryData(paletteData().begin(), paletteData().end()),
                                .sourceKind = PvGiRasterImage::SourceKind::Snapshot});

    const PvGsDCRect shown = requested.intersectWith(deviceRect.normalized()).intersectWith(within.normalized());
    if (!hasPicture || shown.isNull())
        return snapshot;
    const auto pictureWidth = static_cast<int>(m_width);
    const auto pictureHeight = static_cast<int>(m_height);
    const std::optional<PvFramebufferBox> from =
        pvFramebufferBox(deviceRect, pictureWidth, pictureHeight, PvGsDCRectDouble::from(shown));
    const std::optional<PvFramebufferBox> place =
        pvFramebufferPlace(deviceRect, pictureWidth, pictureHeight, PvGsDCRectDouble::from(requested));
    if (from && place)
        copyArea(*from, *snapshot, from->left - place->left, from->bottom - place->bottom);
    return snapshot;
}

/// Cut to what fits in `to`.
void GsDIBSection::copyArea(const PvFramebufferBox& area, PvGiMemoryImage& to, int toLeft, int toRow) const
{
    const std::size_t depth = m_bitsPerPixel;
    const auto width =
        static_cast<std::size_t>(std::max(0, std::min(area.width, static_cast<int>(to.widthInPixels()) - toLeft)));
    const int rows = std::min(area.height, static_cast<int>(to.heightInPixels()) - toRow);
    for (int row = 0; row < rows; ++row) {
        const std::span<const std::uint8_t> from =
            std::span<const std::uint8_t>(m_bits).subspan(std::size_t(area.bottom + row) * scanLineBytes());
        const std::span<std::uint8_t> into = to.scanLine(static_cast<std::uint32_t>(toRow + row));
        const std::size_t fromBit = std::size_t(area.left) * depth;
        const std::size_t intoBit = std::size_t(toLeft) * depth;
        if (depth % kBitsPerByte == 0) {
            std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(fromBit / kBitsPerByte),
                        width * depth / kBitsPerByte,
                        into.begin() + static_cast<std::ptrdiff_t>(intoBit / kBitsPerByte));
            continue;
        }
        // Pixels of less than a byte are packed from the high bit down.
        for (std::size_t bit = 0; bit < width * depth; ++bit) {
            const std::size_t source = fromBit + bit;
            const std::size_t target = intoBit + bit;
            const auto mask = [](std::size_t at) { return static_cast<std::uint8_t>(0x80 >> (at % kBitsPerByte)); };
            if (from[source / kBitsPerByte] & mask(source))
                into[target / kBitsPerByte] |= mask(target);
            else
                into[target / kBitsPerByte] &= static_cast<std::uint8_t>(~mask(target));
        }
    }
}
