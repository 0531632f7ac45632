#include "kernel/gi/conveyor/PvGiPlotGenerator.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/polygons/PvGeHatchStrokes.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/linetypes/PvGiLinetypeApplier.h"
#include "kernel/runtime/PvError.h"

#include <cmath>
#include <initializer_list>

PV_DEFINE_CLASS(PvGiPlotGenerator);

namespace {

/// Below this, lengths, angles and denominators count as zero.
constexpr double kTiny = 1e-10;
/// The strokes of one fill pattern over one polygon, at most.
constexpr std::size_t kMostFillStrokes = 1000000;
/// Patterns are given in hundredths of an inch.
constexpr double kUnitsPerInch = 100.0;
constexpr double kMillimetresPerInch = 25.4;
constexpr double kHundredthsPerMillimetre = 100.0;
constexpr int kSquareCap = 1;
constexpr int kRoundCap = 2;
constexpr int kDiamondStyle = 3;
constexpr int kObjectCap = 4;
constexpr int kButtCap = 0;
constexpr int kRoundJoin = 2;
constexpr int kObjectJoin = 5;
constexpr int kMiterJoin = 0;
constexpr int kBevelJoin = 1;
/// A circle is never drawn with fewer sides than this.
constexpr int kLeastCircleSides = 8;

/// The dashes of linetypes 1 to 30: positive a dash, negative a gap, 0 a dot.
const std::initializer_list<double> kPlotLinetypes[] = {
    {16, -9},
    {0, -9},
    {7, -6, 0, -6, 7},
    {14, -36},
    {26, -24},
    {38, -12},
    {26, -75},
    {51, -49},
    {77, -24},
    {31, -19},
    {21, -5, 7, -5, 7, -5},
    {36, -4, 6, -4},
    {36, -4, 0, -4, 0, -4},
    {41, -4, 0, -4},
    {26, -4, 0, -4, 6, -4, 0, -4},
    {0, -49},
    {6, -2, 14, -2, 21, -2, 14, -2},
    {7, -8},
    {14, -2, 0, -2},
    {14, -2, 0, -2, 0, -2},
    {14, -2, 0, -2, 0, -2, 0, -2},
    {0, -9},
    {36, -4, 6, -4},
    {36, -4, 6, -4, 6, -4},
    {7, -2, 0, -2},
    {7, -2, 7, -2, 0, -2},
    {7, -2, 0, -2, 0, -2},
    {7, -2, 7, -2, 0, -2, 0, -2},
    {7, -2, 7, -2, 0, -2, 0, -2},
    {7, -2, 7, -2, 0, -2, 0, -2, 0, -2},
};

/// The patterns of linetypes 1 to 30 at scale 1, built once and only read afterwards.
const PvGiLinetypeApplier& plotLinetype(int code)
{
    static const std::vector<PvGiLinetypeApplier> table = [] {
        std::vector<PvGiLinetypeApplier> built;
        for (const std::initializer_list<double>& dashes : kPlotLinetypes) {
            PvGiLinetype linetype;
            for (const double length : dashes)
                linetype.dashes().push_back({.length = length});
            built.emplace_back(linetype);
        }
        return built;
    }();
    return table[static_cast<std::size_t>(code - 1)];
}

/// The sum of the absolute lengths of a linetype's dashes, at scale 1.
double tablePatternLength(int code)
{
    double length = 0.0;
    for (const double dash : kPlotLinetypes[code - 1])
        length += std::abs(dash);
    return length;
}

PvHatchPatternLine patternLine(double angle, PvGePoint2d base, PvGeVector2d offset,
                               std::initializer_list<double> dashes)
{
    PvHatchPatternLine line{.angle = angle, .basePoint = base, .offset = offset};
    line.dashes.assign(dashes.begin(), dashes.end());
    return line;
}

/// The fill patterns 65 to 72 with b device units to a hundredth of an inch.
std::array<PvArray<PvHatchPatternLine>, 8> fillPatterns(double b)
{
    const double q = kPvPi / 4;
    const PvGePoint2d o(0, 0);
    const auto lines = [](std::initializer_list<PvHatchPatternLine> all) { return PvArray<PvHatchPatternLine>(all); };
    return {
        lines({patternLine(0, o, {0, 10 * b}, {4 * b, -6 * b}),
               patternLine(0, {0, 4 * b}, {0, 10 * b}, {4 * b, -6 * b}),
               patternLine(kPvHalfPi, o, {10 * b, 0}, {4 * b, -6 * b}),
               patternLine(kPvHalfPi, {4 * b, 0}, {10 * b, 0}, {4 * b, -6 * b})}),
        lines({patternLine(0, o, {0, 10 * b}, {}), patternLine(kPvHalfPi, o, {10 * b, 0}, {})}),
        lines({patternLine(3 * q, o, {0, 20 * b}, {}), patternLine(q, o, {20 * b, 0}, {})}),
        lines({patternLine(0, o, {0, 10 * b}, {})}),
        lines({patternLine(3 * q, o, {20 * b, 0}, {})}),
        lines({patternLine(q, o, {0, 20 * b}, {})}),
        lines({patternLine(0, o, {0, 10 * b}, {b, -9 * b}), patternLine(0, {0, b}, {0, 10 * b}, {b, -9 * b}),
               patternLine(kPvHalfPi, o, {10 * b, 0}, {b, -9 * b}),
               patternLine(kPvHalfPi, {b, 0}, {10 * b, 0}, {b, -9 * b})}),
        lines({patternLine(kPvHalfPi, o, {10 * b, 0}, {})}),
    };
}

/// The left perpendicular of a direction in the xy plane, of length `length`.
PvGeVector3d leftOf(const PvGeVector3d& direction, double length)
{
    const PvGeVector3d flat(-direction.y, direction.x, 0.0);
    const double size = flat.length();
    return size > kTiny ? flat * (length / size) : PvGeVector3d();
}

double flatLength(const PvGeVector3d& v)
{
    return std::hypot(v.x, v.y);
}

} // namespace

