#include "kernel/modeler/render/wrFaceRegion.h"

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/geometry/surfaces/PvGeCone.h"
#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
/// Parameters closer than this are one value.
constexpr double kParamTolerance = 1e-10;
/// A loop point this close to a pole, relative to the surface's size, is the pole.
constexpr double kPoleTolerance = 1e-7;
/// But no more than this share of the size: a surface far smaller than a unit is nearly all within the first.
constexpr double kPoleShareOfSize = 1e-3;
/// And this much of its distance from the origin further: the digits that a point so far off keeps in a double.
constexpr double kPositionDigits = 1e-12;
/// The sine of the angle between the surface's steps in its two parameters below which they tell no turn: at a pole, or
/// where either step is lost in rounding.
constexpr double kParallelSteps = 1e-8;
/// Steps along each side of the parameter rectangle to the points whose box measures the size of the surface.
constexpr int kSizeSamples = 2;
/// How far towards the middle of the face a normal is taken at a pole, as a part of the way there.
constexpr double kPoleNudge = 1e-6;
/// Rings of the area of one face, and their corners, beyond which the face is given up.
constexpr std::size_t kMaxChains = 1000;
/// Steps of the search along a chord for its point nearest a line of the surface's parameters, and the share of the
/// chord within which that point is found.
constexpr int kChordSearchSteps = 8;
constexpr double kChordSearchTolerance = 1e-12;
/// How far towards the end of the chord a step goes that would leave it, of the way there.
constexpr double kStepTowardsEnd = 0.5;
/// The square of the sine of the angle between a chord and a line of the surface below which the chord runs along the
/// line, and comes nearest it nowhere in particular.
constexpr double kChordAlongLine = 1e-12;

int otherAxis(int axis)
{
    return 1 - axis;
}

double positiveModulo(double value, double period)
{
    const double result = value - std::floor(value / period) * period;
    return result >= period ? 0.0 : result;
}

/// The size of the part of the surface that its bounded parameters span: the diagonal of the box of a grid of its
/// points. An unbounded parameter is taken at one bound, or at 0 where it has none. A point where the surface cannot
/// be evaluated, or only to a point that is not finite, is left out of the measure; meshing meets the failure where it
/// needs that point.
double sizeOf(const PvGeSurface& surface, const std::array<std::array<double, 2>, 2>& bounds)
{
    const auto valueAt = [&](int axis, int step) {
        const auto [lower, upper] = bounds[axis];
        if (std::isfinite(lower) && std::isfinite(upper))
            return lower + (upper - lower) * step / kSizeSamples;
        return std::isfinite(lower) ? lower : std::isfinite(upper) ? upper : 0.0;
    };
    PvGeExtents3d box;
    for (int i = 0; i <= kSizeSamples; ++i) {
        for (int j = 0; j <= kSizeSamples; ++j) {
            try {
                if (const PvGePoint3d point = surface.evalPoint({valueAt(0, i), valueAt(1, j)}); point.isFinite())
                    box.addPoint(point);
            } catch (const PvError&) {
            }
        }
    }
    return box.isValidExtents() ? box.diagonal().length() : 0.0;
}

/// Where a point lies on the outline of a rectangle, counter-clockwise from its lower left corner.
double perimeterPosition(const PvGePoint2d& point, const std::array<double, 4>& box)
{
    const double width = box[2] - box[0], height = box[3] - box[1];
    const double toLeft = std::fabs(point.x - box[0]), toRight = std::fabs(point.x - box[2]);
    const double toBottom = std::fabs(point.y - box[1]), toTop = std::fabs(point.y - box[3]);
    const double nearest = std::min({toLeft, toRight, toBottom, toTop});
    if (nearest == toBottom)
        return point.x - box[0];
    if (nearest == toRight)
        return width + (point.y - box[1]);
    if (nearest == toTop)
        return width + height + (box[2] - point.x);
    return 2 * width + height + (box[3] - point.y);
}

