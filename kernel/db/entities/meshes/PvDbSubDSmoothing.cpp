#include "kernel/db/entities/meshes/PvDbSubDSmoothing.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::int32_t kNone = -1;

/// A vertex pair as one hash key; `ordered` keeps the direction, otherwise the smaller index comes first.
std::uint64_t pairKey(std::int32_t a, std::int32_t b, bool ordered)
{
    if (!ordered && b < a)
        std::swap(a, b);
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 | static_cast<std::uint32_t>(b);
}

/// The half-edges of a face list: half-edge h leads from the vertex at corner h of its face to the next corner.
class HalfEdges
{
public:
    HalfEdges(const std::vector<std::int32_t>& faceList, std::size_t vertexCount) { index(faceList, vertexCount); }

    std::size_t faceCount() const { return m_faceStart.size() - 1; }
    std::size_t size() const { return m_vertex.size(); }
    std::size_t begin(std::size_t face) const { return m_faceStart[face]; }
    std::size_t end(std::size_t face) const { return m_faceStart[face + 1]; }
    std::size_t faceOf(std::size_t h) const { return m_face[h]; }
    std::size_t next(std::size_t h) const { return h + 1 == end(m_face[h]) ? begin(m_face[h]) : h + 1; }
    std::size_t prev(std::size_t h) const { return h == begin(m_face[h]) ? end(m_face[h]) - 1 : h - 1; }
    std::int32_t from(std::size_t h) const { return m_vertex[h]; }
    std::int32_t to(std::size_t h) const { return m_vertex[next(h)]; }

private:
    void index(const std::vector<std::int32_t>& faceList, std::size_t vertexCount)
    {
        m_faceStart.push_back(0);
        for (std::size_t at = 0; at < faceList.size();) {
            const std::int32_t count = faceList[at++];
            if (count < 1 || static_cast<std::size_t>(count) > faceList.size() - at)
                throw PvError(PvResult::InvalidIndex);
            for (std::int32_t k = 0; k < count; ++k, ++at) {
                const std::int32_t vertex = faceList[at];
                if (vertex < 0 || static_cast<std::size_t>(vertex) >= vertexCount)
                    throw PvError(PvResult::InvalidIndex);
                m_vertex.push_back(vertex);
                m_face.push_back(m_faceStart.size() - 1);
            }
            m_faceStart.push_back(m_vertex.size());
        }
    }

    std::vector<std::size_t> m_faceStart;
    std::vector<std::int32_t> m_vertex;
    std::vector<std::size_t> m_face;
};

/// What a pass knows of each half-edge.
struct HalfEdgeTables {
    std::vector<std::int32_t> twin;
    std::vector<std::int32_t> neighbourFace;
    std::vector<std::int32_t> edgeId; ///< The input edge's position plus 1, or 0.
    std::vector<double> crease;
    std::vector<std::int32_t> edgePoint;
};

/// An open-addressed table from vertex pairs to the first value given for each, which makes no allocation for a key:
/// a pass of a mesh of millions of faces looks up each half-edge in a few of them.
class PairTable
{
public:
    /// Room for `count` keys, in at least twice as many slots.
    explicit PairTable(std::size_t count)
    {
        std::size_t slots = kLeastSlots;
        while (slots < 2 * count)
            slots *= 2;
        m_slots.assign(slots, Slot{});
        m_shift = kKeyBits - std::countr_zero(slots);
    }

    /// The key's value, which is `value` when the key has none yet. No pair of vertices of the mesh has the key that
    /// marks an empty slot; a pair that has it is not kept.
    std::int32_t emplace(std::uint64_t key, std::int32_t value)
    {
        if (key == kEmpty)
            return kNone;
        Slot& slot = m_slots[slotOf(key)];
        if (slot.key == kEmpty)
            slot = {key, value};
        return slot.value;
    }
    /// kNone when the key has no value.
    std::int32_t find(std::uint64_t key) const { return m_slots[slotOf(key)].value; }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    static constexpr std::size_t kLeastSlots = 16;
    static constexpr int kKeyBits = 64;
    /// 2^64 divided by the golden ratio: its product with a key spreads the key's bits over the high ones.
    static constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15;

    struct Slot {
        std::uint64_t key = kEmpty;
        std::int32_t value = kNone;
    };

    /// The key's slot, or the empty one where it would go.
    std::size_t slotOf(std::uint64_t key) const
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = static_cast<std::size_t>((key * kSpread) >> m_shift);
        while (m_slots[at].key != kEmpty && m_slots[at].key != key)
            at = (at + 1) & mask;
        return at;
    }

    std::vector<Slot> m_slots;
    int m_shift = 0;
};

