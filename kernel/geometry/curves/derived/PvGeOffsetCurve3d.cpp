#include "kernel/geometry/curves/derived/PvGeOffsetCurve3d.h"

#include <array>
#include <optional>

namespace {

/// How often a chord of the base curve may be halved. The offset jumps at a corner, where halving would never end.
constexpr int kMaxHalvings = 4;

} // namespace

std::unique_ptr<PvGeEntity3d> PvGeOffsetCurve3d::copy() const
{
    return std::make_unique<PvGeOffsetCurve3d>(*this);
}

PvGePoint3d PvGeOffsetCurve3d::evalPoint(double param) const
{
    PvGeVector3d tangent;
    const PvGePoint3d point = m_base->evalPoint(param, {&tangent, 1});
    PvGeVector3d side = m_normal.crossProduct(tangent);
    side.normalizeGetLength();
    return point + side * m_distance;
}

PvGePoint3d PvGeOffsetCurve3d::evalPoint(double param, std::span<PvGeVector3d> derivatives) const
{
    std::array<PvGeVector3d, 2> ofBase;
    const PvGePoint3d point = m_base->evalPoint(param, ofBase);
    PvGeVector3d side = m_normal.crossProduct(ofBase[0]);
    const double speed = side.normalizeGetLength();
    const PvGeVector3d sideRate =
        speed == 0 ? PvGeVector3d::kZero : m_normal.crossProduct(ofBase[1]).orthoProject(side) / speed;
    for (std::size_t i = 0; i < derivatives.size(); ++i)
        derivatives[i] = i == 0 ? ofBase[0] + sideRate * m_distance : PvGeVector3d::kZero;
    return point + side * m_distance;
}

void PvGeOffsetCurve3d::appendSamplePoints(double fromParam, double toParam, double deviation,
                                           PvArray<PvGePoint3d>& points, PvArray<double>* params) const
{
    PvArray<PvGePoint3d> basePoints;
    PvArray<double> baseParams;
    m_base->appendSamplePoints(fromParam, toParam, deviation, basePoints, &baseParams);
    std::optional<Sample> before;
    for (const double param : baseParams) {
        const Sample sample = sampleAt(param);
        // A deviation as fine as the tolerance only means "as fine as the base curve gets".
        if (before && pvIsPositive(deviation))
            appendBisections(*before, sample, deviation, kMaxHalvings, points, params);
        appendSample(sample, points, params);
        before = sample;
    }
}