/// The corners of a rectangle met going counter-clockwise from perimeter position `from` to `to`.
std::vector<PvGePoint2d> cornersBetween(double from, double to, const std::array<double, 4>& box)
{
    const double width = box[2] - box[0], height = box[3] - box[1];
    const double perimeter = 2 * (width + height);
    const std::array<std::pair<double, PvGePoint2d>, 4> corners{{{width, {box[2], box[1]}},
                                                                 {width + height, {box[2], box[3]}},
                                                                 {2 * width + height, {box[0], box[3]}},
                                                                 {perimeter, {box[0], box[1]}}}};
    const double span = positiveModulo(to - from, perimeter);
    std::vector<PvGePoint2d> met;
    for (int lap = 0; lap < 2; ++lap) {
        for (const auto& [position, corner] : corners) {
            const double ahead = position + lap * perimeter - from;
            if (ahead > kParamTolerance && ahead < span - kParamTolerance)
                met.push_back(corner);
        }
    }
    std::ranges::sort(met, {}, [&](const PvGePoint2d& corner) {
        return positiveModulo(perimeterPosition(corner, box) - from, perimeter);
    });
    return met;
}

} // namespace

double wrRingArea(const wrFaceRing& ring)
{
    double area = 0.0;
    const std::size_t count = ring.points.size();
    for (std::size_t i = 0; i < count; ++i) {
        const PvGePoint2d& a = ring.points[i].uv;
        const PvGePoint2d& b = ring.points[(i + 1) % count].uv;
        area += a.x * b.y - b.x * a.y;
    }
    return area;
}

wrFaceRegion::wrFaceRegion(const PvGeSurface& surface, double faceSign, std::span<const PvGePoint3d> sharedPoints)
    : m_surface(surface), m_faceSign(faceSign), m_sharedPoints(sharedPoints)
{
    findDomain();
}

PvGePoint2d wrFaceRegion::inRange(const PvGePoint2d& uv) const
{
    PvGePoint2d within = uv;
    for (int axis = 0; axis < 2; ++axis) {
        const double period = m_domain.periods[std::size_t(axis)];
        if (!(period > 0))
            continue;
        // The two sides of the seam are one line of the surface: both evaluate at the seam, to the same digits.
        const double seam = m_seams[std::size_t(axis)];
        const double tolerance = kParamTolerance * period;
        if (std::fabs(within[axis] - seam) <= tolerance || std::fabs(within[axis] - (seam + period)) <= tolerance)
            within[axis] = seam;
        const auto [low, high] = m_domain.bounds[std::size_t(axis)];
        if (std::isfinite(low) && (within[axis] < low || within[axis] > high))
            within[axis] = low + positiveModulo(within[axis] - low, period);
    }
    return within;
}

const PvGePoint3d* wrFaceRegion::placedPointOf(const wrFacePoint& point) const
{
    if (point.shared >= 0)
        return &m_sharedPoints[static_cast<std::size_t>(point.shared)];
    if (point.position)
        return &*point.position;
    for (int axis = 0; axis < 2; ++axis) {
        for (std::size_t i = 0; i < m_domain.poles[axis].size(); ++i) {
            if (point.uv[axis] == m_domain.poles[axis][i])
                return &m_polePoints[axis][i];
        }
    }
    return nullptr;
}

PvGePoint3d wrFaceRegion::pointOf(const wrFacePoint& point) const
{
    const PvGePoint3d* placed = placedPointOf(point);
    return placed ? *placed : m_surface.evalPoint(inRange(point.uv));
}

std::pair<PvGePoint3d, PvGeVector3d> wrFaceRegion::pointAndNormalOf(const wrFacePoint& point) const
{
    if (!placedPointOf(point)) {
        try {
            const PvGeSurfaceSample sample = m_surface.evaluate(inRange(point.uv));
            if (!sample.normal.isZeroLength())
                return {sample.point, sample.normal * m_faceSign};
        } catch (const PvError&) {
            // Taken apart below, where a point without a normal still has its point.
        }
    }
    return {pointOf(point), normalAt(point.uv)};
}

