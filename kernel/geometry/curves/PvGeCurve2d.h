/// The base of all curves in the plane.
#pragma once

#include "kernel/geometry/curves/PvGeCurve.h"

class PvGeLine2d;

/// Unless a kind overrides them, these ask a polyline that approximates the curve.
class PvGeCurve2d : public PvGeCurve<PvGeSpace2d>
{
public:
    /// The line that holds the curve, if there is one.
    virtual std::optional<PvGeLine2d> isLinear(const PvGeTolerance& tol = {}) const;
    std::optional<double> area(double startParam, double endParam, const PvGeTolerance& tol = {}) const override;
};
