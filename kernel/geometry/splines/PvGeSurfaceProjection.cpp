#include "kernel/geometry/splines/PvGeSurfaceProjection.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double kConverged = 1e-16;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// A unit vector that varies over the surface, with its derivatives.
struct UnitField {
    PvGeVector3d value, byU, byV;
};

std::optional<UnitField> normalized(const PvGeVector3d& vector, const PvGeVector3d& byU, const PvGeVector3d& byV)
{
    const double length = vector.length();
    if (length < kConverged)
        return std::nullopt;
    const PvGeVector3d unit = vector / length;
    return UnitField{unit, byU.orthoProject(unit) / length, byV.orthoProject(unit) / length};
}

/// The surface to second order at one parameter.
struct PvGeSurfaceEvaluator {
    PvGePoint2d param;
    PvGePoint3d point;
    PvGeVector3d normal, su, sv, suu, suv, svv;

    PvGeSurfaceEvaluator(const PvGeSurface& surface, const PvGePoint2d& at) : param(at)
    {
        const PvGeSurfaceSample sample = surface.evaluate(at, 2);
        point = sample.point;
        normal = sample.normal;
        auto derivative = sample.derivatives.begin();
        for (PvGeVector3d* partial : {&su, &sv, &suu, &suv, &svv})
            *partial = *derivative++;
    }

    /// Two perpendicular tangents, the first along u.
    std::optional<std::pair<UnitField, UnitField>> tangentFrame() const
    {
        const auto first = normalized(su, suu, suv);
        const auto n = normalized(su.crossProduct(sv), suu.crossProduct(sv) + su.crossProduct(suv),
                                  suv.crossProduct(sv) + su.crossProduct(svv));
        if (!first || !n)
            return std::nullopt;
        return std::pair(*first, UnitField{n->value.crossProduct(first->value),
                                           n->byU.crossProduct(first->value) + n->value.crossProduct(first->byU),
                                           n->byV.crossProduct(first->value) + n->value.crossProduct(first->byV)});
    }
};

/// A quantity to bring to zero, with its derivatives by the parameters.
struct Residual {
    double value, byU, byV;

    bool isConstant() const { return pvIsZero(byU) && pvIsZero(byV); }
};

/// Newton's step for two residuals, as a fraction, since its determinant may vanish.
struct NewtonStep {
    PvGeVector2d numerator;
    double determinant;

    NewtonStep(const Residual& a, const Residual& b)
        : numerator(a.byV * b.value - b.byV * a.value, b.byU * a.value - a.byU * b.value),
          determinant(a.byU * b.byV - b.byU * a.byV)
    {}

    bool isWithin(const PvGeVector2d& limit) const
    {
        return std::abs(numerator.x) < std::abs(determinant) * limit.x &&
               std::abs(numerator.y) < std::abs(determinant) * limit.y;
    }
    /// The parameter that is farther out against its limit.
    int boundingAxis(const PvGeVector2d& limit) const
    {
        return std::abs(numerator.x) * limit.y > std::abs(numerator.y) * limit.x ? 0 : 1;
    }
    PvGeVector2d direction() const { return determinant < 0 ? -numerator : numerator; }
    bool isZero() const { return numerator.x == 0 && numerator.y == 0; }
};

double stepToZero(double value, double slope)
{
    return slope == 0 ? 0 : -value / slope;
}

/// The step in one parameter, when both residuals move with it alone.
double sharedStep(double a, double aSlope, double b, double bSlope, double limit)
{
    const double first = stepToZero(a, aSlope);
    const double second = stepToZero(b, bSlope);
    return std::clamp(first == -second ? first : (first + second) / 2, -limit, limit);
}

/// Nothing when there is no way to go.
std::optional<PvGeVector2d> stepInFrame(const Residual& a, const Residual& b, const PvGeVector2d& limit)
{
    const NewtonStep newton(a, b);
    if (newton.isWithin(limit))
        return newton.numerator / newton.determinant;

    if (a.isConstant() || b.isConstant()) {
        const Residual& moving = a.isConstant() ? b : a;
        const PvGeVector2d step(stepToZero(moving.value, moving.byU), stepToZero(moving.value, moving.byV));
        if ((moving.byU != 0 || moving.byV != 0) && std::abs(step.x) <= limit.x && std::abs(step.y) <= limit.y)
            return step;
    } else if (pvIsZero(a.byV) && pvIsZero(b.byV)) {
        return PvGeVector2d(sharedStep(a.value, a.byU, b.value, b.byU, limit.x), 0);
    } else if (pvIsZero(a.byU) && pvIsZero(b.byU)) {
        return PvGeVector2d(0, sharedStep(a.value, a.byV, b.value, b.byV, limit.y));
    }
    if (newton.isZero())
        return std::nullopt;
    const int axis = newton.boundingAxis(limit);
    return newton.direction() * std::abs(limit[axis] / newton.numerator[axis]);
}

