#include "kernel/gi/linetypes/PvGiPolylineDashPath.h"

namespace {

int chordCount(double radius, double sweep, double deviation)
{
    constexpr double kFinestStep = kPvTwoPi / 2048;
    constexpr double kCoarsestStep = kPvTwoPi / 16;
    constexpr double kStepWithoutDeviation = kPvTwoPi / 64;
    const double step = deviation > 0 && radius > 0 ? std::sqrt(8 * deviation / radius) : kStepWithoutDeviation;
    const double count = std::ceil(sweep / std::clamp(step, kFinestStep, kCoarsestStep));
    return count >= 1 ? static_cast<int>(count) : 1;
}

/// How much longer than its chord an arc of that sweep is.
double arcPerChord(double sweep)
{
    const double half = std::abs(sweep) / 2;
    return half > kPvEpsilon ? half / std::sin(half) : 1;
}

} // namespace

PvGiPolylineDashPath::PvGiPolylineDashPath(const PvGiPolyline& polyline, const PvGeMatrix3d* transform,
                                           double deviation, bool markers)
    : m_polyline(polyline), m_deviation(deviation), m_transform(transform ? *transform : PvGeMatrix3d()),
      m_fromPlane(m_transform * PvGeMatrix3d::planeToWorld(polyline.normal())),
      m_keepsCircles(m_transform.isUniScaledOrtho()), m_markers(markers)
{}

PvGeVector3d PvGiPolylineDashPath::normal() const
{
    PvGeVector3d normal = m_fromPlane.getCsZAxis();
    return normal.tryNormalize() ? normal : m_polyline.normal();
}

std::optional<PvGeVector3d> PvGiPolylineDashPath::extrusion() const
{
    const double thickness = m_polyline.thickness();
    return thickness == 0.0 ? std::nullopt : std::optional(m_fromPlane.getCsZAxis() * thickness);
}

PvGiPolyline::Widths PvGiPolylineDashPath::widthsOf(std::size_t segment) const
{
    if (const double constant = m_polyline.constantWidth(); pvIsNonZero(constant))
        return {constant, constant};
    return m_polyline.hasWidth() ? m_polyline.widthsAt(segment) : PvGiPolyline::Widths();
}

bool PvGiPolylineDashPath::isContinuous(std::size_t first, std::size_t end) const
{
    if (!m_polyline.hasContinuousLinetype())
        return false;
    for (std::size_t segment = first; segment < end; ++segment)
        if (const auto [startWidth, endWidth] = widthsOf(segment); !pvEqual(startWidth, endWidth))
            return false;
    return true;
}

void PvGiPolylineDashPath::append(std::size_t segment, bool alone, PvGiDashPath& path) const
{
    const PvGiPolyline::Widths widths = widthsOf(segment);
    PvGiDashPath::Segment piece{.marker = m_markers ? PvGiMarker(segment + 1) : kPvGiNoMarker,
                                .wide = pvIsNonZero(widths.start) || pvIsNonZero(widths.end)};
    piece.joinsPrevious = !piece.wide && !m_markers && !path.segments().empty() && !path.segments().back().wide;

    if (m_polyline.segmentType(segment) != PvGiPolyline::SegmentType::Arc)
        appendLine(segment, piece, path);
    else if (piece.wide || !m_keepsCircles)
        appendChords(segment, alone, piece, path);
    else
        path.addArc(m_polyline.arc3dAt(segment).transformBy(m_transform), piece.marker);
}

void PvGiPolylineDashPath::appendLine(std::size_t segment, PvGiDashPath::Segment piece, PvGiDashPath& path) const
{
    const PvGePoint2d from = m_polyline.pointAt(segment);
    const PvGePoint2d to = m_polyline.segmentEnd(segment);
    PvGeVector2d side = (to - from).perpVector();
    side.tryNormalize();
    const PvGeVector3d half = m_fromPlane * PvGeVector3d(side / 2);
    const PvGiPolyline::Widths widths = widthsOf(segment);

    piece.start = {place(from), half * widths.start};
    piece.end = {place(to), half * widths.end};
    piece.length = piece.end.point.distanceTo(piece.start.point);
    path.add(piece);
}

void PvGiPolylineDashPath::appendChords(std::size_t segment, bool alone, PvGiDashPath::Segment piece,
                                        PvGiDashPath& path) const
{
    const PvGeCircArc3d arc = m_polyline.arc3dAt(segment);
    const double radius = arc.radius();
    const PvGiPolyline::Widths given = widthsOf(segment);
    const double startWidth = std::min(given.start, 2 * radius);
    const double endWidth = std::min(given.end, 2 * radius);
    const double outerRadius = radius + std::clamp((given.start + given.end) / 4, 0.0, radius);
    const auto vertexAt = [&](double share) {
        const PvGePoint3d point = arc.evalPoint(arc.startAng() + arc.sweep() * share);
        const double halfWidth = std::lerp(startWidth, endWidth, share) / 2;
        return PvGiDashPath::Vertex{m_transform * point, m_transform * (point - arc.center()) * (halfWidth / radius)};
    };

    piece.end = vertexAt(0);
    const int count = chordCount(outerRadius * m_transform.scale(), arc.sweep(), m_deviation);
    // Each chord counts as long as the piece of arc that it cuts off, so that the pattern is laid along the arc's own
    // length: the chords are shorter, and would fit a pattern fewer where the arc holds a whole number and a little.
    const double lengthPerChord = arcPerChord(arc.sweep() / count) * (alone ? outerRadius / radius : 1);
    for (int chord = 1; chord <= count; ++chord) {
        piece.start = std::exchange(piece.end, vertexAt(double(chord) / count));
        piece.length = piece.end.point.distanceTo(piece.start.point) * lengthPerChord;
        path.add(piece);
        piece.joinsPrevious = true;
    }
}
