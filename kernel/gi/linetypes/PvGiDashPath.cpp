#include "kernel/gi/linetypes/PvGiDashPath.h"

namespace {

/// Chords this many to a full turn measure an arc within 0.7 percent seen face on, and within 2 percent seen edge on,
/// where a chord across a turning point shows shorter than the arc.
constexpr double kChordsInATurn = 16;

double shareOf(const PvGiDashPath::Segment& segment, double distance)
{
    return segment.length > 0 ? std::clamp((distance - segment.distance) / segment.length, 0.0, 1.0) : 0;
}

} // namespace

void PvGiDashPath::clear()
{
    m_segments.clear();
    m_arcs.clear();
    m_cursor = 0;
}

void PvGiDashPath::add(Segment segment)
{
    segment.distance = length();
    m_segments.push_back(segment);
}

void PvGiDashPath::addPolyline(std::span<const PvGePoint3d> points)
{
    for (std::size_t i = 1; i < points.size(); ++i)
        add({{points[i - 1]}, {points[i]}, points[i].distanceTo(points[i - 1]), kPvGiNoMarker, false, true});
}

void PvGiDashPath::addArc(const PvGeCircArc3d& arc, PvGiMarker marker)
{
    add({.start = {arc.startPoint()},
         .end = {arc.endPoint()},
         .length = std::abs(arc.radius() * arc.sweep()),
         .marker = marker,
         .arc = static_cast<int>(m_arcs.size())});
    m_arcs.push_back(arc);
}

void PvGiDashPath::addCurve(std::span<const PvGePoint3d> points, std::span<const double> params)
{
    for (std::size_t i = 1; i < points.size() && i < params.size(); ++i)
        add({.start = {points[i - 1]},
             .end = {points[i]},
             .length = points[i].distanceTo(points[i - 1]),
             .joinsPrevious = true,
             .onCurve = true,
             .startParam = params[i - 1],
             .endParam = params[i]});
}

template <class Visit>
void PvGiDashPath::forEachChord(Visit visit) const
{
    for (const Segment& segment : m_segments) {
        if (segment.arc < 0) {
            visit(segment.start.point, segment.end.point);
            continue;
        }
        const PvGeCircArc3d& arc = m_arcs[segment.arc];
        const int chords = std::max(1, static_cast<int>(std::ceil(std::abs(arc.sweep()) / kPvTwoPi * kChordsInATurn)));
        PvGePoint3d from = arc.evalPoint(arc.startAng());
        for (int chord = 1; chord <= chords; ++chord) {
            const PvGePoint3d to = arc.evalPoint(arc.startAng() + arc.sweep() * chord / chords);
            visit(from, to);
            from = to;
        }
    }
}

double PvGiDashPath::lengthOnScreen(const PvGiScreenStretch& stretch) const
{
    double shown = 0;
    forEachChord([&](const PvGePoint3d& from, const PvGePoint3d& to) { shown += stretch.lengthOf(to - from); });
    return shown;
}

/// Along a straight line a perspective stretches it the more, the nearer the eye.
double PvGiDashPath::mostStretchShown(const PvGiScreenStretch& stretch) const
{
    double most = 0;
    forEachChord([&](const PvGePoint3d& from, const PvGePoint3d& to) {
        PvGeVector3d direction = to - from;
        if (direction.tryNormalize())
            most = std::max({most, stretch.stretchAt(from, direction), stretch.stretchAt(to, direction)});
    });
    return most;
}

const PvGiDashPath::Segment& PvGiDashPath::segmentAt(double distance)
{
    while (m_cursor > 0 && m_segments[m_cursor].distance > distance)
        --m_cursor;
    while (m_cursor + 1 < m_segments.size() && m_segments[m_cursor + 1].distance <= distance)
        ++m_cursor;
    return m_segments.at(m_cursor);
}

double PvGiDashPath::angleAt(const Segment& segment, double distance) const
{
    const PvGeCircArc3d& arc = m_arcs[segment.arc];
    return arc.startAng() + arc.sweep() * shareOf(segment, distance);
}

/// Along a chord the parameter goes as the distance does: the chords are short enough for that.
double PvGiDashPath::paramAt(const Segment& segment, double distance) const
{
    const double share = shareOf(segment, distance);
    return segment.startParam * (1 - share) + segment.endParam * share;
}

PvGiDashPath::Vertex PvGiDashPath::vertexAt(const Segment& segment, double distance) const
{
    if (segment.arc >= 0)
        return {m_arcs[segment.arc].evalPoint(angleAt(segment, distance))};
    const double share = shareOf(segment, distance);
    return {pvLerp(segment.start.point, segment.end.point, share),
            segment.start.halfWidth * (1 - share) + segment.end.halfWidth * share};
}

PvGeVector3d PvGiDashPath::directionAt(double distance)
{
    const Segment* segment = &segmentAt(distance);
    while (segment->length == 0 && segment != m_segments.data())
        --segment;
    PvGeVector3d direction = segment->arc >= 0 ? m_arcs[segment->arc].firstDerivativeAt(angleAt(*segment, distance))
                                               : segment->end.point - segment->start.point;
    direction.tryNormalize(PvGeGlobals::zeroTolerance);
    return direction;
}

void PvGiDashPath::drawDot(double distance, Pen& pen)
{
    const Segment& segment = segmentAt(distance);
    const Vertex at = vertexAt(segment, distance);
    pen.beginPiece(segment);
    if (segment.wide)
        pen.drawPolyline(std::array{at.point + at.halfWidth, at.point - at.halfWidth});
    else
        pen.drawPolyline({&at.point, 1});
}

void PvGiDashPath::drawDash(double from, double to, Pen& pen)
{
    const Segment* const end = m_segments.data() + m_segments.size();
    const auto isReached = [&](const Segment* segment) { return segment != end && segment->distance < to; };
    for (const Segment* first = &segmentAt(from); isReached(first);) {
        const Segment* next = first + 1;
        while (first->arc < 0 && isReached(next) && next->joinsPrevious)
            ++next;
        drawRun({first, next}, from, to, pen);
        first = next;
    }
}

/// An outline runs forward along one edge and back along the other.
void PvGiDashPath::drawRun(std::span<const Segment> run, double from, double to, Pen& pen)
{
    const Segment& first = run.front();
    pen.beginPiece(first);
    if (first.arc >= 0)
        return pen.drawArc(m_arcs[first.arc], angleAt(first, from), angleAt(first, to));
    if (first.onCurve)
        return pen.drawCurve(paramAt(first, from), paramAt(run.back(), to));

    m_run.assign(1, vertexAt(first, from));
    for (const Segment& segment : run)
        m_run.push_back(vertexAt(segment, to));
    m_points.clear();
    for (const Vertex& vertex : m_run)
        m_points.push_back(vertex.point + vertex.halfWidth);
    if (!first.wide)
        return pen.drawPolyline(m_points);
    for (auto vertex = m_run.rbegin(); vertex != m_run.rend(); ++vertex)
        m_points.push_back(vertex->point - vertex->halfWidth);
    pen.drawOutline(m_points);
}
