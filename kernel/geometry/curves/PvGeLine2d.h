/// An unbounded line in the plane.
#pragma once

#include "kernel/geometry/curves/PvGeLinearEnt2d.h"

class PvGeLine2d final : public PvGeLinearEnt2d
{
public:
    PvGeLine2d() = default;
    PvGeLine2d(const PvGePoint2d& point, const PvGeVector2d& vector) : PvGeLinearEnt2d(point, vector) {}
    PvGeLine2d(const PvGePoint2d& point, const PvGePoint2d& through) : PvGeLinearEnt2d(point, through - point) {}

    PvGeLine2d& set(const PvGePoint2d& point, const PvGeVector2d& vector) { return *this = {point, vector}; }
    PvGeLine2d& set(const PvGePoint2d& point, const PvGePoint2d& through) { return *this = {point, through}; }

    PvGeEntityKind type() const override { return PvGeEntityKind::kLine2d; }
    std::unique_ptr<PvGeEntity2d> copy() const override { return std::make_unique<PvGeLine2d>(*this); }
    PvGeInterval getInterval() const override { return {}; }
};
