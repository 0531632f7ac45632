#include "tests/import/dwf/w3d/W3dStreamWriter.h"

#include <bit>
#include <stdexcept>
#include <zlib.h>

namespace {

std::vector<std::uint8_t> zlibPacked(const std::vector<std::uint8_t>& body)
{
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib cannot pack a W3D body");
    packed.resize(size);
    return packed;
}

} // namespace

W3dStreamWriter::W3dStreamWriter()
{
    comment("; HSF V6.30 "); // the comment opcode is the first ";" of the header
    opcode(0x49).i32(0);
}

std::vector<std::uint8_t> W3dStreamWriter::bytes(bool closed) const
{
    W3dStreamWriter copy = *this;
    if (copy.m_compressing)
        copy.stopCompression();
    if (closed)
        copy.opcode(0x04);
    return copy.m_plain;
}

W3dStreamWriter& W3dStreamWriter::raw(std::span<const std::uint8_t> bytes)
{
    out().insert(out().end(), bytes.begin(), bytes.end());
    return *this;
}

W3dStreamWriter& W3dStreamWriter::u8(std::uint8_t value)
{
    out().push_back(value);
    return *this;
}

W3dStreamWriter& W3dStreamWriter::u16(std::uint16_t value)
{
    return u8(static_cast<std::uint8_t>(value)).u8(static_cast<std::uint8_t>(value >> 8));
}

W3dStreamWriter& W3dStreamWriter::i32(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    return u16(static_cast<std::uint16_t>(bits)).u16(static_cast<std::uint16_t>(bits >> 16));
}

W3dStreamWriter& W3dStreamWriter::f32(float value)
{
    return i32(std::bit_cast<std::int32_t>(value));
}

W3dStreamWriter& W3dStreamWriter::point(Point p)
{
    return f32(p[0]).f32(p[1]).f32(p[2]);
}

