/// A line segment in the plane, whose parameter runs from 0 to 1.
#pragma once

#include "kernel/geometry/curves/PvGeLinearEnt2d.h"

class PvGeLineSeg2d final : public PvGeLinearEnt2d
{
public:
    PvGeLineSeg2d() = default;
    PvGeLineSeg2d(const PvGePoint2d& start, const PvGeVector2d& vector) : PvGeLinearEnt2d(start, vector) {}
    PvGeLineSeg2d(const PvGePoint2d& start, const PvGePoint2d& end) : PvGeLinearEnt2d(start, end - start) {}

    PvGeLineSeg2d& set(const PvGePoint2d& start, const PvGeVector2d& vector) { return *this = {start, vector}; }
    PvGeLineSeg2d& set(const PvGePoint2d& start, const PvGePoint2d& end) { return *this = {start, end}; }

    PvGePoint2d startPoint() const { return m_point; }
    PvGePoint2d midPoint() const { return evalPoint(0.5); }
    PvGePoint2d endPoint() const { return m_point + m_vector; }
    PvGePoint2d pointAtFraction(double fraction) const { return evalPoint(fraction); }
    /// Through the midpoint, pointing to the left.
    PvGeLine2d getBisector() const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kLineSeg2d; }
    std::unique_ptr<PvGeEntity2d> copy() const override { return std::make_unique<PvGeLineSeg2d>(*this); }
    PvGeInterval getInterval() const override { return {0, 1}; }
};
