/// The box beyond which a device cuts its geometry in double precision, before it reaches what computes in fewer
/// bits: the fixed point of a canvas, the integers of a surface, the floats of OpenGL.
#pragma once

#include "kernel/geometry/PvGeBoxCrossing.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvArray.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

/// Hands `draw` each run of the polyline that stays within the guard, in `run`: a run goes on through each vertex
/// within the guard, so that its joins are drawn there, and ends where a segment leaves the guard, cut where
/// `guard.clip` cuts it; the next run starts where a segment comes back. A closed polyline whose first point lies
/// within the guard is one run through that point, from where it last comes back to where it first leaves, joined there
/// as when drawn whole.
template <class Guard, class Draw>
void pvForEachRunWithin(const Guard& guard, std::span<const PvGePoint3d> points, PvArray<PvGePoint3d>& run, Draw draw)
{
    run.clear();
    const bool isClosed = points.size() > 3 && points.front() == points.back() && guard.contains(points.front());
    // The first run of a closed polyline waits at the front of `run` for the last, which it goes on from.
    bool holdsFirstRun = isClosed;
    std::size_t runStart = 0;
    const auto flush = [&] {
        if (std::exchange(holdsFirstRun, false)) {
            runStart = run.size();
            return;
        }
        if (run.size() >= runStart + 2)
            draw(std::span<const PvGePoint3d>(run).subspan(runStart));
        run.resize(runStart);
    };
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        PvGePoint3d from = points[i];
        PvGePoint3d to = points[i + 1];
        const bool isFromWithin = guard.contains(from);
        const bool isToWithin = guard.contains(to);
        if (!(isFromWithin && isToWithin) && !guard.clip(from, to)) {
            flush();
            continue;
        }
        if (!isFromWithin)
            flush();
        if (run.size() == runStart)
            run.push_back(from);
        run.push_back(to);
        if (!isToWithin)
            flush();
    }
    // One that never left the guard is its first run, drawn whole.
    holdsFirstRun = false;
    const bool heldFirstRun = runStart >= 2;
    if (heldFirstRun && run.size() > runStart && run.back() == points.front())
        run.append(std::span<const PvGePoint3d>(run).subspan(1, runStart - 1));
    else if (heldFirstRun)
        draw(std::span<const PvGePoint3d>(run).first(runStart));
    flush();
}

/// A point of a triangle cut to a guard, and how much of each of the triangle's corners makes it: what the corners
/// carry, colours and normals, is made of them in the same shares.
struct PvGuardCutCorner {
    PvGePoint3d point;
    std::array<double, 3> shares;

    /// The colour of the corners' colours, eight bits a channel, in its shares.
    std::uint32_t colorOf(const std::array<std::uint32_t, 3>& colors) const;
};

/// In the plane of the picture: depth is carried along, never cut.
struct PvGuardBox {
    double xMin, yMin, xMax, yMax;

    /// The picture from (0, 0) to (`width`, `height`), and `margin` beyond it on every side.
    static PvGuardBox around(double width, double height, double margin)
    {
        return {-margin, -margin, width + margin, height + margin};
    }

    bool contains(const PvGePoint3d& p) const { return p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax; }

    /// Cuts the segment to the box (Liang and Barsky); false when nothing of it is inside. An end that a side cut
    /// lies on that side exactly, however far out it was.
    bool clip(PvGePoint3d& from, PvGePoint3d& to) const;

    /// Cuts a loop to the box (Sutherland and Hodgman): the box is convex, so the inside of the loops by the
    /// even-odd rule stays what it was within it.
    void clipLoop(PvArray<PvGePoint3d>& loop) const;
    /// Cuts a triangle to the box (Sutherland and Hodgman), into a convex polygon of at most 7 corners in the same
    /// turn; empty when nothing of it is inside.
    void clipTriangle(std::span<const PvGePoint3d, 3> corners, PvArray<PvGuardCutCorner>& polygon) const;
    /// Sets the point onto that side of the box, and within the box along it.
    void snapOnto(PvGePoint3d& point, PvGeBoxSide side) const;

    /// As pvForEachRunWithin.
    template <class Draw>
    void forEachRunWithin(std::span<const PvGePoint3d> points, PvArray<PvGePoint3d>& run, Draw draw) const
    {
        pvForEachRunWithin(*this, points, run, draw);
    }
};

/// The guard of a view in its eye space: a parallel view's guard box; or, for a perspective view whose eye lies
/// `focalLength` in front of its target, the guard box in the plane of the target, onto which the eye projects what
/// lies before its near plane, and nothing of what lies beyond that plane. The parts of segments that it keeps are
/// the same points of them in eye space, depth and all.
struct PvViewGuard {
    /// What lies nearer to the eye than this share of its distance from the target is beyond the near plane.
    static constexpr double kNearestDepthScale = 1e-6;

    PvGuardBox box;
    std::optional<double> focalLength;

    bool contains(const PvGePoint3d& p) const { return focalLength ? containsInPerspective(p) : box.contains(p); }
    /// As PvGuardBox::clip: false when nothing of the segment is kept.
    bool clip(PvGePoint3d& from, PvGePoint3d& to) const;
    /// As PvGuardBox::clipTriangle; in perspective, what it keeps is what lies before the near plane and projects
    /// into the box.
    void clipTriangle(std::span<const PvGePoint3d, 3> corners, PvArray<PvGuardCutCorner>& polygon) const;
    /// As pvForEachRunWithin.
    template <class Draw>
    void forEachRunWithin(std::span<const PvGePoint3d> points, PvArray<PvGePoint3d>& run, Draw draw) const
    {
        pvForEachRunWithin(*this, points, run, draw);
    }

private:
    /// How a perspective projection scales a point towards the eye: 1 in the plane of the target, 0 at the eye.
    double depthScale(const PvGePoint3d& p) const;
    bool containsInPerspective(const PvGePoint3d& p) const;
    /// Cuts the segment at the near plane; false when all of it lies beyond.
    bool cutAtNearPlane(PvGePoint3d& from, PvGePoint3d& to) const;
};

/// The picture of `width` by `height` pixels that `eyeToPixels` draws, and a margin about it for what is drawn wide, in
/// the plane of the eye: where curves must be sampled finely. None where the matrix is a perspective one or does not
/// invert.
std::optional<PvGeExtents2d> pvPictureInEye(const PvGeMatrix3d& eyeToPixels, double width, double height);
