#include "import/dwf/w2d/reader/W2dReader.h"

#include "kernel/runtime/PvCmEntityColor.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace {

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

constexpr std::size_t kPoint32Size = 8;
constexpr std::size_t kPoint16Size = 4;
constexpr std::size_t kMaxNesting = 64;

bool isSpace(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// The palette of a stream that names none: the 256 indexed colours of the drawings.
std::vector<W2dRgba> defaultColourMap()
{
    std::vector<W2dRgba> map(256);
    for (int index = 0; index < 256; ++index)
        map[index] = 0xFF000000u | PvCmEntityColor::aciToRgb(index);
    return map;
}

bool hasColourMap(std::uint8_t format)
{
    return format == static_cast<std::uint8_t>(W2dImageFormat::Bitonal) ||
           format == static_cast<std::uint8_t>(W2dImageFormat::Indexed) ||
           format == static_cast<std::uint8_t>(W2dImageFormat::Mapped);
}

bool isPngGroup4(std::uint8_t format)
{
    return format == static_cast<std::uint8_t>(W2dImageFormat::Png) ||
           format == static_cast<std::uint8_t>(W2dImageFormat::Group4X);
}

struct FillPatternName {
    std::string_view name;
    std::int32_t index;
};

constexpr FillPatternName kFillPatternNames[] = {
    {"Solid", 1},      {"Checkerboard", 2}, {"Crosshatch", 3},  {"Diamonds", 4},      {"Horizontal_Bars", 5},
    {"Slant_Left", 6}, {"Slant_Right", 7},  {"Square_Dots", 8}, {"Vertical_Bars", 9}, {"User_Defined", 10},
};

constexpr std::string_view kLinePatternNames[] = {
    "Illegal",
    "Solid",
    "Dashed",
    "Dotted",
    "Dash_Dot",
    "Short_Dash",
    "Medium_Dash",
    "Long_Dash",
    "Short_Dash_X2",
    "Medium_Dash_X2",
    "Long_Dash_X2",
    "Medium_Long_Dash",
    "Medium_Dash_Short_Dash_Short_Dash",
    "Long_Dash_Short_Dash",
    "Long_Dash_Dot_Dot",
    "Long_Dash_Dot",
    "Medium_Dash_Dot_Short_Dash_Dot",
    "Sparse_Dot",
    "ISO_Dash",
    "ISO_Dash_Space",
    "ISO_Long_Dash_Dot",
    "ISO_Long_Dash_Double_Dot",
    "ISO_Long_Dash_Triple_Dot",
    "ISO_Dot",
    "ISO_Long_Dash_Short_Dash",
    "ISO_Long_Dash_Double_Short_Dash",
    "ISO_Dash_Dot",
    "ISO_Double_Dash_Dot",
    "ISO_Dash_Double_Dot",
    "ISO_Double_Dash_Double_Dot",
    "ISO_Dash_Triple_Dot",
    "ISO_Double_Dash_Triple_Dot",
    "Decorated_Tracks",
    "Decorated_Wide_Tracks",
    "Decorated_Circle_Fence",
    "Decorated_Square_Fence",
};

struct MetadataName {
    std::string_view name;
    W2dMetadataKind kind;
};

constexpr MetadataName kMetadataNames[] = {
    {"Author", W2dMetadataKind::Author},
    {"Title", W2dMetadataKind::Title},
    {"Subject", W2dMetadataKind::Subject},
    {"Keywords", W2dMetadataKind::Keywords},
    {"Comments", W2dMetadataKind::Comments},
    {"Creator", W2dMetadataKind::Creator},
    {"Description", W2dMetadataKind::Description},
    {"Copyright", W2dMetadataKind::Copyright},
    {"Created", W2dMetadataKind::CreationTime},
    {"Modified", W2dMetadataKind::ModificationTime},
    {"SourceFilename", W2dMetadataKind::SourceFilename},
    {"SourceCreated", W2dMetadataKind::SourceCreationTime},
    {"SourceModified", W2dMetadataKind::SourceModificationTime},
};

bool isTimeKind(W2dMetadataKind kind)
{
    return kind == W2dMetadataKind::CreationTime || kind == W2dMetadataKind::ModificationTime ||
           kind == W2dMetadataKind::SourceCreationTime || kind == W2dMetadataKind::SourceModificationTime;
}

} // namespace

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
};

W2dReader::W2dReader(std::span<const std::uint8_t> bytes, W2dObjectActions& actions, Options options)
    : m_bytes(bytes), m_actions(actions), m_options(options)
{
    m_rendition.colourMap = defaultColourMap();
}

