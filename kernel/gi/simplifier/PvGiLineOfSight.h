/// Lines on the facets of a curved shell in a hidden-line view: how near the facets at a line come to the viewer, and
/// the line moved that much nearer.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <optional>
#include <span>

class PvGiViewport;

/// The line of sight of a viewport in its eye's coordinates, in which shells come to the simplifier.
class PvGiLineOfSight
{
public:
    /// None for a viewport whose camera stands on its target. Of a perspective view whose geometry arrives projected,
    /// x and y as the picture shows them, every line of sight runs along the view's axis, as in a parallel view.
    static std::optional<PvGiLineOfSight> of(const PvGiViewport& viewport, bool arrivesProjected = false);

    /// From the camera towards its target, of unit length.
    const PvGeVector3d& ahead() const { return m_ahead; }
    /// From the eye towards the point, of unit length: in a parallel view, ahead.
    PvGeVector3d towards(const PvGePoint3d& point) const;

    /// How far the facet of the loop comes nearer to the viewer than its edge from `from` to `to` along the line of
    /// sight, across the edge and within `reach` of it as the viewer sees it; 0 for a facet that lies behind it. A
    /// facet seen nearly edge-on spans a great depth within the pixels beside its edge, more than the depth offset of
    /// faces makes up, and covers a line on its edge at one pixel in two.
    double depthAcross(const PvGiLoop& loop, std::int32_t from, std::int32_t to, std::span<const PvGePoint3d> vertices,
                       double reach) const;

    /// The point moved towards the eye by the depth: the eye sees it where it was.
    PvGePoint3d nearer(const PvGePoint3d& point, double depth) const;

private:
    PvGeVector3d m_ahead;
    /// Where a perspective view's camera stands.
    std::optional<PvGePoint3d> m_eye;
};