/// A polyline as a curve that the linetype applier measures: points at distances along it.
class PvGiPlotGenerator::Path
{
public:
    explicit Path(std::span<const PvGePoint3d> points) : m_points(points)
    {
        m_distances.reserve(points.size());
        double along = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i > 0)
                along += points[i].distanceTo(points[i - 1]);
            m_distances.push_back(along);
        }
    }

    double length() const { return m_distances.empty() ? 0.0 : m_distances.back(); }
    PvGePoint3d at(double distance) const
    {
        const std::size_t next = segmentAfter(distance);
        if (next == 0)
            return m_points.front();
        if (next >= m_points.size())
            return m_points.back();
        const double span = m_distances[next] - m_distances[next - 1];
        const double t = span > 0.0 ? (distance - m_distances[next - 1]) / span : 0.0;
        return m_points[next - 1] + (m_points[next] - m_points[next - 1]) * t;
    }
    /// The points from one distance to the other: both ends and the corners between.
    void sample(double from, double to, PvArray<PvGePoint3d>& samples) const
    {
        samples.clear();
        samples.push_back(at(from));
        for (std::size_t i = segmentAfter(from); i < m_points.size() && m_distances[i] < to; ++i) {
            if (m_distances[i] > from)
                samples.push_back(m_points[i]);
        }
        samples.push_back(at(to));
    }

private:
    /// The first point that lies beyond the distance.
    std::size_t segmentAfter(double distance) const
    {
        return static_cast<std::size_t>(std::upper_bound(m_distances.begin(), m_distances.end(), distance) -
                                        m_distances.begin());
    }

    std::span<const PvGePoint3d> m_points;
    std::vector<double> m_distances;
};

/// What the takers of dashes share: the stage they draw through, the path they follow, and whether any dash came.
class PvGiPlotGenerator::SegmentTaker : public PvGiLinetypeApplier::SegTaker
{
public:
    SegmentTaker(PvGiPlotGenerator& stage, const Path& path) : m_stage(stage), m_path(path) {}

    /// Plot linetypes hold no shapes.
    void addShape(double, const PvGiLinetypeDash&, double) override {}
    bool isAborted() const override { return m_stage.drawContext() && m_stage.drawContext()->regenAbort(); }

    bool reported = false;

protected:
    PvGiPlotGenerator& m_stage;
    const Path& m_path;
};

