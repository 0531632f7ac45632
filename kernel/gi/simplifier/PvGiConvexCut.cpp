#include "kernel/gi/simplifier/PvGiConvexCut.h"

#include "kernel/geometry/polygons/PvGePolygonCutting.h"

#include <algorithm>
#include <cmath>

namespace {

/// Distances within this share of the pieces' size lie on a line; areas within it of the size squared are none.
constexpr double kRelativeTolerance = 1e-9;

/// Twice the area of the corners, positive where they turn anticlockwise about the normal.
double doubleAreaOf(std::span<const PvGePoint3d> corners, const PvGeVector3d& normal)
{
    double area = 0.0;
    for (std::size_t i = 1; i + 1 < corners.size(); ++i)
        area += (corners[i] - corners[0]).crossProduct(corners[i + 1] - corners[0]).dotProduct(normal);
    return area;
}

/// Whether every corner turns the same way as the area, or goes straight on.
bool isConvex(std::span<const PvGePoint3d> corners, const PvGeVector3d& normal, double area, double tolerance)
{
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PvGeVector3d in = corners[(i + 1) % n] - corners[i];
        const PvGeVector3d out = corners[(i + 2) % n] - corners[(i + 1) % n];
        const double turn = in.crossProduct(out).dotProduct(normal);
        if ((area > 0 ? -turn : turn) > tolerance * (in.length() + out.length()))
            return false;
    }
    return true;
}

/// An edge's line with the unit direction into the piece across it; none for an edge of a rounding's length, whose
/// direction is the rounding's: the edges beside it bound the piece there.
struct EdgeLine {
    PvGePoint3d from;
    PvGeVector3d inward;
    double sideOf(const PvGePoint3d& point) const { return (point - from).dotProduct(inward); }
};

std::vector<EdgeLine> edgeLinesOf(std::span<const PvGePoint3d> corners, const PvGeVector3d& normal, double area,
                                  double tolerance)
{
    std::vector<EdgeLine> lines;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        PvGeVector3d inward = normal.crossProduct(corners[(i + 1) % corners.size()] - corners[i]);
        const double length = inward.length();
        if (length > tolerance)
            lines.push_back({corners[i], inward * ((area > 0 ? 1.0 : -1.0) / length)});
    }
    return lines;
}

/// Whether one of the lines leaves every corner on its far side, or on it.
bool separates(std::span<const EdgeLine> lines, std::span<const PvGePoint3d> corners, double tolerance)
{
    return std::any_of(lines.begin(), lines.end(), [&](const EdgeLine& line) {
        return std::all_of(corners.begin(), corners.end(),
                           [&](const PvGePoint3d& corner) { return line.sideOf(corner) <= tolerance; });
    });
}

/// Whether the point lies on the segment from `from` to `to`, within the tolerance.
bool liesOnSegment(const PvGePoint3d& point, const PvGePoint3d& from, const PvGePoint3d& to, double tolerance)
{
    const PvGeVector3d along = to - from;
    const double length = along.length();
    if (!(length > 0.0))
        return (point - from).length() <= tolerance;
    const double at = (point - from).dotProduct(along) / length;
    return at >= -tolerance && at <= length + tolerance &&
           ((point - from) - along * (at / length)).length() <= tolerance;
}

/// The part of the piece on the side of the line that `sign` gives, cut as any polygon is cut by a plane; each edge
/// keeps the visibility of the piece's edge that it lies along, and its edge along the line is invisible.
PvGiConvexPiece clipped(const PvGiConvexPiece& piece, const EdgeLine& line, double sign, double tolerance)
{
    PvArray<PvGePolygon3d> parts;
    pvgeClipPolygonByPlane(piece.corners, parts, line.from, line.inward * sign, PvGeTolerance(tolerance));
    PvGiConvexPiece part;
    if (parts.empty())
        return part;
    // A convex piece leaves one part on either side of a line.
    part.corners.assign(parts.front().begin(), parts.front().end());
    const std::size_t n = piece.corners.size(), m = part.corners.size();
    part.edges.assign(m, PvGiVisibility::Invisible);
    for (std::size_t k = 0; k < m; ++k) {
        const PvGePoint3d& from = part.corners[k];
        const PvGePoint3d& to = part.corners[(k + 1) % m];
        for (std::size_t i = 0; i < n; ++i) {
            const PvGePoint3d& edgeFrom = piece.corners[i];
            const PvGePoint3d& edgeTo = piece.corners[(i + 1) % n];
            if (liesOnSegment(from, edgeFrom, edgeTo, tolerance) && liesOnSegment(to, edgeFrom, edgeTo, tolerance)) {
                part.edges[k] = piece.edges[i];
                break;
            }
        }
    }
    return part;
}

/// Whether the two are one point to the last bit, where a point's own comparison allows a tolerance.
bool isSamePlace(const PvGePoint3d& a, const PvGePoint3d& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

double sizeOf(std::span<const PvGiConvexPiece> pieces, std::span<const PvGiConvexPiece> others)
{
    PvGeExtents3d box;
    for (const PvGiConvexPiece& piece : pieces)
        box.addExt(piece.extents());
    for (const PvGiConvexPiece& piece : others)
        box.addExt(piece.extents());
    return box.isValidExtents() ? (box.maxPoint() - box.minPoint()).length() : 0.0;
}

} // namespace