int W2dReader::headerVersion(std::span<const std::uint8_t> bytes)
{
    // "(W2D V06.00)"
    constexpr std::string_view kPrefix = "(W2D V";
    constexpr std::size_t kHeaderSize = 12;
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kPrefix.data(), kPrefix.size()) != 0)
        return 0;
    const auto digit = [&](std::size_t at) { return std::isdigit(bytes[at]) ? bytes[at] - '0' : -1; };
    const int digits[] = {digit(6), digit(7), digit(9), digit(10)};
    if (bytes[8] != '.' || bytes[11] != ')' || std::ranges::any_of(digits, [](int d) { return d < 0; }))
        return 0;
    return digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
}

W2dReadResult W2dReader::read()
{
    try {
        if (!std::exchange(m_headerRead, true))
            readHeader();
        while (!m_ended) {
            skipSpace();
            if (m_position >= m_bytes.size())
                break;
            readObject();
        }
    } catch (const W2dStreamError& error) {
        return {false, error.reason, error.offset};
    }
    return {};
}

void W2dReader::readHeader()
{
    constexpr std::size_t kHeaderSize = 12;
    const int version = headerVersion(m_bytes);
    if (version == 0) {
        if (!m_options.headerRequired)
            return;
        throw W2dStreamError{"the stream has no W2D header", 0};
    }
    if (version < kFirstVersion)
        throw W2dStreamError{"the W2D version is older than 6.00", 0};
    m_position = kHeaderSize;
}

// Checked reads

std::uint8_t W2dReader::byte()
{
    if (m_position >= m_bytes.size())
        throw W2dStreamError{"the stream ends inside an object", m_position};
    return m_bytes[m_position++];
}

std::uint8_t W2dReader::peek() const
{
    if (m_position >= m_bytes.size())
        throw W2dStreamError{"the stream ends inside an object", m_position};
    return m_bytes[m_position];
}

template <class Number>
Number W2dReader::number()
{
    if (m_bytes.size() - m_position < sizeof(Number))
        throw W2dStreamError{"the stream ends inside an object", m_position};
    Number value;
    std::memcpy(&value, m_bytes.data() + m_position, sizeof(Number));
    m_position += sizeof(Number);
    return value;
}

std::size_t W2dReader::checkedCount(std::uint64_t count, std::size_t itemSize) const
{
    const std::size_t remaining = m_bytes.size() - m_position;
    if (itemSize != 0 && count > remaining / itemSize)
        throw W2dStreamError{"a count is larger than the bytes that follow it", m_position};
    return static_cast<std::size_t>(count);
}

W2dPoint W2dReader::relativePoint32()
{
    const auto dx = number<std::int32_t>();
    const auto dy = number<std::int32_t>();
    // Logical coordinates wrap around as 32-bit integers do.
    m_current.x = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_current.x) + static_cast<std::uint32_t>(dx));
    m_current.y = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_current.y) + static_cast<std::uint32_t>(dy));
    return m_current;
}

W2dPoint W2dReader::relativePoint16()
{
    const auto dx = number<std::int16_t>();
    const auto dy = number<std::int16_t>();
    m_current.x = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_current.x) + static_cast<std::uint32_t>(dx));
    m_current.y = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_current.y) + static_cast<std::uint32_t>(dy));
    return m_current;
}

W2dPoints W2dReader::relativePoints32(std::size_t count)
{
    W2dPoints points(checkedCount(count, kPoint32Size));
    for (W2dPoint& point : points)
        point = relativePoint32();
    return points;
}

W2dPoints W2dReader::relativePoints16(std::size_t count)
{
    W2dPoints points(checkedCount(count, kPoint16Size));
    for (W2dPoint& point : points)
        point = relativePoint16();
    return points;
}

std::size_t W2dReader::shortCount()
{
    constexpr std::size_t kExtendedCountBase = 256;
    const std::uint8_t count = byte();
    return count != 0 ? count : kExtendedCountBase + number<std::uint16_t>();
}

PvString W2dReader::binaryString()
{
    // A negative count is a count of UTF-16 units; a positive one of UTF-8 bytes.
    const auto count = number<std::int32_t>();
    if (count < 0) {
        const std::size_t units = checkedCount(-static_cast<std::int64_t>(count), sizeof(char16_t));
        std::u16string text(units, u'\0');
        std::memcpy(text.data(), m_bytes.data() + m_position, units * sizeof(char16_t));
        m_position += units * sizeof(char16_t);
        return PvString(std::move(text));
    }
    const std::size_t size = checkedCount(static_cast<std::uint32_t>(count), 1);
    const std::string_view bytes(reinterpret_cast<const char*>(m_bytes.data() + m_position), size);
    m_position += size;
    return PvString::fromUtf8(bytes);
}

// The ASCII forms

void W2dReader::skipSpace()
{
    while (m_position < m_bytes.size() && isSpace(m_bytes[m_position]))
        ++m_position;
}