PvGeVector3d wrFaceRegion::normalAt(const PvGePoint2d& uv) const
{
    const auto normalOrZero = [&](const PvGePoint2d& at) {
        try {
            return m_surface.evaluate(inRange(at)).normal * m_faceSign;
        } catch (const PvError&) {
            return PvGeVector3d::kZero;
        }
    };
    const PvGeVector3d normal = normalOrZero(uv);
    if (!normal.isZeroLength() || m_rings.empty())
        return normal;
    const std::array<double, 4> around = box();
    const PvGePoint2d middle{(around[0] + around[2]) / 2, (around[1] + around[3]) / 2};
    return normalOrZero(uv + (middle - uv) * kPoleNudge);
}

std::optional<std::array<std::int32_t, 2>> wrChordOf(const wrFacePoint& a, const wrFacePoint& b)
{
    std::array<std::int32_t, 2> chord{a.shared, b.shared};
    if (a.shared < 0 || b.shared < 0)
        chord = a.chord[0] >= 0 ? a.chord : b.chord;
    if (chord[0] < 0 || chord[1] < 0 || chord[0] == chord[1])
        return std::nullopt;
    return chord;
}

wrFacePoint wrFaceRegion::pointBetween(const wrFacePoint& a, const wrFacePoint& b, double t, bool onBrep) const
{
    wrFacePoint between;
    between.uv = a.uv + (b.uv - a.uv) * t;
    if (onBrep) {
        const PvGePoint3d from = pointOf(a);
        between.position = from + (pointOf(b) - from) * t;
        if (const std::optional<std::array<std::int32_t, 2>> chord = wrChordOf(a, b))
            between.chord = *chord;
    }
    return between;
}

wrFacePoint wrFaceRegion::pointOnLine(const wrFacePoint& a, const wrFacePoint& b, double t, int axis, double value,
                                      bool onBrep) const
{
    wrFacePoint point = pointBetween(a, b, t, onBrep);
    point.uv[axis] = value;
    if (!onBrep)
        return point;
    // The point of the chord nearest the surface's line: Gauss-Newton steps in the chord's share and the other
    // parameter, from where an even share puts it. A step that would leave the chord goes halfway to its end instead,
    // and where the steps do not settle, they may go back and forth about it: of the shares that they came to, the one
    // nearest the surface's point is kept, not the last, nor the even share where a step could not be taken.
    const PvGePoint3d from = pointOf(a);
    const PvGeVector3d chord = pointOf(b) - from;
    const int other = otherAxis(axis);
    PvGePoint2d uv = point.uv;
    double at = t;
    double nearest = t;
    double nearestMiss = std::numeric_limits<double>::infinity();
    for (int step = 0;; ++step) {
        const PvGeSurfaceSample sample = m_surface.evaluate(inRange(uv), 1);
        const PvGeVector3d off = sample.point - (from + chord * at);
        if (const double miss = off.length(); miss < nearestMiss) {
            nearestMiss = miss;
            nearest = at;
        }
        if (step == kChordSearchSteps || sample.derivatives.size() < 2)
            break;
        const PvGeVector3d& along = sample.derivatives[std::size_t(other)];
        // The least squares of off + along dw - chord dt.
        const double aa = along.dotProduct(along), ac = along.dotProduct(chord), cc = chord.dotProduct(chord);
        const double determinant = aa * cc - ac * ac;
        if (!(std::fabs(determinant) > kChordAlongLine * aa * cc))
            break;
        const double ao = along.dotProduct(off), co = chord.dotProduct(off);
        const double dw = (-cc * ao + ac * co) / determinant;
        const double dt = (aa * co - ac * ao) / determinant;
        if (!std::isfinite(dw) || !std::isfinite(dt))
            break;
        const double end = dt < 0 ? 0.0 : 1.0;
        const double share = at + dt > 0 && at + dt < 1 ? 1.0 : kStepTowardsEnd * (end - at) / dt;
        uv[other] += dw * share;
        at += dt * share;
        if (std::fabs(dt * share) <= kChordSearchTolerance) {
            nearest = at;
            break;
        }
    }
    point.position = from + chord * nearest;
    return point;
}

