/// The B-spline basis functions that are not zero at one parameter, and their derivatives.
#pragma once

#include <array>
#include <span>

/// Drawings stop at degree 11 and solid models at 25. The limit keeps evaluation off the heap.
inline constexpr int kPvGeMaxSplineDegree = 25;

/// The index s of the knot span with knots[s] <= x < knots[s + 1]. At or beyond an end of the domain it is the nearest
/// span that is not empty.
int findKnotSpan(double x, std::span<const double> knots, int degree);

/// The values of the degree + 1 functions that are not zero at x, into the first degree + 1 of `values`, as
/// PvGeSplineBasis has them, without its derivatives; answers the knot span, which findKnotSpan answers.
int pvgeSplineValues(std::span<const double> knots, int degree, double x,
                     std::span<double, kPvGeMaxSplineDegree + 1> values);

class PvGeSplineBasis
{
public:
    /// Needs at least 2 * (degree + 1) ordered knots. Derivatives are taken from the right of a knot.
    PvGeSplineBasis(std::span<const double> knots, int degree, double x, int derivativeCount = 0);

    /// The control point that function 0 belongs to.
    int firstIndex() const { return m_span - m_degree; }

    /// A derivative of one of the degree + 1 functions.
    double operator()(int function, int derivative = 0) const
    {
        return derivative > m_degree ? 0 : m_rows[derivative][function];
    }

private:
    using Row = std::array<double, kPvGeMaxSplineDegree + 1>;

    void raiseDerivatives(Row& row, int degree, std::span<const double> knots) const;

    int m_degree;
    int m_span;
    std::array<Row, kPvGeMaxSplineDegree + 1> m_rows;
};
