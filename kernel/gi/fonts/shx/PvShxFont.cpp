#include "kernel/gi/fonts/shx/PvShxFont.h"

#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/fonts/PvFontBytes.h"
#include "kernel/gi/fonts/shx/PvShapeProgram.h"
#include "kernel/gi/fonts/shx/PvShxBigFont.h"
#include "kernel/runtime/streams/PvStreamBuf.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>

PV_DEFINE_CLASS(PvShxFont);

namespace {

using TextFlag = PvTextProperties::Flag;

/// The header is text that ends with this byte, and is at least the shortest and at most the longest header long.
constexpr std::uint8_t kHeaderEnd = 0x1A;
constexpr std::size_t kShortestHeader = 23;
constexpr std::size_t kLongestHeader = 41;

constexpr double kTolerance = 1e-10;
// Where the decoration lines lie and begin, in capital heights.
constexpr double kUnderline = -0.2;
constexpr double kOverline = 1.2;
constexpr double kStrikeThrough = 0.5;
constexpr double kLineStart = -0.15;

struct Decoration {
    PvTextProperties::Flag flag;
    double height;
};
constexpr Decoration kDecorations[] = {
    {PvTextProperties::Flag::Underlined, kUnderline},
    {PvTextProperties::Flag::Overlined, kOverline},
    {PvTextProperties::Flag::Striked, kStrikeThrough},
};

struct HeaderKind {
    std::string_view text;
    PvFlags<PvFont::Flag> flags;
};

/// Tried in this order, since the later ones are part of the earlier.
constexpr HeaderKind kHeaderKinds[] = {
    {"bigfont", PvFont::Flag::BigFont},
    {"unifont 1.0", PvFont::Flag::Unicode},
    {"shapes 1.1", PvFlags<PvFont::Flag>(PvFont::Flag::Shapes11) | PvFont::Flag::Version11},
    {"1.0", PvFont::Flag::Version10},
    {"1.1", PvFont::Flag::Version11},
};

/// Fonts that hold shapes at both of these codes keep their degree, plus-minus and diameter signs in the upper half.
constexpr std::uint16_t kOldDegreeShape = 127;
constexpr std::uint16_t kUpperDegreeShape = 248;

enum GlyphSlot { Horizontal = 0, Measured = 1, Vertical = 2 };

bool isScaled(const PvGeVector2d& scale)
{
    return std::abs(scale.x - 1.0) > kTolerance || std::abs(scale.y - 1.0) > kTolerance;
}

PvGePoint3d inPlane(const PvGePoint2d& point)
{
    return {point.x, point.y, 0.0};
}

/// The decoration lines that the properties ask for, each as its two ends. Measured for extents, a glyph that covers
/// no area still gives its decorations a height: the underline rises to the baseline, and the overline starts where
/// the underline did, or at the baseline, so that the box of a decorated blank spans them. A line of no length, as
/// across a character whose pen goes straight down a vertical text, is left out.
template <class LineSink>
void drawDecorations(double above, double advance, const PvTextProperties& properties, bool spansHeight,
                     LineSink&& line)
{
    const double start = kLineStart * above;
    bool isUnderlined = false;
    for (const Decoration& decoration : kDecorations) {
        if (!properties.flags.has(decoration.flag))
            continue;
        double from = decoration.height * above;
        double to = from;
        if (spansHeight && decoration.flag == TextFlag::Underlined)
            to = 0.0;
        else if (spansHeight && decoration.flag == TextFlag::Overlined)
            from = isUnderlined ? kUnderline * above : 0.0;
        isUnderlined = isUnderlined || decoration.flag == TextFlag::Underlined;
        if (advance == 0.0 && from == to)
            continue;
        const std::array<PvGePoint3d, 2> ends{{{start, from, 0.0}, {start + advance, to, 0.0}}};
        line(decoration.flag, ends);
    }
}

} // namespace