/// Dashes drawn thin, as polylines along the curve.
class PvGiPlotGenerator::ThinDashes final : public SegmentTaker
{
public:
    using SegmentTaker::SegmentTaker;

    void addPoint(double at) override
    {
        reported = true;
        const PvGePoint3d point = m_path.at(at);
        m_stage.emitPolyline(std::span(&point, 1), true);
    }
    void addSegment(double from, double to) override
    {
        reported = true;
        m_path.sample(from, to, m_stage.m_dash);
        m_stage.emitPolyline(m_stage.m_dash, true);
    }
};

/// Wide dashes of a polyline. Each is drawn as the next arrives; the first and the last are drawn again at the end
/// with the line's caps.
class PvGiPlotGenerator::WideDashes final : public SegmentTaker
{
public:
    using SegmentTaker::SegmentTaker;

    void addPoint(double at) override
    {
        reported = true;
        m_stage.drawDot(m_path.at(at), m_stage.m_style.endStyle, m_stage.m_style.joinStyle);
    }
    void addSegment(double from, double to) override
    {
        reported = true;
        if (!m_isStarted) {
            m_isStarted = true;
            m_first = m_pending = {from, to};
            return;
        }
        draw(m_pending, kButtCap, kButtCap);
        m_pending = {from, to};
    }

    void finish(bool startCap, bool endCap)
    {
        if (!m_isStarted)
            return;
        const int cap = m_stage.m_style.endStyle;
        draw(m_first, startCap ? cap : kButtCap, kButtCap);
        draw(m_pending, kButtCap, endCap ? cap : kButtCap);
    }

private:
    struct Range {
        double from = 0.0;
        double to = 0.0;
    };

    void draw(const Range& range, int startCap, int endCap)
    {
        m_path.sample(range.from, range.to, m_stage.m_dash);
        m_stage.drawWithLineweight(m_stage.m_dash, false, startCap, endCap, m_stage.m_style.joinStyle);
    }

    bool m_isStarted = false;
    Range m_first;
    Range m_pending;
};

/// Wide dashes of the outline of an area, drawn at once and without caps.
class PvGiPlotGenerator::OutlineDashes final : public SegmentTaker
{
public:
    using SegmentTaker::SegmentTaker;

    void addPoint(double at) override
    {
        reported = true;
        m_stage.drawDot(m_path.at(at), kRoundCap, kRoundJoin);
    }
    void addSegment(double from, double to) override
    {
        reported = true;
        m_path.sample(from, to, m_stage.m_dash);
        m_stage.drawWithLineweight(m_stage.m_dash, false, kButtCap, kButtCap, m_stage.m_style.joinStyle);
    }
};

PvGiPlotGenerator::PvGiPlotGenerator()
{
    setDotsPerInch(kDefaultDotsPerInch);
    setPlotStyle({});
}

void PvGiPlotGenerator::enable(bool on)
{
    if (m_isEnabled == on)
        return;
    m_isEnabled = on;
    relinkSources();
}

void PvGiPlotGenerator::setDotsPerInch(double dotsPerInch)
{
    m_dotsPerInch = dotsPerInch;
    const auto patterns = fillPatterns(dotsPerInch / kUnitsPerInch);
    std::copy(patterns.begin(), patterns.end(), m_fillPatterns.begin());
}

void PvGiPlotGenerator::setPlotStyle(const PvPsPlotStyleData& style)
{
    const int linetype = style.linetype;
    const bool isPattern = linetype != kSolidLinetype && linetype != kObjectLinetype;
    if (isPattern && (linetype < 1 || linetype > static_cast<int>(std::size(kPlotLinetypes))))
        pvThrowError(PvResult::InvalidIndex);
    m_style = style;
    m_dashScale = m_dotsPerInch / kUnitsPerInch;
    m_applier = isPattern ? &plotLinetype(linetype) : nullptr;
    m_dashesPerSegment = isPattern && style.adaptiveLinetype && m_applier->hasDashes();
    m_deviceLineweight = std::abs(m_lineweightToDevice) > kTiny
                             ? m_lineweightToDevice * style.lineweight * kHundredthsPerMillimetre
                             : style.lineweight / kMillimetresPerInch * m_dotsPerInch;
}