bool W2dReader::atGroupEnd()
{
    skipSpace();
    return peek() == ')';
}

void W2dReader::expect(char c)
{
    skipSpace();
    if (byte() != static_cast<std::uint8_t>(c))
        throw W2dStreamError{std::string("expected '") + c + "'", m_position - 1};
}

std::string W2dReader::word()
{
    skipSpace();
    const std::size_t start = m_position;
    while (m_position < m_bytes.size()) {
        const std::uint8_t c = m_bytes[m_position];
        if (isSpace(c) || c == '(' || c == ')' || c == ',' || c == '\'' || c == '"')
            break;
        ++m_position;
    }
    if (m_position == start)
        throw W2dStreamError{"expected a word or a number", m_position};
    std::string text(reinterpret_cast<const char*>(m_bytes.data() + start), m_position - start);
    if (m_position < m_bytes.size() && m_bytes[m_position] == ',')
        ++m_position; // coordinates and colours separate their parts by commas
    return text;
}

PvString W2dReader::quotedOrWord()
{
    skipSpace();
    const std::uint8_t quote = peek();
    if (quote != '\'' && quote != '"')
        return PvString::fromUtf8(word());
    ++m_position;
    std::string text;
    while (true) {
        const std::uint8_t c = byte();
        if (c == quote) {
            if (m_position < m_bytes.size() && m_bytes[m_position] == quote) { // a doubled quote stands for itself
                ++m_position;
                text.push_back(static_cast<char>(c));
                continue;
            }
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    return PvString::fromUtf8(text);
}

std::int64_t W2dReader::integer()
{
    const std::size_t at = m_position;
    const std::string text = word();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        // A coordinate written with a fraction stands for its integer part.
        const double real = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(real) || text.find_first_not_of("+-0123456789.eE") != std::string::npos)
            throw W2dStreamError{"expected a number", at};
        value = static_cast<std::int64_t>(std::clamp(real, -9.0e18, 9.0e18));
    }
    return value;
}

double W2dReader::real()
{
    const std::size_t at = m_position;
    const std::string text = word();
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw W2dStreamError{"expected a number", at};
    return value;
}

W2dPoint W2dReader::asciiPoint()
{
    const auto clampToLogical = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    const std::int32_t x = clampToLogical(integer());
    const std::int32_t y = clampToLogical(integer());
    return {x, y};
}

std::size_t W2dReader::asciiCount(std::size_t itemSize)
{
    const std::size_t at = m_position;
    const std::int64_t count = integer();
    if (count < 0)
        throw W2dStreamError{"a count is negative", at};
    // Each item takes at least itemSize characters, separators included.
    return checkedCount(static_cast<std::uint64_t>(count), itemSize);
}

W2dPoints W2dReader::asciiPoints(std::size_t count)
{
    W2dPoints points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        points.push_back(asciiPoint());
    return points;
}

void W2dReader::skipItem()
{
    skipSpace();
    const std::uint8_t c = peek();
    if (c == '(') {
        ++m_position;
        skipGroup();
    } else if (c == '\'' || c == '"') {
        (void)quotedOrWord();
    } else if (c == ',') {
        ++m_position;
    } else {
        (void)word();
    }
}

void W2dReader::skipGroup()
{
    if (++m_depth > static_cast<int>(kMaxNesting))
        throw W2dStreamError{"groups are nested too deeply", m_position};
    while (!atGroupEnd())
        skipItem();
    ++m_position;
    --m_depth;
}

// Objects

void W2dReader::deliverPointSet(W2dPoints&& points, bool fillable)
{
    if (fillable && m_rendition.fill)
        m_actions.polygon(W2dPolygon{{std::move(points)}});
    else
        m_actions.polyline(W2dPolyline{{std::move(points)}});
}

void W2dReader::deliverEllipse(const W2dEllipse& ellipse)
{
    if (m_rendition.fill)
        m_actions.filledEllipse(W2dFilledEllipse{ellipse});
    else
        m_actions.outlineEllipse(W2dOutlineEllipse{ellipse});
}

void W2dReader::setColourIndex(std::int64_t index)
{
    W2dColour& colour = m_rendition.colour;
    colour.isSet = true;
    if (index < 0 || static_cast<std::size_t>(index) >= m_rendition.colourMap.size()) {
        m_actions.skipped("a colour index outside the colour map", m_position);
        return;
    }
    colour.index = static_cast<std::int32_t>(index);
    colour.rgba = m_rendition.colourMap[static_cast<std::size_t>(index)];
}