std::optional<PvFlags<PvFont::Flag>> PvShxFont::readHeader(std::span<const std::uint8_t> file, std::size_t& dataStart)
{
    std::size_t length = 0;
    bool ended = false;
    while (length < file.size() && length < kLongestHeader && !(ended && length >= kShortestHeader))
        ended = file[length++] == kHeaderEnd || ended;
    const std::string_view header(reinterpret_cast<const char*>(file.data()), length);
    dataStart = length;
    for (const HeaderKind& kind : kHeaderKinds) {
        if (header.find(kind.text) != std::string_view::npos)
            return kind.flags;
    }
    return std::nullopt;
}

PvSmartPtr<PvShxFont> PvShxFont::create(PvStreamBuf& file)
{
    file.rewind();
    const PvBinaryData bytes = file.readBytes(file.length());
    std::size_t dataStart = 0;
    const std::optional<PvFlags<Flag>> kind = readHeader(bytes, dataStart);
    if (!kind)
        return nullptr;
    PvSmartPtr<PvShxFont> font =
        kind->has(Flag::BigFont) ? PvSmartPtr<PvShxFont>(pvCreate<PvShxBigFont>()) : pvCreate<PvShxFont>();
    if (font->initialize(bytes) != PvResult::Ok)
        return nullptr;
    return font;
}

PvResult PvShxFont::initialize(std::span<const std::uint8_t> file)
{
    std::size_t dataStart = 0;
    const std::optional<PvFlags<Flag>> kind = readHeader(file, dataStart);
    if (!kind || kind->has(Flag::BigFont))
        return PvResult::FileInternalError;
    m_flags = *kind;
    m_data.assign(file.begin(), file.end());
    m_shapes.clear();
    if (m_flags.has(Flag::Unicode))
        loadUnicodeFont(dataStart);
    else
        loadRegularFont(dataStart);
    return PvResult::Ok;
}

/// The index of numbers and lengths comes first, then the definitions in its order.
void PvShxFont::loadRegularFont(std::size_t dataStart)
{
    PvFontBytes bytes(m_data, dataStart);
    bytes.u16le(); // The first and last shape numbers, which the index repeats.
    bytes.u16le();
    const std::uint16_t count = bytes.u16le();
    struct Entry {
        std::uint16_t number;
        std::int64_t offset;
    };
    std::vector<Entry> entries;
    entries.reserve(std::min<std::size_t>(count, bytes.remaining() / 4));
    std::int64_t offset = 0;
    int upperHalfSigns = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t number = bytes.u16le();
        const std::int16_t length = bytes.i16le();
        entries.push_back({number, offset});
        offset += length;
        upperHalfSigns += number == kOldDegreeShape || number == kUpperDegreeShape ? 1 : 0;
    }
    if (upperHalfSigns == 2 && !m_flags.has(Flag::Shapes11))
        m_flags.set(Flag::HasShapes127And248);

    const auto definitions = static_cast<std::int64_t>(bytes.position());
    std::optional<std::size_t> description;
    for (const Entry& entry : entries) {
        const std::int64_t position = definitions + entry.offset;
        if (position < 0 || position >= static_cast<std::int64_t>(m_data.size()))
            continue;
        if (entry.number == 0 && !description)
            description = static_cast<std::size_t>(position);
        addShape(entry.number, static_cast<std::size_t>(position));
    }
    finishTable();
    readDescription(description);
}

/// Each entry carries its definition; the first, numbered 0, describes the font.
void PvShxFont::loadUnicodeFont(std::size_t dataStart)
{
    PvFontBytes bytes(m_data, dataStart);
    const std::uint16_t count = bytes.u16le();
    std::optional<std::size_t> description;
    for (std::uint16_t i = 0; i < count && bytes.remaining() > 0; ++i) {
        const std::uint16_t number = bytes.u16le();
        const std::uint16_t length = bytes.u16le();
        if (i == 0 && number == 0)
            description = bytes.position();
        addShape(number, bytes.position());
        bytes.skip(length);
    }
    finishTable();
    readDescription(description);
}