/// A half-edge is paired with the first one that runs the other way in a later face and is not yet paired; an edge
/// that more than two faces share pairs its first two and leaves the others as boundaries. The same answer as a
/// search of every later face, through a table of the half-edges of each direction.
void pairTwins(const HalfEdges& halves, HalfEdgeTables& tables)
{
    // The half-edges of one direction, in their order, are a chain from the first of them, which also keeps the last
    // and where the search for a twin has come to.
    PairTable firstOfDirection(halves.size());
    std::vector<std::int32_t> nextOfDirection(halves.size(), kNone);
    std::vector<std::int32_t> lastOfDirection(halves.size(), kNone);
    std::vector<std::int32_t> searched(halves.size(), kNone);
    for (std::size_t h = 0; h < halves.size(); ++h) {
        const auto half = static_cast<std::int32_t>(h);
        const std::int32_t first = firstOfDirection.emplace(pairKey(halves.from(h), halves.to(h), true), half);
        const auto chain = static_cast<std::size_t>(first);
        if (first == half)
            searched[chain] = half;
        else
            nextOfDirection[static_cast<std::size_t>(lastOfDirection[chain])] = half;
        lastOfDirection[chain] = half;
    }
    for (std::size_t s = 0; s < halves.size(); ++s) {
        if (tables.twin[s] != kNone)
            continue;
        const std::int32_t first = firstOfDirection.find(pairKey(halves.to(s), halves.from(s), true));
        if (first == kNone)
            continue;
        // Candidates are in half-edge order, and s only grows: one skipped now is never a match later.
        std::int32_t& at = searched[static_cast<std::size_t>(first)];
        while (at != kNone && (halves.faceOf(static_cast<std::size_t>(at)) <= halves.faceOf(s) ||
                               tables.twin[static_cast<std::size_t>(at)] != kNone))
            at = nextOfDirection[static_cast<std::size_t>(at)];
        if (at == kNone)
            continue;
        const auto r = static_cast<std::size_t>(at);
        at = nextOfDirection[r];
        tables.twin[s] = static_cast<std::int32_t>(r);
        tables.twin[r] = static_cast<std::int32_t>(s);
        tables.neighbourFace[s] = static_cast<std::int32_t>(halves.faceOf(r));
        tables.neighbourFace[r] = static_cast<std::int32_t>(halves.faceOf(s));
    }
}

/// Each half-edge takes the id and crease of the first input edge between its vertices, in either direction.
void assignEdges(const HalfEdges& halves, const PvDbSubDEdgeData& edges, HalfEdgeTables& tables)
{
    PairTable firstEdge(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e)
        firstEdge.emplace(pairKey(edges.vertices[2 * e], edges.vertices[2 * e + 1], false),
                          static_cast<std::int32_t>(e));
    for (std::size_t s = 0; s < halves.size(); ++s) {
        const std::int32_t found = firstEdge.find(pairKey(halves.from(s), halves.to(s), false));
        if (found == kNone)
            continue;
        const auto e = static_cast<std::size_t>(found);
        tables.edgeId[s] = found + 1;
        tables.crease[s] = edges.creases.at(e);
    }
}

/// How many creased edges between two faces meet at each vertex.
std::vector<int> vertexCreaseCounts(const HalfEdges& halves, const PvDbSubDMeshData& mesh, const HalfEdgeTables& tables)
{
    std::vector<int> counts(mesh.vertices.size(), 0);
    const PvDbSubDEdgeData& edges = mesh.edges;
    if (std::ranges::all_of(edges.creases, [](double crease) { return crease == 0.0; }))
        return counts;
    PairTable firstHalf(halves.size());
    for (std::size_t h = 0; h < halves.size(); ++h)
        firstHalf.emplace(pairKey(halves.from(h), halves.to(h), true), static_cast<std::int32_t>(h));
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (edges.creases[e] == 0.0)
            continue;
        const std::int32_t a = edges.vertices[2 * e];
        const std::int32_t b = edges.vertices[2 * e + 1];
        const std::int32_t found = firstHalf.find(pairKey(a, b, true));
        if (found == kNone || tables.twin[static_cast<std::size_t>(found)] == kNone)
            continue;
        ++counts.at(static_cast<std::size_t>(a));
        ++counts.at(static_cast<std::size_t>(b));
    }
    return counts;
}

std::vector<PvGePoint3d> facePoints(const HalfEdges& halves, const std::vector<PvGePoint3d>& vertices)
{
    std::vector<PvGePoint3d> points(halves.faceCount());
    for (std::size_t f = 0; f < halves.faceCount(); ++f) {
        PvGeVector3d sum;
        for (std::size_t h = halves.begin(f); h < halves.end(f); ++h)
            sum += vertices[static_cast<std::size_t>(halves.from(h))].asVector();
        points[f] = PvGePoint3d::kOrigin + sum / static_cast<double>(halves.end(f) - halves.begin(f));
    }
    return points;
}