bool PvGiPlotGenerator::usesPattern() const
{
    return m_applier != nullptr;
}

bool PvGiPlotGenerator::hasFillPattern() const
{
    return m_style.fillStyle >= kFirstFillPattern && m_style.fillStyle <= kLastFillPattern;
}

bool PvGiPlotGenerator::isStyled(const PvGiVertexAttributes* vertices) const
{
    if (vertices && !vertices->trueColors.empty())
        return false;
    const FillMode fill = resolveFillMode();
    return (fill.faces && hasFillPattern()) || (fill.edges && (usesPattern() || isWide()));
}

void PvGiPlotGenerator::meshProc(const PvGiMesh& mesh)
{
    if (isStyled(mesh.vertexData))
        return PvGiGeometrySimplifier::meshProc(mesh);
    destGeometry().meshProc(mesh);
    // The destination gets the mesh as it came; its wires come here too, as lines of the plot style.
    if (!(mesh.vertexData && !mesh.vertexData->trueColors.empty()))
        drawMeshWires(mesh);
}

void PvGiPlotGenerator::drawMeshFaces(const PvGiMesh& mesh)
{
    PvGiGeometrySimplifier::drawMeshFaces(mesh);
    // Where the fill decision shows edges, the simplifier draws the wires next.
    if (!resolveFillMode().edges)
        drawMeshEdges(mesh);
}

void PvGiPlotGenerator::shellProc(const PvGiShell& shell)
{
    if (isStyled(shell.vertexData))
        PvGiGeometrySimplifier::shellProc(shell);
    else
        destGeometry().shellProc(shell);
}

/// A glyph that the style leaves as it is goes on with its font's triangles; one that it fills with a pattern or
/// outlines with wide or patterned lines is drawn here, from those triangles.
void PvGiPlotGenerator::glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles)
{
    if (isStyled(outline.vertexData))
        PvGiGeometrySimplifier::glyphProc(outline, triangles);
    else
        destGeometry().glyphProc(outline, triangles);
}

/// Text is never dashed. That of stroked fonts is drawn here, so that a wide line widens its strokes.
void PvGiPlotGenerator::textProc(const PvGiText& text)
{
    const PvGiLinetypeApplier* const applier = std::exchange(m_applier, nullptr);
    const bool perSegment = std::exchange(m_dashesPerSegment, false);
    const int linetype = std::exchange(m_style.linetype, static_cast<std::int16_t>(kObjectLinetype));
    if (text.style && text.style->isShxFont())
        PvGiGeometrySimplifier::textProc(text);
    else
        destGeometry().textProc(text);
    m_applier = applier;
    m_dashesPerSegment = perSegment;
    m_style.linetype = static_cast<std::int16_t>(linetype);
}

void PvGiPlotGenerator::rasterImageProc(const PvGiPlacedImage& image)
{
    destGeometry().rasterImageProc(image);
}

void PvGiPlotGenerator::metafileProc(const PvGiPlacedMetafile& metafile)
{
    destGeometry().metafileProc(metafile);
}

void PvGiPlotGenerator::setExtentsProc(const PvGeExtents3d& extents, bool transform)
{
    destGeometry().setExtentsProc(extents, transform);
}

void PvGiPlotGenerator::boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags)
{
    destGeometry().boundaryInfoProc(block, flags);
}

void PvGiPlotGenerator::ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds)
{
    destGeometry().ttfPolyDrawProc(outline, vertexKinds);
}

void PvGiPlotGenerator::outputPolyline(std::span<const PvGePoint3d> points)
{
    drawPolyline(points);
}

void PvGiPlotGenerator::outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal)
{
    drawPolygon(points, normal);
}

void PvGiPlotGenerator::emitPolyline(std::span<const PvGePoint3d> points, bool withNormal)
{
    const PvGeVector3d up = PvGeVector3d::kZAxis;
    destGeometry().polylineProc(points, withNormal ? &up : nullptr);
}

void PvGiPlotGenerator::emitPolygon(std::span<const PvGePoint3d> points)
{
    destGeometry().polygonProc(points);
}

