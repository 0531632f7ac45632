#include "kernel/db/purge/PvDbPurge.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarValue.h"

namespace {

using Reference = PvDbReferenceType;
using StubFlag = PvDbStub::Flag;

bool isOwnership(Reference type)
{
    return type == Reference::SoftOwnership || type == Reference::HardOwnership;
}

bool isHard(Reference type)
{
    return type == Reference::HardPointer || type == Reference::HardOwnership;
}

} // namespace

PvDbPurgeController::~PvDbPurgeController()
{
    for (PvDbStub* stub : m_database.stubs().inHandleOrder()) {
        stub->set(StubFlag::Visited, false);
        stub->set(StubFlag::HardReferenced, false);
    }
}

void PvDbPurgeController::collectReferences(PvDbDwgFiler& filer)
{
    m_database.loadPendingObjects();
    m_database.writeDwgFields(filer);
    // Files keep these current styles in the variable dictionary, whose records name them rather than point at them:
    // the header record has no place for them, yet a purge must not take the style that a variable makes current.
    for (const PvDbVar var :
         {PvDbVar::CTABLESTYLE, PvDbVar::CMLEADERSTYLE, PvDbVar::CVIEWDETAILSTYLE, PvDbVar::CVIEWSECTIONSTYLE})
        filer.writeHardPointerId(m_database.header().get(var).as<PvDbObjectId>());
    while (!m_queue.empty()) {
        const PvDbObjectId next = m_queue.front();
        m_queue.pop_front();
        if (const PvDbObjectPtr object = next.openObject())
            object->dwgOut(filer);
    }
}

void PvDbPurgeController::noteReference(PvDbObjectId id, PvDbReferenceType type)
{
    if (id.isNull())
        return;
    PvDbStub& stub = *id.stub();
    if (type == Reference::HardPointer)
        stub.set(StubFlag::HardReferenced);
    else if (isOwnership(type) && !id.isErased() && !stub.has(StubFlag::Visited)) {
        m_queue.push_back(id);
        stub.set(StubFlag::Visited);
    }
}

PvDbObjectId PvDbPurgeFiler::ownId(PvDbObjectId id) const
{
    PvDbStub* resolved = id.stub()->resolved();
    return resolved && resolved->database() == &m_controller.database() ? PvDbObjectId(resolved) : PvDbObjectId();
}

void PvDbPurgeFiler::addReference(PvDbObjectId id, PvDbReferenceType type)
{
    if (id.isNull() || id.isErased() || type == Reference::SoftPointer)
        return;
    if (id.stub()->database() == &m_controller.database()) {
        m_controller.noteReference(id, type);
        // What is owned hard is in use as well.
        if (type == Reference::HardOwnership)
            m_controller.noteReference(id, Reference::HardPointer);
    } else if (isOwnership(type)) {
        m_controller.queue(id);
    } else if (const PvDbObjectId own = ownId(id)) {
        m_controller.noteReference(own, Reference::HardPointer);
    }
}

void PvDbCountFiler::addReference(PvDbObjectId id, PvDbReferenceType type)
{
    if (id.isNull() || id.isErased() || type == Reference::SoftPointer)
        return;
    if (id.stub()->database() == &controller().database()) {
        controller().noteReference(id, type);
        if (isHard(type))
            count(id);
        return;
    }
    if (isOwnership(type))
        controller().queue(id);
    if (isHard(type))
        if (const PvDbObjectId own = ownId(id))
            count(own);
}

void PvDbCountFiler::count(PvDbObjectId id)
{
    if (const auto counter = m_counters.find(id.stub()); counter != m_counters.end())
        ++*counter->second;
}

void PvDbDatabase::purge(PvDbObjectIdArray& ids)
{
    PvDbPurgeController controller(*this);
    PvDbPurgeFiler filer(controller);
    controller.collectReferences(filer);
    std::erase_if(ids, [](PvDbObjectId id) { return !id.isNull() && id.stub()->has(StubFlag::HardReferenced); });
}

void PvDbDatabase::countHardReferences(const PvDbObjectIdArray& ids, std::span<std::uint32_t> counters)
{
    if (counters.empty())
        return;
    PvDbPurgeController controller(*this);
    PvDbCountFiler filer(controller);
    for (std::size_t index = 0; index < ids.size() && index < counters.size(); ++index)
        if (!ids[index].isErased())
            filer.countInto(ids[index], counters[index]);
    controller.collectReferences(filer);
}