/// A smooth edge between two faces moves towards both face points; a boundary or creased one stays at its middle.
std::vector<PvGePoint3d> edgePoints(const HalfEdges& halves, const std::vector<PvGePoint3d>& vertices,
                                    const std::vector<PvGePoint3d>& facePoint, HalfEdgeTables& tables)
{
    std::vector<PvGePoint3d> points;
    for (std::size_t s = 0; s < halves.size(); ++s) {
        if (tables.edgePoint[s] != kNone)
            continue;
        const PvGeVector3d a = vertices[static_cast<std::size_t>(halves.from(s))].asVector();
        const PvGeVector3d b = vertices[static_cast<std::size_t>(halves.to(s))].asVector();
        const std::int32_t g = tables.neighbourFace[s];
        const bool isSmooth = tables.crease[s] == 0.0 && g != kNone;
        const PvGeVector3d sum =
            isSmooth
                ? (a + b + facePoint[halves.faceOf(s)].asVector() + facePoint[static_cast<std::size_t>(g)].asVector()) *
                      0.25
                : (a + b) * 0.5;
        const auto k = static_cast<std::int32_t>(points.size());
        points.push_back(PvGePoint3d::kOrigin + sum);
        tables.edgePoint[s] = k;
        if (tables.twin[s] != kNone)
            tables.edgePoint[static_cast<std::size_t>(tables.twin[s])] = k;
    }
    return points;
}

/// What the half-edges that leave a vertex add up to.
struct VertexSums {
    PvGeVector3d sum;
    std::int64_t count = 0;
    int boundaryCount = 0;
    PvGeVector3d boundarySum;
};

PvGePoint3d movedVertex(const PvGePoint3d& p, const VertexSums& v, int creaseCount)
{
    const auto n = static_cast<double>(v.count);
    if (creaseCount <= 1 && v.boundaryCount == 0) {
        // A vertex that no face uses keeps its place.
        if (v.count == 0)
            return p;
        return PvGePoint3d::kOrigin + p.asVector() * ((n - 2) / n) + v.sum / static_cast<double>(v.count * v.count);
    }
    if (creaseCount == 0 && v.boundaryCount == 2 && v.count > 2)
        return PvGePoint3d::kOrigin + p.asVector() * 0.75 + v.boundarySum * 0.125;
    if (creaseCount == 2 && v.boundaryCount == 0)
        return PvGePoint3d::kOrigin + p.asVector() * 0.75 + v.sum * 0.125;
    return p;
}

std::vector<PvGePoint3d> vertexPoints(const HalfEdges& halves, const std::vector<PvGePoint3d>& vertices,
                                      const std::vector<PvGePoint3d>& facePoint, const std::vector<int>& creaseCount,
                                      const HalfEdgeTables& tables)
{
    std::vector<VertexSums> sums(vertices.size());
    for (std::size_t s = 0; s < halves.size(); ++s) {
        const auto a = static_cast<std::size_t>(halves.from(s));
        const auto b = static_cast<std::size_t>(halves.to(s));
        const int cc = creaseCount[a];
        if (cc == 2 && tables.crease[s] != 0.0) {
            sums[a].sum += vertices[b].asVector();
        } else if (cc <= 1) {
            sums[a].count += tables.neighbourFace[halves.prev(s)] == kNone ? 2 : 1;
            sums[a].sum += vertices[b].asVector() + facePoint[halves.faceOf(s)].asVector();
        }
        if (tables.twin[s] == kNone) {
            ++sums[a].boundaryCount;
            ++sums[b].boundaryCount;
            sums[a].boundarySum += vertices[b].asVector();
            sums[b].boundarySum += vertices[a].asVector();
        }
    }
    std::vector<PvGePoint3d> moved(vertices.size());
    for (std::size_t v = 0; v < vertices.size(); ++v)
        moved[v] = movedVertex(vertices[v], sums[v], creaseCount[v]);
    return moved;
}

/// A positive crease loses one level; a negative one stays sharp for ever.
double decayed(double crease)
{
    return crease > 0 ? crease - 1 : crease;
}

/// Each quad takes the attributes of the face it came from.
template <class Value>
void inherit(std::vector<Value>& list, const std::vector<std::size_t>& parentOfQuad)
{
    if (list.empty())
        return;
    std::vector<Value> inherited;
    inherited.reserve(parentOfQuad.size());
    for (const std::size_t parent : parentOfQuad)
        inherited.push_back(parent < list.size() ? list[parent] : Value{});
    list = std::move(inherited);
}