void wrFaceRegion::findDomain()
{
    const PvGeSurfaceEnvelope envelope = m_surface.getEnvelope();
    const std::array<PvGeInterval, 2> ranges{envelope.u, envelope.v};
    const std::array<bool, 2> closed{m_surface.isClosedInU(), m_surface.isClosedInV()};
    for (int axis = 0; axis < 2; ++axis) {
        const PvGeInterval& range = ranges[axis];
        m_domain.bounds[axis] = {range.isBoundedBelow() ? range.lowerBound() : -kInfinity,
                                 range.isBoundedAbove() ? range.upperBound() : kInfinity};
        const double length = range.length();
        if (closed[axis] && std::isfinite(length) && length > kParamTolerance)
            m_domain.periods[axis] = length;
    }
    m_size = sizeOf(m_surface, m_domain.bounds);
    // A side of the domain is a pole when two of its points far apart in parameter are one point.
    std::array<std::vector<double>, 2> candidates;
    for (int axis = 0; axis < 2; ++axis) {
        for (const double bound : m_domain.bounds[axis]) {
            if (std::isfinite(bound))
                candidates[axis].push_back(bound);
        }
    }
    if (const auto* cone = dynamic_cast<const PvGeConicalSurface*>(&m_surface)) {
        if (const std::optional<PvGePoint3d> apex = cone->apex())
            candidates[0].push_back(m_surface.paramOf(*apex).x);
    }
    for (int axis = 0; axis < 2; ++axis) {
        const int other = otherAxis(axis);
        const std::array<double, 2>& across = m_domain.bounds[other];
        if (!std::isfinite(across[0]) || !std::isfinite(across[1]))
            continue;
        for (const double value : candidates[axis]) {
            PvGePoint2d a, b, c;
            a[axis] = b[axis] = c[axis] = value;
            a[other] = across[0];
            b[other] = (across[0] + across[1]) / 2;
            c[other] = across[1] - (across[1] - across[0]) / 3;
            const PvGePoint3d pa = m_surface.evalPoint(a);
            const double tolerance = poleTolerance(pa);
            if (pa.distanceTo(m_surface.evalPoint(b)) <= tolerance &&
                pa.distanceTo(m_surface.evalPoint(c)) <= tolerance) {
                m_domain.poles[axis].push_back(value);
                m_polePoints[axis].push_back(pa);
            }
        }
    }
}

