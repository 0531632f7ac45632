#include "kernel/gi/fonts/shx/PvShapeProgram.h"

#include "kernel/gi/fonts/shx/PvShxBigFont.h"

#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

/// The character and three nested subshapes.
constexpr int kMaxNesting = 4;
constexpr double kTolerance = 1e-10;
constexpr double kOctant = pi / 4.0;
/// Octant arcs give their start and end offsets in 256ths of an octant.
constexpr double kOffsetUnits = 256.0;
/// A bulge of 127 is a half circle: the arc's height is bulge / 127 of half the chord.
constexpr double kBulgeUnits = 254.0;
constexpr std::uint8_t kClockwiseBit = 0x80;

/// The steps of the sixteen directions of a vector command, a quarter octant apart, rounded to the grid.
constexpr PvGeVector2d kDirections[16] = {
    {1, 0},  {1, 0.5},   {1, 1},   {0.5, 1},   {0, 1},  {-0.5, 1}, {-1, 1}, {-1, 0.5},
    {-1, 0}, {-1, -0.5}, {-1, -1}, {-0.5, -1}, {0, -1}, {0.5, -1}, {1, -1}, {1, -0.5},
};

/// The box of a counter-clockwise arc from `start` to `end` (end > start): its ends and the extremes it passes.
PvGeExtents2d arcBox(const PvGePoint2d& center, double radius, double start, double end)
{
    const auto at = [&](double angle) {
        return PvGePoint2d(center.x + radius * std::cos(angle), center.y + radius * std::sin(angle));
    };
    PvGeExtents2d box;
    box.addPoint(at(start));
    box.addPoint(at(end));
    for (double quadrant = std::ceil(start / (pi / 2)) * (pi / 2); quadrant < end; quadrant += pi / 2)
        box.addPoint(at(quadrant));
    return box;
}

/// The centre of the circle through three points; nothing when they lie on a line.
std::optional<PvGePoint2d> circleThrough(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c)
{
    const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    if (std::abs(d) < 1e-13)
        return std::nullopt;
    const double aa = a.x * a.x + a.y * a.y, bb = b.x * b.x + b.y * b.y, cc = c.x * c.x + c.y * c.y;
    return PvGePoint2d((aa * (b.y - c.y) + bb * (c.y - a.y) + cc * (a.y - b.y)) / d,
                       (aa * (c.x - b.x) + bb * (a.x - c.x) + cc * (b.x - a.x)) / d);
}

} // namespace

PvShapeProgram::PvShapeProgram(const PvShxFont& font, PvShxGlyph* recording, bool measuring, bool vertical,
                               PvGeVector2d scale)
    : m_font(font), m_program(font.data()), m_recording(recording), m_measuring(measuring), m_vertical(vertical),
      m_scale(scale)
{
    m_polyline.reserve(10);
}

PvResult PvShapeProgram::run(std::uint16_t number, bool skipVerticalOnly)
{
    const std::optional<std::uint32_t> position = m_font.shapePosition(number);
    if (!position || m_depth >= kMaxNesting)
        return PvResult::KeyNotFound;
    ++m_depth;
    const std::size_t returnTo = m_program.position();
    m_penDown = true;
    m_program.moveTo(*position);
    m_program.cString(); // The shape's name.

    PvResult result = PvResult::Ok;
    int counter = 0;
    for (std::uint8_t command = m_program.u8(); command != End; command = m_program.u8()) {
        result = execute(command, skipVerticalOnly, counter);
        if (result != PvResult::Ok)
            break;
        --counter;
    }
    closePolyline();
    --m_depth;
    m_program.moveTo(returnTo);
    return result;
}

PvResult PvShapeProgram::execute(std::uint8_t command, bool skipVerticalOnly, int& counter)
{
    switch (command) {
    case PenDown:
        m_penDown = true;
        counter = 2;
        break;
    case PenUp:
        // A pen that goes down and up again makes a dot, which has a place in the box but no geometry.
        if (counter == 1)
            m_box.addPoint(m_pen);
        m_penDown = false;
        break;
    case DivideScale:
        // A factor of 0 would make every later length infinite: such a command is ignored.
        if (const std::uint8_t factor = m_program.u8(); factor != 0)
            m_scale = {m_scale.x / factor, m_scale.y / factor};
        break;
    case MultiplyScale: {
        const std::uint8_t factor = m_program.u8();
        if (factor != 0)
            m_scale = {m_scale.x * factor, m_scale.y * factor};
        break;
    }
    case PushPosition: m_positions.push_back(m_pen); break;
    case PopPosition:
        if (!m_positions.empty()) {
            m_pen = m_positions.back();
            m_positions.pop_back();
        }
        break;
    case Subshape: return runSubshape();
    case Displacement: {
        beginSegment(m_pen);
        const double dx = m_program.i8(), dy = m_program.i8();
        addPoint({m_pen.x + dx * m_scale.x, m_pen.y + dy * m_scale.y});
        break;
    }
    case Displacements:
        beginSegment(m_pen);
        while (displacement()) {
        }
        break;
    case OctantArc: {
        const std::uint8_t radius = m_program.u8();
        octantArc(radius, 0, 0, m_program.u8());
        break;
    }
    case FractionalArc: {
        const std::uint8_t startOffset = m_program.u8(), endOffset = m_program.u8();
        const std::uint8_t high = m_program.u8(), low = m_program.u8();
        octantArc(high * 256.0 + low, startOffset, endOffset, m_program.u8());
        break;
    }
    case BulgeArc: bulgeArc(false); break;
    case BulgeArcs:
        while (bulgeArc(true)) {
        }
        break;
    case VerticalOnly:
        if (!m_vertical || skipVerticalOnly)
            skipCommand();
        break;
    default: vector(command); break;
    }
    return PvResult::Ok;
}

