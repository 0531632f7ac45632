#include "kernel/db/purge/PvDbPurge.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvError.h"

namespace {

using Reference = PvDbReferenceType;
using StubFlag = PvDbStub::Flag;

/// The entries of the named objects dictionary that the header points at, in its order.
constexpr PvStringView kHeaderDictionaries[] = {u"ACAD_GROUP",        u"ACAD_MLINESTYLE",    u"ACAD_LAYOUT",
                                                u"ACAD_PLOTSETTINGS", u"ACAD_PLOTSTYLENAME", u"ACAD_MATERIAL",
                                                u"ACAD_COLOR",        u"ACAD_VISUALSTYLE"};

bool isOwnership(Reference type)
{
    return type == Reference::SoftOwnership || type == Reference::HardOwnership;
}

bool isHard(Reference type)
{
    return type == Reference::HardPointer || type == Reference::HardOwnership;
}

} // namespace

void pvDbFileHeaderReferences(const PvDbDatabase& database, PvDbDwgFiler& filer)
{
    for (const std::span<const PvDbVarInfo> vars : {pvHeaderVars(), pvDimVars()}) {
        for (const PvDbVarInfo& info : vars)
            if (info.kind == PvDbVarKind::Id)
                filer.writeId(Reference::HardPointer, database.header().get(info.var).as<PvDbObjectId>());
    }
    for (const PvDbObjectId table :
         {database.getBlockTableId(), database.getLayerTableId(), database.getTextStyleTableId(),
          database.getLinetypeTableId(), database.getViewTableId(), database.getUCSTableId(),
          database.getViewportTableId(), database.getRegAppTableId(), database.getDimStyleTableId()})
        filer.writeId(Reference::HardOwnership, table);

    const PvDbObjectId rootId = database.getNamedObjectsDictionaryId();
    if (const PvDbObjectPtr root = rootId.openObject()) {
        const auto dictionary = pvCast<PvDbDictionary>(root);
        if (!dictionary)
            throw PvError(PvResult::NotThatKindOfClass);
        for (const PvStringView name : kHeaderDictionaries)
            filer.writeId(Reference::HardPointer, dictionary->getAt(name));
    }
    filer.writeId(Reference::HardOwnership, rootId);
    for (const PvDbObjectId record :
         {database.getPaperSpaceId(), database.getModelSpaceId(), database.getLinetypeByLayerId(),
          database.getLinetypeByBlockId(), database.getLinetypeContinuousId()})
        filer.writeId(Reference::HardPointer, record);
}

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
    pvDbFileHeaderReferences(m_database, filer);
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
