#include "kernel/geometry/curves/derived/PvGeFillet.h"

#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"

namespace {

/// The plane that a fillet is built in, with the few rules that differ between two and three dimensions.
struct FlatFrame : PvGeSpace2d {
    using Arc = PvGeCircArc2d;
    using Linear = PvGeLinearEnt2d;
    static constexpr PvGeEntityKind kArc = PvGeEntityKind::kCircArc2d;
    static constexpr PvGeEntityKind kLinear = PvGeEntityKind::kLinearEnt2d;

    template <class First, class Second>
    static std::optional<FlatFrame> of(const First&, const Second&)
    {
        return FlatFrame();
    }

    Vector across(const Linear& line) const { return line.direction().perpVector(); }
    Arc circle(const Point& center, double radius) const { return {center, radius}; }
    Arc circle(const Point& center, const Point& start, double radius) const
    {
        return {center, radius, 0, kPvTwoPi, start - center};
    }

    /// The point whose side of a line the fillet between the arc and that line is on.
    static Point sideMarker(const Arc& arc, double hint) { return arc.evalPoint(hint); }
    /// How badly a fillet about `center` suits the hint on an arc that it touches from inside.
    static double misfit(const Arc& arc, double hint, const Point& center, double)
    {
        return -(center - arc.center()).normal().dotProduct((arc.evalPoint(hint) - arc.center()).normal());
    }
};

struct SpatialFrame : PvGeSpace3d {
    using Arc = PvGeCircArc3d;
    using Linear = PvGeLinearEnt3d;
    static constexpr PvGeEntityKind kArc = PvGeEntityKind::kCircArc3d;
    static constexpr PvGeEntityKind kLinear = PvGeEntityKind::kLinearEnt3d;

    Vector normal;

    static std::optional<SpatialFrame> about(const Vector& normal, bool exists)
    {
        return exists ? std::optional(SpatialFrame{{}, normal.normal(PvGeGlobals::zeroTolerance)}) : std::nullopt;
    }
    static auto of(const Arc& first, const Arc& second)
    {
        return about(first.normal(), first.isCoplanarWith(second).has_value());
    }
    static auto of(const Arc& arc, const Linear& line)
    {
        return about(arc.normal(), line.direction().isPerpendicularTo(arc.normal()));
    }
    static auto of(const Linear& first, const Linear& second)
    {
        return about(first.direction().crossProduct(second.direction()), !first.isParallelTo(second));
    }

    Vector across(const Linear& line) const { return normal.crossProduct(line.direction()).normal(); }
    Arc circle(const Point& center, double radius) const { return {center, normal, radius}; }
    Arc circle(const Point& center, const Point& start, double radius) const
    {
        return {center, normal, start - center, radius};
    }

    static Point sideMarker(const Arc& arc, double) { return arc.center(); }
    static double misfit(const Arc& arc, double hint, const Point& center, double radius)
    {
        return arc.evalPoint(hint).distanceTo(center - (center - arc.center()).normal() * radius);
    }
};

/// A fillet's centre lies on both curves' offsets by its radius; of those crossings, the hints choose one.
template <class Frame>
class FilletBuilder
{
    using Point = typename Frame::Point;
    using Vector = typename Frame::Vector;
    using Curve = typename Frame::Curve;
    using Arc = typename Frame::Arc;
    using Linear = typename Frame::Linear;
    using Result = std::optional<PvGeFillet<Arc>>;

public:
    static Result build(const Curve& curve1, const Curve& curve2, double radius, double hint1, double hint2)
    {
        if (curve1.isKindOf(Frame::kLinear) && curve2.isKindOf(Frame::kArc)) {
            Result fillet = build(curve2, curve1, radius, hint2, hint1);
            if (fillet)
                std::swap(fillet->param1, fillet->param2);
            return fillet;
        }
        const auto solve = [&](const auto& first, const auto& second) -> Result {
            const auto frame = Frame::of(first, second);
            return frame ? FilletBuilder(*frame, radius).between(first, hint1, second, hint2) : std::nullopt;
        };
        if (pvIsZero(radius))
            return std::nullopt;
        if (curve1.isKindOf(Frame::kArc) && curve2.isKindOf(Frame::kArc))
            return solve(static_cast<const Arc&>(curve1), static_cast<const Arc&>(curve2));
        if (curve1.isKindOf(Frame::kArc) && curve2.isKindOf(Frame::kLinear))
            return solve(static_cast<const Arc&>(curve1), static_cast<const Linear&>(curve2));
        if (curve1.isKindOf(Frame::kLinear) && curve2.isKindOf(Frame::kLinear))
            return solve(static_cast<const Linear&>(curve1), static_cast<const Linear&>(curve2));
        return std::nullopt;
    }

private:
    FilletBuilder(const Frame& frame, double radius)
        : m_frame(frame), m_signedRadius(radius), m_radius(std::abs(radius))
    {}