void PvShxFont::readDescription(std::optional<std::size_t> position)
{
    double above = 0.0, below = 0.0;
    std::uint8_t modes = 0;
    if (position) {
        PvFontBytes bytes(m_data, *position);
        bytes.cString();
        above = bytes.u8();
        below = bytes.u8();
        modes = bytes.u8();
    }
    setMetrics(above, below, modes);
}

void PvShxFont::setMetrics(double above, double below, std::uint8_t modes)
{
    m_modes = modes;
    m_above = above;
    m_below = below;
    if (above == 0.0) {
        m_above = 1.0;
        m_below = 0.0;
    }
}

void PvShxFont::initFromTable(std::span<const std::uint8_t> table, std::size_t entryCount,
                              std::span<const std::uint8_t> data, double above, double below, std::uint8_t modes,
                              PvFlags<Flag> flags)
{
    m_data.assign(data.begin(), data.end());
    m_shapes.clear();
    PvFontBytes index(table);
    for (std::size_t i = 0; i < entryCount; ++i) {
        const std::uint16_t number = index.u16le();
        addShape(number, index.u32le());
    }
    finishTable();
    setMetrics(above, below, modes);
    m_flags = flags;
}

void PvShxFont::addShape(std::uint16_t number, std::size_t position)
{
    if (position < m_data.size())
        m_shapes.push_back({.number = number, .position = static_cast<std::uint32_t>(position)});
}

void PvShxFont::finishTable()
{
    // Stable, so that of two shapes with one number the first in the file stays.
    std::stable_sort(m_shapes.begin(), m_shapes.end(),
                     [](const Shape& a, const Shape& b) { return a.number < b.number; });
    m_shapes.erase(std::unique(m_shapes.begin(), m_shapes.end(),
                               [](const Shape& a, const Shape& b) { return a.number == b.number; }),
                   m_shapes.end());
}

const PvShxFont::Shape* PvShxFont::findShape(char32_t character) const
{
    if (character > 0xFFFF)
        return nullptr;
    const auto found = std::lower_bound(m_shapes.begin(), m_shapes.end(), character,
                                        [](const Shape& shape, char32_t number) { return shape.number < number; });
    return found != m_shapes.end() && found->number == character ? &*found : nullptr;
}

std::optional<std::uint32_t> PvShxFont::shapePosition(std::uint16_t number) const
{
    const Shape* shape = findShape(number);
    return shape ? std::optional(shape->position) : std::nullopt;
}

PvArray<char16_t> PvShxFont::getAvailableChars() const
{
    PvArray<char16_t> characters;
    characters.reserve(m_shapes.size());
    for (const Shape& shape : m_shapes)
        characters.push_back(static_cast<char16_t>(shape.number));
    return characters;
}

PvString PvShxFont::getShapeName(std::uint16_t number) const
{
    const Shape* shape = findShape(number);
    if (!shape)
        return {};
    PvFontBytes bytes(m_data, shape->position);
    try {
        return pvNarrowToWide(PvCodePageIndex::Current, bytes.cString());
    } catch (const PvError&) {
        return {}; // A name without its end.
    }
}

std::uint16_t PvShxFont::getShapeNumber(PvStringView name) const
{
    for (const Shape& shape : m_shapes) {
        if (getShapeName(shape.number).equalsNoCase(name))
            return shape.number;
    }
    return 0;
}

PvString PvShxFont::getFileName() const
{
    const std::lock_guard lock(m_fileNameMutex);
    return m_fileName;
}

void PvShxFont::setFileName(PvString name)
{
    const std::lock_guard lock(m_fileNameMutex);
    m_fileName = std::move(name);
}

