#include "tests/import/dwf/w2d/W2dStreamWriter.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

W2dStreamWriter::W2dStreamWriter(Form form) : m_form(form)
{
    ascii("(W2D V06.00)");
}

std::vector<std::uint8_t> W2dStreamWriter::bytes(bool closed) const
{
    std::vector<std::uint8_t> result = m_bytes;
    if (closed) {
        constexpr std::string_view kEnd = "(EndOfDWF)";
        result.insert(result.end(), kEnd.begin(), kEnd.end());
    }
    return result;
}

template <class Number>
void W2dStreamWriter::number(Number value)
{
    std::uint8_t bytes[sizeof(Number)];
    std::memcpy(bytes, &value, sizeof(Number));
    m_bytes.insert(m_bytes.end(), std::begin(bytes), std::end(bytes));
}

void W2dStreamWriter::point32(W2dPoint point)
{
    number(static_cast<std::int32_t>(static_cast<std::uint32_t>(point.x) - static_cast<std::uint32_t>(m_current.x)));
    number(static_cast<std::int32_t>(static_cast<std::uint32_t>(point.y) - static_cast<std::uint32_t>(m_current.y)));
    m_current = point;
}

void W2dStreamWriter::asciiPoints(const W2dPoints& points)
{
    for (const W2dPoint& p : points)
        ascii(" " + std::to_string(p.x) + "," + std::to_string(p.y));
}

std::string W2dStreamWriter::quoted(std::string_view text)
{
    // The ASCII form quotes a string in ' and writes a ' inside it twice.
    std::string result = "'";
    for (const char c : text) {
        result += c;
        if (c == '\'')
            result += c;
    }
    return result + "'";
}

void W2dStreamWriter::binaryString(std::string_view text)
{
    number(static_cast<std::int32_t>(text.size()));
    ascii(text);
}

W2dStreamWriter& W2dStreamWriter::raw(std::string_view text)
{
    ascii(text);
    return *this;
}

W2dStreamWriter& W2dStreamWriter::pointSet(char asciiOpcode, char binaryOpcode, const W2dPoints& points)
{
    if (m_form == Form::Ascii) {
        ascii(std::string(1, asciiOpcode) + " " + std::to_string(points.size()));
        asciiPoints(points);
        ascii("\n");
        return *this;
    }
    byte(static_cast<std::uint8_t>(binaryOpcode));
    constexpr std::size_t kExtendedCount = 256;
    if (points.size() < kExtendedCount) {
        byte(static_cast<std::uint8_t>(points.size()));
    } else {
        byte(0);
        number(static_cast<std::uint16_t>(points.size() - kExtendedCount));
    }
    for (const W2dPoint& p : points)
        point32(p);
    return *this;
}

W2dStreamWriter& W2dStreamWriter::polyline(const W2dPoints& points)
{
    return pointSet('P', 'p', points);
}

W2dStreamWriter& W2dStreamWriter::polymarker(const W2dPoints& points)
{
    return pointSet('M', 'm', points);
}

W2dStreamWriter& W2dStreamWriter::polytriangle(const W2dPoints& points)
{
    return pointSet('T', 't', points);
}

W2dStreamWriter& W2dStreamWriter::circle(W2dPoint centre, std::int32_t radius)
{
    if (m_form == Form::Ascii) {
        ascii("R");
        asciiPoints({centre});
        ascii(" " + std::to_string(radius) + "\n");
        return *this;
    }
    byte('r');
    point32(centre);
    number(radius);
    return *this;
}

W2dStreamWriter& W2dStreamWriter::ellipse(const W2dEllipse& e)
{
    if (m_form == Form::Ascii) {
        ascii("E");
        asciiPoints({e.centre});
        ascii(" " + std::to_string(e.major) + "," + std::to_string(e.minor) + " " + std::to_string(e.start) + "," +
              std::to_string(e.end) + " " + std::to_string(e.rotation) + "\n");
        return *this;
    }
    byte('e');
    point32(e.centre);
    number(e.major);
    number(e.minor);
    number(e.start);
    number(e.end);
    number(e.rotation);
    return *this;
}

W2dStreamWriter& W2dStreamWriter::contours(const std::vector<W2dPoints>& contours)
{
    if (m_form == Form::Ascii) {
        ascii("(Contour " + std::to_string(contours.size()));
        for (const W2dPoints& c : contours)
            ascii(" " + std::to_string(c.size()));
        for (const W2dPoints& c : contours)
            asciiPoints(c);
        ascii(")");
        return *this;
    }
    byte('k');
    number(static_cast<std::uint32_t>(contours.size()));
    for (const W2dPoints& c : contours)
        number(static_cast<std::int32_t>(c.size()));
    for (const W2dPoints& c : contours)
        for (const W2dPoint& p : c)
            point32(p);
    return *this;
}

