// Cutting a model into one model a body, and merging models into one.
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisSubtype.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <unordered_set>

namespace ACIS {
namespace {

/// A writer that writes nothing: it notes the record that each pointer of what it is given leads to.
class PointerCollector final : public AUXStreamOut
{
public:
    explicit PointerCollector(File& file) : AUXStreamOut(file, file.version(), File::kDefaultResabs) {}

    std::vector<ENTITY*>& targets() { return m_targets; }

    void writeHeader(int, int, int) override {}
    void writeName(std::string_view) override {}
    void writeRecordEnd() override {}
    void integer(std::int32_t&) override {}
    void real(double&) override {}
    void string(std::string&) override {}
    void logical(bool&, LogicalWords) override {}
    void enumeration(int&, EnumTable) override {}
    void pointer(AUXPointer& value) override
    {
        if (ENTITY* target = targetOf(value))
            m_targets.push_back(target);
    }
    void position(PvGePoint3d&) override {}
    void vector(PvGeVector3d&) override {}
    void keyword(std::string&) override {}
    void subRecordBegin() override {}
    void subRecordEnd() override {}

private:
    void logicalToken(bool) override {}
    void textToken(Tag, std::string_view) override {}

    std::vector<ENTITY*> m_targets;
};

/// The records that the start leads to through pointers, and those lead to in turn, as far as `follows` lets a
/// record's pointer lead to its target.
template <class Follows>
void addClosure(ENTITY& start, std::unordered_set<const ENTITY*>& reached, Follows follows)
{
    PointerCollector collector(start.file());
    reached.insert(&start);
    std::vector<ENTITY*> pending{&start};
    while (!pending.empty()) {
        ENTITY* record = pending.back();
        pending.pop_back();
        collector.targets().clear();
        record->transfer(collector);
        record->transferUnknownPart(collector);
        for (ENTITY* target : collector.targets())
            if (follows(*record, *target) && reached.insert(target).second)
                pending.push_back(target);
    }
}

/// The body and every record that it leads to, other bodies left out.
std::unordered_set<const ENTITY*> closureOf(Body& body)
{
    std::unordered_set<const ENTITY*> reached;
    addClosure(body, reached, [](const ENTITY&, const ENTITY& target) { return !dynamic_cast<const Body*>(&target); });
    return reached;
}

/// What a face alone leads to: its loops, their coedges, edges, vertices and geometry, and the attributes of all of
/// them. The walk stays off the containers and the other faces: a coedge's partner, an edge's coedge and a vertex's
/// edge may belong to a neighbour.
bool followsWithinFace(const ENTITY& record, const ENTITY& target)
{
    if (dynamic_cast<const Body*>(&target) || dynamic_cast<const Lump*>(&target) ||
        dynamic_cast<const Shell*>(&target) || dynamic_cast<const Subshell*>(&target) ||
        dynamic_cast<const Wire*>(&target) || dynamic_cast<const Face*>(&target))
        return false;
    if (const auto* coedge = dynamic_cast<const Coedge*>(&record); coedge && &target == coedge->partner())
        return false;
    if (dynamic_cast<const Edge*>(&record) && dynamic_cast<const Coedge*>(&target))
        return false;
    if (dynamic_cast<const Vertex*>(&record) && dynamic_cast<const Edge*>(&target))
        return false;
    return true;
}

/// An edge that leads to a coedge outside what is chosen leads to one of its ring that is chosen, if any.
std::vector<std::pair<Edge*, Coedge*>> relinkEdges(const std::unordered_set<const ENTITY*>& chosen)
{
    std::vector<std::pair<Edge*, Coedge*>> changed;
    for (const ENTITY* record : chosen) {
        auto* edge = const_cast<Edge*>(dynamic_cast<const Edge*>(record));
        if (!edge || !edge->coedge() || chosen.contains(edge->coedge()))
            continue;
        for (Coedge* coedge : edge->partnerCoedges()) {
            if (chosen.contains(coedge)) {
                changed.emplace_back(edge, edge->coedge());
                edge->setCoedge(coedge);
                break;
            }
        }
    }
    return changed;
}

/// Links each vertex that leads to no edge to the first edge that starts or ends at it.
void repairVertices(File& model)
{
    for (const auto& record : model.records())
        if (auto* edge = dynamic_cast<Edge*>(record.get()))
            for (Vertex* vertex : {edge->startVertex(), edge->endVertex()})
                if (vertex && !vertex->edge())
                    vertex->setEdge(edge);
}

/// Appends the piece of curve of each coedge's edge, or the start point of an edge without a curve.
void appendEdgeCurves(const std::vector<Coedge*>& coedges, BoundaryCurves& boundary)
{
    for (const Coedge* coedge : coedges) {
        const Edge* edge = coedge->edge();
        if (!edge)
            continue;
        if (std::unique_ptr<PvGeCurve3d> curve = edge->curve() ? edge->geCurve() : nullptr)
            boundary.curves.push_back(std::move(curve));
        else if (const Vertex* start = edge->startVertex(); start && start->point())
            boundary.points.push_back(start->point()->position());
    }
}

} // namespace

std::unique_ptr<File> File::modelOf(const std::unordered_set<const ENTITY*>& chosen)
{
    int number = 0;
    for (const auto& record : m_records)
        record->setIndex(chosen.contains(record.get()) ? number++ : AUXPointer::kNone);
    std::unique_ptr<AUXStreamOut> writer = makeTextWriter(*this, m_version, m_resabs);
    writeNumbered(*writer, false);
    auto model = std::make_unique<File>();
    model->read(writer->bytes());
    return model;
}

ENTITY* File::subentityAt(SubentityKind kind, int index) const
{
    const auto at = [index](const auto& list) -> ENTITY* {
        return index >= 1 && static_cast<std::size_t>(index) <= list.size() ? list[index - 1] : nullptr;
    };
    switch (kind) {
    case SubentityKind::Face: return at(m_faces);
    case SubentityKind::Edge: return at(m_edges);
    case SubentityKind::Vertex: return at(m_vertices);
    }
    return nullptr;
}

void File::wireCurves(BoundaryCurves& boundary) const
{
    for (const auto& record : m_records)
        if (const auto* wire = dynamic_cast<const Wire*>(record.get()))
            appendEdgeCurves(wire->coedges(), boundary);
}

void File::faceBoundaryCurves(const Face& face, BoundaryCurves& boundary) const
{
    for (const Loop* loop : face.loops())
        appendEdgeCurves(loop->coedges(), boundary);
}

std::unique_ptr<File> File::extractFace(Face& face)
{
    Shell* shell = face.shell();
    Lump* lump = shell ? shell->lump() : nullptr;
    Body* body = lump ? lump->body() : nullptr;
    if (!body)
        fail(ErrorCode::Invalid);
    std::unordered_set<const ENTITY*> chosen;
    addClosure(face, chosen, followsWithinFace);
    for (ENTITY* container : std::initializer_list<ENTITY*>{shell, lump, body})
        chosen.insert(container);
    if (Transform* transform = body->transform())
        addClosure(*transform, chosen, followsWithinFace);

    // The chains written lead to this face alone; every link changed here is put back, however the write ends.
    Face* firstFace = shell->face();
    Shell* firstShell = lump->shell();
    Lump* firstLump = body->lump();
    shell->setFace(&face);
    lump->setShell(shell);
    body->setLump(lump);
    const std::vector<std::pair<Edge*, Coedge*>> edges = relinkEdges(chosen);
    const PvScopeExit restore([&] {
        shell->setFace(firstFace);
        lump->setShell(firstShell);
        body->setLump(firstLump);
        for (const auto& [edge, coedge] : edges)
            edge->setCoedge(coedge);
        renumber();
        resetSubtypes();
    });
    resetSubtypes();
    std::unique_ptr<File> model = modelOf(chosen);
    if (!model->faces().empty())
        model->faces().front()->setDoubleSided(true);
    repairVertices(*model);
    return model;
}

bool File::explode(std::vector<std::unique_ptr<File>>& models, BoundaryCurves& boundary)
{
    wireCurves(boundary);
    const std::vector<Face*> faces = m_faces;
    if (boundary.curves.empty() && faces.size() == 1 && !faces.front()->loops().empty()) {
        faceBoundaryCurves(*faces.front(), boundary);
        return true;
    }
    for (Face* face : faces)
        models.push_back(extractFace(*face));
    return true;
}

bool File::copyFace(SubentityKind kind, int index, std::unique_ptr<File>& model)
{
    auto* face = kind == SubentityKind::Face ? dynamic_cast<Face*>(subentityAt(kind, index)) : nullptr;
    if (!face)
        return false;
    model = extractFace(*face);
    return model != nullptr;
}

std::unique_ptr<File> File::extractBody(Body& body)
{
    // However the walk or the write ends, the records get their positions back and the subtypes their numbers.
    const PvScopeExit restore([this] {
        renumber();
        resetSubtypes();
    });
    const std::unordered_set<const ENTITY*> chosen = closureOf(body);
    resetSubtypes();
    // The chosen records keep their order: the body comes first, as bodies lead the table.
    std::unique_ptr<File> model = modelOf(chosen);
    repairVertices(*model);
    return model;
}

bool File::splitBodies(std::vector<std::unique_ptr<File>>& models)
{
    const std::vector<Body*> all = bodies();
    if (all.size() < 2)
        return false;
    for (Body* body : all)
        models.push_back(extractBody(*body));
    return true;
}

void File::merge(std::span<File* const> others, bool reload)
{
    std::size_t records = m_records.size();
    std::size_t subtypes = m_subtypes.size();
    for (const File* other : others) {
        records += other->m_records.size();
        subtypes += other->m_subtypes.size();
    }
    m_records.reserve(records);
    m_subtypes.reserve(subtypes);
    for (File* other : others) {
        if (other == this)
            continue;
        for (auto& record : other->m_records) {
            if (dynamic_cast<AsmHeader*>(record.get()))
                continue;
            record->setFile(*this);
            m_records.push_back(std::move(record));
        }
        // What the other's edits destroyed stays alive while damaged records may still point to it.
        for (auto& destroyed : other->m_destroyed) {
            destroyed->setFile(*this);
            m_destroyed.push_back(std::move(destroyed));
        }
        std::ranges::move(other->m_subtypes, std::back_inserter(m_subtypes));
        other->reset();
    }
    resetSubtypes();
    putBodiesFirst();
    compact();
    if (reload)
        read(write(TypeVersion::kSab));
}

} // namespace ACIS
