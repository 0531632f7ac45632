#include "kernel/geometry/splines/PvGeSplineBasis.h"

#include <algorithm>

namespace {

/// One step of the Cox-de Boor recursion, from degree - 1 to degree, of the functions of the span.
void raiseValues(std::span<double, kPvGeMaxSplineDegree + 1> row, int degree, std::span<const double> knots, int span,
                 double x)
{
    double carried = 0;
    for (int i = 0; i < degree; ++i) {
        const double left = knots[span + 1 + i - degree];
        const double right = knots[span + 1 + i];
        const double rising = right > left ? row[i] * ((x - left) / (right - left)) : 0;
        row[i] = carried + (row[i] - rising);
        carried = rising;
    }
    row[degree] = carried;
}

} // namespace

int findKnotSpan(double x, std::span<const double> knots, int degree)
{
    const auto domainStart = knots.begin() + degree;
    const auto domainEnd = knots.end() - degree - 1;
    const auto next = x < *domainEnd ? std::upper_bound(domainStart + 1, domainEnd, std::max(x, *domainStart))
                                     : std::lower_bound(domainStart + 1, domainEnd, *domainEnd);
    return static_cast<int>(next - knots.begin()) - 1;
}

/// Derivative k of degree p comes from the values of degree p - k by k differences, so every row starts as a copy of
/// the values on their way up.
PvGeSplineBasis::PvGeSplineBasis(std::span<const double> knots, int degree, double x, int derivativeCount)
    : m_degree(degree), m_span(findKnotSpan(x, knots, degree))
{
    const int lastRow = std::min(derivativeCount, degree);
    m_rows[0][0] = 1;
    for (int reached = 1; reached <= degree; ++reached) {
        const int newRow = degree - reached + 1;
        if (newRow <= lastRow)
            std::copy_n(m_rows[0].begin(), reached, m_rows[newRow].begin());
        for (int row = newRow; row <= lastRow; ++row)
            raiseDerivatives(m_rows[row], reached, knots);
        raiseValues(m_rows[0], reached, knots, m_span, x);
    }
}

int pvgeSplineValues(std::span<const double> knots, int degree, double x,
                     std::span<double, kPvGeMaxSplineDegree + 1> values)
{
    const int span = findKnotSpan(x, knots, degree);
    values[0] = 1;
    for (int reached = 1; reached <= degree; ++reached)
        raiseValues(values, reached, knots, span, x);
    return span;
}

/// From the functions of degree - 1 to the derivatives of those of degree.
void PvGeSplineBasis::raiseDerivatives(Row& row, int degree, std::span<const double> knots) const
{
    double carried = 0;
    for (int i = 0; i < degree; ++i) {
        const double width = knots[m_span + 1 + i] - knots[m_span + 1 + i - degree];
        const double slope = width > 0 ? degree * row[i] / width : 0;
        row[i] = carried - slope;
        carried = slope;
    }
    row[degree] = carried;
}