class Projection
{
public:
    Projection(const PvGeSurface& surface, const PvGePoint3d& target, const PvGePoint2d& guess)
        : m_surface(surface), m_target(target), m_at(surface, guess)
    {
        constexpr double kUnboundedRange = 1000;
        const PvGeSurfaceEnvelope envelope = surface.getEnvelope();
        m_range = {envelope.u.isBounded() ? envelope.u.length() : kUnboundedRange,
                   envelope.v.isBounded() ? envelope.v.length() : kUnboundedRange};
    }

    const PvGePoint2d& param() const { return m_at.param; }
    bool projectNewton();
    void projectInFrame();

private:
    void moveTo(const PvGePoint2d& param) { m_at = PvGeSurfaceEvaluator(m_surface, param); }
    PvGeVector3d offset() const { return m_target - m_at.point; }
    bool isNegligible(const PvGeVector2d& step) const
    {
        return std::abs(step.x) <= m_range.x * kPvEpsilon && std::abs(step.y) <= m_range.y * kPvEpsilon;
    }
    Residual offsetAlong(const PvGeVector3d& axis, const PvGeVector3d& byU, const PvGeVector3d& byV) const
    {
        const PvGeVector3d d = offset();
        return {d.dotProduct(axis), d.dotProduct(byU) - m_at.su.dotProduct(axis),
                d.dotProduct(byV) - m_at.sv.dotProduct(axis)};
    }

    const PvGeSurface& m_surface;
    PvGePoint3d m_target;
    PvGeSurfaceEvaluator m_at;
    PvGeVector2d m_range;
};

/// True when the offset ends up along the normal.
bool Projection::projectNewton()
{
    constexpr int kMaxSteps = 5;
    const PvGeVector2d limit = m_range * 0.2;
    PvGeVector2d step(kInfinity, kInfinity);
    double previousError = kInfinity;
    for (int taken = 0;; ++taken) {
        if (m_at.normal.isZeroLength())
            return false;
        const Residual alongU = offsetAlong(m_at.su, m_at.suu, m_at.suv);
        const Residual alongV = offsetAlong(m_at.sv, m_at.suv, m_at.svv);
        const double error = alongU.value * alongU.value + alongV.value * alongV.value;
        if (error < kConverged || isNegligible(step)) {
            if (error > previousError)
                moveTo(param() - step);
            break;
        }
        if (taken == kMaxSteps || error > previousError)
            return false;

        const NewtonStep newton(alongU, alongV);
        if (newton.isZero())
            break;
        step = newton.isWithin(limit)
                   ? newton.numerator / newton.determinant
                   : newton.direction() * (limit[newton.boundingAxis(limit)] / newton.numerator.length());
        previousError = error;
        moveTo(param() + step);
    }
    return m_at.normal.crossProduct(offset()).length() < kPvEpsilon;
}

void Projection::projectInFrame()
{
    constexpr int kMaxPasses = 100;
    constexpr double kLeastBacktrack = 0.1;
    const PvGeVector2d limit = m_range * 0.1;
    PvGePoint2d base = param();
    std::optional<PvGeVector2d> step = PvGeVector2d(kInfinity, kInfinity);
    double baseError = kInfinity;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const auto frame = m_at.tangentFrame();
        if (!frame)
            return;
        const Residual first = offsetAlong(frame->first.value, frame->first.byU, frame->first.byV);
        const Residual second = offsetAlong(frame->second.value, frame->second.byU, frame->second.byV);
        const double error = first.value * first.value + second.value * second.value;
        if (error < kConverged || isNegligible(*step))
            return;

        if (error > baseError) {
            *step *= std::max(baseError / (error + baseError), kLeastBacktrack);
        } else {
            base = param();
            baseError = error;
            step = stepInFrame(first, second, limit);
            if (!step)
                return;
        }
        moveTo(base + *step);
    }
}

} // namespace

PvGePoint2d pvgeRefineProjection(const PvGeSurface& surface, const PvGePoint3d& point, const PvGePoint2d& guess)
{
    Projection projection(surface, point, guess);
    if (!projection.projectNewton())
        projection.projectInFrame();
    return projection.param();
}
