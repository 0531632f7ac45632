/// Points that are given by a curve and a parameter.
#pragma once

#include "kernel/geometry/curves/PvGeCurve.h"

/// Refers to its curve, which must outlive it.
template <class Space>
class PvGePointOnCurve : public Space::Entity
{
public:
    using Curve = typename Space::Curve;
    using Point = typename Space::Point;
    using Vector = typename Space::Vector;

    PvGePointOnCurve() = default;
    explicit PvGePointOnCurve(const Curve& curve, double param = 0) : m_curve(&curve), m_param(param) {}

    const Curve* curve() const { return m_curve; }
    double parameter() const { return m_param; }
    void setCurve(const Curve& curve) { m_curve = &curve; }
    void setParameter(double param) { m_param = param; }

    /// Reports NotInitializedYet without a curve.
    Point point() const;
    /// These two move the point first.
    Point point(double param);
    Point point(const Curve& curve, double param);

    /// These report NotImplementedYet, after storing what they are given; the curve's evalPoint gives derivatives.
    Vector deriv(int order) const;
    Vector deriv(int order, double param);
    Vector deriv(int order, const Curve& curve, double param);
    bool isSingular(const PvGeTolerance& tol = {}) const;
    double curvature() const;
    double curvature(double param);

    /// The same parameter on equal curves.
    bool isEqualTo(const typename Space::Entity& other, const PvGeTolerance& tol = {}) const override;

private:
    /// Reports that an operation is missing, under its name in this point's class.
    void reportMissing(std::u16string_view operation) const;

    const Curve* m_curve = nullptr;
    double m_param = 0;
};

extern template class PvGePointOnCurve<PvGeSpace2d>;
extern template class PvGePointOnCurve<PvGeSpace3d>;

class PvGePointOnCurve2d final : public PvGePointOnCurve<PvGeSpace2d>
{
public:
    using PvGePointOnCurve::PvGePointOnCurve;

    PvGeEntityKind type() const override { return PvGeEntityKind::kPointOnCurve2d; }
    std::unique_ptr<PvGeEntity2d> copy() const override { return std::make_unique<PvGePointOnCurve2d>(*this); }
};

class PvGePointOnCurve3d final : public PvGePointOnCurve<PvGeSpace3d>
{
public:
    using PvGePointOnCurve::PvGePointOnCurve;

    PvGeEntityKind type() const override { return PvGeEntityKind::kPointOnCurve3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGePointOnCurve3d>(*this); }
};
