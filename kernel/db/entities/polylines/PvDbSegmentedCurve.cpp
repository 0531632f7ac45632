#include "kernel/db/entities/polylines/PvDbSegmentedCurve.h"

#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"

namespace {

struct Place {
    std::size_t segment;
    double fraction;
};

/// The segment and the fraction along it of a parameter; nothing beyond the ends.
std::optional<Place> placeOf(double param, std::size_t segmentCount)
{
    const double end = static_cast<double>(segmentCount);
    constexpr double kTolerance = 1e-9;
    if (segmentCount == 0 || !(param >= -kTolerance && param <= end + kTolerance))
        return std::nullopt;
    const double clamped = std::clamp(param, 0.0, end);
    const auto segment = std::min(static_cast<std::size_t>(clamped), segmentCount - 1);
    return Place{segment, clamped - static_cast<double>(segment)};
}

double sizeOf(std::span<const PvDbSegment> segments)
{
    double size = 0;
    for (const PvDbSegment& segment : segments)
        size = std::max(size, segment.start.asVector().length() + segment.length());
    return size;
}

} // namespace

std::optional<double> PvDbSegmentedCurve::getEndParam() const
{
    return static_cast<double>(segments().size());
}

std::optional<PvGePoint3d> PvDbSegmentedCurve::getPointAtParam(double param) const
{
    const PvArray<PvDbSegment> pieces = segments();
    const std::optional<Place> place = placeOf(param, pieces.size());
    return place ? std::optional(pieces[place->segment].pointAt(place->fraction)) : std::nullopt;
}

std::optional<double> PvDbSegmentedCurve::getParamAtPoint(const PvGePoint3d& point) const
{
    const PvArray<PvDbSegment> pieces = segments();
    const double size = sizeOf(pieces);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const double fraction = pieces[i].closestFraction(point);
        if (isNear(pieces[i].pointAt(fraction).distanceTo(point), size))
            return static_cast<double>(i) + fraction;
    }
    return std::nullopt;
}

std::optional<double> PvDbSegmentedCurve::getDistAtParam(double param) const
{
    const PvArray<PvDbSegment> pieces = segments();
    const std::optional<Place> place = placeOf(param, pieces.size());
    if (!place)
        return std::nullopt;
    double distance = 0;
    for (std::size_t i = 0; i < place->segment; ++i)
        distance += pieces[i].length();
    return distance + pieces[place->segment].length() * place->fraction;
}

std::optional<double> PvDbSegmentedCurve::getParamAtDist(double distance) const
{
    const PvArray<PvDbSegment> pieces = segments();
    double total = 0;
    for (const PvDbSegment& segment : pieces)
        total += segment.length();
    if (pieces.empty() || !isWithin(distance, 0, total))
        return std::nullopt;
    double covered = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const double length = pieces[i].length();
        if (distance <= covered + length || i + 1 == pieces.size()) {
            const double fraction = length > 0 ? std::clamp((distance - covered) / length, 0.0, 1.0) : 0.0;
            return static_cast<double>(i) + fraction;
        }
        covered += length;
    }
    return std::nullopt;
}

std::optional<PvGeVector3d> PvDbSegmentedCurve::getFirstDeriv(double param) const
{
    const PvArray<PvDbSegment> pieces = segments();
    const std::optional<Place> place = placeOf(param, pieces.size());
    return place ? std::optional(pieces[place->segment].firstDerivativeAt(place->fraction)) : std::nullopt;
}

std::optional<PvGeVector3d> PvDbSegmentedCurve::getSecondDeriv(double param) const
{
    const PvArray<PvDbSegment> pieces = segments();
    const std::optional<Place> place = placeOf(param, pieces.size());
    return place ? std::optional(pieces[place->segment].secondDerivativeAt(place->fraction)) : std::nullopt;
}

std::optional<PvGePoint3d> PvDbSegmentedCurve::getClosestPointTo(const PvGePoint3d& point) const
{
    std::optional<PvGePoint3d> closest;
    double nearest = std::numeric_limits<double>::infinity();
    for (const PvDbSegment& segment : segments()) {
        const PvGePoint3d candidate = segment.pointAt(segment.closestFraction(point));
        if (const double distance = candidate.distanceTo(point); distance < nearest) {
            nearest = distance;
            closest = candidate;
        }
    }
    return closest;
}

/// The shoelace formula in the plane of the segments, with what each arc adds to or takes from its chord.
std::optional<double> PvDbSegmentedCurve::getArea() const
{
    const PvArray<PvDbSegment> pieces = segments();
    if (pieces.empty())
        return 0.0;
    const PvGeVector3d normal = pieces.front().normal;
    const PvGePoint3d origin = pieces.front().start;
    double area = 0;
    for (const PvDbSegment& segment : pieces) {
        area += (segment.start - origin).crossProduct(segment.end - origin).dotProduct(normal) / 2;
        area += segment.bulgeArea();
    }
    return std::abs(area);
}

PvResult PvDbSegmentedCurve::doExplode(PvDbEntityPtrArray& pieces) const
{
    for (const PvDbSegment& segment : segments()) {
        if (segment.start.isEqualTo(segment.end))
            continue;
        PvDbEntityPtr piece;
        if (segment.isArc()) {
            const auto arc = pvCreate<PvDbArc>(segment.arc());
            // A clockwise arc has the opposite normal, so it rises the other way.
            arc->setThickness(arc->normal() == segment.normal ? thickness() : -thickness());
            piece = arc;
        } else {
            const auto line = pvCreate<PvDbLine>(segment.start, segment.end);
            line->setNormal(segment.normal);
            line->setThickness(thickness());
            piece = line;
        }
        piece->copyPropertiesFrom(*this, false);
        pieces.push_back(piece);
    }
    return PvResult::Ok;
}