wrFaceRing wrFaceRegion::ringOfLoop(std::span<const std::int32_t> points,
                                    std::span<const std::optional<PvGePoint2d>> uvs) const
{
    struct Corner {
        wrFacePoint point;
        bool isPole = false;
        int poleAxis = 0;
        double poleValue = 0.0;
    };
    std::vector<Corner> corners;
    corners.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        Corner corner;
        corner.point.shared = points[i];
        const PvGePoint3d& at = m_sharedPoints[static_cast<std::size_t>(points[i])];
        corner.point.uv = i < uvs.size() && uvs[i] ? *uvs[i] : m_surface.paramOf(at);
        if (!std::isfinite(corner.point.uv.x) || !std::isfinite(corner.point.uv.y))
            throw wrFaceError("a loop point has no parameters");
        const double tolerance = poleTolerance(at);
        for (int axis = 0; axis < 2 && !corner.isPole; ++axis) {
            for (const double pole : m_domain.poles[axis]) {
                PvGePoint2d onPole = corner.point.uv;
                onPole[axis] = pole;
                if (m_surface.evalPoint(onPole).distanceTo(at) <= tolerance) {
                    corner = Corner{corner.point, true, axis, pole};
                    break;
                }
            }
        }
        corners.push_back(corner);
    }
    // Unwrap the closed parameters along the loop, so that it runs on without jumps of a period.
    const PvGePoint2d* previous = nullptr;
    for (Corner& corner : corners) {
        if (corner.isPole)
            continue;
        if (previous) {
            for (int axis = 0; axis < 2; ++axis) {
                const double period = m_domain.periods[axis];
                if (period > 0)
                    corner.point.uv[axis] -= std::round((corner.point.uv[axis] - (*previous)[axis]) / period) * period;
            }
        }
        previous = &corner.point.uv;
    }
    if (!previous)
        return {};
    // A pole has no value of its other parameter: it becomes the side along the pole between its neighbours.
    wrFaceRing ring;
    const std::size_t count = corners.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Corner& corner = corners[i];
        if (!corner.isPole) {
            ring.points.push_back(corner.point);
            ring.brepSides.push_back(true);
            continue;
        }
        const int other = otherAxis(corner.poleAxis);
        const auto neighbour = [&](std::ptrdiff_t step) -> const Corner* {
            for (std::size_t k = 1; k < count; ++k) {
                const Corner& next =
                    corners[(i + count + static_cast<std::size_t>(step * static_cast<std::ptrdiff_t>(k))) % count];
                if (!next.isPole)
                    return &next;
            }
            return nullptr;
        };
        for (const std::ptrdiff_t step : {-1, 1}) {
            wrFacePoint onPole = corner.point;
            onPole.uv[corner.poleAxis] = corner.poleValue;
            onPole.uv[other] = neighbour(step)->point.uv[other];
            ring.points.push_back(onPole);
            ring.brepSides.push_back(step > 0);
        }
    }
    return ring;
}

void wrFaceRegion::addLoop(std::span<const std::int32_t> points, std::span<const std::optional<PvGePoint2d>> uvs)
{
    if (points.size() == 1) {
        m_poleHints.push_back(m_sharedPoints[static_cast<std::size_t>(points.front())]);
        return;
    }
    wrFaceRing ring = ringOfLoop(points, uvs);
    if (ring.points.size() >= 2)
        m_loops.push_back(std::move(ring));
}

/// Loops run with the face on their left as seen from the face's normal; in the parameter plane that is the left
/// only where the surface's directions agree with the face.
void wrFaceRegion::orientLoops()
{
    const PvGePoint2d probe = m_loops.empty() ? PvGePoint2d{} : m_loops.front().points.front().uv;
    std::vector<PvGePoint2d> probes{probe};
    for (const wrFaceRing& loop : m_loops) {
        for (std::size_t i = 0; i < loop.points.size() && probes.size() < 16; i += 1 + loop.points.size() / 4)
            probes.push_back(loop.points[i].uv);
    }
    for (const PvGePoint2d& at : probes) {
        const double hu = 1e-6 * std::max(1.0, std::fabs(at.x)), hv = 1e-6 * std::max(1.0, std::fabs(at.y));
        const PvGeVector3d du = m_surface.evalPoint({at.x + hu, at.y}) - m_surface.evalPoint({at.x - hu, at.y});
        const PvGeVector3d dv = m_surface.evalPoint({at.x, at.y + hv}) - m_surface.evalPoint({at.x, at.y - hv});
        const PvGeVector3d across = du.crossProduct(dv);
        const PvGeVector3d normal = normalAt(at);
        // Measured against the steps themselves, so that a face a millionth across tells its directions as well as
        // one a million across.
        if (!(across.length() > kParallelSteps * du.length() * dv.length()) || normal.isZeroLength())
            continue;
        m_domain.uvAgreesWithFace = across.dotProduct(normal) > 0;
        break;
    }
    if (m_domain.uvAgreesWithFace)
        return;
    for (wrFaceRing& loop : m_loops) {
        std::ranges::reverse(loop.points);
        // The side from corner i now runs along what was the side into corner i.
        std::reverse(loop.brepSides.begin(), loop.brepSides.end());
        std::rotate(loop.brepSides.begin(), loop.brepSides.begin() + 1, loop.brepSides.end());
    }
}

