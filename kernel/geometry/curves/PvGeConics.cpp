#include "kernel/geometry/curves/PvGeConics.h"

#include "kernel/geometry/PvGeAngles.h"

namespace {

constexpr double kDefaultStep = kPvPi / 16;
constexpr double kFinestStep = kPvTwoPi / 1000;
constexpr double kFinestRelativeDeviation = 5e-6;
constexpr double kCoarsestStep = kPvPi / 4;
/// From this relative deviation on, the whole circle is smaller than the deviation.
constexpr double kDiameter = 2;

constexpr double kMaxSampledRange = 16 * kPvTwoPi;

} // namespace

double pvgeChordAngleStep(double relativeDeviation)
{
    if (std::isnan(relativeDeviation) || relativeDeviation <= 0)
        return kDefaultStep;
    if (relativeDeviation < kFinestRelativeDeviation)
        return kFinestStep;
    if (relativeDeviation >= kDiameter)
        return kPvHalfPi;
    return std::min(2 * std::acos(1 - relativeDeviation), kCoarsestStep);
}

double pvgeSweepBetween(double startAng, double endAng)
{
    return endAng >= startAng ? endAng - startAng : pvNormalizeAngle(endAng - startAng);
}

double pvgeAngleInArc(const PvGeVector2d& direction, double startAng, double sweep)
{
    const auto wholeTurnsOver = [](double excess) { return excess > 0 ? std::ceil(excess / kPvTwoPi) * kPvTwoPi : 0; };
    double angle = std::atan2(direction.y, direction.x);
    angle = pvIsNegative(angle) ? angle + kPvTwoPi : std::max(angle, 0.0);
    angle += wholeTurnsOver(startAng - kPvEpsilon - angle);
    return angle - wholeTurnsOver(angle - (startAng + sweep + kPvEpsilon));
}

PvGeIntersections<double> pvgeSolveQuadratic(double a, double b, double c)
{
    using Roots = PvGeIntersections<double>;
    if (a == 0)
        return b == 0 ? Roots() : Roots(-c / b);
    const double discriminant = b * b - 4 * a * c;
    if (discriminant <= 0)
        return discriminant == 0 ? Roots(-b / (2 * a)) : Roots();
    // Adding terms of one sign avoids the cancellation of the school formula.
    const double q = -(b >= 0 ? b + std::sqrt(discriminant) : b - std::sqrt(discriminant)) / 2;
    return {q / a, c / q};
}

PvGeIntersections<PvGeVector2d> pvgeCircleCrossings(double radius, const PvGeVector2d& otherCenter, double otherRadius,
                                                    double slack)
{
    using Crossings = PvGeIntersections<PvGeVector2d>;
    const double distanceSqrd = otherCenter.lengthSqrd();
    const double sum = radius + otherRadius;
    const double difference = radius - otherRadius;
    const bool coincide = distanceSqrd <= slack && pvIsZero(difference, slack);
    if (coincide || distanceSqrd == 0 || distanceSqrd > sum * sum + slack ||
        distanceSqrd < difference * difference - slack)
        return {};
    if (distanceSqrd >= sum * sum)
        return Crossings(otherCenter * (radius / sum));
    if (distanceSqrd <= difference * difference)
        return Crossings(otherCenter * (radius / difference));

    const double along = (sum * difference / distanceSqrd + 1) / 2;
    const double across = std::sqrt(std::max(radius * radius / distanceSqrd - along * along, 0.0));
    const PvGeVector2d foot = otherCenter * along;
    const PvGeVector2d toLeft = otherCenter.perpVector() * across;
    return {foot - toLeft, foot + toLeft};
}

PvGeArcSteps PvGeArcSteps::within(double from, double to, double radius, double deviation)
{
    double range = to - from;
    if (std::abs(range) > kMaxSampledRange)
        range = std::copysign(kPvTwoPi, range) + std::fmod(range, kPvTwoPi);
    const int count =
        radius == 0 ? 0 : static_cast<int>(std::ceil(std::abs(range) / pvgeChordAngleStep(deviation / radius)));
    return {from, to, count == 0 ? 0 : range / count, count};
}
