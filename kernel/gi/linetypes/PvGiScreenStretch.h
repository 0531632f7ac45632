/// How the lengths of a linetyper's space show on the screen.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"

/// A map from a linetyper's space into one whose x and y are the screen's, in the units in which a view judges a
/// pattern too fine to see, and whose z runs towards the viewer: a line that runs away from the viewer shows shorter.
/// In perspective what lies nearer the eye shows larger, and what lies in the plane z = 0 as large as the map makes it.
class PvGiScreenStretch
{
public:
    /// The linetyper's space is the screen's.
    PvGiScreenStretch() = default;
    /// Only the linear part of `toScreen` counts, but for the depth of a perspective. `depthFactor` is that of the
    /// perspective, 0 for a parallel view: a point at depth z shows 1 / (1 + depthFactor z) as large as one at depth 0.
    explicit PvGiScreenStretch(const PvGeMatrix3d& toScreen, double depthFactor = 0);

    /// How long `v` shows, in the plane of depth 0 of a perspective.
    double lengthOf(const PvGeVector3d& v) const;
    /// The most that it stretches a length: that of a line in the direction that shows longest, in the plane of depth 0
    /// of a perspective, which stretches more the nearer the eye.
    double most() const { return m_most; }
    bool isPerspective() const { return m_depthFactor != 0; }
    /// How long a unit length along `direction` shows at `point`, perspective and all; without limit at the eye and
    /// behind it. `direction` is of unit length.
    double stretchAt(const PvGePoint3d& point, const PvGeVector3d& direction) const;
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
    double m_depthFactor = 0;
};