void appendEdge(PvDbSubDEdgeData& edges, std::int32_t a, std::int32_t b, double crease, std::int32_t id)
{
    edges.vertices.push_back(a);
    edges.vertices.push_back(b);
    edges.creases.push_back(crease);
    edges.ids.push_back(id);
}

} // namespace

PvDbSubDMeshData pvDbSubDSmoothOnce(const PvDbSubDMeshData& mesh, PvDbSubDFaceData& faces)
{
    if (mesh.edges.vertices.size() != 2 * mesh.edges.size())
        throw PvError(PvResult::InvalidIndex);
    const HalfEdges halves(mesh.faceList, mesh.vertices.size());
    HalfEdgeTables tables{.twin = std::vector<std::int32_t>(halves.size(), kNone),
                          .neighbourFace = std::vector<std::int32_t>(halves.size(), kNone),
                          .edgeId = std::vector<std::int32_t>(halves.size(), 0),
                          .crease = std::vector<double>(halves.size(), 0.0),
                          .edgePoint = std::vector<std::int32_t>(halves.size(), kNone)};
    pairTwins(halves, tables);
    assignEdges(halves, mesh.edges, tables);
    const std::vector<int> creaseCount = vertexCreaseCounts(halves, mesh, tables);
    const std::vector<PvGePoint3d> facePoint = facePoints(halves, mesh.vertices);
    const std::vector<PvGePoint3d> edgePoint = edgePoints(halves, mesh.vertices, facePoint, tables);

    PvDbSubDMeshData out;
    out.vertices = vertexPoints(halves, mesh.vertices, facePoint, creaseCount, tables);
    out.vertices.insert(out.vertices.end(), facePoint.begin(), facePoint.end());
    out.vertices.insert(out.vertices.end(), edgePoint.begin(), edgePoint.end());

    const auto vertexCount = static_cast<std::int32_t>(mesh.vertices.size());
    const auto edgeBase = vertexCount + static_cast<std::int32_t>(halves.faceCount());
    out.faceList.reserve(5 * halves.size());
    std::vector<std::size_t> parentOfQuad;
    parentOfQuad.reserve(halves.size());
    for (std::size_t s = 0; s < halves.size(); ++s) {
        const std::size_t next = halves.next(s);
        const std::int32_t b = halves.to(s);
        const std::int32_t e1 = edgeBase + tables.edgePoint[s];
        const std::int32_t e2 = edgeBase + tables.edgePoint[next];
        const std::int32_t center = vertexCount + static_cast<std::int32_t>(halves.faceOf(s));
        out.faceList.insert(out.faceList.end(), {4, e1, b, e2, center});
        parentOfQuad.push_back(halves.faceOf(s));

        // Each half of an input edge is written once: from the corner where it leaves its vertex, and, on a
        // boundary, also from the corner where it ends.
        const double c1 = decayed(tables.crease[s]);
        const double c2 = decayed(tables.crease[next]);
        if (tables.twin[s] == kNone && (c1 != 0 || tables.edgeId[s] != 0))
            appendEdge(out.edges, e1, b, c1, tables.edgeId[s]);
        if (c2 != 0 || tables.edgeId[next] != 0)
            appendEdge(out.edges, b, e2, c2, tables.edgeId[next]);
    }
    inherit(faces.markers, parentOfQuad);
    inherit(faces.colors, parentOfQuad);
    inherit(faces.materials, parentOfQuad);
    inherit(faces.transparencies, parentOfQuad);
    return out;
}

int pvDbSubDPassesFor(std::span<const std::int32_t> faceList, int level)
{
    const int asked = std::clamp(level, 0, kPvDbSubDMaxSmoothingLevel);
    // The first pass makes one quad of each corner, and each later one four of each quad.
    std::size_t corners = 0;
    for (std::size_t at = 0; at < faceList.size();) {
        const std::int32_t count = faceList[at++];
        if (count < 1 || static_cast<std::size_t>(count) > faceList.size() - at)
            return asked;
        corners += static_cast<std::size_t>(count);
        at += static_cast<std::size_t>(count);
    }
    int passes = 0;
    for (std::size_t made = corners; passes < asked && made <= kPvDbSubDMostSmoothedFaces; made *= 4)
        ++passes;
    return passes;
}

PvDbSubDMeshData pvDbSubDSmooth(PvDbSubDMeshData mesh, int level, PvDbSubDFaceData& faces)
{
    for (int pass = 0; pass < std::min(level, kPvDbSubDMaxSmoothingLevel); ++pass)
        mesh = pvDbSubDSmoothOnce(mesh, faces);
    return mesh;
}
