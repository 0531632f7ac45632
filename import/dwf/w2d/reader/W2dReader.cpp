#include "import/dwf/w2d/reader/W2dOpcodes.h"

#include "kernel/db/loading/PvDwfImporter.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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

} // namespace

W2dReader::W2dReader(std::span<const std::uint8_t> bytes, W2dObjectActions& actions, Options options)
    : m_bytes(bytes), m_arriving(options.arriving), m_progressDue(options.progress ? kProgressPiece : SIZE_MAX),
      m_actions(actions), m_options(options)
{
    m_rendition.colourMap = defaultColourMap();
    renumberRendition();
}

void W2dReader::renumberRendition()
{
    // Numbered for the whole process: a number is never that of another reader's attributes.
    static std::atomic<std::uint64_t> lastVersion{0};
    m_rendition.version = lastVersion.fetch_add(1, std::memory_order_relaxed) + 1;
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
    W2dReadResult result;
    try {
        if (!std::exchange(m_headerRead, true))
            readHeader();
        while (!m_ended) {
            skipSpace();
            if (!has(1))
                break;
            readObject();
            if (m_position >= m_progressDue) [[unlikely]]
                tellProgress();
        }
    } catch (const W2dStreamError& error) {
        result = {false, error.reason, error.offset};
    }
    if (m_options.progress)
        m_options.progress->bytesRead(result.complete ? m_bytes.size() : result.offset);
    return result;
}

void W2dReader::tellProgress()
{
    m_options.progress->bytesRead(m_position);
    m_progressDue = m_position + kProgressPiece;
}

void W2dReader::readHeader()
{
    constexpr std::size_t kHeaderSize = 12;
    (void)has(kHeaderSize); // a shorter stream has no header
    // A DWF file from before the packages is one sheet: the same objects after a header of its own.
    if (pvDwfKindOf(m_bytes) == PvDwfKind::OldSheet) {
        m_position = kHeaderSize;
        return;
    }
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

void W2dReader::throwStreamCut() const
{
    throw W2dStreamError{"the stream ends inside an object", m_position};
}

void W2dReader::throwCountTooLarge() const
{
    throw W2dStreamError{"a count is larger than the bytes that follow it", m_position};
}

void W2dReader::awaitOrCut(std::size_t count)
{
    if (!has(count))
        throwStreamCut();
}

void W2dReader::awaitOrRefuse(std::uint64_t count, std::size_t itemSize)
{
    if (count > SIZE_MAX / itemSize || !has(static_cast<std::size_t>(count) * itemSize))
        throwCountTooLarge();
}

bool W2dReader::arrived(std::size_t end)
{
    if (!m_arriving)
        return false;
    m_bytes = m_arriving->awaitBytes(end);
    if (m_bytes.size() < end)
        m_arriving = nullptr; // the stream holds all that it will
    return m_bytes.size() >= end;
}

namespace {

/// Logical coordinates wrap around as 32-bit integers do.
W2dPoint movedBy(W2dPoint point, std::int32_t dx, std::int32_t dy)
{
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(point.x) + static_cast<std::uint32_t>(dx)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(point.y) + static_cast<std::uint32_t>(dy))};
}

} // namespace

W2dPoint W2dReader::relativePoint32()
{
    const auto dx = number<std::int32_t>();
    const auto dy = number<std::int32_t>();
    return m_current = movedBy(m_current, dx, dy);
}

W2dPoint W2dReader::relativePoint16()
{
    const auto dx = number<std::int16_t>();
    const auto dy = number<std::int16_t>();
    return m_current = movedBy(m_current, dx, dy);
}