void W2dReader::readObject()
{
    const std::size_t at = m_position;
    const std::uint8_t opcode = byte();
    switch (opcode) {
    case '(': readExtendedAscii(); return;
    case '{': readExtendedBinary(); return;
    case kSetColourRgba: m_rendition.colour = {true, -1, number<std::uint32_t>()}; return;
    case kColourIndex: setColourIndex(byte()); return;
    case kAsciiColourIndex: setColourIndex(integer()); return;
    case kSetFont: W2dBinaryOpcodes::font(*this); return;
    case kLine16: {
        W2dPoints points = relativePoints16(2);
        m_actions.polyline(W2dPolyline{{std::move(points)}});
        return;
    }
    case kLine32: {
        W2dPoints points = relativePoints32(2);
        m_actions.polyline(W2dPolyline{{std::move(points)}});
        return;
    }
    case kAsciiLine: {
        W2dPoints points = asciiPoints(2);
        m_actions.polyline(W2dPolyline{{std::move(points)}});
        return;
    }
    case kPolyline16: deliverPointSet(relativePoints16(shortCount()), true); return;
    case kPolyline32: deliverPointSet(relativePoints32(shortCount()), true); return;
    case kAsciiPolyline: deliverPointSet(asciiPoints(asciiCount(4)), true); return;
    case kPolymarker16: m_actions.polymarker(W2dPolymarker{{relativePoints16(shortCount())}}); return;
    case kPolymarker32: m_actions.polymarker(W2dPolymarker{{relativePoints32(shortCount())}}); return;
    case kAsciiPolymarker: m_actions.polymarker(W2dPolymarker{{asciiPoints(asciiCount(4))}}); return;
    case kPolytriangle16: m_actions.polytriangle(W2dPolytriangle{{relativePoints16(shortCount())}}); return;
    case kPolytriangle32: m_actions.polytriangle(W2dPolytriangle{{relativePoints32(shortCount())}}); return;
    case kAsciiPolytriangle: m_actions.polytriangle(W2dPolytriangle{{asciiPoints(asciiCount(4))}}); return;
    case kCircle16: {
        const W2dPoint centre = relativePoint16();
        const std::int32_t radius = number<std::uint16_t>();
        deliverEllipse({centre, radius, radius, 0, 0, 0});
        return;
    }
    case kCircle32: {
        const W2dPoint centre = relativePoint32();
        const std::int32_t radius = number<std::int32_t>();
        deliverEllipse({centre, radius, radius, 0, 0, 0});
        return;
    }
    case kAsciiCircle: {
        const W2dPoint centre = asciiPoint();
        const auto radius = static_cast<std::int32_t>(integer());
        deliverEllipse({centre, radius, radius, 0, 0, 0});
        return;
    }
    case kEllipse32: {
        W2dEllipse ellipse;
        ellipse.centre = relativePoint32();
        ellipse.major = number<std::int32_t>();
        ellipse.minor = number<std::int32_t>();
        ellipse.start = number<std::uint16_t>();
        ellipse.end = number<std::uint32_t>();
        ellipse.rotation = number<std::uint16_t>();
        deliverEllipse(ellipse);
        return;
    }
    case kAsciiEllipse: {
        W2dEllipse ellipse;
        ellipse.centre = asciiPoint();
        ellipse.major = static_cast<std::int32_t>(integer());
        ellipse.minor = static_cast<std::int32_t>(integer());
        ellipse.start = static_cast<std::uint16_t>(integer());
        ellipse.end = static_cast<std::uint32_t>(integer());
        ellipse.rotation = static_cast<std::uint16_t>(integer());
        deliverEllipse(ellipse);
        return;
    }
    case kContourSet16: W2dBinaryOpcodes::contourSet(*this, true); return;
    case kContourSet32: W2dBinaryOpcodes::contourSet(*this, false); return;
    case kGouraudPolyline: W2dBinaryOpcodes::gouraud(*this, false); return;
    case kGouraudPolytriangle: W2dBinaryOpcodes::gouraud(*this, true); return;
    case kText: W2dBinaryOpcodes::text(*this, false); return;
    case kTextWithBounds: W2dBinaryOpcodes::text(*this, true); return;
    case kSetLineWeight: m_rendition.lineWeight = number<std::int32_t>(); return;
    case kSetLinePattern: m_rendition.linePattern = byte(); return;
    case kSetLayer: {
        m_rendition.layer.number = number<std::int32_t>();
        m_actions.layer(m_rendition.layer);
        return;
    }
    case kFillOn: m_rendition.fill = true; return;
    case kFillOff: m_rendition.fill = false; return;
    case kVisibilityOn: m_rendition.visible = true; return;
    case kVisibilityOff: m_rendition.visible = false; return;
    case kObjectNode32:
        m_rendition.node = {number<std::int32_t>(), {}};
        m_actions.objectNode(m_rendition.node);
        return;
    case kAutoObjectNode:
        m_rendition.node = {m_rendition.node.number + 1, {}};
        m_actions.objectNode(m_rendition.node);
        return;
    case kSetOrigin: m_current = {number<std::int32_t>(), number<std::int32_t>()}; return;
    default: throw W2dStreamError{"an unknown opcode", at};
    }
}

