#include "kernel/geometry/curves/PvGePointOnCurve.h"

#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/curves/PvGeCurve2d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"

template <class Space>
auto PvGePointOnCurve<Space>::point() const -> Point
{
    if (m_curve)
        return m_curve->evalPoint(m_param);
    pvgeReportError(PvResult::NotInitializedYet);
    return {};
}

template <class Space>
auto PvGePointOnCurve<Space>::point(double param) -> Point
{
    m_param = param;
    return point();
}

template <class Space>
auto PvGePointOnCurve<Space>::point(const Curve& curve, double param) -> Point
{
    m_curve = &curve;
    return point(param);
}

template <class Space>
void PvGePointOnCurve<Space>::reportMissing(std::u16string_view operation) const
{
    std::u16string method = Space::kDimension == 2 ? u"PvGePointOnCurve2d::" : u"PvGePointOnCurve3d::";
    this->reportNotImplemented(method.append(operation));
}

template <class Space>
auto PvGePointOnCurve<Space>::deriv(int) const -> Vector
{
    reportMissing(u"deriv");
    return {};
}

template <class Space>
auto PvGePointOnCurve<Space>::deriv(int order, double param) -> Vector
{
    m_param = param;
    return deriv(order);
}

template <class Space>
auto PvGePointOnCurve<Space>::deriv(int order, const Curve& curve, double param) -> Vector
{
    m_curve = &curve;
    return deriv(order, param);
}

template <class Space>
bool PvGePointOnCurve<Space>::isSingular(const PvGeTolerance&) const
{
    reportMissing(u"isSingular");
    return false;
}

template <class Space>
double PvGePointOnCurve<Space>::curvature() const
{
    reportMissing(u"curvature");
    return 0;
}

template <class Space>
double PvGePointOnCurve<Space>::curvature(double param)
{
    m_param = param;
    return curvature();
}

template <class Space>
bool PvGePointOnCurve<Space>::isEqualTo(const typename Space::Entity& other, const PvGeTolerance& tol) const
{
    if (other.type() != this->type())
        return false;
    const auto& that = static_cast<const PvGePointOnCurve&>(other);
    if (!pvEqual(m_param, that.m_param, tol.equalPoint))
        return false;
    return m_curve == that.m_curve || (m_curve && that.m_curve && m_curve->isEqualTo(*that.m_curve, tol));
}

template class PvGePointOnCurve<PvGeSpace2d>;
template class PvGePointOnCurve<PvGeSpace3d>;
