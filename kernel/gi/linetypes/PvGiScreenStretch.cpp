#include "kernel/gi/linetypes/PvGiScreenStretch.h"

#include <algorithm>
#include <cmath>
#include <limits>

/// The most is the larger singular value of the map's rows for x and y: the root of the larger eigenvalue of their
/// 2 by 2 matrix of dot products.
PvGiScreenStretch::PvGiScreenStretch(const PvGeMatrix3d& toScreen, double depthFactor)
    : m_toScreen(toScreen), m_fromScreen(toScreen.tryInverse().value_or(PvGeMatrix3d())), m_depthFactor(depthFactor)
{
    const PvGeVector3d across(toScreen(0, 0), toScreen(0, 1), toScreen(0, 2));
    const PvGeVector3d up(toScreen(1, 0), toScreen(1, 1), toScreen(1, 2));
    const double acrossSquared = across.dotProduct(across);
    const double upSquared = up.dotProduct(up);
    const double mixed = across.dotProduct(up);
    const double mean = (acrossSquared + upSquared) / 2;
    const double half = (acrossSquared - upSquared) / 2;
    m_most = std::sqrt(std::max(0.0, mean + std::hypot(half, mixed)));
}

double PvGiScreenStretch::lengthOf(const PvGeVector3d& v) const
{
    const PvGeVector3d shown = m_toScreen * v;
    return std::hypot(shown.x, shown.y);
}

/// The perspective shows a point p as its x and y over w = 1 + f p.z, f the depth factor: a step d from p moves that by
/// (w d.xy - f d.z p.xy) / w^2.
double PvGiScreenStretch::stretchAt(const PvGePoint3d& point, const PvGeVector3d& direction) const
{
    const PvGeVector3d step = m_toScreen * direction;
    if (!isPerspective())
        return std::hypot(step.x, step.y);
    const PvGePoint3d at = m_toScreen * point;
    const double w = 1 + m_depthFactor * at.z;
    if (!(w > 0))
        return std::numeric_limits<double>::infinity();
    const double slide = m_depthFactor * step.z;
    return std::hypot(w * step.x - slide * at.x, w * step.y - slide * at.y) / (w * w);
}

/// The plane across the screen's z pulled back into the space: its normal is the row of the map for z.
PvGeVector3d PvGiScreenStretch::towardsViewer() const
{
    PvGeVector3d normal(m_toScreen(2, 0), m_toScreen(2, 1), m_toScreen(2, 2));
    return normal.tryNormalize() ? normal : PvGeVector3d::kZAxis;
}