const PvShxGlyph* PvShxFont::lookUpGlyph(char32_t character, const PvTextProperties& properties, bool fromMeasuredCache,
                                         PvGeVector2d& scale, PvShxGlyph& scratch)
{
    const std::lock_guard lock(m_glyphsMutex);
    if (character == 0) {
        scale = {1.0, 1.0};
        return nullptr;
    }
    const Shape* shape = findShape(character);
    const bool measuring = properties.flags.has(TextFlag::Measuring);
    if (!shape && isWordSpace(character))
        return &blankGlyph(properties.flags.has(TextFlag::Vertical), measuring, scratch);
    if (!shape)
        shape = findShape(kMissingShape);
    if (!shape)
        return nullptr;

    const int slot = (properties.flags.has(TextFlag::Vertical) ? Vertical : Horizontal) + (measuring ? Measured : 0);
    if (!shape->glyphs)
        shape->glyphs = std::make_unique<std::array<PvShxGlyph, 4>>();
    PvShxGlyph& cached = (*shape->glyphs)[slot];
    const bool scaled = isScaled(scale);
    if (!scaled && cached.valid && (!measuring || fromMeasuredCache))
        return &cached;

    // Recorded apart and only then kept, so that a glyph that another thread reads never changes: a measure that
    // records a kept glyph again draws its own record.
    scratch.clear();
    scratch.advance = {};
    if (!record(*shape, properties, scale, scratch))
        return &scratch;
    if (!scratch.valid || scaled || cached.valid)
        return &scratch;
    cached = std::move(scratch);
    return &cached;
}

const PvShxGlyph& PvShxFont::blankGlyph(bool vertical, bool measuring, PvShxGlyph& scratch) const
{
    const double space = kWordSpace * m_above;
    scratch.clear();
    scratch.advance = vertical ? PvGeVector2d(0.0, -space) : PvGeVector2d(space, 0.0);
    const PvGePoint2d end(scratch.advance.x, scratch.advance.y);
    scratch.box.comparingSet({0.0, 0.0}, measuring ? end : PvGePoint2d(0.0, 0.0));
    if (measuring) {
        // Measured, the pen's move counts as drawn, as a shape's own blank draws it.
        scratch.points = {PvGePoint3d::kOrigin, PvGePoint3d(end.x, end.y, 0.0)};
        scratch.contourEnds = {2};
    }
    scratch.valid = true;
    return scratch;
}

/// False when the program failed; the glyph then holds what it drew until then.
bool PvShxFont::record(const Shape& shape, const PvTextProperties& properties, PvGeVector2d& scale, PvShxGlyph& glyph)
{
    const bool measuring = properties.flags.has(TextFlag::Measuring);
    PvShapeProgram program(*this, &glyph, measuring, properties.flags.has(TextFlag::Vertical), scale);
    PvResult result = PvResult::Ok;
    try {
        result = program.run(shape.number);
    } catch (const PvError&) {
        // The program runs past the end of the file: a damaged glyph draws what it has, and the text goes on.
        result = PvResult::InvalidIndex;
    }
    if (result != PvResult::Ok)
        return false;

    if (program.hasDrawn())
        glyph.box = program.box();
    else
        glyph.box.comparingSet({0.0, 0.0}, measuring ? program.pen() : PvGePoint2d(0.0, 0.0));
    glyph.advance = program.pen().asVector();
    glyph.valid = !isScaled(program.scale());
    scale = program.scale();
    return true;
}

std::optional<PvGeVector2d> PvShxFont::drawCharacter(char32_t character, PvGiConveyorGeometry& destination,
                                                     const PvTextProperties& properties)
{
    return drawInto(character, destination, properties, m_carriedScale);
}

std::optional<PvGeVector2d> PvShxFont::drawCharacter(char32_t character, PvGiConveyorGeometry& destination,
                                                     const PvTextProperties& properties, SequenceHandle& sequence)
{
    return drawInto(character, destination, properties, sequence.scale);
}

std::optional<PvGeVector2d> PvShxFont::drawCharacter(char32_t character, PvGiCommonDraw& draw,
                                                     const PvTextProperties& properties)
{
    return drawInto(character, draw, properties, m_carriedScale);
}

std::optional<PvGeVector2d> PvShxFont::drawCharacter(char32_t character, PvGiCommonDraw& draw,
                                                     const PvTextProperties& properties, SequenceHandle& sequence)
{
    return drawInto(character, draw, properties, sequence.scale);
}