PvGiConvexPiece PvGiConvexPiece::of(std::span<const PvGePoint3d> corners, std::span<const PvGiVisibility> edges)
{
    PvGiConvexPiece piece{{corners.begin(), corners.end()}, {}};
    if (edges.size() == corners.size())
        piece.edges.assign(edges.begin(), edges.end());
    else
        piece.edges.assign(corners.size(), PvGiVisibility::Visible);
    return piece;
}

PvGeExtents3d PvGiConvexPiece::extents() const
{
    PvGeExtents3d box;
    box.addPoints(corners);
    return box;
}

bool pvGiCutAway(const PvGiConvexPiece& piece, const PvGiConvexPiece& other, const PvGeVector3d& normal,
                 std::vector<PvGiConvexPiece>& out)
{
    if (piece.corners.size() < 3 || other.corners.size() < 3 || piece.edges.size() != piece.corners.size())
        return false;
    const PvGeExtents3d box = piece.extents(), otherBox = other.extents();
    if (box.isDisjoint(otherBox))
        return false;
    PvGeExtents3d both = box;
    both.addExt(otherBox);
    const double size = (both.maxPoint() - both.minPoint()).length();
    const double tolerance = kRelativeTolerance * size;
    const double area = doubleAreaOf(piece.corners, normal);
    const double otherArea = doubleAreaOf(other.corners, normal);
    const double leastArea = tolerance * size;
    if (!(std::abs(area) > leastArea && std::abs(otherArea) > leastArea) ||
        !isConvex(piece.corners, normal, area, tolerance) || !isConvex(other.corners, normal, otherArea, tolerance))
        return false;
    const std::vector<EdgeLine> lines = edgeLinesOf(other.corners, normal, otherArea, tolerance);
    if (separates(lines, piece.corners, tolerance) ||
        separates(edgeLinesOf(piece.corners, normal, area, tolerance), other.corners, tolerance))
        return false;
    // Across each edge of the other, what lies beyond it is kept and cut off; what is left lies within the other.
    PvGiConvexPiece rest = piece;
    for (const EdgeLine& line : lines) {
        PvGiConvexPiece beyond = clipped(rest, line, -1.0, tolerance);
        if (beyond.corners.size() >= 3 && std::abs(doubleAreaOf(beyond.corners, normal)) > leastArea)
            out.push_back(std::move(beyond));
        rest = clipped(rest, line, 1.0, tolerance);
        if (rest.corners.size() < 3)
            break;
    }
    return true;
}

bool pvGiAddCornersOnEdges(std::vector<PvGiConvexPiece>& pieces, std::span<const PvGePoint3d> corners)
{
    PvGeExtents3d box;
    box.addPoints(corners);
    for (const PvGiConvexPiece& piece : pieces)
        box.addExt(piece.extents());
    if (!box.isValidExtents())
        return false;
    const double tolerance = kRelativeTolerance * (box.maxPoint() - box.minPoint()).length();
    bool hasAdded = false;
    std::vector<std::pair<double, PvGePoint3d>> within;
    for (PvGiConvexPiece& piece : pieces) {
        // A corner a rounding away from another is that one.
        for (PvGePoint3d& own : piece.corners) {
            for (const PvGePoint3d& corner : corners) {
                if (!isSamePlace(corner, own) && (corner - own).length() <= tolerance) {
                    own = corner;
                    hasAdded = true;
                    break;
                }
            }
        }
        PvGiConvexPiece added;
        const std::size_t n = piece.corners.size();
        for (std::size_t i = 0; i < n; ++i) {
            const PvGePoint3d& from = piece.corners[i];
            const PvGeVector3d along = piece.corners[(i + 1) % n] - from;
            const double length = along.length();
            added.corners.push_back(from);
            added.edges.push_back(piece.edges[i]);
            if (!(length > 2.0 * tolerance))
                continue;
            const PvGeVector3d direction = along / length;
            within.clear();
            for (const PvGePoint3d& corner : corners) {
                const PvGeVector3d offset = corner - from;
                const double at = offset.dotProduct(direction);
                if (at > tolerance && at < length - tolerance && (offset - direction * at).length() <= tolerance)
                    within.emplace_back(at, corner);
            }
            std::sort(within.begin(), within.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [at, corner] : within) {
                if (added.corners.back() == corner)
                    continue;
                added.corners.push_back(corner);
                added.edges.push_back(piece.edges[i]);
                hasAdded = true;
            }
        }
        piece = std::move(added);
    }
    return hasAdded;
}

void pvGiHideSharedEdges(std::vector<PvGiConvexPiece>& pieces, std::span<const PvGiConvexPiece> others)
{
    const double tolerance = kRelativeTolerance * sizeOf(pieces, others);
    for (PvGiConvexPiece& piece : pieces) {
        const std::size_t n = piece.corners.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (piece.edges[i] == PvGiVisibility::Invisible)
                continue;
            const PvGePoint3d& from = piece.corners[i];
            const PvGePoint3d& to = piece.corners[(i + 1) % n];
            const bool isShared = std::any_of(others.begin(), others.end(), [&](const PvGiConvexPiece& other) {
                const std::size_t m = other.corners.size();
                for (std::size_t j = 0; j < m; ++j) {
                    const PvGePoint3d& otherFrom = other.corners[j];
                    const PvGePoint3d& otherTo = other.corners[(j + 1) % m];
                    if (otherFrom != otherTo && liesOnSegment(from, otherFrom, otherTo, tolerance) &&
                        liesOnSegment(to, otherFrom, otherTo, tolerance))
                        return true;
                }
                return false;
            });
            if (isShared && from != to)
                piece.edges[i] = PvGiVisibility::Invisible;
        }
    }
}