/// For each closed parameter, the value at which loops are cut: the middle of the widest gap between loop points, so
/// that as few loops as possible are cut and none at a corner.
std::array<double, 2> wrFaceRegion::seamLines() const
{
    std::array<double, 2> seams{0.0, 0.0};
    for (int axis = 0; axis < 2; ++axis) {
        const double period = m_domain.periods[axis];
        if (period <= 0)
            continue;
        const double start = std::isfinite(m_domain.bounds[axis][0]) ? m_domain.bounds[axis][0] : 0.0;
        std::vector<double> values;
        for (const wrFaceRing& loop : m_loops) {
            for (const wrFacePoint& point : loop.points)
                values.push_back(positiveModulo(point.uv[axis] - start, period));
        }
        if (values.empty()) {
            seams[axis] = start;
            continue;
        }
        std::ranges::sort(values);
        double widest = values.front() + period - values.back(), middle = values.back() + widest / 2;
        for (std::size_t i = 1; i < values.size(); ++i) {
            if (values[i] - values[i - 1] > widest) {
                widest = values[i] - values[i - 1];
                middle = values[i - 1] + widest / 2;
            }
        }
        seams[axis] = start + positiveModulo(middle, period);
    }
    return seams;
}

/// Cuts each loop where it crosses a seam line and moves each corner into the period that starts at the seam.
/// Loops that cross no seam stay closed and go to the rings; the pieces of the others go to `chains`, their ends on
/// the seam lines.
void wrFaceRegion::cutAtSeams(const std::array<double, 2>& seams, std::vector<wrFaceRing>& chains)
{
    const auto intoPeriod = [&](PvGePoint2d& uv) {
        for (int axis = 0; axis < 2; ++axis) {
            if (const double period = m_domain.periods[axis]; period > 0)
                uv[axis] = seams[axis] + positiveModulo(uv[axis] - seams[axis], period);
        }
    };
    for (const wrFaceRing& loop : m_loops) {
        struct Cut {
            std::size_t at;
            int axis;
        };
        wrFaceRing cutLoop;
        std::vector<Cut> cuts;
        const std::size_t count = loop.points.size();
        for (std::size_t i = 0; i < count; ++i) {
            const wrFacePoint& a = loop.points[i];
            // The side runs to the copy of its end nearest to its start: a loop that goes round a closed surface
            // ends a period away from where it began.
            wrFacePoint b = loop.points[(i + 1) % count];
            for (int axis = 0; axis < 2; ++axis) {
                if (const double period = m_domain.periods[axis]; period > 0)
                    b.uv[axis] -= std::round((b.uv[axis] - a.uv[axis]) / period) * period;
            }
            cutLoop.points.push_back(a);
            cutLoop.brepSides.push_back(loop.brepSides[i]);
            std::vector<std::pair<double, std::pair<int, double>>> crossings;
            for (int axis = 0; axis < 2; ++axis) {
                const double period = m_domain.periods[axis];
                if (period <= 0)
                    continue;
                const double from = std::floor((a.uv[axis] - seams[axis]) / period);
                const double to = std::floor((b.uv[axis] - seams[axis]) / period);
                for (double k = std::min(from, to) + 1; k <= std::max(from, to); ++k) {
                    const double line = seams[axis] + k * period;
                    const double t = (line - a.uv[axis]) / (b.uv[axis] - a.uv[axis]);
                    if (t > 0 && t < 1)
                        crossings.push_back({t, {axis, line}});
                }
            }
            std::ranges::sort(crossings);
            for (const auto& [t, cut] : crossings) {
                wrFacePoint point = pointOnLine(a, b, t, cut.first, cut.second, loop.brepSides[i]);
                cuts.push_back({cutLoop.points.size(), cut.first});
                cutLoop.points.push_back(point);
                cutLoop.brepSides.push_back(loop.brepSides[i]);
            }
        }
        for (wrFacePoint& point : cutLoop.points)
            intoPeriod(point.uv);
        if (cuts.empty()) {
            m_rings.push_back(std::move(cutLoop));
            continue;
        }
        if (cuts.size() > kMaxChains)
            throw wrFaceError("a loop crosses the seams too often");
        const std::size_t total = cutLoop.points.size();
        for (std::size_t c = 0; c < cuts.size(); ++c) {
            const Cut& first = cuts[c];
            const Cut& last = cuts[(c + 1) % cuts.size()];
            wrFaceRing chain;
            for (std::size_t i = first.at;; i = (i + 1) % total) {
                chain.points.push_back(cutLoop.points[i]);
                if (i == last.at && chain.points.size() > 1)
                    break;
                chain.brepSides.push_back(cutLoop.brepSides[i]);
            }
            // Each end lies on the side of the period that its neighbour in the piece is nearer to.
            const auto snapEnd = [&](std::size_t end, std::size_t neighbour, int axis) {
                const double low = seams[axis], high = seams[axis] + m_domain.periods[axis];
                const double near = chain.points.size() > 2 ? chain.points[neighbour].uv[axis]
                                                            : (chain.points[0].uv[axis] + chain.points[1].uv[axis]) / 2;
                chain.points[end].uv[axis] = near - low < high - near ? low : high;
            };
            const std::size_t back = chain.points.size() - 1;
            snapEnd(0, 1, first.axis);
            snapEnd(back, back - 1, last.axis);
            chains.push_back(std::move(chain));
        }
    }
}

