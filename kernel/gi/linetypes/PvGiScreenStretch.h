/// How the lengths of a linetyper's space show on the screen.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"

/// A linear map from a linetyper's space into one whose x and y are the screen's, in the units in which a view judges
/// a pattern too fine to see. Depth does not count: a line that runs away from the viewer shows shorter.
class PvGiScreenStretch
{
public:
    /// The linetyper's space is the screen's.
    PvGiScreenStretch() = default;
    /// Only the linear part of `toScreen` counts.
    explicit PvGiScreenStretch(const PvGeMatrix3d& toScreen);

    /// How long `v` shows.
    double lengthOf(const PvGeVector3d& v) const;
    /// The most that it stretches a length: that of a line in the direction that shows longest.
    double most() const { return m_most; }
    /// Where `v` points on the screen, depth and all.
    PvGeVector3d shown(const PvGeVector3d& v) const { return m_toScreen * v; }
    /// What points along `v` on the screen; `v` itself where the map has no inverse.
    PvGeVector3d unshown(const PvGeVector3d& v) const { return m_fromScreen * v; }
    /// Whether the screen shows the space as in a mirror.
    bool mirrors() const { return m_toScreen.det() < 0; }
    /// The normal, of unit length, of the planes of the space that the screen shows face on, pointing at the viewer;
    /// the screen's z where the map has none.
    PvGeVector3d towardsViewer() const;

private:
    PvGeMatrix3d m_toScreen;
    PvGeMatrix3d m_fromScreen;
    double m_most = 1;
};
