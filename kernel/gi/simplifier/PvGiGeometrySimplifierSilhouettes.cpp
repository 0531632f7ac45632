// The edges of a curved shell at which it turns away from the viewer.

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/simplifier/PvGiLineOfSight.h"

#include <map>
#include <optional>

namespace {

/// Neighbouring faces need not share their vertices, which are then only about equal: within this distance, or within
/// this share of the shell's size where that is less, so that the distinct vertices of a shell a thousandth of a unit
/// across stay apart.
constexpr double kSameVertex = 5e-5;
constexpr double kSameVertexShare = 1e-4;
/// A triangle whose sides' cross product is less than this share of their lengths' product has no area: the sine of
/// the angle between them.
constexpr double kFlatFan = 1e-12;
/// A face whose normal has less than this along the line of sight is seen edge-on.
constexpr double kEdgeOn = 1e-8;
/// Where the facets at an outline zig-zag, those beside them come as near as they do again: the outline is drawn that
/// much nearer still, twice as near as its own facets reach.
constexpr double kOutlineLead = 2.0;
/// An edge whose direction has less than this square across the line of sight is seen end-on.
constexpr double kSeenEndOn = 1e-12;

enum class Facing { Front, Back, EdgeOn };

struct Edge {
    std::int32_t from;
    std::int32_t to;
    std::size_t number;
    std::size_t face;
    Facing facing;
    bool mayBeSilhouette;
    /// A side between facets of one curved face of a solid, which the outline draws once.
    bool isFacetSide;
    /// How far the face comes nearer than the edge along the line of sight, across the edge.
    double depthAcross;
};

/// The edges of different faces that are one line in space.
using EdgeGroup = std::vector<Edge>;

class EdgeGroups
{
public:
    explicit EdgeGroups(std::span<const PvGePoint3d> vertices)
        : m_vertices(vertices), m_sameVertex(toleranceOf(vertices))
    {}

    const std::vector<EdgeGroup>& groups() const { return m_groups; }

    void add(const Edge& edge)
    {
        const double key = kSortAxis.dotProduct(pvMidpoint(m_vertices[edge.from], m_vertices[edge.to]).asVector());
        if (!std::isfinite(key))
            return;

        std::size_t group = m_groups.size();
        const auto end = m_sorted.upper_bound(key + m_sameVertex.equalPoint);
        for (auto near = m_sorted.lower_bound(key - m_sameVertex.equalPoint); near != end; ++near) {
            const Member& member = near->second;
            if (member.group < group && coincide(edge, m_groups[member.group][member.index]))
                group = member.group;
        }
        if (group == m_groups.size())
            m_groups.emplace_back();
        m_sorted.emplace(key, Member{group, m_groups[group].size()});
        m_groups[group].push_back(edge);
    }

private:
    /// Edges are sorted along this to find their like. It is under unit length, and askew to any likely row of them.
    static constexpr PvGeVector3d kSortAxis{0.7548777, 0.5698403, 0.3141593};

    struct Member {
        std::size_t group;
        std::size_t index;
    };

    bool coincide(const Edge& a, const Edge& b) const
    {
        const auto same = [&](std::int32_t i, std::int32_t j) {
            return m_vertices[i].isEqualTo(m_vertices[j], m_sameVertex);
        };
        return (same(a.from, b.from) && same(a.to, b.to)) || (same(a.from, b.to) && same(a.to, b.from));
    }

    static PvGeTolerance toleranceOf(std::span<const PvGePoint3d> vertices)
    {
        PvGeExtents3d box;
        box.addPoints(vertices);
        const double size = box.isValidExtents() ? box.diagonal().length() : 0.0;
        return PvGeTolerance(std::min(kSameVertex, kSameVertexShare * size));
    }

