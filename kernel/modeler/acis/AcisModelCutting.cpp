// Cutting a model into one model a body, and merging models into one.
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisSubtype.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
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

/// The body and every record that it leads to through pointers, and those lead to in turn, other bodies left out.
std::unordered_set<const ENTITY*> closureOf(Body& body)
{
    PointerCollector collector(body.file());
    std::unordered_set<const ENTITY*> reached{&body};
    std::vector<ENTITY*> pending{&body};
    while (!pending.empty()) {
        ENTITY* record = pending.back();
        pending.pop_back();
        collector.targets().clear();
        record->transfer(collector);
        record->transferUnknownPart(collector);
        for (ENTITY* target : collector.targets())
            if (!dynamic_cast<Body*>(target) && reached.insert(target).second)
                pending.push_back(target);
    }
    return reached;
}

} // namespace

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
    int number = 0;
    for (const auto& record : m_records)
        record->setIndex(chosen.contains(record.get()) ? number++ : AUXPointer::kNone);
    std::unique_ptr<AUXStreamOut> writer = makeTextWriter(*this, m_version, m_resabs);
    writeNumbered(*writer, false);
    auto model = std::make_unique<File>();
    model->read(writer->bytes());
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
