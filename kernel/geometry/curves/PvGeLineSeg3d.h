/// A line segment in space, whose parameter runs from 0 to 1 unless it is given another interval.
#pragma once

#include "kernel/geometry/curves/PvGeLinearEnt3d.h"

class PvGeLineSeg3d final : public PvGeLinearEnt3d
{
public:
    PvGeLineSeg3d() = default;
    PvGeLineSeg3d(const PvGePoint3d& start, const PvGeVector3d& vector) : PvGeLinearEnt3d(start, vector) {}
    PvGeLineSeg3d(const PvGePoint3d& start, const PvGePoint3d& end) : PvGeLinearEnt3d(start, end - start) {}

    PvGeLineSeg3d& set(const PvGePoint3d& start, const PvGeVector3d& vector) { return *this = {start, vector}; }
    PvGeLineSeg3d& set(const PvGePoint3d& start, const PvGePoint3d& end) { return *this = {start, end}; }

    PvGePoint3d startPoint() const { return evalPoint(m_interval.lowerBound()); }
    PvGePoint3d midPoint() const { return evalPoint((m_interval.lowerBound() + m_interval.upperBound()) / 2); }
    PvGePoint3d endPoint() const { return evalPoint(m_interval.upperBound()); }
    /// Of the way from the base point to the end point.
    PvGePoint3d pointAtFraction(double fraction) const { return pvLerp(m_point, endPoint(), fraction); }
    PvGePlane getBisector() const { return {midPoint(), direction()}; }
    /// Whether the two are collinear and share a point.
    bool overlap(const PvGeLinearEnt3d& other, const PvGeTolerance& tol = {}) const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kLineSeg3d; }
    /// The same points, with the parameter running from 0 to 1 again.
    std::unique_ptr<PvGeEntity3d> copy() const override;
    PvGeInterval getInterval() const override { return m_interval; }
    bool setInterval(const PvGeInterval& interval) override;
    void reverseParam() override;
    using PvGeLinearEnt3d::length;
    /// Negative when the parameters descend.
    double length(double fromParam, double toParam, double tol = kPvEpsilon) const override;

private:
    PvGeInterval m_interval{0, 1};
};