template <class Offset>
W2dPoints W2dReader::relativePoints(std::size_t count)
{
    constexpr std::size_t kPointSize = 2 * sizeof(Offset);
    const std::size_t checked = checkedCount(count, kPointSize);
    W2dPoints points = std::exchange(m_spentPoints, {});
    points.resize(checked);
    // The count is checked against the bytes once: the offsets are read without a check each.
    const std::uint8_t* at = m_bytes.data() + m_position;
    std::span<W2dPoint> rest = points;
#if defined(__SSE2__)
    // Two points at a time: their offsets summed in turn, as 32-bit lanes that wrap as the coordinates do.
    static_assert(sizeof(W2dPoint) == 2 * sizeof(std::int32_t));
    constexpr std::size_t kPointsPerStep = 2;
    __m128i current = _mm_set_epi32(m_current.y, m_current.x, m_current.y, m_current.x);
    std::size_t done = 0;
    for (; done + kPointsPerStep <= rest.size(); done += kPointsPerStep, at += kPointsPerStep * kPointSize) {
        __m128i offsets;
        if constexpr (sizeof(Offset) == sizeof(std::int32_t)) {
            offsets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        } else {
            const __m128i halves = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
            offsets = _mm_srai_epi32(_mm_unpacklo_epi16(halves, halves), 16);
        }
        // dx0 dy0 dx1 dy1 becomes dx0 dy0 dx0+dx1 dy0+dy1, from the current point.
        const __m128i moved = _mm_add_epi32(current, _mm_add_epi32(offsets, _mm_slli_si128(offsets, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rest.data() + done), moved);
        current = _mm_shuffle_epi32(moved, _MM_SHUFFLE(3, 2, 3, 2));
    }
    if (done > 0)
        m_current = rest[done - 1];
    rest = rest.subspan(done);
#endif
    for (W2dPoint& point : rest) {
        Offset offsets[2];
        std::memcpy(offsets, at, kPointSize);
        at += kPointSize;
        point = m_current = movedBy(m_current, offsets[0], offsets[1]);
    }
    m_position += checked * kPointSize;
    return points;
}

W2dPoints W2dReader::relativePoints32(std::size_t count)
{
    return relativePoints<std::int32_t>(count);
}

W2dPoints W2dReader::relativePoints16(std::size_t count)
{
    return relativePoints<std::int16_t>(count);
}

std::size_t W2dReader::shortCount()
{
    constexpr std::size_t kExtendedCountBase = 256;
    const std::uint8_t count = byte();
    return count != 0 ? count : kExtendedCountBase + number<std::uint16_t>();
}

namespace {

/// Plain ASCII, whose bytes are its UTF-16 units. Tested eight bytes at a time, since every text is.
bool isAscii(std::string_view bytes)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::uint64_t high = 0;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= bytes.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        high |= word;
    }
    for (; at < bytes.size(); ++at)
        high |= static_cast<unsigned char>(bytes[at]);
    return (high & kHighBits) == 0;
}

} // namespace

W2dReader::BinaryString W2dReader::nextBinaryString()
{
    // A negative count is a count of UTF-16 units; a positive one of UTF-8 bytes.
    const auto count = number<std::int32_t>();
    const bool isUtf16 = count < 0;
    const std::size_t size = isUtf16
                                 ? checkedCount(-static_cast<std::int64_t>(count), sizeof(char16_t)) * sizeof(char16_t)
                                 : checkedCount(static_cast<std::uint32_t>(count), 1);
    const BinaryString string{m_bytes.subspan(m_position, size), isUtf16};
    m_position += size;
    return string;
}

std::size_t W2dReader::skipBinaryString()
{
    const BinaryString string = nextBinaryString();
    if (string.isUtf16)
        return string.bytes.size() / sizeof(char16_t);
    const std::string_view utf8 = string.utf8();
    return isAscii(utf8) ? utf8.size() : PvString::fromUtf8(utf8).view().size();
}

PvString W2dReader::binaryString()
{
    const BinaryString string = nextBinaryString();
    if (string.isUtf16) {
        std::u16string text(string.bytes.size() / sizeof(char16_t), u'\0');
        std::memcpy(text.data(), string.bytes.data(), string.bytes.size());
        return PvString(std::move(text));
    }
    // Most texts are plain ASCII.
    const std::string_view utf8 = string.utf8();
    if (isAscii(utf8))
        return PvString(std::u16string(utf8.begin(), utf8.end()));
    return PvString::fromUtf8(utf8);
}

void W2dReader::textString(W2dText& text)
{
    const std::size_t start = m_position;
    if (const BinaryString string = nextBinaryString(); !string.isUtf16 && isAscii(string.utf8())) {
        text.ascii = string.utf8();
        text.length = text.ascii.size();
        return;
    }
    m_position = start;
    text.string = binaryString();
    text.length = text.string.view().size();
}

// The ASCII forms