/// The rectangle in which the area lies: one period of each closed parameter from its seam; for the others the span
/// of the loops and of the poles, through which a loop may close.
std::array<double, 4> wrFaceRegion::rectangle(const std::array<double, 2>& seams) const
{
    std::array<double, 4> box{kInfinity, kInfinity, -kInfinity, -kInfinity};
    for (int axis = 0; axis < 2; ++axis) {
        if (m_domain.periods[axis] > 0) {
            box[axis] = seams[axis];
            box[axis + 2] = seams[axis] + m_domain.periods[axis];
            continue;
        }
        for (const wrFaceRing& loop : m_loops) {
            for (const wrFacePoint& point : loop.points) {
                box[axis] = std::min(box[axis], point.uv[axis]);
                box[axis + 2] = std::max(box[axis + 2], point.uv[axis]);
            }
        }
        for (const double pole : m_domain.poles[axis]) {
            box[axis] = std::min(box[axis], pole);
            box[axis + 2] = std::max(box[axis + 2], pole);
        }
        if (m_loops.empty() && m_domain.poles[axis].empty()) {
            box[axis] = m_domain.bounds[axis][0];
            box[axis + 2] = m_domain.bounds[axis][1];
        }
    }
    if (!std::ranges::all_of(box, [](double value) { return std::isfinite(value); }))
        throw wrFaceError("the face has no bounds");
    return box;
}

/// Joins the pieces of cut loops into rings: from the end of each piece along the outline of the rectangle,
/// counter-clockwise and so with the area on the left, to the next piece that starts there.
void wrFaceRegion::closeChains(std::vector<wrFaceRing>& chains, const std::array<double, 4>& box)
{
    const double perimeter = 2 * ((box[2] - box[0]) + (box[3] - box[1]));
    std::vector<double> starts, ends;
    for (const wrFaceRing& chain : chains) {
        starts.push_back(perimeterPosition(chain.points.front().uv, box));
        ends.push_back(perimeterPosition(chain.points.back().uv, box));
    }
    std::vector<bool> taken(chains.size(), false);
    for (std::size_t first = 0; first < chains.size(); ++first) {
        if (taken[first])
            continue;
        wrFaceRing ring;
        std::size_t current = first;
        for (std::size_t steps = 0;; ++steps) {
            if (steps > chains.size())
                throw wrFaceError("the pieces of the face's loops do not close");
            taken[current] = true;
            const wrFaceRing& chain = chains[current];
            ring.points.insert(ring.points.end(), chain.points.begin(), chain.points.end());
            ring.brepSides.insert(ring.brepSides.end(), chain.brepSides.begin(), chain.brepSides.end());
            std::size_t next = chains.size();
            double nearest = kInfinity;
            for (std::size_t c = 0; c < chains.size(); ++c) {
                if (taken[c] && c != first)
                    continue;
                const double ahead = positiveModulo(starts[c] - ends[current], perimeter);
                if (ahead < nearest) {
                    nearest = ahead;
                    next = c;
                }
            }
            if (next == chains.size())
                throw wrFaceError("the pieces of the face's loops do not close");
            for (const PvGePoint2d& corner : cornersBetween(ends[current], starts[next], box)) {
                ring.brepSides.push_back(false);
                ring.points.push_back({corner});
            }
            ring.brepSides.push_back(false);
            if (next == first)
                break;
            current = next;
        }
        m_rings.push_back(std::move(ring));
    }
}