W3dStreamWriter& W3dStreamWriter::name(std::string_view text)
{
    if (text.size() >= 255)
        u8(255).i32(static_cast<std::int32_t>(text.size()));
    else
        u8(static_cast<std::uint8_t>(text.size()));
    return raw({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

W3dStreamWriter& W3dStreamWriter::geometryMask(std::uint32_t mask)
{
    const bool second = mask > 0x7F;
    const bool upper = mask > 0x7FFF;
    u8(static_cast<std::uint8_t>(mask | (second ? 0x80 : 0)));
    if (second)
        u8(static_cast<std::uint8_t>((mask >> 8) | (upper ? 0x80 : 0)));
    if (upper)
        u16(static_cast<std::uint16_t>(mask >> 16));
    return *this;
}

W3dStreamWriter& W3dStreamWriter::opcode(std::uint8_t opcode)
{
    return u8(opcode);
}

W3dStreamWriter& W3dStreamWriter::comment(std::string_view text)
{
    opcode(';');
    raw({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return u8('\n');
}

W3dStreamWriter& W3dStreamWriter::startCompression()
{
    opcode('Z');
    m_compressing = true;
    return *this;
}

W3dStreamWriter& W3dStreamWriter::stopCompression()
{
    opcode('z');
    m_compressing = false;
    const std::vector<std::uint8_t> packed = zlibPacked(m_body);
    m_body.clear();
    return raw(packed);
}

W3dStreamWriter& W3dStreamWriter::openSegment(std::string_view segment)
{
    return opcode(0x28).name(segment);
}

W3dStreamWriter& W3dStreamWriter::closeSegment()
{
    return opcode(0x29);
}

W3dStreamWriter& W3dStreamWriter::referenceSegment(std::string_view segment, std::uint8_t code)
{
    return opcode(code).name(segment);
}

W3dStreamWriter& W3dStreamWriter::colourRgb(std::uint32_t mask, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return opcode(0x7E).geometryMask(mask).u8(red).u8(green).u8(blue);
}

W3dStreamWriter& W3dStreamWriter::colour(std::uint32_t mask, std::array<float, 3> diffuse)
{
    return opcode(0x22).geometryMask(mask).u8(1).f32(diffuse[0]).f32(diffuse[1]).f32(diffuse[2]);
}

W3dStreamWriter& W3dStreamWriter::visibility(std::uint32_t mask, std::uint32_t value)
{
    return opcode(0x56).geometryMask(mask).geometryMask(value);
}

W3dStreamWriter& W3dStreamWriter::matrix(const std::array<float, 12>& rows)
{
    opcode(0x25);
    for (const float value : rows)
        f32(value);
    return *this;
}

W3dStreamWriter& W3dStreamWriter::translation(float x, float y, float z)
{
    return matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z});
}

W3dStreamWriter& W3dStreamWriter::enumerated(std::uint8_t code, std::uint8_t value)
{
    return opcode(code).u8(value);
}

W3dStreamWriter& W3dStreamWriter::size(std::uint8_t code, float value, std::uint8_t units)
{
    opcode(code).f32(value);
    return value < 0 ? u8(units) : *this;
}

W3dStreamWriter& W3dStreamWriter::textFont(const Font& font)
{
    const auto word = [this](std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        if (value & 0x8000)
            u16(static_cast<std::uint16_t>(value >> 16));
    };
    opcode(0x46);
    word(font.mask);
    word(font.value);
    if (font.mask & 0x1)
        name(font.name);
    if (font.mask & 0x2)
        f32(font.size).u8(0);
    if (font.mask & 0x10)
        f32(font.rotation);
    if (font.mask & 0x40)
        f32(font.widthScale);
    if (font.mask & 0x100)
        f32(font.extraSpace).u8(0);
    return *this;
}

W3dStreamWriter& W3dStreamWriter::userOptions(std::string_view options)
{
    return opcode(0x55).name(options);
}

W3dStreamWriter& W3dStreamWriter::reopenSegment(std::int32_t index)
{
    return opcode(0x73).i32(index);
}

W3dStreamWriter& W3dStreamWriter::clipRectangle(std::array<float, 4> rectangle)
{
    opcode(0x6F).u8(0);
    for (const float value : rectangle)
        f32(value);
    return *this;
}

W3dStreamWriter& W3dStreamWriter::clipRegion(const std::vector<Point>& points)
{
    opcode(0x4F).u8(0).i32(static_cast<std::int32_t>(points.size()));
    for (const Point& p : points)
        point(p);
    return *this;
}

W3dStreamWriter& W3dStreamWriter::camera(std::uint8_t code, std::uint8_t projection, Point position, Point target,
                                         Point up, float width, float height, std::string_view cameraName)
{
    return opcode(code).u8(projection).point(position).point(target).point(up).f32(width).f32(height).name(cameraName);
}

W3dStreamWriter& W3dStreamWriter::line(Point start, Point end)
{
    return opcode(0x6C).point(start).point(end);
}

W3dStreamWriter& W3dStreamWriter::polypoint(std::uint8_t code, const std::vector<Point>& points)
{
    opcode(code).i32(static_cast<std::int32_t>(points.size()));
    for (const Point& p : points)
        point(p);
    return *this;
}

W3dStreamWriter& W3dStreamWriter::circle(std::uint8_t code, Point start, Point middle, Point end)
{
    return opcode(code).point(start).point(middle).point(end);
}

W3dStreamWriter& W3dStreamWriter::ellipse(Point centre, Point major, Point minor)
{
    return opcode(0x45).point(centre).point(major).point(minor);
}

W3dStreamWriter& W3dStreamWriter::ellipticalArc(Point centre, Point major, Point minor, float start, float end)
{
    return opcode(0x65).point(centre).point(major).point(minor).f32(start).f32(end);
}

W3dStreamWriter& W3dStreamWriter::nurbsCurve(std::uint8_t degree, const std::vector<Point>& points,
                                             const std::vector<float>& weights, const std::vector<float>& knots)
{
    const std::uint8_t options = (weights.empty() ? 0 : 0x1) | (knots.empty() ? 0 : 0x2);
    opcode(0x4E).u8(options).u8(degree).i32(static_cast<std::int32_t>(points.size()));
    for (const Point& p : points)
        point(p);
    for (const float w : weights)
        f32(w);
    for (const float k : knots)
        f32(k);
    return *this;
}

W3dStreamWriter& W3dStreamWriter::mesh(std::int32_t rows, std::int32_t columns, const std::vector<Point>& points)
{
    opcode(0x4D).i32(rows).i32(columns);
    for (const Point& p : points)
        point(p);
    return *this;
}

W3dStreamWriter& W3dStreamWriter::text(Point position, std::string_view string)
{
    opcode(0x54).point(position).i32(static_cast<std::int32_t>(string.size()));
    return raw({reinterpret_cast<const std::uint8_t*>(string.data()), string.size()});
}

W3dStreamWriter& W3dStreamWriter::textWithEncoding(Point position, std::uint8_t encoding, std::string_view string)
{
    opcode(0x78).point(position).u8(encoding).i32(static_cast<std::int32_t>(string.size()));
    return raw({reinterpret_cast<const std::uint8_t*>(string.data()), string.size()});
}

W3dStreamWriter& W3dStreamWriter::shell(const std::vector<Point>& points, const std::vector<std::int32_t>& faces)
{
    opcode(0x53).u8(0).i32(static_cast<std::int32_t>(points.size()));
    for (const Point& p : points)
        point(p);
    i32(static_cast<std::int32_t>(faces.size()));
    for (const std::int32_t entry : faces)
        i32(entry);
    return *this;
}

W3dStreamWriter& W3dStreamWriter::compressedShell(std::uint8_t form, std::int32_t pointCount, std::size_t packedSize)
{
    const std::vector<std::uint8_t> packed(packedSize, 0xAB);
    opcode(0x53).u8(form);
    if (form & 0x80)
        u16(0);
    if (form & 0x01) {
        i32(pointCount).i32(static_cast<std::int32_t>(packedSize)).raw(packed);
    } else {
        i32(pointCount);
        for (std::int32_t i = 0; i < pointCount; ++i)
            point({static_cast<float>(i), 0, 0});
    }
    if (form & (0x02 | 0x40))
        return i32(static_cast<std::int32_t>(packedSize)).raw(packed);
    if (form & 0x04) {
        i32(2).i32(0).i32(0);
        return *this;
    }
    return i32(0);
}