    std::span<const PvGePoint3d> m_vertices;
    PvGeTolerance m_sameVertex;
    std::vector<EdgeGroup> m_groups;
    std::multimap<double, Member> m_sorted;
};

/// That of the first triangle of the loop's fan that has an area, whatever its size: the facets of a solid a
/// millionth of a unit across span less than the tolerance of a vector.
PvGeVector3d firstNormalOf(const PvGiLoop& loop, std::span<const PvGePoint3d> vertices)
{
    const PvGePoint3d& apex = vertices[loop.corners.front()];
    for (std::size_t i = 2; i < loop.corners.size(); ++i) {
        const PvGeVector3d a = vertices[loop.corners[i]] - apex, b = vertices[loop.corners[i - 1]] - apex;
        const PvGeVector3d normal = a.crossProduct(b);
        const double length = normal.length();
        if (length > kFlatFan * a.length() * b.length())
            return normal / length;
    }
    return {};
}

/// Which way the face of the normal, through the point, turns from the eye: in a perspective view, the line of sight to
/// any point of its plane tells it.
Facing facingOf(const PvGeVector3d& normal, const PvGePoint3d& point, const PvGiLineOfSight& lineOfSight)
{
    const double along = normal.dotProduct(lineOfSight.towards(point));
    return along > kEdgeOn ? Facing::Back : along < -kEdgeOn ? Facing::Front : Facing::EdgeOn;
}

/// Groups the edges of the visible faces, except those that are plainly drawn.
EdgeGroups groupEdges(const PvGiShell& shell, const PvGiLineOfSight& lineOfSight, bool outlinesSilhouettes)
{
    EdgeGroups groups(shell.vertices);
    std::size_t number = 0;
    PvGiFaceListReader faces(shell.faceList);
    for (std::size_t index = 0; const auto face = faces.nextFace(); ++index) {
        if (shell.faceData && pvGiIsHidden(shell.faceData->visibility, index)) {
            number += pvGiCountCorners(*face);
            continue;
        }
        const PvGeVector3d* const normal = pvGiFaceNormal(shell.faceData, index);
        for (PvGiFaceListReader loops(*face); const auto loop = loops.nextLoop();) {
            // A face of no area, such as a triangle that meets a pole with two corners, turns no way.
            const PvGeVector3d loopNormal = normal ? *normal : firstNormalOf(*loop, shell.vertices);
            if (loopNormal.isZeroLength()) {
                number += loop->corners.size();
                continue;
            }
            const Facing facing = facingOf(loopNormal, shell.vertices[loop->corners.front()], lineOfSight);
            for (std::size_t i = 0; i < loop->corners.size(); ++i, ++number) {
                const PvGiVisibility visibility = pvGiEntry(shell.edgeData->visibility, number);
                const bool isSilhouette = visibility == PvGiVisibility::Silhouette;
                // An edge of visibility 2 that the view does not outline was drawn as a visible one.
                if (visibility == PvGiVisibility::Visible || (isSilhouette && !outlinesSilhouettes))
                    continue;
                const std::int32_t from = loop->corners[i], to = loop->cornerAfter(i);
                const bool isFacetSide = visibility == PvGiVisibility::FacetSide;
                groups.add({from, to, number, index, facing, isSilhouette || isFacetSide, isFacetSide,
                            lineOfSight.depthAcross(*loop, from, to, shell.vertices, HUGE_VAL)});
            }
        }
    }
    return groups;
}

bool isSilhouette(const EdgeGroup& group)
{
    const auto differ = [](const Edge& a, const Edge& b) { return a.facing != b.facing || a.facing == Facing::EdgeOn; };
    return group.size() == 1 || std::adjacent_find(group.begin(), group.end(), differ) != group.end();
}

} // namespace

