/// The curve that runs at a constant distance beside another.
#pragma once

#include "kernel/geometry/curves/PvGeCurve3d.h"

/// Has the parameters of its base curve, which must outlive it. Seen from the tip of the normal, a positive distance
/// lies to the left.
class PvGeOffsetCurve3d final : public PvGeCurve3d
{
public:
    PvGeOffsetCurve3d(const PvGeCurve3d& base, const PvGeVector3d& normal, double distance)
        : m_base(&base), m_normal(normal), m_distance(distance)
    {}

    const PvGeCurve3d& curve() const { return *m_base; }
    const PvGeVector3d& normal() const { return m_normal; }
    double offsetDistance() const { return m_distance; }

    PvGeEntityKind type() const override { return PvGeEntityKind::kOffsetCurve3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override;
    PvGeInterval getInterval() const override { return m_base->getInterval(); }
    /// Where the base curve has no direction across the normal, this is its own point.
    PvGePoint3d evalPoint(double param) const override;
    /// Knows the first derivative only, and leaves the higher ones zero.
    PvGePoint3d evalPoint(double param, std::span<PvGeVector3d> derivatives) const override;
    /// At the base curve's samples, and between them where the offset has stretched a chord too far.
    void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<PvGePoint3d>& points,
                            PvArray<double>* params = nullptr) const override;

private:
    const PvGeCurve3d* m_base;
    PvGeVector3d m_normal;
    double m_distance;
};