/// A regular subshape skips the commands for vertical text, which its caller runs.
PvResult PvShapeProgram::runSubshape()
{
    if (const auto* bigFont = pvCast<PvShxBigFont>(&m_font))
        return runBigFontSubshape(*bigFont);
    const bool isUnicode = m_font.flags().has(PvFont::Flag::Unicode);
    const std::uint16_t number = isUnicode ? m_program.u16be() : m_program.u8();
    return run(number, true);
}

PvResult PvShapeProgram::runBigFontSubshape(const PvShxBigFont& font)
{
    std::uint16_t number = m_program.u8();
    const bool placedBySize = number == 0;
    const PvGeVector2d savedScale = m_scale;
    const PvGePoint2d savedPen = m_pen;
    if (placedBySize) {
        number = m_program.u16be();
        const double x = m_program.i8(), y = m_program.i8();
        const double width = m_program.i8(), height = m_program.i8();
        m_pen = {m_pen.x + x, m_pen.y + y};
        if (font.characterWidth() != 0.0)
            m_scale.x = width / font.characterWidth();
        if (font.characterHeight() != 0.0)
            m_scale.y = height / font.characterHeight();
    }
    PvResult result = PvResult::KeyNotFound;
    if (font.shapePosition(number))
        result = run(number, placedBySize);
    else if (const PvShxFont* base = font.baseFont())
        result = runInBaseFont(*base, number);
    if (placedBySize) {
        m_scale = savedScale;
        m_pen = savedPen;
    }
    return result;
}

/// The base font's shapes are as high as its capitals, which stand for the big font's whole cell.
PvResult PvShapeProgram::runInBaseFont(const PvShxFont& base, std::uint16_t number)
{
    closePolyline();
    const auto aboveOf = [](const PvShxFont& font) {
        return std::abs(font.getAbove()) <= kTolerance ? 1.0 : font.getAbove();
    };
    const double ratio = aboveOf(m_font) / aboveOf(base);
    PvShapeProgram inBase(base, m_recording, m_measuring, m_vertical, {m_scale.x * ratio, m_scale.y * ratio});
    inBase.m_pen = m_pen;
    const PvResult result = inBase.run(number);
    m_pen = inBase.m_pen;
    m_box.addExt(inBase.m_box);
    m_drawn = m_drawn || inBase.m_drawn;
    return result;
}

/// Steps over one command and its operands.
void PvShapeProgram::skipCommand()
{
    const auto skipPairsUntilZero = [&](std::size_t extra) {
        for (;;) {
            const std::int8_t dx = m_program.i8(), dy = m_program.i8();
            if (dx == 0 && dy == 0)
                return;
            m_program.skip(extra);
        }
    };
    switch (const std::uint8_t command = m_program.u8()) {
    case DivideScale:
    case MultiplyScale: m_program.skip(1); break;
    case Subshape: m_program.skip(m_font.flags().has(PvFont::Flag::Unicode) ? 2 : 1); break;
    case Displacement:
    case OctantArc: m_program.skip(2); break;
    case Displacements: skipPairsUntilZero(0); break;
    case FractionalArc: m_program.skip(5); break;
    case BulgeArc: m_program.skip(3); break;
    case BulgeArcs: skipPairsUntilZero(1); break;
    case VerticalOnly: skipCommand(); break;
    default: (void)command; break;
    }
}

void PvShapeProgram::vector(std::uint8_t code)
{
    const double length = code >> 4;
    const PvGeVector2d& step = kDirections[code & 0xF];
    beginSegment(m_pen);
    addPoint({m_pen.x + length * m_scale.x * step.x, m_pen.y + length * m_scale.y * step.y});
}

/// One pair of a displacement list; false at the pair (0, 0) that ends it.
bool PvShapeProgram::displacement()
{
    const double dx = m_program.i8(), dy = m_program.i8();
    if (dx == 0 && dy == 0)
        return false;
    addPoint({m_pen.x + dx * m_scale.x, m_pen.y + dy * m_scale.y});
    return true;
}

