#include "import/dwf/w2d/reader/W2dOpcodes.h"

namespace {

/// Bits of the binary font's field mask, in the order of the fields.
enum FontField : std::uint16_t {
    kFontName = 0x001,
    kFontCharset = 0x002,
    kFontPitch = 0x004,
    kFontFamily = 0x008,
    kFontStyle = 0x010,
    kFontHeight = 0x020,
    kFontRotation = 0x040,
    kFontWidthScale = 0x080,
    kFontSpacing = 0x100,
    kFontOblique = 0x200,
    kFontFlags = 0x400,
};

} // namespace

// The single-byte opcodes with a body

void W2dBinaryOpcodes::font(W2dReader& r)
{
    W2dFont& font = r.m_rendition.font;
    const auto fields = r.number<std::uint16_t>();
    if (fields & kFontName)
        font.name = r.binaryString();
    if (fields & kFontCharset)
        font.charset = r.byte();
    if (fields & kFontPitch)
        font.pitch = r.byte();
    if (fields & kFontFamily)
        font.family = r.byte();
    if (fields & kFontStyle) {
        font.bold = r.byte();
        font.italic = r.byte();
        font.underline = r.byte();
    }
    if (fields & kFontHeight)
        font.height = r.number<std::int32_t>();
    if (fields & kFontRotation)
        font.rotation = r.number<std::uint16_t>();
    if (fields & kFontWidthScale)
        font.widthScale = r.number<std::uint16_t>();
    if (fields & kFontSpacing)
        font.spacing = r.number<std::uint16_t>();
    if (fields & kFontOblique)
        font.oblique = r.number<std::uint16_t>();
    if (fields & kFontFlags)
        font.flags = r.number<std::int32_t>();
    r.m_actions.fontAction(font);
}

void W2dBinaryOpcodes::contourSet(W2dReader& r, bool relative16)
{
    const std::size_t pointSize = relative16 ? kPoint16Size : kPoint32Size;
    W2dContourSet set;
    const std::size_t contours = r.checkedCount(r.number<std::uint32_t>(), sizeof(std::int32_t));
    set.counts.resize(contours);
    std::uint64_t total = 0;
    for (std::int32_t& count : set.counts) {
        count = r.number<std::int32_t>();
        if (count < 0)
            throw W2dStreamError{"a contour has a negative point count", r.m_position - sizeof(std::int32_t)};
        total += static_cast<std::uint64_t>(count);
    }
    r.checkedCount(total, pointSize);
    set.points = relative16 ? r.relativePoints16(total) : r.relativePoints32(total);
    r.m_actions.contourSetAction(set);
}

void W2dBinaryOpcodes::gouraud(W2dReader& r, bool triangles)
{
    constexpr std::size_t kPairSize = kPoint32Size + sizeof(W2dRgba);
    const std::size_t count = r.checkedCount(r.number<std::uint32_t>(), kPairSize);
    W2dGouraudSet set;
    set.points.reserve(count);
    set.colours.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        set.points.push_back(r.relativePoint32());
        set.colours.push_back(r.number<std::uint32_t>());
    }
    if (triangles)
        r.m_actions.gouraudPolytriangleAction(W2dGouraudPolytriangle{std::move(set)});
    else
        r.m_actions.gouraudPolylineAction(W2dGouraudPolyline{std::move(set)});
}

void W2dBinaryOpcodes::text(W2dReader& r, bool withBounds)
{
    W2dText text;
    text.position = r.relativePoint32();
    if (r.m_options.measuring) {
        text.length = r.skipBinaryString();
    } else {
        r.textString(text);
    }
    if (withBounds) {
        std::array<W2dPoint, 4> corners;
        for (W2dPoint& corner : corners)
            corner = r.relativePoint32();
        text.bounds = corners;
    }
    r.m_actions.textAction(std::move(text));
}

void W2dBinaryOpcodes::colourMap(W2dReader& r, std::size_t end)
{
    const std::size_t count = r.shortCount();
    if (count * sizeof(W2dRgba) > end - r.m_position)
        throw W2dStreamError{"a colour map holds fewer colours than its count", r.m_position};
    r.m_rendition.colourMap.resize(count);
    for (W2dRgba& colour : r.m_rendition.colourMap)
        colour = r.number<std::uint32_t>();
}

void W2dBinaryOpcodes::image(W2dReader& r, std::uint8_t format, std::size_t end)
{
    W2dImage image;
    image.format = format;
    image.pngGroup4 = isPngGroup4(format);
    image.columns = r.number<std::uint16_t>();
    image.rows = r.number<std::uint16_t>();
    image.minCorner = r.relativePoint32();
    image.maxCorner = r.relativePoint32();
    image.identifier = r.number<std::int32_t>();
    if (hasColourMap(format)) {
        const std::size_t count = r.shortCount();
        if (count * sizeof(W2dRgba) > end - r.m_position)
            throw W2dStreamError{"an image's colour map holds fewer colours than its count", r.m_position};
        image.colourMap.resize(count);
        for (W2dRgba& colour : image.colourMap)
            colour = r.number<std::uint32_t>();
    }
    const auto size = r.number<std::uint32_t>();
    if (size > end - r.m_position)
        throw W2dStreamError{"an image's data is larger than its object", r.m_position};
    image.data.assign(r.m_bytes.begin() + static_cast<std::ptrdiff_t>(r.m_position),
                      r.m_bytes.begin() + static_cast<std::ptrdiff_t>(r.m_position + size));
    r.m_position += size;
    r.m_actions.imageAction(image);
}

bool W2dBinaryOpcodes::hasColourMap(std::uint8_t format)
{
    return format == static_cast<std::uint8_t>(W2dImageFormat::Bitonal) ||
           format == static_cast<std::uint8_t>(W2dImageFormat::Indexed) ||
           format == static_cast<std::uint8_t>(W2dImageFormat::Mapped);
}

bool W2dBinaryOpcodes::isPngGroup4(std::uint8_t format)
{
    return format == static_cast<std::uint8_t>(W2dImageFormat::Png) ||
           format == static_cast<std::uint8_t>(W2dImageFormat::Group4X);
}
