/// A fixed point as a geometric entity, such as what a degenerate curve comes down to.
#pragma once

#include "kernel/geometry/PvGeEntity.h"

class PvGePosition3d final : public PvGeEntity3d
{
public:
    PvGePosition3d() = default;
    explicit PvGePosition3d(const PvGePoint3d& point) : m_point(point) {}

    const PvGePoint3d& point3d() const { return m_point; }
    void set(const PvGePoint3d& point) { m_point = point; }

    PvGeEntityKind type() const override { return PvGeEntityKind::kPosition3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGePosition3d>(*this); }
    bool isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol = {}) const override
    {
        return other.type() == type() && m_point.isEqualTo(static_cast<const PvGePosition3d&>(other).m_point, tol);
    }

private:
    PvGePoint3d m_point;
};