void PvGiPlotGenerator::drawPolyline(std::span<const PvGePoint3d> points)
{
    if (points.empty())
        return;
    if (!usesPattern() || points.size() == 1)
        return drawWithLineweight(points, false, m_style.endStyle, m_style.endStyle, m_style.joinStyle);
    if (m_dashesPerSegment)
        return dashPerSegment(points);
    if (!dashWhole(points, false))
        drawWithLineweight(points, false, m_style.endStyle, m_style.endStyle, m_style.joinStyle);
}

bool PvGiPlotGenerator::dashWhole(std::span<const PvGePoint3d> points, bool isOutline)
{
    const Path path(points);
    const auto run = [&](auto& dashes) {
        m_applier->apply(path.length(), m_dashScale, PvGiLinetypeApplier::Fit::WholePatterns, dashes);
        return dashes.reported;
    };
    if (!isWide()) {
        ThinDashes dashes(*this, path);
        return run(dashes);
    }
    if (isOutline) {
        OutlineDashes dashes(*this, path);
        return run(dashes);
    }
    WideDashes dashes(*this, path);
    if (!run(dashes))
        return false;
    dashes.finish(true, true);
    return true;
}

/// Each segment gets the pattern to itself, squeezed to exactly one where the segment is shorter than one.
void PvGiPlotGenerator::dashPerSegment(std::span<const PvGePoint3d> points)
{
    const PvGeTolerance tolerance;
    const double pattern = tablePatternLength(m_style.linetype);
    const std::size_t n = points.size();
    const bool closed = points.front().isEqualTo(points.back(), tolerance);
    const double w = halfWidth();
    for (std::size_t k = 1; k < n; ++k) {
        const std::array<PvGePoint3d, 2> segment{points[k - 1], points[k]};
        const double length = segment[0].distanceTo(segment[1]);
        const double scale = length <= pattern * m_dashScale ? length / pattern - tolerance.equalVector : m_dashScale;
        const Path path(segment);
        if (!isWide()) {
            ThinDashes dashes(*this, path);
            m_applier->apply(length, scale, PvGiLinetypeApplier::Fit::Centered, dashes);
            continue;
        }
        if (closed || k > 1) {
            const PvGePoint3d& before = k > 1 ? points[k - 2] : points[n - 2];
            const PvGeVector3d incoming = segment[0] - before;
            const PvGeVector3d outgoing = segment[1] - segment[0];
            if (incoming.length() >= w && outgoing.length() >= w)
                drawJoin(segment[0], leftOf(incoming, w), leftOf(outgoing, w), outgoing, m_style.joinStyle);
        }
        WideDashes dashes(*this, path);
        m_applier->apply(length, scale, PvGiLinetypeApplier::Fit::Centered, dashes);
        dashes.finish(!closed && k == 1, !closed && k == n - 1);
    }
}

void PvGiPlotGenerator::drawPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal)
{
    if (points.empty())
        return;
    if (points.size() < 3)
        return drawPolyline(points);
    if (hasFillPattern())
        return fillWithPattern(points);
    PvGiConveyorContext* const context = drawContext();
    if (context && context->effectiveTraits().fillType == PvGiFillType::Always)
        return emitPolygon(points);
    // One that ends where it began becomes a shell of one face, styled as shells are. Unfilled, that shell's face
    // never comes back here: only a solid fill draws it then, which draws no edges, and so the shell goes on whole.
    if (points.front().isEqualTo(points.back()))
        return PvGiGeometrySimplifier::outputPolygon(points, normal);

    // Drawn closed: the first point again at the end.
    m_outline.assign(points.begin(), points.end());
    m_outline.push_back(points.front());
    const std::span<const PvGePoint3d> outline = m_outline;
    if (!usesPattern())
        return drawWithLineweight(outline, true, kButtCap, kButtCap, kRoundJoin);
    if (m_dashesPerSegment)
        return drawPolyline(outline);
    if (!dashWhole(outline, true))
        drawWithLineweight(outline, true, m_style.endStyle, m_style.endStyle, m_style.joinStyle);
}

