#include "kernel/geometry/curves/PvGeLinearEnt.h"

template <class Space>
auto PvGeLinearEnt<Space>::direction() const -> Vector
{
    Vector unit = m_vector;
    unit.normalizeGetLength();
    return unit;
}

template <class Space>
bool PvGeLinearEnt<Space>::isOnSupportingLine(const Point& point, const PvGeTolerance& tol) const
{
    if (m_vector.isZeroLength(tol))
        return point.isEqualTo(m_point, tol);
    const auto across = (point - m_point).crossProduct(direction());
    if constexpr (Space::kDimension == 2)
        return std::abs(across) <= tol.equalPoint;
    else
        return across.length() <= tol.equalPoint;
}

template <class Space>
bool PvGeLinearEnt<Space>::isWithinInterval(const Point& point, const PvGeTolerance& tol) const
{
    return this->getInterval().contains(paramOf(point)) || this->isAtAnEnd(point, tol);
}

template <class Space>
bool PvGeLinearEnt<Space>::isOn(const Point& point, const PvGeTolerance& tol) const
{
    return isOnSupportingLine(point, tol) && isWithinInterval(point, tol);
}

template <class Space>
bool PvGeLinearEnt<Space>::isEqualTo(const typename Space::Entity& other, const PvGeTolerance& tol) const
{
    if (other.type() != this->type())
        return false;
    const auto& line = static_cast<const PvGeLinearEnt&>(other);
    return m_point.isEqualTo(line.m_point, tol) && m_vector.isEqualTo(line.m_vector, tol);
}

template <class Space>
auto PvGeLinearEnt<Space>::transformBy(const typename Space::Matrix& matrix) -> PvGeLinearEnt&
{
    m_point.transformBy(matrix);
    m_vector.transformBy(matrix);
    return *this;
}

template <class Space>
auto PvGeLinearEnt<Space>::evalPoint(double param, std::span<Vector> derivatives) const -> Point
{
    for (std::size_t i = 0; i < derivatives.size(); ++i)
        derivatives[i] = i == 0 ? m_vector : Vector::kZero;
    return evalPoint(param);
}

template <class Space>
double PvGeLinearEnt<Space>::paramOf(const Point& point, const PvGeTolerance&) const
{
    return m_vector.isZeroLength() ? 0 : (point - m_point).dotProduct(m_vector) / m_vector.lengthSqrd();
}

template <class Space>
auto PvGeLinearEnt<Space>::closestPointTo(const Point& point, const PvGeTolerance& tol) const -> Point
{
    return m_vector.isZeroLength(tol) ? m_point : evalPoint(this->getInterval().clamp(paramOf(point)));
}

template <class Space>
double PvGeLinearEnt<Space>::length(double fromParam, double toParam, double) const
{
    return m_vector.length() * std::abs(toParam - fromParam);
}

template <class Space>
double PvGeLinearEnt<Space>::paramAtLength(double datumParam, double length, bool forward, double) const
{
    const double speed = m_vector.length();
    return speed == 0 ? datumParam : datumParam + (forward ? length : -length) / speed;
}

template <class Space>
void PvGeLinearEnt<Space>::appendSamplePoints(double fromParam, double toParam, double, PvArray<Point>& points,
                                              PvArray<double>* params) const
{
    if (!this->checkFinite(fromParam, toParam))
        return;
    this->appendSample(evalPoint(fromParam), fromParam, points, params);
    this->appendSample(evalPoint(toParam), toParam, points, params);
}

template class PvGeLinearEnt<PvGeSpace2d>;
template class PvGeLinearEnt<PvGeSpace3d>;
