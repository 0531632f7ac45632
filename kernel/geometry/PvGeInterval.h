/// A range of parameters, which may be open-ended on either side.
#pragma once

#include <optional>

class PvGeInterval
{
public:
    static constexpr double kDefaultTolerance = 1e-12;

    /// Unbounded.
    constexpr PvGeInterval() = default;
    constexpr explicit PvGeInterval(double tolerance) : m_tolerance(tolerance) {}
    constexpr PvGeInterval(double lower, double upper, double tolerance = kDefaultTolerance) : m_tolerance(tolerance)
    {
        set(lower, upper);
    }

    /// The bound of an unbounded side reads as 0.
    constexpr double lowerBound() const { return m_lower; }
    constexpr double upperBound() const { return m_upper; }
    constexpr double tolerance() const { return m_tolerance; }
    constexpr bool isBoundedBelow() const { return m_boundedBelow; }
    constexpr bool isBoundedAbove() const { return m_boundedAbove; }
    constexpr bool isBounded() const { return m_boundedBelow && m_boundedAbove; }
    /// -1 unless bounded on both sides.
    constexpr double length() const { return isBounded() ? m_upper - m_lower : -1; }

    constexpr PvGeInterval& set(double lower, double upper) { return setLower(lower).setUpper(upper); }
    constexpr PvGeInterval& setLower(double lower)
    {
        m_lower = lower;
        m_boundedBelow = true;
        return *this;
    }
    constexpr PvGeInterval& setUpper(double upper)
    {
        m_upper = upper;
        m_boundedAbove = true;
        return *this;
    }
    constexpr PvGeInterval& setUnbounded() { return *this = PvGeInterval(m_tolerance); }

    constexpr bool contains(double t) const
    {
        return (!m_boundedBelow || m_lower - m_tolerance <= t) && (!m_boundedAbove || t <= m_upper + m_tolerance);
    }
    /// The nearest parameter of the interval.
    constexpr double clamp(double t) const
    {
        if (m_boundedBelow && t < m_lower)
            return m_lower;
        return m_boundedAbove && t > m_upper ? m_upper : t;
    }
    /// The common part, if there is one.
    std::optional<PvGeInterval> intersectWith(const PvGeInterval& other) const;

    /// Within this interval's tolerance.
    bool operator==(const PvGeInterval& other) const;

private:
    double m_lower = 0;
    double m_upper = 0;
    double m_tolerance = kDefaultTolerance;
    bool m_boundedBelow = false;
    bool m_boundedAbove = false;
};