void PvGiGeometrySimplifier::drawSilhouettes(const PvGiShell& shell, bool outlinesSilhouettes)
{
    pvGiCheckFaceList(shell);
    // The shell comes in the eye's coordinates, in which the line of sight is the eye's, or as the view projects it.
    const std::optional<PvGiLineOfSight> lineOfSight = PvGiLineOfSight::of(m_context->viewport(), arrivesProjected());
    if (!lineOfSight)
        return;
    const EdgeGroups groups = groupEdges(shell, *lineOfSight, outlinesSilhouettes);
    for (const EdgeGroup& group : groups.groups()) {
        if (!isSilhouette(group))
            continue;
        // The outline is drawn before the facets round it, by as much as they reach along the line of sight, so that
        // none of them hides it where nothing else does.
        const double depth = kOutlineLead * std::ranges::max(group, std::less<>(), [](const Edge& e) {
                                                return e.depthAcross;
                                            }).depthAcross;
        // The two facets of a side each name it: a translucent outline blends once.
        bool drewFacetSide = false;
        auto edge = std::find_if(group.begin(), group.end(), [](const Edge& e) { return e.mayBeSilhouette; });
        for (; edge != group.end(); ++edge) {
            if (edge->isFacetSide && drewFacetSide)
                continue;
            applyFaceAttributes(shell.faceData, edge->face);
            if (applyEdgeAttributes(shell.edgeData, edge->number)) {
                m_context->onTraitsModified();
                outputPolyline(std::array{lineOfSight->nearer(shell.vertices[edge->from], depth),
                                          lineOfSight->nearer(shell.vertices[edge->to], depth)});
                drewFacetSide |= edge->isFacetSide;
            }
        }
    }
}

std::optional<PvGiLineOfSight> PvGiLineOfSight::of(const PvGiViewport& viewport, bool arrivesProjected)
{
    const PvGeMatrix3d toEye = viewport.getWorldToEyeTransform();
    PvGiLineOfSight line;
    line.m_ahead = toEye * (viewport.cameraTarget() - viewport.cameraPosition());
    if (!line.m_ahead.tryNormalize())
        return std::nullopt;
    if (viewport.isPerspective() && !arrivesProjected)
        line.m_eye = toEye * viewport.cameraPosition();
    return line;
}

double PvGiLineOfSight::depthAcross(const PvGiLoop& loop, std::int32_t from, std::int32_t to,
                                    std::span<const PvGePoint3d> vertices, double reach) const
{
    const PvGePoint3d& start = vertices[from];
    PvGeVector3d along = vertices[to] - start;
    if (!along.tryNormalize())
        return 0.0;
    // The edge as the viewer sees it: a corner is measured against the point of the edge beside it on the screen,
    // which, on an edge that runs away from the viewer, lies at another depth than the point nearest it in space.
    const PvGeVector3d seen = along - m_ahead * along.dotProduct(m_ahead);
    const double seenSquared = seen.dotProduct(seen);
    double depth = 0.0;
    for (const std::int32_t corner : loop.corners) {
        const PvGeVector3d out = vertices[corner] - start;
        const double at = seenSquared > kSeenEndOn ? out.dotProduct(seen) / seenSquared : out.dotProduct(along);
        const PvGeVector3d across = out - along * at;
        // Only what comes nearer than the edge can cover it: a facet that runs away behind it, as the cap of a
        // cylinder seen edge-on from its side does, spans the whole depth of the cap, which would move the edge out
        // of the scene's depth.
        const double deep = std::max(0.0, -across.dotProduct(m_ahead));
        const double wide = (across - m_ahead * across.dotProduct(m_ahead)).length();
        depth = std::max(depth, wide > reach ? deep * reach / wide : deep);
    }
    return std::isfinite(depth) ? depth : 0.0;
}

PvGeVector3d PvGiLineOfSight::towards(const PvGePoint3d& point) const
{
    if (!m_eye)
        return m_ahead;
    PvGeVector3d to = point - *m_eye;
    return to.tryNormalize(PvGeTolerance(0, 0)) ? to : m_ahead;
}

PvGePoint3d PvGiLineOfSight::nearer(const PvGePoint3d& point, double depth) const
{
    const PvGeVector3d back = m_eye ? (point - *m_eye).normal() : m_ahead;
    return point - back * depth;
}
