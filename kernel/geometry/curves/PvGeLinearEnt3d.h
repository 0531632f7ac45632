/// The base of lines, rays and segments in space.
#pragma once

#include "kernel/geometry/curves/PvGeLinearEnt.h"

class PvGeLinearEnt3d : public PvGeLinearEnt<PvGeSpace3d>
{
public:
    /// Nothing when the two are parallel or skew, or either ends short of the crossing.
    std::optional<PvGePoint3d> intersectWith(const PvGeLinearEnt3d& other, const PvGeTolerance& tol = {}) const;
    std::optional<PvGePoint3d> intersectWith(const PvGePlane& plane, const PvGeTolerance& tol = {}) const;
    /// These two are false when a vector has zero length.
    bool isParallelTo(const PvGeLinearEnt3d& other, const PvGeTolerance& tol = {}) const;
    bool isPerpendicularTo(const PvGeLinearEnt3d& other, const PvGeTolerance& tol = {}) const;

    /// The supporting line, with a unit vector.
    PvGeLine3d getLine() const;
    PvGePlane getPerpPlane(const PvGePoint3d& point) const { return {point, m_vector}; }

    std::optional<PvGePlane> isPlanar(const PvGeTolerance& tol = {}) const override;
    std::optional<PvGeLine3d> isLinear(const PvGeTolerance& tol = {}) const override;
    /// An unbounded entity gives the box of its parameters 0 and 1.
    PvGeBoundBlock3d orthoBoundBlock() const override;

protected:
    using PvGeLinearEnt::PvGeLinearEnt;
};
