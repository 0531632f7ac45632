#include "kernel/gi/raster/PvGiMemoryImage.h"

PvGiMemoryImage::PvGiMemoryImage(Format format) : m_format(std::move(format))
{
    if (heightInPixels() > 0 && scanLineBytes() > m_pixels.max_size() / heightInPixels())
        pvThrowError(PvResult::OutOfMemory);
    m_pixels.resize(scanLineBytes() * heightInPixels());
}

std::span<std::uint8_t> PvGiMemoryImage::scanLine(std::uint32_t row)
{
    if (row >= heightInPixels())
        pvThrowError(PvResult::InvalidIndex);
    return pixels().subspan(row * scanLineBytes(), scanLineBytes());
}

void PvGiMemoryImage::copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const
{
    if (first > heightInPixels() || count > heightInPixels() - first || buffer.size() < scanLineBytes() * count)
        pvThrowError(PvResult::InvalidIndex);
    std::copy_n(m_pixels.begin() + first * scanLineBytes(), count * scanLineBytes(), buffer.begin());
}
