/// The base of lines, rays and segments in the plane.
#pragma once

#include "kernel/geometry/curves/PvGeLinearEnt.h"

class PvGeLinearEnt2d : public PvGeLinearEnt<PvGeSpace2d>
{
public:
    /// Nothing when the two are parallel or either ends short of the crossing; meet their getLine() to ignore ends.
    std::optional<PvGePoint2d> intersectWith(const PvGeLinearEnt2d& other, const PvGeTolerance& tol = {}) const;
    /// Reports InvalidInput when a vector has zero length.
    bool isParallelTo(const PvGeLinearEnt2d& other, const PvGeTolerance& tol = {}) const;
    bool isPerpendicularTo(const PvGeLinearEnt2d& other, const PvGeTolerance& tol = {}) const;
    bool isColinearTo(const PvGeLinearEnt2d& other, const PvGeTolerance& tol = {}) const;

    PvGeLine2d getLine() const;
    /// Through `point`, along this vector turned clockwise by a right angle.
    PvGeLine2d getPerpLine(const PvGePoint2d& point) const;

    void reverseParam() override;
    std::optional<PvGeLine2d> isLinear(const PvGeTolerance& tol = {}) const override;

protected:
    using PvGeLinearEnt::PvGeLinearEnt;
};
