#include "kernel/geometry/curves/derived/PvGeCompositeCurve3d.h"

namespace {

/// The last span between ascending bounds that starts at or before the value; the first if none does.
int spanHolding(const PvArray<double>& bounds, double value)
{
    const auto firstInner = bounds.begin() + 1;
    return static_cast<int>(std::upper_bound(firstInner, bounds.end() - 1, value) - firstInner);
}

} // namespace

PvGeCompositeCurve3d::PvGeCompositeCurve3d(CurveList curves)
    : m_curves(std::move(curves)), m_params{0.0}, m_lengths{0.0}
{
    const auto isUsable = [](const auto& curve) { return curve && curve->getInterval().isBounded(); };
    if (m_curves.empty() || !std::all_of(m_curves.begin(), m_curves.end(), isUsable))
        pvThrowError(PvResult::InvalidInput);
    for (const auto& curve : m_curves) {
        m_params.push_back(m_params.back() + curve->getInterval().length());
        m_lengths.push_back(m_lengths.back() + curve->length());
    }
}

PvGeCompositeCurve3d::LocalParam PvGeCompositeCurve3d::globalToLocalParam(double param) const
{
    const int index = spanHolding(m_params, param);
    const PvGeInterval interval = m_curves[index]->getInterval();
    return {index, interval.clamp(interval.lowerBound() + (param - m_params[index]))};
}

double PvGeCompositeCurve3d::localToGlobalParam(const LocalParam& local) const
{
    return m_params[local.index] + (local.param - m_curves[local.index]->getInterval().lowerBound());
}

std::unique_ptr<PvGeEntity3d> PvGeCompositeCurve3d::copy() const
{
    return std::make_unique<PvGeCompositeCurve3d>(*this);
}

PvGePoint3d PvGeCompositeCurve3d::evalPoint(double param) const
{
    const LocalParam local = globalToLocalParam(param);
    return m_curves[local.index]->evalPoint(local.param);
}

PvGePoint3d PvGeCompositeCurve3d::evalPoint(double param, std::span<PvGeVector3d> derivatives) const
{
    const LocalParam local = globalToLocalParam(param);
    return m_curves[local.index]->evalPoint(local.param, derivatives);
}

double PvGeCompositeCurve3d::lengthUpTo(double param, double tol) const
{
    const LocalParam local = globalToLocalParam(param);
    const PvGeCurve3d& curve = *m_curves[local.index];
    return m_lengths[local.index] + curve.length(curve.getInterval().lowerBound(), local.param, tol);
}

double PvGeCompositeCurve3d::length(double fromParam, double toParam, double tol) const
{
    return std::abs(lengthUpTo(toParam, tol) - lengthUpTo(fromParam, tol));
}

double PvGeCompositeCurve3d::paramAtLength(double datumParam, double length, bool forward, double tol) const
{
    const double target = std::max(lengthUpTo(datumParam, tol) + (forward ? length : -length), 0.0);
    const int index = spanHolding(m_lengths, target);
    const PvGeCurve3d& curve = *m_curves[index];
    const PvGeInterval interval = curve.getInterval();
    const double local = curve.paramAtLength(interval.lowerBound(), target - m_lengths[index], true, tol);
    return localToGlobalParam({index, interval.clamp(local)});
}

void PvGeCompositeCurve3d::appendSamplePoints(double fromParam, double toParam, double deviation,
                                              PvArray<PvGePoint3d>& points, PvArray<double>* params) const
{
    if (!checkFinite(fromParam, toParam) || toParam < fromParam)
        return;
    const LocalParam first = globalToLocalParam(fromParam);
    const LocalParam last = globalToLocalParam(toParam);
    const std::size_t firstNew = points.size();
    PvArray<PvGePoint3d> ownPoints;
    PvArray<double> ownParams;
    for (int index = first.index; index <= last.index; ++index) {
        const PvGeInterval whole = m_curves[index]->getInterval();
        const double from = index == first.index ? first.param : whole.lowerBound();
        const double to = index == last.index ? last.param : whole.upperBound();
        if (index > first.index && from == to)
            continue;
        m_curves[index]->getSamplePoints(from, to, deviation, ownPoints, &ownParams);
        for (std::size_t i = 0; i < ownPoints.size(); ++i) {
            const bool repeatsJoint = i == 0 && points.size() > firstNew && ownPoints[i] == points.back();
            if (!repeatsJoint)
                appendSample(ownPoints[i], localToGlobalParam({index, ownParams[i]}), points, params);
        }
    }
}