void W2dReader::readExtendedAscii()
{
    const std::string name = word();
    const auto& table = W2dAsciiOpcodes::table();
    if (const auto found = table.find(name); found != table.end()) {
        found->second(*this, name);
        return;
    }
    skipGroup(); // an object that the builder has no use for
}

void W2dReader::readExtendedBinary()
{
    const std::size_t at = m_position - 1;
    const auto size = number<std::uint32_t>();
    // The size counts from the opcode to the closing brace, both included.
    constexpr std::uint32_t kSmallestBody = sizeof(std::uint16_t) + 1;
    if (size < kSmallestBody || size > m_bytes.size() - m_position)
        throw W2dStreamError{"an extended binary object's size does not fit the stream", at};
    const std::size_t end = m_position + size - 1;
    if (m_bytes[end] != '}')
        throw W2dStreamError{"an extended binary object does not end where its size says", at};
    const auto opcode = number<std::uint16_t>();
    try {
        if (opcode == static_cast<std::uint16_t>(BinaryOpcode::ColourMap))
            W2dBinaryOpcodes::colourMap(*this, end);
        else if (opcode >= static_cast<std::uint16_t>(BinaryOpcode::FirstImage) &&
                 opcode <= static_cast<std::uint16_t>(BinaryOpcode::LastImage))
            W2dBinaryOpcodes::image(*this, static_cast<std::uint8_t>(opcode), end);
    } catch (const W2dStreamError& error) {
        // The object's own size bounds the damage: the next object starts after it.
        m_actions.skipped(error.reason, error.offset);
    }
    m_position = end + 1;
}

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
    r.m_actions.font(font);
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
    r.m_actions.contourSet(set);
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
        r.m_actions.gouraudPolytriangle(W2dGouraudPolytriangle{std::move(set)});
    else
        r.m_actions.gouraudPolyline(W2dGouraudPolyline{std::move(set)});
}

void W2dBinaryOpcodes::text(W2dReader& r, bool withBounds)
{
    W2dText text;
    text.position = r.relativePoint32();
    text.string = r.binaryString();
    if (withBounds) {
        std::array<W2dPoint, 4> corners;
        for (W2dPoint& corner : corners)
            corner = r.relativePoint32();
        text.bounds = corners;
    }
    r.m_actions.text(text);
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
    r.m_actions.image(image);
}

// The extended ASCII opcodes

const std::unordered_map<std::string_view, W2dAsciiOpcodes::Handler>& W2dAsciiOpcodes::table()
{
    static const std::unordered_map<std::string_view, Handler> table = [] {
        std::unordered_map<std::string_view, Handler> map{
            {"Color", colour},
            {"ColorMap", colourMap},
            {"Background", background},
            {"Layer", layer},
            {"LineWeight", lineWeight},
            {"LinePattern", linePattern},
            {"DashPattern", dashPattern},
            {"LineStyle", lineStyle},
            {"FillPattern", fillPattern},
            {"Visible", visible},
            {"URL", url},
            {"Node", node},
            {"Font", font},
            {"Text", text},
            {"Image", image},
            {"Contour", contour},
            {"Gouraud", gouraudPolyline},
            {"GouraudTriangles", gouraudPolytriangle},
            {"Units", units},
            {"View", view},
            {"NamedView", namedView},
            {"Viewport", viewport},
            {"PlotInfo", plotInfo},
            {"EndOfDWF", endOfStream},
        };
        for (const MetadataName& entry : kMetadataNames)
            map.emplace(entry.name, metadata);
        return map;
    }();
    return table;
}

void W2dAsciiOpcodes::metadata(W2dReader& r, std::string_view name)
{
    const auto* entry = std::ranges::find(kMetadataNames, name, &MetadataName::name);
    W2dMetadata object{entry->kind, {}};
    if (isTimeKind(object.kind)) {
        // (Created seconds 'readable time' 'guid'): the readable time is the text.
        (void)r.integer();
        if (!r.atGroupEnd())
            object.text = r.quotedOrWord();
    } else if (!r.atGroupEnd()) {
        object.text = r.quotedOrWord();
    }
    r.skipGroup();
    r.m_actions.metadata(object);
}

W2dRgba W2dAsciiOpcodes::asciiRgba(W2dReader& r, std::int64_t red)
{
    const auto channel = [](std::int64_t v) { return static_cast<W2dRgba>(std::clamp<std::int64_t>(v, 0, 255)); };
    // Read one by one: the order of a call's arguments is unspecified.
    const W2dRgba green = channel(r.integer());
    const W2dRgba blue = channel(r.integer());
    const W2dRgba alpha = channel(r.integer());
    return alpha << 24 | channel(red) << 16 | green << 8 | blue;
}

