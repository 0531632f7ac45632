/// A half line in the plane.
#pragma once

#include "kernel/geometry/curves/PvGeLinearEnt2d.h"

class PvGeRay2d final : public PvGeLinearEnt2d
{
public:
    PvGeRay2d() = default;
    PvGeRay2d(const PvGePoint2d& start, const PvGeVector2d& vector) : PvGeLinearEnt2d(start, vector) {}
    PvGeRay2d(const PvGePoint2d& start, const PvGePoint2d& through) : PvGeLinearEnt2d(start, through - start) {}

    PvGeRay2d& set(const PvGePoint2d& start, const PvGeVector2d& vector) { return *this = {start, vector}; }
    PvGeRay2d& set(const PvGePoint2d& start, const PvGePoint2d& through) { return *this = {start, through}; }

    PvGeEntityKind type() const override { return PvGeEntityKind::kRay2d; }
    std::unique_ptr<PvGeEntity2d> copy() const override { return std::make_unique<PvGeRay2d>(*this); }
    PvGeInterval getInterval() const override { return PvGeInterval().setLower(0); }
};
