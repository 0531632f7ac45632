/// What the W2D reader's files share: the opcodes, the error that ends a stream, and the readers of the objects
/// with a body. W2dReader.cpp holds the loop and the checked reads, W2dBinaryOpcodes.cpp and W2dAsciiOpcodes.cpp the
/// objects of each form.
#pragma once

#include "import/dwf/w2d/reader/W2dReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

/// Thrown where the stream cannot be read on; `read` turns it into the report.
struct W2dStreamError {
    std::string reason;
    std::size_t offset;
};

/// The single-byte opcodes. Letters in upper case are ASCII forms with absolute coordinates; the others are binary,
/// with coordinates relative to the last binary point.
enum Opcode : std::uint8_t {
    kSetColourRgba = 0x03,       // 4 bytes 0xAARRGGBB
    kSetFont = 0x06,             // field mask (16 bits), then the fields it names
    kGouraudPolytriangle = 0x07, // count (32 bits), then point and colour pairs
    kContourSet16 = 0x0B,        // contour count, point counts, points
    kLine16 = 0x0C,
    kAutoObjectNode = 0x0E, // the next node number
    kPolyline16 = 0x10,     // count byte, points
    kCircle16 = 0x12,       // point, radius (16 bits)
    kPolytriangle16 = 0x14,
    kSetLineWeight = 0x17, // 32 bits
    kPolymarker16 = 0x8D,
    kSetLayer = 0xAC,       // layer number (32 bits) of a layer named before
    kSetLinePattern = 0xCC, // pattern index (8 bits)
    kAsciiColourIndex = 'C',
    kAsciiEllipse = 'E',
    kFillOn = 'F',
    kAsciiLine = 'L',
    kAsciiPolymarker = 'M',
    kObjectNode32 = 'N',
    kSetOrigin = 'O', // an absolute point that the next relative coordinates start from
    kAsciiPolyline = 'P',
    kAsciiCircle = 'R',
    kAsciiPolytriangle = 'T',
    kVisibilityOn = 'V',
    kTextWithBounds = 'X',
    kColourIndex = 'c',
    kEllipse32 = 'e',
    kFillOff = 'f',
    kGouraudPolyline = 'g',
    kContourSet32 = 'k',
    kLine32 = 'l',
    kPolymarker32 = 'm',
    kPolyline32 = 'p',
    kCircle32 = 'r',
    kPolytriangle32 = 't',
    kVisibilityOff = 'v',
    kText = 'x',
};

/// The opcodes of the extended binary objects.
enum class BinaryOpcode : std::uint16_t {
    ColourMap = 0x0001,
    // 0x0002 to 0x000D are the images, by their format.
    FirstImage = 0x0002,
    LastImage = 0x000D,
};

constexpr std::size_t kPoint32Size = 8;
constexpr std::size_t kPoint16Size = 4;
constexpr std::size_t kMaxNesting = 64;

/// The extended ASCII opcodes, each read after its name up to and including its ")".
class W2dAsciiOpcodes
{
public:
    using Handler = void (*)(W2dReader&, std::string_view name);
    static const std::unordered_map<std::string_view, Handler>& table();

    static void metadata(W2dReader& r, std::string_view name);
    static void colour(W2dReader& r, std::string_view);
    static void colourMap(W2dReader& r, std::string_view);
    static void background(W2dReader& r, std::string_view);
    static void layer(W2dReader& r, std::string_view);
    static void lineWeight(W2dReader& r, std::string_view);
    static void linePattern(W2dReader& r, std::string_view);
    static void dashPattern(W2dReader& r, std::string_view);
    static void lineStyle(W2dReader& r, std::string_view);
    static void fillPattern(W2dReader& r, std::string_view);
    static void visible(W2dReader& r, std::string_view);
    static void url(W2dReader& r, std::string_view);
    static void node(W2dReader& r, std::string_view);
    static void font(W2dReader& r, std::string_view);
    static void text(W2dReader& r, std::string_view);
    static void image(W2dReader& r, std::string_view);
    static void contour(W2dReader& r, std::string_view);
    static void gouraudPolyline(W2dReader& r, std::string_view);
    static void gouraudPolytriangle(W2dReader& r, std::string_view);
    static void units(W2dReader& r, std::string_view);
    static void view(W2dReader& r, std::string_view);
    static void namedView(W2dReader& r, std::string_view);
    static void viewport(W2dReader& r, std::string_view);
    static void plotInfo(W2dReader& r, std::string_view);
    static void endOfStream(W2dReader& r, std::string_view);

    static W2dContourSet contourBody(W2dReader& r);
    static W2dUnits unitsBody(W2dReader& r);
    static std::array<W2dPoint, 4> bounds(W2dReader& r);
    static W2dGouraudSet gouraudBody(W2dReader& r);
    /// red,green,blue,alpha whose red has been read already, packed.
    static W2dRgba asciiRgba(W2dReader& r, std::int64_t red);
};

/// The single-byte opcodes that carry more than a few bytes.
class W2dBinaryOpcodes
{
public:
    static void font(W2dReader& r);
    static void contourSet(W2dReader& r, bool relative16);
    static void gouraud(W2dReader& r, bool triangles);
    static void text(W2dReader& r, bool withBounds);
    static void image(W2dReader& r, std::uint8_t format, std::size_t end);
    static void colourMap(W2dReader& r, std::size_t end);

    /// Whether the image format carries a colour map before its data.
    static bool hasColourMap(std::uint8_t format);
    /// Whether the image is of the PNG and Group 4 kind, which the format keeps apart from the other images.
    static bool isPngGroup4(std::uint8_t format);
};

// The checked reads that every object takes, inline: only their failures are out of line.

inline bool W2dReader::has(std::size_t count)
{
    return m_bytes.size() - m_position >= count || arrived(m_position + std::min(count, SIZE_MAX - m_position));
}

inline std::uint8_t W2dReader::byte()
{
    if (m_position >= m_bytes.size()) [[unlikely]]
        awaitOrCut(1);
    return m_bytes[m_position++];
}

inline std::uint8_t W2dReader::peek()
{
    if (m_position >= m_bytes.size()) [[unlikely]]
        awaitOrCut(1);
    return m_bytes[m_position];
}

inline std::size_t W2dReader::checkedCount(std::uint64_t count, std::size_t itemSize)
{
    if (itemSize != 0 && count > (m_bytes.size() - m_position) / itemSize) [[unlikely]]
        awaitOrRefuse(count, itemSize);
    return static_cast<std::size_t>(count);
}

template <class Number>
Number W2dReader::number()
{
    if (m_bytes.size() - m_position < sizeof(Number)) [[unlikely]]
        awaitOrCut(sizeof(Number));
    Number value;
    std::memcpy(&value, m_bytes.data() + m_position, sizeof(Number));
    m_position += sizeof(Number);
    return value;
}