/// A face whose rings are all holes, or that has none, covers the whole rectangle around them.
void wrFaceRegion::addRectangleUnlessBounded(const std::array<double, 4>& box)
{
    double area = 0.0;
    for (const wrFaceRing& ring : m_rings)
        area += wrRingArea(ring);
    if (area > 0)
        return;
    wrFaceRing outline;
    for (const PvGePoint2d& corner :
         {PvGePoint2d{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}}) {
        outline.points.push_back({corner});
        outline.brepSides.push_back(false);
    }
    m_rings.push_back(std::move(outline));
}

/// Relative to the surface's own size, so that a surface far from the origin finds the poles that it finds there.
double wrFaceRegion::poleTolerance(const PvGePoint3d& at) const
{
    const double bySize = kPoleTolerance * (1.0 + m_size);
    return (m_size > 0 ? std::min(bySize, kPoleShareOfSize * m_size) : bySize) +
           kPositionDigits * at.asVector().length();
}

/// A loop of one vertex is a pole: every corner on the pole takes that vertex's point. One on no pole found so far
/// makes its parameters a pole where the surface is open.
void wrFaceRegion::takePoleVertex(const PvGePoint3d& vertex)
{
    const double tolerance = poleTolerance(vertex);
    bool found = false;
    for (int axis = 0; axis < 2; ++axis) {
        for (PvGePoint3d& pole : m_polePoints[axis]) {
            if (pole.distanceTo(vertex) <= tolerance) {
                pole = vertex;
                found = true;
            }
        }
    }
    if (found)
        return;
    const PvGePoint2d at = m_surface.paramOf(vertex);
    for (int axis = 0; axis < 2; ++axis) {
        if (m_domain.periods[axis] <= 0 && m_domain.poles[axis].empty() && std::isfinite(at[axis])) {
            m_domain.poles[axis].push_back(at[axis]);
            m_polePoints[axis].push_back(vertex);
        }
    }
}

void wrFaceRegion::close()
{
    for (const PvGePoint3d& hint : m_poleHints)
        takePoleVertex(hint);
    orientLoops();
    const std::array<double, 2> seams = seamLines();
    m_seams = seams;
    std::vector<wrFaceRing> chains;
    cutAtSeams(seams, chains);
    const bool closedSurface = m_domain.periods[0] > 0 || m_domain.periods[1] > 0;
    if (!closedSurface && !m_loops.empty())
        return;
    // A face without loops is its whole surface, which must be bounded.
    const std::array<double, 4> box = rectangle(seams);
    closeChains(chains, box);
    addRectangleUnlessBounded(box);
}

std::array<double, 4> wrFaceRegion::box() const
{
    std::array<double, 4> box{kInfinity, kInfinity, -kInfinity, -kInfinity};
    for (const wrFaceRing& ring : m_rings) {
        for (const wrFacePoint& point : ring.points) {
            box[0] = std::min(box[0], point.uv.x);
            box[1] = std::min(box[1], point.uv.y);
            box[2] = std::max(box[2], point.uv.x);
            box[3] = std::max(box[3], point.uv.y);
        }
    }
    return box;
}
