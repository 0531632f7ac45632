#include "devices/win32/GsDIBSection.h"

#include "kernel/runtime/PvError.h"

#include <new>

PV_DEFINE_CLASS(GsDIBSection);

namespace {

constexpr std::int32_t kDepths[] = {1, 2, 4, 8, 16, 24, 32};
constexpr std::uint32_t kTrueColorDepth = 24;
constexpr std::uint32_t kFiveBitsEachDepth = 16;
constexpr std::size_t kColorTableEntryBytes = 4;

bool isSupportedDepth(std::int32_t bitsPerPixel)
{
    return std::find(std::begin(kDepths), std::end(kDepths), bitsPerPixel) != std::end(kDepths);
}

} // namespace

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