namespace {

std::string channels(W2dRgba rgba)
{
    return std::to_string(rgba >> 16 & 0xFF) + "," + std::to_string(rgba >> 8 & 0xFF) + "," +
           std::to_string(rgba & 0xFF) + "," + std::to_string(rgba >> 24);
}

} // namespace

W2dStreamWriter& W2dStreamWriter::gouraud(const char* asciiName, char binaryOpcode, const W2dPoints& points,
                                          const std::vector<W2dRgba>& colours)
{
    if (m_form == Form::Ascii) {
        ascii(std::string("(") + asciiName + " " + std::to_string(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            asciiPoints({points[i]});
            ascii(" " + channels(colours[i]));
        }
        ascii(")");
        return *this;
    }
    byte(static_cast<std::uint8_t>(binaryOpcode));
    number(static_cast<std::uint32_t>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        point32(points[i]);
        number(colours[i]);
    }
    return *this;
}

W2dStreamWriter& W2dStreamWriter::gouraudPolyline(const W2dPoints& points, const std::vector<W2dRgba>& colours)
{
    return gouraud("Gouraud", 'g', points, colours);
}

W2dStreamWriter& W2dStreamWriter::gouraudTriangles(const W2dPoints& points, const std::vector<W2dRgba>& colours)
{
    return gouraud("GouraudTriangles", 0x07, points, colours);
}

W2dStreamWriter& W2dStreamWriter::text(W2dPoint position, std::string_view string, const W2dPoint* bounds)
{
    if (m_form == Form::Ascii) {
        ascii("(Text");
        asciiPoints({position});
        ascii(" " + quoted(string));
        if (bounds) {
            ascii(" (Bounds");
            asciiPoints({bounds[0], bounds[1], bounds[2], bounds[3]});
            ascii(")");
        }
        ascii(")");
        return *this;
    }
    byte(bounds ? 'X' : 'x');
    point32(position);
    binaryString(string);
    if (bounds)
        for (int i = 0; i < 4; ++i)
            point32(bounds[i]);
    return *this;
}

W2dStreamWriter& W2dStreamWriter::image(const W2dImage& image)
{
    const bool mapped = image.format == 2 || image.format == 4 || image.format == 5;
    if (m_form == Form::Ascii) {
        ascii("(Image " + std::to_string(image.columns) + "," + std::to_string(image.rows) + " " +
              std::to_string(image.format) + " " + std::to_string(image.identifier));
        asciiPoints({image.minCorner, image.maxCorner});
        if (mapped) {
            ascii(" (ColorMap " + std::to_string(image.colourMap.size()));
            for (const W2dRgba c : image.colourMap)
                ascii(" " + channels(c));
            ascii(")");
        }
        ascii(" " + std::to_string(image.data.size()) + " ");
        m_bytes.insert(m_bytes.end(), image.data.begin(), image.data.end());
        ascii(")");
        return *this;
    }
    std::vector<std::uint8_t> body;
    std::swap(body, m_bytes);
    number(static_cast<std::uint16_t>(image.format));
    number(image.columns);
    number(image.rows);
    point32(image.minCorner);
    point32(image.maxCorner);
    number(image.identifier);
    if (mapped) {
        byte(static_cast<std::uint8_t>(image.colourMap.size() % 256));
        if (image.colourMap.size() >= 256)
            number(static_cast<std::uint16_t>(image.colourMap.size() - 256));
        for (const W2dRgba c : image.colourMap)
            number(c);
    }
    number(static_cast<std::uint32_t>(image.data.size()));
    m_bytes.insert(m_bytes.end(), image.data.begin(), image.data.end());
    byte('}');
    std::swap(body, m_bytes);
    byte('{');
    number(static_cast<std::uint32_t>(body.size()));
    m_bytes.insert(m_bytes.end(), body.begin(), body.end());
    return *this;
}

W2dStreamWriter& W2dStreamWriter::fill(bool on)
{
    byte(on ? 'F' : 'f');
    return *this;
}

W2dStreamWriter& W2dStreamWriter::visible(bool on)
{
    if (m_form == Form::Ascii)
        ascii(on ? "(Visible on)" : "(Visible off)");
    else
        byte(on ? 'V' : 'v');
    return *this;
}

W2dStreamWriter& W2dStreamWriter::colourIndex(int index)
{
    if (m_form == Form::Ascii) {
        ascii("C " + std::to_string(index) + " ");
        return *this;
    }
    byte('c');
    byte(static_cast<std::uint8_t>(index));
    return *this;
}

W2dStreamWriter& W2dStreamWriter::colourRgba(W2dRgba rgba)
{
    if (m_form == Form::Ascii) {
        ascii("(Color " + channels(rgba) + ")");
        return *this;
    }
    byte(0x03);
    number(rgba);
    return *this;
}

W2dStreamWriter& W2dStreamWriter::lineWeight(std::int32_t weight)
{
    if (m_form == Form::Ascii) {
        ascii("(LineWeight " + std::to_string(weight) + ")");
        return *this;
    }
    byte(0x17);
    number(weight);
    return *this;
}

W2dStreamWriter& W2dStreamWriter::linePattern(int index)
{
    if (m_form == Form::Ascii) {
        ascii("(LinePattern " + std::to_string(index) + ")");
        return *this;
    }
    byte(0xCC);
    byte(static_cast<std::uint8_t>(index));
    return *this;
}

W2dStreamWriter& W2dStreamWriter::layer(std::int32_t number, std::string_view name)
{
    if (m_form == Form::Binary && name.empty()) { // selects a layer named before
        byte(0xAC);
        this->number(number);
        return *this;
    }
    ascii("(Layer " + std::to_string(number) + " " + quoted(name) + ")");
    return *this;
}

W2dStreamWriter& W2dStreamWriter::nextNode()
{
    if (m_form == Form::Binary)
        byte(0x0E);
    else
        ascii("(Node " + std::to_string(++m_lastNode) + ")");
    return *this;
}

W2dStreamWriter& W2dStreamWriter::node(std::int32_t nodeNumber, std::string_view name)
{
    m_lastNode = nodeNumber;
    if (m_form == Form::Binary && name.empty()) {
        byte('N');
        number(nodeNumber);
        return *this;
    }
    ascii("(Node " + std::to_string(nodeNumber) + " " + quoted(name) + ")");
    return *this;
}

W2dStreamWriter& W2dStreamWriter::font(const W2dFont& f)
{
    const std::string name = PvString(f.name).toUtf8();
    if (m_form == Form::Ascii) {
        ascii("(Font " + quoted(name) + " (Height " + std::to_string(f.height) + ") (Rotation " +
              std::to_string(f.rotation) + ") (WidthScale " + std::to_string(f.widthScale) + ") (Spacing " +
              std::to_string(f.spacing) + ") (Oblique " + std::to_string(f.oblique) + ") (Flags " +
              std::to_string(f.flags) + ") (Charset " + std::to_string(f.charset) + ") (Pitch " +
              std::to_string(f.pitch) + ") (Family " + std::to_string(f.family) + ") (Style" + (f.bold ? " bold" : "") +
              (f.italic ? " italic" : "") + (f.underline ? " underline" : "") + "))");
        return *this;
    }
    byte(0x06);
    number(std::uint16_t{0x7FF});
    binaryString(name);
    byte(f.charset);
    byte(f.pitch);
    byte(f.family);
    byte(f.bold);
    byte(f.italic);
    byte(f.underline);
    number(f.height);
    number(f.rotation);
    number(f.widthScale);
    number(f.spacing);
    number(f.oblique);
    number(f.flags);
    return *this;
}

std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> zipEntry(const std::vector<std::uint8_t>& zip, std::string_view name)
{
    // Local file headers: signature, then the fields up to the name, whose sizes are at fixed places.
    constexpr std::uint32_t kLocalHeader = 0x04034b50;
    constexpr std::size_t kFixedSize = 30;
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(zip[at] | zip[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    for (std::size_t at = 0; at + kFixedSize <= zip.size();) {
        if (u32(at) != kLocalHeader) {
            ++at;
            continue;
        }
        const std::uint32_t method = u16(at + 8), compressed = u32(at + 18), size = u32(at + 22);
        const std::uint32_t nameLength = u16(at + 26), extraLength = u16(at + 28);
        const std::string_view entryName(reinterpret_cast<const char*>(zip.data() + at + kFixedSize), nameLength);
        const std::size_t data = at + kFixedSize + nameLength + extraLength;
        if (entryName.ends_with(name)) {
            std::vector<std::uint8_t> out(size);
            if (method == 0) {
                std::copy_n(zip.begin() + static_cast<std::ptrdiff_t>(data), size, out.begin());
                return out;
            }
            z_stream z{};
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = const_cast<Bytef*>(zip.data() + data);
            z.avail_in = compressed;
            z.next_out = out.data();
            z.avail_out = size;
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
            return out;
        }
        at = data + compressed;
    }
    return {};
}
