/// The knots of a B-spline, with the tolerance within which two of them count as one.
#pragma once

#include "kernel/runtime/PvArray.h"

#include <span>

class PvGeKnotVector
{
public:
    static constexpr double kDefaultTolerance = 1e-9;

    struct Knot {
        double value;
        int multiplicity;
    };

    PvGeKnotVector() = default;
    PvGeKnotVector(std::initializer_list<double> values) : m_values(values) {}
    explicit PvGeKnotVector(std::span<const double> values, double tolerance = kDefaultTolerance)
        : m_values(values.begin(), values.end()), m_tolerance(tolerance)
    {}

    int length() const { return static_cast<int>(m_values.size()); }
    std::span<const double> values() const { return m_values; }
    double operator[](int index) const { return m_values[index]; }
    double& operator[](int index) { return m_values[index]; }
    double first() const { return m_values[0]; }
    double last() const { return m_values[length() - 1]; }
    double tolerance() const { return m_tolerance; }
    void setTolerance(double tolerance) { m_tolerance = tolerance; }

    /// Whether the knots are finite and none is less than the one before it.
    bool isOrdered() const;
    bool contains(double value) const { return multiplicityOf(value) > 0; }
    int multiplicityOf(double value) const;
    PvArray<Knot> distinctKnots() const;

    void append(double value, int multiplicity = 1) { m_values.insert(m_values.end(), multiplicity, value); }
    /// At its place in the order.
    void insert(double value);
    /// Does nothing for an index that is out of range.
    void removeAt(int index);
    /// Maps the knots linearly onto the range, unless it or theirs is empty.
    void setRange(double lower, double upper);
    /// Mirrors the knots within their own range.
    void reverse();
    void reverseAndNegate();

private:
    PvArray<double> m_values;
    double m_tolerance = kDefaultTolerance;
};
