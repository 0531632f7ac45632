#include "kernel/gi/linetypes/PvGiScreenStretch.h"

#include <algorithm>
#include <cmath>

/// The most is the larger singular value of the map's rows for x and y: the root of the larger eigenvalue of their
/// 2 by 2 matrix of dot products.
PvGiScreenStretch::PvGiScreenStretch(const PvGeMatrix3d& toScreen)
    : m_toScreen(toScreen), m_fromScreen(toScreen.tryInverse().value_or(PvGeMatrix3d()))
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

/// The plane across the screen's z pulled back into the space: its normal is the row of the map for z.
PvGeVector3d PvGiScreenStretch::towardsViewer() const
{
    PvGeVector3d normal(m_toScreen(2, 0), m_toScreen(2, 1), m_toScreen(2, 2));
    return normal.tryNormalize() ? normal : PvGeVector3d::kZAxis;
}
