/// The base of all curves in space.
#pragma once

#include "kernel/geometry/curves/PvGeCurve.h"
#include "kernel/geometry/surfaces/PvGePlane.h"

class PvGeBoundBlock3d;
class PvGeLine3d;

/// Unless a kind overrides them, the questions of shape are asked of a polyline that approximates the curve.
class PvGeCurve3d : public PvGeCurve<PvGeSpace3d>
{
public:
    /// A plane that holds the curve, if there is one.
    virtual std::optional<PvGePlane> isPlanar(const PvGeTolerance& tol = {}) const;
    /// The line that holds the curve, if there is one.
    virtual std::optional<PvGeLine3d> isLinear(const PvGeTolerance& tol = {}) const;
    /// This curve's plane, if it is the other's as well.
    std::optional<PvGePlane> isCoplanarWith(const PvGeCurve3d& other, const PvGeTolerance& tol = {}) const;
    std::optional<double> area(double startParam, double endParam, const PvGeTolerance& tol = {}) const override;
    /// The axis-aligned box.
    virtual PvGeBoundBlock3d orthoBoundBlock() const;
};