/// `octants` packs the direction in its high bit, the start octant in the next three and the count in the low four.
void PvShapeProgram::octantArc(double radius, std::uint8_t startOffset, std::uint8_t endOffset, std::uint8_t octants)
{
    const bool clockwise = (octants & kClockwiseBit) != 0;
    const int startOctant = (octants >> 4) & 0x7;
    int count = octants & 0xF;
    if (count == 0)
        count = 8;
    if (endOffset != 0)
        --count;

    double start = 0.0, end = 0.0;
    if (!clockwise) {
        start = (startOctant + startOffset / kOffsetUnits) * kOctant;
        const int endOctant = startOctant + count >= 8 ? startOctant + count - 8 : startOctant + count;
        end = (endOctant + endOffset / kOffsetUnits) * kOctant;
    } else {
        start = (startOctant - startOffset / kOffsetUnits) * kOctant;
        const int endOctant = startOctant - count < 0 ? startOctant - count + 8 : startOctant - count;
        end = (endOctant - endOffset / kOffsetUnits) * kOctant;
    }
    const PvGePoint2d center(m_pen.x - std::cos(start) * m_scale.x * radius,
                             m_pen.y - std::sin(start) * m_scale.y * radius);
    double first = clockwise ? end : start;
    double second = clockwise ? start : end;
    if (first >= second)
        second += 2.0 * pi;
    drawArc(center, radius * m_scale.x, first, second);
    beginSegment({center.x + std::cos(end) * m_scale.x * radius, center.y + std::sin(end) * m_scale.y * radius});
}

/// One arc of a bulge list; false at the pair (0, 0) that ends a list, which has no bulge.
bool PvShapeProgram::bulgeArc(bool inList)
{
    const double dx = m_program.i8() * m_scale.x, dy = m_program.i8() * m_scale.y;
    if (dx == 0.0 && dy == 0.0) {
        if (!inList)
            m_program.skip(1);
        return false;
    }
    const double bulge = m_program.i8();
    const PvGePoint2d from = m_pen;
    const PvGePoint2d to(from.x + dx, from.y + dy);
    const std::optional<PvGePoint2d> center = [&]() -> std::optional<PvGePoint2d> {
        if (bulge == 0.0)
            return std::nullopt;
        const double height = std::hypot(dx, dy) * bulge / kBulgeUnits;
        const double direction = std::atan2(dy, dx) - pi / 2;
        const PvGePoint2d apex((from.x + to.x) / 2 + height * std::cos(direction),
                               (from.y + to.y) / 2 + height * std::sin(direction));
        return circleThrough(from, apex, to);
    }();
    if (!center) {
        beginSegment(from);
        addPoint(to);
        return true;
    }
    double start = std::atan2(from.y - center->y, from.x - center->x);
    double end = std::atan2(to.y - center->y, to.x - center->x);
    if (bulge < 0)
        std::swap(start, end);
    if (end < start)
        end += 2.0 * pi;
    drawArc(*center, std::hypot(from.x - center->x, from.y - center->y), start, end);
    beginSegment(to);
    return true;
}

/// Arcs draw whatever the pen.
void PvShapeProgram::drawArc(const PvGePoint2d& center, double radius, double start, double end)
{
    m_box.addExt(arcBox(center, std::abs(radius), start, end));
    m_drawn = true;
    closePolyline();
    if (!m_recording)
        return;
    if (std::abs(end - start - 2.0 * pi) > kTolerance) {
        const auto at = [&](double angle) {
            return PvGePoint2d(center.x + radius * std::cos(angle), center.y + radius * std::sin(angle));
        };
        m_recording->arcs.push_back({at(start), at((start + end) / 2), at(end)});
    } else {
        m_recording->circles.push_back({center, radius});
    }
}

void PvShapeProgram::beginSegment(const PvGePoint2d& at)
{
    if (countsAsDrawn())
        m_box.addPoint(at);
    closePolyline();
    m_polyline.emplace_back(at.x, at.y, 0.0);
    m_pen = at;
}

void PvShapeProgram::addPoint(const PvGePoint2d& at)
{
    if (countsAsDrawn()) {
        m_box.addPoint(at);
        m_polyline.emplace_back(at.x, at.y, 0.0);
    }
    m_pen = at;
}

/// Polylines that meet end to start become one contour.
void PvShapeProgram::closePolyline()
{
    if (m_polyline.size() > 1) {
        m_drawn = true;
        if (m_recording) {
            std::vector<PvGePoint3d>& points = m_recording->points;
            std::vector<std::uint32_t>& ends = m_recording->contourEnds;
            const bool continues = !points.empty() && points.back().distanceTo(m_polyline.front()) <= kTolerance;
            points.insert(points.end(), m_polyline.begin() + (continues ? 1 : 0), m_polyline.end());
            if (continues)
                ends.back() = static_cast<std::uint32_t>(points.size());
            else
                ends.push_back(static_cast<std::uint32_t>(points.size()));
        }
    }
    m_polyline.clear();
}
