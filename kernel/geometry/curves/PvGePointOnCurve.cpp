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
