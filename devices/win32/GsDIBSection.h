/// The offscreen surface of the raster devices: rows of pixels in memory, bottom row first, each padded to 4 bytes,
/// blue before green before red, and a colour table for depths that need one.
#pragma once

#include "devices/win32/PvFramebufferBox.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gs/PvGsDCRect.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"

#include <cstdint>
#include <optional>

class PvGiMemoryImage;

/// Refuses a picture's `bytes` where the system has no memory left for them: it would lend them, and end the process as
/// they are written. Throws OutOfMemory, saying how much, when they are more than can be spared of the `available`
/// bytes that the system has left (`pvAvailableMemory`): an eighth is kept for the rest of the conversion, such as the
/// encoded file, and for the pages of the programs that run. Refuses nothing where the system does not say.
void pvRequirePictureMemory(std::uint64_t bytes, std::optional<std::uint64_t> available);

/// Also the raster image through which a device hands its picture out.
class GsDIBSection final : public PvGiRasterImage
{
    PV_DECLARE_CLASS(GsDIBSection, PvGiRasterImage);

    static constexpr std::uint32_t kRowAlignment = 4;

    /// Keeps the pixels when nothing changes. Throws InvalidInput unless both sides are positive and the depth is
    /// one of 1, 2, 4, 8, 16, 24 or 32; OutOfMemory when the rows do not fit in memory, or need more than the system
    /// can spare of what it has left (`pvAvailableMemory`), saying how much.
    void create(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel);
    void destroyBitmap();
    bool isCreated() const { return m_width > 0; }

    std::span<std::uint8_t> bits() { return m_bits; }
    std::span<const std::uint8_t> bits() const { return m_bits; }
    /// Throws InvalidIndex above the top.
    std::span<std::uint8_t> scanLine(std::uint32_t row);

    /// Entries as 0x00BBGGRR; stored blue, green, red, flags.
    void setColorTable(std::span<const PvColorRef> palette);

    /// Takes rows of blue, green, red and alpha bytes, bottom row first and unpadded, at this section's depth: all
    /// four bytes at 32, the first three at 24, five bits a colour at 16, and the nearest entry of the colour table
    /// below 16, by the eye's weights of red, green and blue. They are the rows from `firstRow` up; throws InvalidInput
    /// unless `bgra` holds whole rows, and no more than there are from there.
    void setPixelsFromBgra(std::span<const std::uint8_t> bgra, std::uint32_t firstRow = 0);
    /// Turns the order of the rows over in place, for pixels that were laid out from the top row down.
    void reverseRows();

    /// A copy of the pixels that an area of a device shows, within `within`, when this is the device's picture:
    /// an image of the area's size, 0 wherever the device or `within` does not reach. Throws InvalidInput for an
    /// area without width or height.
    PvSmartPtr<PvGiRasterImage> snapshotOf(const PvGsDCRect& deviceRect, const PvGsDCRect& area,
                                           const PvGsDCRect& within) const;

    // As a raster image. All answer 0 or nothing before the first create.
    std::uint32_t widthInPixels() const override { return m_width; }
    std::uint32_t heightInPixels() const override { return m_height; }
    std::uint32_t bitsPerPixel() const override { return m_bitsPerPixel; }
    PvGiPixelLayout pixelLayout() const override;
    std::span<const std::uint8_t> paletteData() const override { return m_colorTable; }
    std::uint32_t scanLineAlignment() const override { return kRowAlignment; }
    std::size_t scanLineBytes() const override;
    /// Throws InvalidIndex for rows beyond the top or a buffer too small for them.
    void copyScanLines(std::span<std::uint8_t> buffer, std::uint32_t first, std::uint32_t count) const override;
    std::span<const std::uint8_t> scanLineData() const override { return m_bits; }
    SourceKind sourceKind() const override { return SourceKind::Snapshot; }

private:
    void copyArea(const PvFramebufferBox& area, PvGiMemoryImage& to, int toLeft, int toRow) const;

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_bitsPerPixel = 0;
    PvBinaryData m_bits;
    PvBinaryData m_colorTable;
};
