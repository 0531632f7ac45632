/// An unbounded line in space.
#pragma once

#include "kernel/geometry/curves/PvGeLinearEnt3d.h"

#include <utility>

class PvGePointOnCurve3d;

class PvGeLine3d final : public PvGeLinearEnt3d
{
public:
    PvGeLine3d() = default;
    PvGeLine3d(const PvGePoint3d& point, const PvGeVector3d& vector) : PvGeLinearEnt3d(point, vector) {}
    PvGeLine3d(const PvGePoint3d& point, const PvGePoint3d& through) : PvGeLinearEnt3d(point, through - point) {}

    PvGeLine3d& set(const PvGePoint3d& point, const PvGeVector3d& vector) { return *this = {point, vector}; }
    PvGeLine3d& set(const PvGePoint3d& point, const PvGePoint3d& through) { return *this = {point, through}; }

    /// The foot of the perpendicular from the point.
    PvGePointOnCurve3d getClosestPointTo(const PvGePoint3d& point) const;
    /// The closest points of this line and of the other, in that order. Of parallel lines, this one's base point.
    std::pair<PvGePointOnCurve3d, PvGePointOnCurve3d> getClosestPointTo(const PvGeLine3d& other,
                                                                        const PvGeTolerance& tol = {}) const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kLine3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGeLine3d>(*this); }
    PvGeInterval getInterval() const override { return {}; }
    /// Reports InvalidInput when the vector has zero length.
    bool isOn(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
};