    Result between(const Arc& arc1, double hint1, const Arc& arc2, double hint2) const
    {
        if (m_radius >= std::min(arc1.radius(), arc2.radius()))
            return std::nullopt;
        const auto centers =
            m_frame.circle(arc1.center(), arc1.radius() - m_radius)
                .intersectWith(m_frame.circle(arc2.center(), arc2.radius() - m_radius))
                .where([&](const Point& p) { return arc1.isOn(contact(arc1, p)) && arc2.isOn(contact(arc2, p)); });
        if (centers.empty())
            return std::nullopt;
        const Point center = best(centers, [&](const Point& p) {
            return Frame::misfit(arc1, hint1, p, m_radius) + Frame::misfit(arc2, hint2, p, m_radius);
        });
        return join(center, arc1, contact(arc1, center), arc2, contact(arc2, center));
    }

    Result between(const Arc& arc, double arcHint, const Linear& line, double lineHint) const
    {
        const Vector shift = shiftTowards(line, Frame::sideMarker(arc, arcHint));
        const bool reachesLine = line.getLine().distanceTo(arc.center()) <= m_signedRadius;
        const double pathRadius = arc.radius() + (reachesLine ? m_signedRadius : -m_signedRadius);
        if (!pvIsPositive(pathRadius))
            return std::nullopt;
        auto path = line.getLine();
        path.translateBy(shift);
        const auto centers = m_frame.circle(arc.center(), pathRadius).intersectWith(path).where([&](const Point& p) {
            return arc.isOn(contact(arc, p)) && line.isOn(p - shift);
        });
        if (centers.empty())
            return std::nullopt;
        const Point center = best(centers, [&](const Point& p) { return p.distanceTo(line.evalPoint(lineHint)); });
        return join(center, arc, contact(arc, center), line, center - shift);
    }

    Result between(const Linear& line1, double hint1, const Linear& line2, double hint2) const
    {
        const Vector shift1 = shiftTowards(line1, line2.evalPoint(hint2));
        const Vector shift2 = shiftTowards(line2, line1.evalPoint(hint1));
        auto path1 = line1.getLine();
        auto path2 = line2.getLine();
        path1.translateBy(shift1);
        path2.translateBy(shift2);
        const auto center = path1.intersectWith(path2);
        if (!center || !line1.isOn(*center - shift1) || !line2.isOn(*center - shift2))
            return std::nullopt;
        return join(*center, line1, *center - shift1, line2, *center - shift2);
    }

    Vector shiftTowards(const Linear& line, const Point& marker) const
    {
        const Vector side = m_frame.across(line);
        return side * (pvIsNegative(side.dotProduct(marker - line.pointOnLine())) ? -m_radius : m_radius);
    }

    static Point contact(const Arc& arc, const Point& filletCenter)
    {
        return arc.center() + (filletCenter - arc.center()).normal() * arc.radius();
    }

    template <class Cost>
    static Point best(const PvGeIntersections<Point>& centers, Cost cost)
    {
        return *std::min_element(centers.begin(), centers.end(),
                                 [&](const Point& a, const Point& b) { return cost(a) < cost(b); });
    }

    Result join(const Point& center, const Curve& curve1, const Point& start, const Curve& curve2,
                const Point& end) const
    {
        Arc arc = m_frame.circle(center, start, m_radius);
        arc.setAngles(0, arc.paramOf(end));
        return PvGeFillet<Arc>{arc, curve1.paramOf(start), curve2.paramOf(end)};
    }

    Frame m_frame;
    double m_signedRadius;
    double m_radius;
};

} // namespace

std::optional<PvGeFillet<PvGeCircArc2d>> pvgeFillet(const PvGeCurve2d& curve1, const PvGeCurve2d& curve2, double radius,
                                                    double hint1, double hint2)
{
    return FilletBuilder<FlatFrame>::build(curve1, curve2, radius, hint1, hint2);
}

std::optional<PvGeFillet<PvGeCircArc3d>> pvgeFillet(const PvGeCurve3d& curve1, const PvGeCurve3d& curve2, double radius,
                                                    double hint1, double hint2)
{
    return FilletBuilder<SpatialFrame>::build(curve1, curve2, radius, hint1, hint2);
}