void W2dAsciiOpcodes::colour(W2dReader& r, std::string_view)
{
    // (Color index) or (Color red,green,blue,alpha)
    const std::int64_t first = r.integer();
    if (r.atGroupEnd()) {
        r.setColourIndex(first);
    } else {
        r.m_rendition.colour = {true, -1, asciiRgba(r, first)};
    }
    r.skipGroup();
}

void W2dAsciiOpcodes::colourMap(W2dReader& r, std::string_view)
{
    const std::size_t count = r.asciiCount(4);
    std::vector<W2dRgba> map(count);
    for (W2dRgba& colour : map)
        colour = asciiRgba(r, r.integer());
    r.m_rendition.colourMap = std::move(map);
    r.skipGroup();
}

void W2dAsciiOpcodes::background(W2dReader& r, std::string_view)
{
    const std::int64_t first = r.integer();
    W2dBackground object;
    if (r.atGroupEnd()) {
        if (first >= 0 && static_cast<std::size_t>(first) < r.m_rendition.colourMap.size())
            object.rgba = r.m_rendition.colourMap[static_cast<std::size_t>(first)];
    } else {
        object.rgba = asciiRgba(r, first);
    }
    r.skipGroup();
    r.m_actions.background(object);
}

void W2dAsciiOpcodes::layer(W2dReader& r, std::string_view)
{
    // (Layer number name), or (Layer number) for one named before.
    W2dLayer& layer = r.m_rendition.layer;
    layer.number = static_cast<std::int32_t>(r.integer());
    layer.name = r.atGroupEnd() ? PvString() : r.quotedOrWord();
    r.skipGroup();
    r.m_actions.layer(layer);
}

void W2dAsciiOpcodes::lineWeight(W2dReader& r, std::string_view)
{
    r.m_rendition.lineWeight = static_cast<std::int32_t>(r.integer());
    r.skipGroup();
}

void W2dAsciiOpcodes::linePattern(W2dReader& r, std::string_view)
{
    const std::string name = r.word();
    const auto* found = std::ranges::find(kLinePatternNames, name);
    if (found != std::end(kLinePatternNames)) {
        r.m_rendition.linePattern = static_cast<std::int32_t>(found - std::begin(kLinePatternNames));
    } else {
        std::int32_t index = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
        if (error == std::errc() && end == name.data() + name.size())
            r.m_rendition.linePattern = index;
        else
            r.m_actions.skipped("a line pattern of an unknown name", r.m_position);
    }
    r.skipGroup();
}

void W2dAsciiOpcodes::dashPattern(W2dReader& r, std::string_view)
{
    // (DashPattern number value,value,...); number -1 ends the pattern.
    W2dDashPattern pattern;
    pattern.number = static_cast<std::int32_t>(r.integer());
    while (!r.atGroupEnd())
        pattern.values.push_back(
            static_cast<std::int16_t>(std::clamp<std::int64_t>(r.integer(), INT16_MIN, INT16_MAX)));
    r.skipGroup();
    if (pattern.isNone())
        pattern.values.clear();
    r.m_rendition.dashPattern = std::move(pattern);
}

void W2dAsciiOpcodes::lineStyle(W2dReader& r, std::string_view)
{
    // (LineStyle (Option value) ...): only the pattern scale matters to the builder.
    while (!r.atGroupEnd()) {
        r.expect('(');
        const std::string option = r.word();
        if (option == "PatternScale" && !r.atGroupEnd())
            r.m_rendition.patternScale = r.real();
        r.skipGroup();
    }
    r.skipGroup();
}

void W2dAsciiOpcodes::fillPattern(W2dReader& r, std::string_view)
{
    // (FillPattern name [(Scale value)])
    W2dFillPattern pattern;
    const std::string name = r.word();
    const auto* found = std::ranges::find(kFillPatternNames, name, &FillPatternName::name);
    if (found != std::end(kFillPatternNames)) {
        pattern.index = found->index;
    } else {
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pattern.index);
        if (error != std::errc() || end != name.data() + name.size())
            pattern.index = 0;
    }
    while (!r.atGroupEnd()) {
        r.expect('(');
        const std::string option = r.word();
        if (option == "Scale" && !r.atGroupEnd())
            pattern.scale = r.real();
        r.skipGroup();
    }
    r.skipGroup();
    r.m_actions.fillPattern(pattern);
    r.m_rendition.fillPattern = pattern;
}

void W2dAsciiOpcodes::visible(W2dReader& r, std::string_view)
{
    const std::string value = r.word();
    r.m_rendition.visible = value != "off";
    r.skipGroup();
}

