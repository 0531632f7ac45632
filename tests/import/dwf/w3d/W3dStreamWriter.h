/// Writes W3D streams for tests, record by record, in the forms that the model import reads: a test states a model
/// segment by segment. Between `startCompression` and `stopCompression` the records go into a zlib body.
#pragma once

#include "kernel/runtime/PvArray.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class W3dStreamWriter
{
public:
    using Point = std::array<float, 3>;

    /// Begins with the header comment and the file information.
    W3dStreamWriter();

    /// The stream so far, with the termination record after it when `closed`. An open body is closed first.
    std::vector<std::uint8_t> bytes(bool closed = true) const;
    /// The bytes written so far, for tests that cut the stream after a record (outside a compressed body).
    std::size_t size() const { return m_plain.size(); }

    W3dStreamWriter& raw(std::span<const std::uint8_t> bytes);
    W3dStreamWriter& opcode(std::uint8_t opcode);
    W3dStreamWriter& comment(std::string_view text);
    W3dStreamWriter& startCompression();
    W3dStreamWriter& stopCompression();

    W3dStreamWriter& openSegment(std::string_view name);
    W3dStreamWriter& closeSegment();
    /// Opcode 0x3C (include) or 0x7B (style).
    W3dStreamWriter& referenceSegment(std::string_view name, std::uint8_t opcode = 0x3C);
    W3dStreamWriter& colourRgb(std::uint32_t mask, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    W3dStreamWriter& colour(std::uint32_t mask, std::array<float, 3> diffuse);
    W3dStreamWriter& visibility(std::uint32_t mask, std::uint32_t value);
    /// Four rows of three values; the translation is the fourth row.
    W3dStreamWriter& matrix(const std::array<float, 12>& rows);
    W3dStreamWriter& translation(float x, float y, float z);
    W3dStreamWriter& enumerated(std::uint8_t opcode, std::uint8_t value);
    W3dStreamWriter& size(std::uint8_t opcode, float value, std::uint8_t units = 0);
    /// Data options in the order that the reader takes them: name, size, rotation, width scale, extra space.
    struct Font {
        std::uint32_t mask = 0;
        std::uint32_t value = 0;
        std::string name;
        float size = 0;
        float rotation = 0;
        float widthScale = 1;
        float extraSpace = 0;
    };
    W3dStreamWriter& textFont(const Font& font);
    W3dStreamWriter& userOptions(std::string_view options);
    W3dStreamWriter& reopenSegment(std::int32_t index);
    W3dStreamWriter& clipRectangle(std::array<float, 4> rectangle);
    W3dStreamWriter& clipRegion(const std::vector<Point>& points);
    W3dStreamWriter& camera(std::uint8_t opcode, std::uint8_t projection, Point position, Point target, Point up,
                            float width, float height, std::string_view name);

    W3dStreamWriter& line(Point start, Point end);
    /// Opcode 0x4C (polyline) or 0x47 (polygon).
    W3dStreamWriter& polypoint(std::uint8_t opcode, const std::vector<Point>& points);
    /// Opcode 0x43, 0x63, 0x5C or 0x77.
    W3dStreamWriter& circle(std::uint8_t opcode, Point start, Point middle, Point end);
    W3dStreamWriter& ellipse(Point centre, Point major, Point minor);
    W3dStreamWriter& ellipticalArc(Point centre, Point major, Point minor, float start, float end);
    W3dStreamWriter& nurbsCurve(std::uint8_t degree, const std::vector<Point>& points,
                                const std::vector<float>& weights, const std::vector<float>& knots);
    W3dStreamWriter& mesh(std::int32_t rows, std::int32_t columns, const std::vector<Point>& points);
    W3dStreamWriter& text(Point position, std::string_view string);
    W3dStreamWriter& textWithEncoding(Point position, std::uint8_t encoding, std::string_view bytes);
    W3dStreamWriter& shell(const std::vector<Point>& points, const std::vector<std::int32_t>& faces);
    /// A shell whose points (or faces) are in a form that is passed over: `form` is the form byte.
    W3dStreamWriter& compressedShell(std::uint8_t form, std::int32_t pointCount, std::size_t packedSize);

    // Values in the stream's encoding, for records written by hand.
    W3dStreamWriter& u8(std::uint8_t value);
    W3dStreamWriter& u16(std::uint16_t value);
    W3dStreamWriter& i32(std::int32_t value);
    W3dStreamWriter& f32(float value);
    W3dStreamWriter& point(Point p);
    W3dStreamWriter& name(std::string_view text);
    W3dStreamWriter& geometryMask(std::uint32_t mask);

private:
    std::vector<std::uint8_t>& out() { return m_compressing ? m_body : m_plain; }

    std::vector<std::uint8_t> m_plain;
    std::vector<std::uint8_t> m_body;
    bool m_compressing = false;
};