/// Only the strokes are drawn, no outline.
void PvGiPlotGenerator::fillWithPattern(std::span<const PvGePoint3d> points)
{
    const PvGeTolerance tolerance;
    std::size_t count = points.size();
    if (points.front().isEqualTo(points.back(), tolerance))
        --count;
    PvGeRing ring;
    for (std::size_t i = 0; i < count; ++i)
        ring.push_back(points[i].convert2d());
    const PvGeRing rings[] = {ring};
    const auto stroke = [this](const PvGePoint2d& start, const PvGePoint2d& end) {
        const std::array<PvGePoint3d, 2> line{PvGePoint3d(start.x, start.y, 0.0), PvGePoint3d(end.x, end.y, 0.0)};
        emitPolyline(line);
    };
    const auto& pattern = m_fillPatterns[static_cast<std::size_t>(m_style.fillStyle - kFirstFillPattern)];
    // A pattern too dense to stroke draws nothing, as one that covers nothing does.
    (void)pvgeGenerateHatchStrokes(pattern, rings, kMostFillStrokes, stroke);
}

void PvGiPlotGenerator::drawWithLineweight(std::span<const PvGePoint3d> points, bool closed, int startCap, int endCap,
                                           int join)
{
    if (!isWide())
        return emitPolyline(points);
    if (points.size() == 1)
        return drawDot(points.front(), kSquareCap, join);
    const bool isPlain = !usesPattern() && m_style.endStyle != kDiamondStyle && m_style.joinStyle != kDiamondStyle;
    if (m_polylineOut && isPlain && startCap == endCap &&
        m_polylineOut->drawWidePolyline(points, startCap, join, m_deviceLineweight))
        return;

    const double w = halfWidth();
    const auto outwardAt = [&](bool atStart) -> std::optional<PvGeVector3d> {
        // From the neighbour to the end; inward past points that lie on it.
        const std::size_t n = points.size();
        for (std::size_t step = 1; step < n; ++step) {
            const PvGePoint3d& end = atStart ? points[0] : points[n - 1];
            const PvGePoint3d& other = atStart ? points[step] : points[n - 1 - step];
            const PvGeVector3d direction = end - other;
            if (flatLength(direction) > kTiny)
                return direction;
        }
        return std::nullopt;
    };
    if (!closed && startCap != kButtCap) {
        if (const std::optional<PvGeVector3d> outward = outwardAt(true))
            drawCap(points.front(), *outward, startCap);
    }
    std::optional<PvGeVector3d> previous;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const PvGeVector3d d = points[i + 1] - points[i];
        if (!(flatLength(d) > kTiny))
            continue;
        const PvGeVector3d p = leftOf(d, w);
        const std::array<PvGePoint3d, 4> quad{points[i] - p, points[i + 1] - p, points[i + 1] + p, points[i] + p};
        emitPolygon(quad);
        if (previous && previous->length() >= w && d.length() >= w)
            drawJoin(points[i], leftOf(*previous, w), p, d, join);
        previous = d;
    }
    if (!closed && endCap != kButtCap) {
        if (const std::optional<PvGeVector3d> outward = outwardAt(false))
            drawCap(points.back(), *outward, endCap);
    }
}

void PvGiPlotGenerator::drawCap(const PvGePoint3d& end, const PvGeVector3d& outward, int style)
{
    const double w = halfWidth();
    const PvGeVector3d d = PvGeVector3d(outward.x, outward.y, 0.0) * (w / flatLength(outward));
    const PvGeVector3d p(-d.y, d.x, 0.0);
    switch (style) {
    case kSquareCap: {
        const std::array<PvGePoint3d, 4> square{end + p, end + p + d, end - p + d, end - p};
        return emitPolygon(square);
    }
    case kDiamondStyle: {
        const std::array<PvGePoint3d, 3> diamond{end + p, end + d, end - p};
        return emitPolygon(diamond);
    }
    case kObjectCap: sampleArc(end, w, p, 0.0, kPvTwoPi); break;
    default:
        // From p round through d to -p: the half circle bulges outward.
        sampleArc(end, w, p, kPvPi, kPvPi);
        break;
    }
    emitPolygon(m_shape);
}

