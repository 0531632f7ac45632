#include "import/dwf/w2d/images/W2dImageBytes.h"

#include "import/dwf/w2d/images/EmbeddedImageDef.h"

#include "kernel/runtime/streams/PvMemoryStream.h"

#include <algorithm>

namespace {

struct FormatEntry {
    W2dImageFormat format;
    std::u16string_view extension;
    bool storedAsIs;
    bool transparent;
};

constexpr FormatEntry kFormats[] = {
    {W2dImageFormat::Bitonal, u".bmp", true, false},  {W2dImageFormat::Group3X, u".g3x", true, false},
    {W2dImageFormat::Indexed, u".bmp", false, false}, {W2dImageFormat::Mapped, u".bmp", false, false},
    {W2dImageFormat::Rgb, u".bmp", false, false},     {W2dImageFormat::Rgba, u".bmp", false, true},
    {W2dImageFormat::Jpeg, u".jpg", true, false},     {W2dImageFormat::Group4, u".tif", true, true},
    {W2dImageFormat::Png, u".png", true, true},       {W2dImageFormat::Group4X, u".tif", true, true},
};

const FormatEntry* entryOf(std::uint8_t format)
{
    const auto* found = std::ranges::find_if(
        kFormats, [&](const FormatEntry& e) { return static_cast<std::uint8_t>(e.format) == format; });
    return found == std::end(kFormats) ? nullptr : found;
}

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBmpHeadersSize = kFileHeaderSize + kInfoHeaderSize;

std::size_t bytesPerPixel(std::uint8_t format)
{
    switch (static_cast<W2dImageFormat>(format)) {
    case W2dImageFormat::Rgb: return 3;
    case W2dImageFormat::Rgba: return 4;
    default: return 1;
    }
}

} // namespace

std::u16string_view imageFileExtension(std::uint8_t format)
{
    const FormatEntry* entry = entryOf(format);
    return entry ? entry->extension : std::u16string_view();
}

void setImageDefExtension(EmbeddedImageDef& definition, std::uint8_t format)
{
    definition.setExtension(PvString(imageFileExtension(format)));
}

bool imageShowsTransparent(std::uint8_t format)
{
    const FormatEntry* entry = entryOf(format);
    return entry && entry->transparent;
}

PvSmartPtr<PvStreamBuf> imageToBmpStream(const W2dImage& image)
{
    constexpr std::size_t kPageSize = 2048;
    auto stream = pvCreate<PvMemoryStream>(kPageSize);
    const FormatEntry* entry = entryOf(image.format);
    if (entry && entry->storedAsIs) {
        stream->putBytes(image.data);
        stream->rewind();
        return stream;
    }

    const std::size_t depth = bytesPerPixel(image.format);
    const std::size_t rowBytes = std::size_t{image.columns} * depth;
    const std::size_t padding = 3 - (rowBytes + 3) % 4;
    const std::size_t rows = image.rows;
    if (rowBytes * rows > image.data.size())
        return nullptr; // the pixels would be read past the data
    const auto paletteBytes = static_cast<std::uint32_t>(4 * image.colourMap.size());

    stream->putBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("BM"), 2));
    stream->write(static_cast<std::uint32_t>(rows * (rowBytes + padding) + paletteBytes + kBmpHeadersSize));
    stream->write(std::uint32_t{0});
    stream->write(paletteBytes + kBmpHeadersSize);
    stream->write(kInfoHeaderSize);
    stream->write(static_cast<std::int32_t>(image.columns));
    stream->write(static_cast<std::int32_t>(image.rows));
    stream->write(std::uint16_t{1});
    stream->write(static_cast<std::uint16_t>(8 * depth));
    for (int field = 0; field < 6; ++field) // compression, image size, resolutions, colours used and important
        stream->write(std::uint32_t{0});
    for (const W2dRgba colour : image.colourMap)
        stream->write(colour); // 0xAARRGGBB stored little-endian is the palette's blue, green, red, reserved

    // BMP rows run from the bottom up, and its pixels are blue, green, red where the W2D ones are red, green, blue.
    std::vector<std::uint8_t> row(rowBytes + padding, 0);
    for (std::size_t r = rows; r-- > 0;) {
        const std::uint8_t* source = image.data.data() + r * rowBytes;
        if (depth == 1) {
            std::copy_n(source, rowBytes, row.begin());
        } else {
            for (std::size_t c = 0; c < image.columns; ++c) {
                const std::uint8_t* pixel = source + c * depth;
                std::uint8_t* target = row.data() + c * depth;
                target[0] = pixel[2];
                target[1] = pixel[1];
                target[2] = pixel[0];
                if (depth == 4)
                    target[3] = pixel[3];
            }
        }
        stream->putBytes(row);
    }
    stream->rewind();
    return stream;
}