void W2dAsciiOpcodes::url(W2dReader& r, std::string_view)
{
    // (URL (index 'address' 'friendly name') ...); an empty list ends the links.
    std::vector<W2dUrlItem> items;
    while (!r.atGroupEnd()) {
        r.expect('(');
        W2dUrlItem item;
        item.index = static_cast<std::int32_t>(r.integer());
        item.address = r.quotedOrWord();
        if (!r.atGroupEnd())
            item.friendlyName = r.quotedOrWord();
        r.skipGroup();
        items.push_back(std::move(item));
    }
    r.skipGroup();
    r.m_rendition.urls = std::move(items);
}

void W2dAsciiOpcodes::node(W2dReader& r, std::string_view)
{
    W2dObjectNode& node = r.m_rendition.node;
    node.number = static_cast<std::int32_t>(r.integer());
    node.name = r.atGroupEnd() ? PvString() : r.quotedOrWord();
    r.skipGroup();
    r.m_actions.objectNode(node);
}

void W2dAsciiOpcodes::font(W2dReader& r, std::string_view)
{
    // (Font 'name' (Height n) (Rotation n) (WidthScale n) (Spacing n) (Oblique n) (Flags n) (Charset n) (Pitch n)
    //  (Family n) (Style [bold] [italic] [underline]))
    W2dFont& font = r.m_rendition.font;
    if (!r.atGroupEnd() && r.peek() != '(')
        font.name = r.quotedOrWord();
    while (!r.atGroupEnd()) {
        r.expect('(');
        const std::string option = r.word();
        const auto value = [&] { return r.integer(); };
        if (option == "Height")
            font.height = static_cast<std::int32_t>(value());
        else if (option == "Rotation")
            font.rotation = static_cast<std::uint16_t>(value());
        else if (option == "WidthScale" || option == "Width")
            font.widthScale = static_cast<std::uint16_t>(value());
        else if (option == "Spacing")
            font.spacing = static_cast<std::uint16_t>(value());
        else if (option == "Oblique")
            font.oblique = static_cast<std::uint16_t>(value());
        else if (option == "Flags")
            font.flags = static_cast<std::int32_t>(value());
        else if (option == "Charset")
            font.charset = static_cast<std::uint8_t>(value());
        else if (option == "Pitch")
            font.pitch = static_cast<std::uint8_t>(value());
        else if (option == "Family")
            font.family = static_cast<std::uint8_t>(value());
        else if (option == "Style") {
            font.bold = font.italic = font.underline = 0;
            while (!r.atGroupEnd()) {
                const std::string style = r.word();
                font.bold |= style == "bold";
                font.italic |= style == "italic";
                font.underline |= style == "underline";
            }
        }
        r.skipGroup();
    }
    r.skipGroup();
    r.m_actions.font(font);
}

std::array<W2dPoint, 4> W2dAsciiOpcodes::bounds(W2dReader& r)
{
    std::array<W2dPoint, 4> corners;
    for (W2dPoint& corner : corners)
        corner = r.asciiPoint();
    return corners;
}

void W2dAsciiOpcodes::text(W2dReader& r, std::string_view)
{
    // (Text x,y 'string' [(Bounds x,y x,y x,y x,y)])
    W2dText text;
    text.position = r.asciiPoint();
    text.string = r.quotedOrWord();
    while (!r.atGroupEnd()) {
        r.expect('(');
        if (r.word() == "Bounds")
            text.bounds = bounds(r);
        r.skipGroup();
    }
    r.skipGroup();
    r.m_actions.text(text);
}

void W2dAsciiOpcodes::image(W2dReader& r, std::string_view)
{
    // (Image columns,rows format identifier x,y x,y [(ColorMap ...)] size <size raw bytes>)
    W2dImage image;
    image.columns = static_cast<std::uint16_t>(r.integer());
    image.rows = static_cast<std::uint16_t>(r.integer());
    image.format = static_cast<std::uint8_t>(r.integer());
    image.pngGroup4 = isPngGroup4(image.format);
    image.identifier = static_cast<std::int32_t>(r.integer());
    image.minCorner = r.asciiPoint();
    image.maxCorner = r.asciiPoint();
    r.skipSpace();
    if (r.peek() == '(') {
        ++r.m_position;
        const std::string option = r.word();
        if (option == "ColorMap") {
            const std::vector<W2dRgba> saved = r.m_rendition.colourMap;
            colourMap(r, option);
            image.colourMap = std::exchange(r.m_rendition.colourMap, saved);
        } else {
            r.skipGroup();
        }
    }
    const std::size_t size = r.asciiCount(1);
    if (r.byte() != ' ')
        throw W2dStreamError{"an image's data does not follow its size", r.m_position - 1};
    r.checkedCount(size, 1);
    image.data.assign(r.m_bytes.begin() + static_cast<std::ptrdiff_t>(r.m_position),
                      r.m_bytes.begin() + static_cast<std::ptrdiff_t>(r.m_position + size));
    r.m_position += size;
    r.skipGroup();
    r.m_actions.image(image);
}

