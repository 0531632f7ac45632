/// A half line in space.
#pragma once

#include "kernel/geometry/curves/PvGeLinearEnt3d.h"

class PvGeRay3d final : public PvGeLinearEnt3d
{
public:
    PvGeRay3d() = default;
    PvGeRay3d(const PvGePoint3d& start, const PvGeVector3d& vector) : PvGeLinearEnt3d(start, vector) {}
    PvGeRay3d(const PvGePoint3d& start, const PvGePoint3d& through) : PvGeLinearEnt3d(start, through - start) {}

    PvGeRay3d& set(const PvGePoint3d& start, const PvGeVector3d& vector) { return *this = {start, vector}; }
    PvGeRay3d& set(const PvGePoint3d& start, const PvGePoint3d& through) { return *this = {start, through}; }

    PvGeEntityKind type() const override { return PvGeEntityKind::kRay3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGeRay3d>(*this); }
    PvGeInterval getInterval() const override { return PvGeInterval().setLower(0); }
};