void PvGiPlotGenerator::drawJoin(const PvGePoint3d& vertex, const PvGeVector3d& incoming, const PvGeVector3d& outgoing,
                                 const PvGeVector3d& outgoingDirection, int style)
{
    const double w = halfWidth();
    if (style == kObjectJoin) {
        sampleArc(vertex, w, incoming, 0.0, kPvTwoPi);
        return emitPolygon(m_shape);
    }
    double theta = std::atan2(incoming.x * outgoing.y - incoming.y * outgoing.x, incoming.dotProduct(outgoing));
    if (std::abs(theta) <= kTiny)
        return;
    const bool turnsLeft = theta > 0.0;
    const double s = turnsLeft ? -1.0 : 1.0;
    if (turnsLeft)
        theta -= kPvTwoPi;

    if (style == kRoundJoin) {
        // The outer side of a left turn is on the right: from -A, through the left turn's own angle.
        const PvGeVector3d start = turnsLeft ? -incoming : incoming;
        sampleArc(vertex, w, start, 0.0, turnsLeft ? theta + kPvTwoPi : theta);
        m_shape.push_back(vertex);
        return emitPolygon(m_shape);
    }
    if (style == kBevelJoin) {
        const std::array<PvGePoint3d, 3> bevel{vertex, vertex + incoming * s, vertex + outgoing * s};
        return emitPolygon(bevel);
    }
    const double half = theta / 2.0;
    PvGeVector3d m(incoming.x * std::cos(half) - incoming.y * std::sin(half),
                   incoming.x * std::sin(half) + incoming.y * std::cos(half), 0.0);
    if (style == kMiterJoin) {
        const double along = flatLength(outgoingDirection);
        const double g =
            along > kTiny ? std::abs((m.x * outgoingDirection.y - m.y * outgoingDirection.x) / (w * along)) : 0.0;
        if (g > kTiny)
            m *= 1.0 / g;
    }
    const std::array<PvGePoint3d, 4> corner{vertex, vertex + incoming * s, vertex + m, vertex + outgoing * s};
    emitPolygon(corner);
}

void PvGiPlotGenerator::drawDot(const PvGePoint3d& at, int capStyle, int joinStyle)
{
    const double w = halfWidth();
    const bool patterned = usesPattern() && joinStyle != kDiamondStyle;
    const bool isBar = patterned && capStyle == kButtCap;
    const bool isSquare = patterned && capStyle == kSquareCap;
    const PvGeVector3d x(w, 0, 0);
    if (isBar || isSquare) {
        const std::array<PvGePoint3d, 2> across{at - x, at + x};
        if (m_polylineOut &&
            m_polylineOut->drawWidePolyline(across, kButtCap, joinStyle, isBar ? 1.0 : m_deviceLineweight))
            return;
        const PvGeVector3d y(0, isBar ? 0.5 : w, 0);
        const std::array<PvGePoint3d, 4> box{at - x - y, at + x - y, at + x + y, at - x + y};
        return emitPolygon(box);
    }
    if (m_polylineOut && m_polylineOut->drawWidePolyline(std::span(&at, 1), kRoundCap, joinStyle, m_deviceLineweight))
        return;
    sampleArc(at, w, PvGeVector3d::kXAxis * w, 0.0, kPvTwoPi);
    emitPolygon(m_shape);
}

void PvGiPlotGenerator::sampleArc(const PvGePoint3d& center, double radius, const PvGeVector3d& reference,
                                  double startAngle, double sweep)
{
    const double deviation = this->deviation(PvGiDeviationKind::Circle, center);
    const double step = deviation > 0.0 && deviation < radius ? 2.0 * std::acos(1.0 - deviation / radius) : kPvPi / 4;
    const int sides = std::max(kLeastCircleSides, static_cast<int>(std::ceil(kPvTwoPi / step)));
    const int samples = std::max(2, static_cast<int>(std::ceil(sides * std::abs(sweep) / kPvTwoPi)));
    const double size = flatLength(reference);
    const PvGeVector3d u =
        size > kTiny ? PvGeVector3d(reference.x, reference.y, 0.0) * (radius / size) : PvGeVector3d(radius, 0.0, 0.0);
    const PvGeVector3d v(-u.y, u.x, 0.0);
    const bool isWhole = std::abs(sweep) >= kPvTwoPi;
    m_shape.clear();
    for (int i = 0; i < samples + (isWhole ? 0 : 1); ++i) {
        const double angle = startAngle + sweep * i / samples;
        m_shape.push_back(center + u * std::cos(angle) + v * std::sin(angle));
    }
}