W2dContourSet W2dAsciiOpcodes::contourBody(W2dReader& r)
{
    // contour count, point counts, points
    W2dContourSet set;
    const std::size_t contours = r.asciiCount(2);
    set.counts.reserve(contours);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < contours; ++i) {
        const std::int64_t count = r.integer();
        if (count < 0 || count > std::numeric_limits<std::int32_t>::max())
            throw W2dStreamError{"a contour's point count is out of range", r.m_position};
        set.counts.push_back(static_cast<std::int32_t>(count));
        total += static_cast<std::uint64_t>(count);
    }
    set.points = r.asciiPoints(r.checkedCount(total, 4));
    return set;
}

void W2dAsciiOpcodes::contour(W2dReader& r, std::string_view)
{
    const W2dContourSet set = contourBody(r);
    r.skipGroup();
    r.m_actions.contourSet(set);
}

W2dGouraudSet W2dAsciiOpcodes::gouraudBody(W2dReader& r)
{
    // count, then x,y red,green,blue,alpha for each point
    W2dGouraudSet set;
    const std::size_t count = r.asciiCount(12);
    for (std::size_t i = 0; i < count; ++i) {
        set.points.push_back(r.asciiPoint());
        set.colours.push_back(asciiRgba(r, r.integer()));
    }
    return set;
}

void W2dAsciiOpcodes::gouraudPolyline(W2dReader& r, std::string_view)
{
    W2dGouraudPolyline object{gouraudBody(r)};
    r.skipGroup();
    r.m_actions.gouraudPolyline(object);
}

void W2dAsciiOpcodes::gouraudPolytriangle(W2dReader& r, std::string_view)
{
    W2dGouraudPolytriangle object{gouraudBody(r)};
    r.skipGroup();
    r.m_actions.gouraudPolytriangle(object);
}

W2dUnits W2dAsciiOpcodes::unitsBody(W2dReader& r)
{
    // 'name' ((a b c d)(e f g h)(i j k l)(m n o p))
    W2dUnits units;
    units.name = r.quotedOrWord();
    r.expect('(');
    for (std::size_t row = 0; row < 4; ++row) {
        r.expect('(');
        for (std::size_t column = 0; column < 4; ++column)
            units.transform[row * 4 + column] = r.real();
        r.skipGroup();
    }
    r.skipGroup();
    return units;
}

void W2dAsciiOpcodes::units(W2dReader& r, std::string_view)
{
    const W2dUnits units = unitsBody(r);
    r.skipGroup();
    r.m_actions.units(units);
}

void W2dAsciiOpcodes::view(W2dReader& r, std::string_view)
{
    W2dView view;
    view.box.min = r.asciiPoint();
    view.box.max = r.asciiPoint();
    r.skipGroup();
    r.m_actions.view(view);
}

void W2dAsciiOpcodes::namedView(W2dReader& r, std::string_view)
{
    W2dNamedView view;
    view.box.min = r.asciiPoint();
    view.box.max = r.asciiPoint();
    if (!r.atGroupEnd())
        view.name = r.quotedOrWord();
    r.skipGroup();
    r.m_actions.namedView(view);
}

void W2dAsciiOpcodes::viewport(W2dReader& r, std::string_view)
{
    // (Viewport 'name' [(Contour ...)] [(Units ...)])
    W2dViewport viewport;
    if (!r.atGroupEnd() && r.peek() != '(')
        viewport.name = r.quotedOrWord();
    std::optional<W2dUnits> units;
    while (!r.atGroupEnd()) {
        r.expect('(');
        const std::string option = r.word();
        if (option == "Contour")
            viewport.contour = contourBody(r);
        else if (option == "Units")
            units = unitsBody(r);
        r.skipGroup();
    }
    r.skipGroup();
    r.m_actions.viewport(viewport);
    if (units)
        r.m_actions.units(*units);
}

void W2dAsciiOpcodes::plotInfo(W2dReader& r, std::string_view)
{
    // (PlotInfo show|hide rotation in|mm width height x,y x,y ((matrix)))
    W2dPlotInfo info;
    (void)r.word();
    (void)r.integer();
    const std::string units = r.word();
    info.units = units == "mm" ? W2dPlotInfo::Units::Millimetres : W2dPlotInfo::Units::Inches;
    info.width = r.real();
    info.height = r.real();
    r.skipGroup();
    r.m_actions.plotInfo(info);
}

void W2dAsciiOpcodes::endOfStream(W2dReader& r, std::string_view)
{
    r.skipGroup();
    r.m_ended = true;
}
