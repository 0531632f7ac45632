#include "kernel/geometry/curves/derived/PvGeCachingCurve3d.h"

namespace {

/// Reads the table of `values` over ascending `keys`, linearly between its rows and level beyond its ends.
double interpolate(const PvArray<double>& keys, const PvArray<double>& values, double key)
{
    if (keys.empty())
        return 0;
    const std::size_t above = std::upper_bound(keys.begin(), keys.end(), key) - keys.begin();
    if (above == 0)
        return values.front();
    if (above == keys.size())
        return values.back();
    const std::size_t below = above - 1;
    return std::lerp(values[below], values[above], (key - keys[below]) / (keys[above] - keys[below]));
}

} // namespace

PvGeCachingCurve3d::PvGeCachingCurve3d(const PvGeCurve3d& native, double deviation) : PvGeExternalCurve3d(native)
{
    PvArray<PvGePoint3d> points;
    native.getSamplePoints(native.getInterval(), deviation, points, &m_params);
    m_lengths.resize(points.size());
    for (std::size_t i = 1; i < points.size(); ++i)
        m_lengths[i] = m_lengths[i - 1] + points[i].distanceTo(points[i - 1]);
}

std::unique_ptr<PvGeEntity3d> PvGeCachingCurve3d::copy() const
{
    return std::make_unique<PvGeCachingCurve3d>(*this);
}

double PvGeCachingCurve3d::length(double fromParam, double toParam, double) const
{
    return std::abs(interpolate(m_params, m_lengths, toParam) - interpolate(m_params, m_lengths, fromParam));
}

double PvGeCachingCurve3d::paramAtLength(double datumParam, double length, bool forward, double) const
{
    return interpolate(m_lengths, m_params,
                       interpolate(m_params, m_lengths, datumParam) + (forward ? length : -length));
}