void W2dReader::skipSpace()
{
    while (has(1) && isSpace(m_bytes[m_position]))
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
    while (has(1)) {
        const std::uint8_t c = m_bytes[m_position];
        if (isSpace(c) || c == '(' || c == ')' || c == ',' || c == '\'' || c == '"')
            break;
        ++m_position;
    }
    if (m_position == start)
        throw W2dStreamError{"expected a word or a number", m_position};
    std::string text(reinterpret_cast<const char*>(m_bytes.data() + start), m_position - start);
    if (has(1) && m_bytes[m_position] == ',')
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
            if (has(1) && m_bytes[m_position] == quote) { // a doubled quote stands for itself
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
    if (fillable && m_rendition.fill) {
        W2dPolygon polygon{{std::move(points)}};
        m_actions.polygonAction(polygon);
        m_spentPoints = std::move(polygon.points);
    } else {
        W2dPolyline polyline{{std::move(points)}};
        m_actions.polylineAction(polyline);
        m_spentPoints = std::move(polyline.points);
    }
}

void W2dReader::deliverEllipse(const W2dEllipse& ellipse)
{
    if (m_rendition.fill)
        m_actions.filledEllipseAction(W2dFilledEllipse{ellipse});
    else
        m_actions.outlineEllipseAction(W2dOutlineEllipse{ellipse});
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
    // Extended objects set attributes, and some draw.
    case '(': return changeAttributes([&] { readExtendedAscii(); });
    case '{': return changeAttributes([&] { readExtendedBinary(); });
    case kSetColourRgba: return changeAttributes([&] { m_rendition.colour = {true, -1, number<std::uint32_t>()}; });
    case kColourIndex: return changeAttributes([&] { setColourIndex(byte()); });
    case kAsciiColourIndex: return changeAttributes([&] { setColourIndex(integer()); });
    case kSetFont: return changeAttributes([&] { W2dBinaryOpcodes::font(*this); });
    case kLine16: {
        W2dPoints points = relativePoints16(2);
        m_actions.polylineAction(W2dPolyline{{std::move(points)}});
        return;
    }
    case kLine32: {
        W2dPoints points = relativePoints32(2);
        m_actions.polylineAction(W2dPolyline{{std::move(points)}});
        return;
    }
    case kAsciiLine: {
        W2dPoints points = asciiPoints(2);
        m_actions.polylineAction(W2dPolyline{{std::move(points)}});
        return;
    }
    case kPolyline16: deliverPointSet(relativePoints16(shortCount()), true); return;
    case kPolyline32: deliverPointSet(relativePoints32(shortCount()), true); return;
    case kAsciiPolyline: deliverPointSet(asciiPoints(asciiCount(4)), true); return;
    case kPolymarker16: m_actions.polymarkerAction(W2dPolymarker{{relativePoints16(shortCount())}}); return;
    case kPolymarker32: m_actions.polymarkerAction(W2dPolymarker{{relativePoints32(shortCount())}}); return;
    case kAsciiPolymarker: m_actions.polymarkerAction(W2dPolymarker{{asciiPoints(asciiCount(4))}}); return;
    case kPolytriangle16: m_actions.polytriangleAction(W2dPolytriangle{{relativePoints16(shortCount())}}); return;
    case kPolytriangle32: m_actions.polytriangleAction(W2dPolytriangle{{relativePoints32(shortCount())}}); return;
    case kAsciiPolytriangle: m_actions.polytriangleAction(W2dPolytriangle{{asciiPoints(asciiCount(4))}}); return;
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
    case kSetLineWeight: return changeAttributes([&] { m_rendition.lineWeight = number<std::int32_t>(); });
    case kSetLinePattern: return changeAttributes([&] { m_rendition.linePattern = byte(); });
    case kSetLayer:
        return changeAttributes([&] {
            m_rendition.layer.number = number<std::int32_t>();
            m_actions.layerAction(m_rendition.layer);
        });
    case kFillOn: return changeAttributes([&] { m_rendition.fill = true; });
    case kFillOff: return changeAttributes([&] { m_rendition.fill = false; });
    case kVisibilityOn: return changeAttributes([&] { m_rendition.visible = true; });
    case kVisibilityOff: return changeAttributes([&] { m_rendition.visible = false; });
    case kObjectNode32:
        return changeAttributes([&] {
            m_rendition.node = {number<std::int32_t>(), {}};
            m_actions.objectNodeAction(m_rendition.node);
        });
    case kAutoObjectNode:
        return changeAttributes([&] {
            // The node after the last one: after the largest number come the negative ones, as in 32-bit arithmetic.
            m_rendition.node = {static_cast<std::int32_t>(static_cast<std::uint32_t>(m_rendition.node.number) + 1u),
                                {}};
            m_actions.objectNodeAction(m_rendition.node);
        });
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
    if (size < kSmallestBody || !has(size))
        throw W2dStreamError{"an extended binary object's size does not fit the stream", at};
    const std::size_t end = m_position + size - 1;
    if (m_bytes[end] != '}')
        throw W2dStreamError{"an extended binary object does not end where its size says", at};
    // The next object starts after this one whatever happens to it, an action's exception included.
    const PvScopeExit toTheNextObject([this, end] { m_position = end + 1; });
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
}