std::optional<PvGeVector2d> PvShxFont::drawInto(char32_t character, PvGiConveyorGeometry& destination,
                                                const PvTextProperties& properties, PvGeVector2d& scale)
{
    PvShxGlyph scratch;
    const PvShxGlyph* glyph = lookUpGlyph(character, properties, false, scale, scratch);
    if (!glyph)
        return std::nullopt;
    for (std::size_t i = 0; i < glyph->contourEnds.size(); ++i)
        destination.polylineProc(glyph->contour(i), &PvGeVector3d::kZAxis, nullptr, kPvGiNoMarker);
    for (const PvShxGlyph::Arc& arc : glyph->arcs)
        destination.circularArcProc(inPlane(arc.start), inPlane(arc.through), inPlane(arc.end));
    for (const PvShxGlyph::Circle& circle : glyph->circles)
        destination.circleProc(inPlane(circle.center), circle.radius, PvGeVector3d::kZAxis);
    drawDecorations(m_above, glyph->advance.x, properties, false, [&](TextFlag, std::span<const PvGePoint3d> line) {
        destination.polylineProc(line, &PvGeVector3d::kZAxis, nullptr, kPvGiNoMarker);
    });
    return PvGeVector2d(glyph->advance.x * properties.tracking, glyph->advance.y);
}

std::optional<PvGeVector2d> PvShxFont::drawInto(char32_t character, PvGiCommonDraw& draw,
                                                const PvTextProperties& properties, PvGeVector2d& scale)
{
    const bool extentsOnly = draw.regenType() == PvGiRegenType::Extents;
    PvShxGlyph scratch;
    const PvShxGlyph* glyph = lookUpGlyph(character, properties, extentsOnly, scale, scratch);
    if (!glyph)
        return std::nullopt;
    PvGiGeometry& geometry = draw.rawGeometry();
    bool coversNoArea = false;
    if (extentsOnly) {
        // The box's diagonal has the extents of the glyph at a fraction of the cost.
        const PvGeExtents2d& box = glyph->box;
        coversNoArea = box.isValidExtents() && box.minPoint() == box.maxPoint();
        if (box.isValidExtents() && !(box.minPoint() == PvGePoint2d(0.0, 0.0) && coversNoArea)) {
            const PvGePoint3d diagonal[] = {inPlane(box.minPoint()), inPlane(box.maxPoint())};
            geometry.polyline(diagonal);
        }
    } else {
        for (std::size_t i = 0; i < glyph->contourEnds.size(); ++i)
            geometry.polyline(glyph->contour(i));
        for (const PvShxGlyph::Arc& arc : glyph->arcs)
            geometry.circularArc(inPlane(arc.start), inPlane(arc.through), inPlane(arc.end));
        for (const PvShxGlyph::Circle& circle : glyph->circles)
            geometry.circle(inPlane(circle.center), circle.radius, PvGeVector3d::kZAxis);
    }
    drawDecorations(m_above, glyph->advance.x, properties, coversNoArea,
                    [&](TextFlag, std::span<const PvGePoint3d> line) { geometry.polyline(line); });
    return PvGeVector2d(glyph->advance.x * properties.tracking, glyph->advance.y);
}

std::optional<PvGeVector2d> PvShxFont::getCharAdvance(char32_t character, const PvTextProperties& properties)
{
    DecorationLines unasked;
    return getCharAdvance(character, properties, unasked);
}

std::optional<PvGeVector2d> PvShxFont::getCharAdvance(char32_t character, const PvTextProperties& properties,
                                                      DecorationLines& lines)
{
    PvShxGlyph scratch;
    const PvShxGlyph* glyph = lookUpGlyph(character, properties, false, m_carriedScale, scratch);
    if (!glyph)
        return std::nullopt;
    drawDecorations(m_above, glyph->advance.x, properties, false,
                    [&](TextFlag flag, const std::array<PvGePoint3d, 2>& line) {
                        if (flag == TextFlag::Underlined)
                            lines.underline = line;
                        else if (flag == TextFlag::Overlined)
                            lines.overline = line;
                    });
    return PvGeVector2d(glyph->advance.x * properties.tracking, glyph->advance.y);
}
