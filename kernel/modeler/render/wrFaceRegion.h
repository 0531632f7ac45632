/// The area of one face in the parameter plane of its surface: the face's loops, mapped into one period of a closed
/// surface, cut at its seams and closed again along the sides of the parameter rectangle and through its poles.
/// Shading triangulates it (wrFaceMesher.h) and isolines are clipped to it (wrDrawBrep.h).
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvArray.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

class PvGeSurface;

/// A face whose area cannot be found: its loops do not close in the parameter plane, or its surface has no bounds; or
/// one whose rings cross too often to be cut into triangles.
class wrFaceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A corner of a face's area. Its 3D point is, in this order of preference, the shared point of a sampled edge (so
/// that the two faces of an edge meet exactly), a point placed on a sampled edge, or the surface at `uv`.
struct wrFacePoint {
    PvGePoint2d uv;
    std::int32_t shared = -1;
    std::optional<PvGePoint3d> position;
    /// For a point placed on a sampled edge: the shared points at the ends of the chord that it lies on.
    std::array<std::int32_t, 2> chord{-1, -1};
};

/// The chord of an edge that the side from a to b of a face lies on, when the side lies on an edge of the model: the
/// two shared points at its ends, none when the side runs along no chord or the chord has no length.
std::optional<std::array<std::int32_t, 2>> wrChordOf(const wrFacePoint& a, const wrFacePoint& b);

/// A closed ring of corners, or an open chain while loops are cut at seams. `brepSides[i]` tells whether the side
/// from corner i to the next lies on an edge of the model, which draws as a visible edge.
struct wrFaceRing {
    std::vector<wrFacePoint> points;
    std::vector<bool> brepSides;
};

/// The parameter domain of a face's surface.
struct wrFaceDomain {
    /// The period of each parameter, 0 for one that is not closed.
    std::array<double, 2> periods{0.0, 0.0};
    /// The bounds of each parameter where the surface has them, else infinities.
    std::array<std::array<double, 2>, 2> bounds{};
    /// The parameter values at which the surface collapses to a point: the poles of a sphere, the apex of a cone.
    std::array<std::vector<double>, 2> poles;
    /// Whether the surface's u and v directions turn counter-clockwise about the face's normal.
    bool uvAgreesWithFace = true;
};

class wrFaceRegion
{
public:
    /// `faceSign` is -1 for a face whose normal opposes its surface's, else 1.
    wrFaceRegion(const PvGeSurface& surface, double faceSign, std::span<const PvGePoint3d> sharedPoints);

    /// One loop of the face, as shared point numbers in the loop's order; every side is an edge of the model. A loop
    /// of a single point (the apex of a cone) only marks a pole. Each point lies in the surface's parameters at its
    /// entry of `uvs` where that has one, else where the surface comes nearest to it.
    void addLoop(std::span<const std::int32_t> points, std::span<const std::optional<PvGePoint2d>> uvs = {});
    /// Closes the loops into rings; the rings bound the face's area by the even-odd rule. Throws wrFaceError.
    void close();

    const PvGeSurface& surface() const { return m_surface; }
    const wrFaceDomain& domain() const { return m_domain; }
    const std::vector<wrFaceRing>& rings() const { return m_rings; }
    /// The box of the rings in the parameter plane: lower u, lower v, upper u, upper v.
    std::array<double, 4> box() const;

    /// The face's unit normal at `uv`; at a pole, where the surface has none, the normal just inside the face, and
    /// zero where there is none either.
    PvGeVector3d normalAt(const PvGePoint2d& uv) const;
    /// The 3D point of a corner; every corner on a pole is the pole's one point.
    PvGePoint3d pointOf(const wrFacePoint& point) const;
    /// The 3D point of a corner and the face's normal there (pointOf and normalAt), from one evaluation of the surface
    /// for a corner that is its point alone.
    std::pair<PvGePoint3d, PvGeVector3d> pointAndNormalOf(const wrFacePoint& point) const;
    /// The corner on the side from a to b at `t`: on the edge's chord for a side of the model, else on the surface.
    wrFacePoint pointBetween(const wrFacePoint& a, const wrFacePoint& b, double t, bool onBrep) const;
    /// The corner where the side from a to b, at about `t`, crosses the line on which parameter `axis` is `value`. On
    /// a side of the model it is the point of the edge's chord that the surface puts on the line, which lies away from
    /// `t` where the surface's parameters do not run evenly along the edge.
    wrFacePoint pointOnLine(const wrFacePoint& a, const wrFacePoint& b, double t, int axis, double value,
                            bool onBrep) const;

private:
    /// The parameters in the surface's own range of the point that `uv` stands for: the rings of a closed surface lie
    /// in the period that starts at their seam, where a spline surface has no points. Both sides of the seam take its
    /// start, so that their corners are one point.
    PvGePoint2d inRange(const PvGePoint2d& uv) const;
    wrFaceRing ringOfLoop(std::span<const std::int32_t> points, std::span<const std::optional<PvGePoint2d>> uvs) const;
    void findDomain();
    void orientLoops();
    std::array<double, 2> seamLines() const;
    void cutAtSeams(const std::array<double, 2>& seams, std::vector<wrFaceRing>& chains);
    void closeChains(std::vector<wrFaceRing>& chains, const std::array<double, 4>& rectangle);
    std::array<double, 4> rectangle(const std::array<double, 2>& seams) const;
    void addRectangleUnlessBounded(const std::array<double, 4>& rectangle);
    void takePoleVertex(const PvGePoint3d& vertex);
    /// The point that a corner takes other than the surface's at its parameters: a shared point, one placed on an edge,
    /// or a pole's; null for none.
    const PvGePoint3d* placedPointOf(const wrFacePoint& point) const;
    /// How close a point near `at` lies to a pole to be on it.
    double poleTolerance(const PvGePoint3d& at) const;

    const PvGeSurface& m_surface;
    double m_faceSign;
    std::span<const PvGePoint3d> m_sharedPoints;
    wrFaceDomain m_domain;
    /// Where each closed parameter's period starts and ends once the loops are closed; NaN until then.
    std::array<double, 2> m_seams{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    /// Of the part of the surface that its bounded parameters span.
    double m_size = 0.0;
    std::vector<wrFaceRing> m_loops;
    std::vector<PvGePoint3d> m_poleHints;
    /// The point of each pole of `m_domain`, which every corner on it takes: the model's vertex where it has one.
    std::array<std::vector<PvGePoint3d>, 2> m_polePoints;
    std::vector<wrFaceRing> m_rings;
};

/// Twice the signed area of a ring, positive counter-clockwise.
double wrRingArea(const wrFaceRing& ring);
