#include "kernel/geometry/splines/PvGeKnotVector.h"

#include <algorithm>
#include <cmath>

bool PvGeKnotVector::isOrdered() const
{
    return std::all_of(m_values.begin(), m_values.end(), [](double knot) { return std::isfinite(knot); }) &&
           std::is_sorted(m_values.begin(), m_values.end());
}

int PvGeKnotVector::multiplicityOf(double value) const
{
    const auto from = std::lower_bound(m_values.begin(), m_values.end(), value - m_tolerance);
    return static_cast<int>(std::upper_bound(from, m_values.end(), value + m_tolerance) - from);
}

PvArray<PvGeKnotVector::Knot> PvGeKnotVector::distinctKnots() const
{
    PvArray<Knot> knots;
    for (const double value : m_values) {
        if (knots.empty() || std::abs(value - knots.back().value) > m_tolerance)
            knots.push_back({value, 0});
        ++knots.back().multiplicity;
    }
    return knots;
}

void PvGeKnotVector::insert(double value)
{
    m_values.insert(std::lower_bound(m_values.begin(), m_values.end(), value), value);
}

void PvGeKnotVector::removeAt(int index)
{
    if (index >= 0 && index < length())
        m_values.erase(m_values.begin() + index);
}

void PvGeKnotVector::setRange(double lower, double upper)
{
    if (m_values.empty() || upper <= lower || last() <= first())
        return;
    const double from = first();
    const double span = last() - from;
    for (double& knot : m_values)
        knot = std::lerp(lower, upper, (knot - from) / span);
}

void PvGeKnotVector::reverse()
{
    if (m_values.empty())
        return;
    const double sum = first() + last();
    reverseAndNegate();
    for (double& knot : m_values)
        knot += sum;
}

void PvGeKnotVector::reverseAndNegate()
{
    std::reverse(m_values.begin(), m_values.end());
    for (double& knot : m_values)
        knot = -knot;
}
