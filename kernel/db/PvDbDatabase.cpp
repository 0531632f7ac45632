#include "kernel/db/PvDbDatabase.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/cloning/PvDbXrefResolver.h"
#include "kernel/db/entities/PvEntityContainer.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/services/PvDbPaging.h"
#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/db/variables/PvDbDwgHeader.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvMessage.h"

#include <atomic>
#include <stdexcept>
#include <utility>

PV_DEFINE_CLASS(PvDbDatabase, .name = u"AcDbDatabase", .version = DwgVersion::R13, .isAbstract = true);

namespace {

/// What objects fill in at their first draw is filled in before threads read the drawing: a thread that draws an
/// object beside others cannot write it, which threads drawing other references to its block read too. A dimension
/// builds its missing blocks, a leader or a tolerance the arrowheads that its overrides name by name, the chain of an
/// old file's entities becomes its owner's list, a block keeps its entities in the order of its sort table, and a
/// spline of fit points finds its curve.
void fillBeforeSharedReading(PvDbDatabase& drawing)
{
    // The builds add objects, and so stubs: the walk goes over a list made before them.
    for (PvDbStub* stub : drawing.stubs().inHandleOrder()) {
        const PvDbObjectPtr object = PvDbObjectId(stub).openObject();
        if (!object)
            continue;
        if (const PvEntityContainer* entities = object->entityContainer())
            entities->ids();
        if (const auto dimension = pvCast<PvDbDimension>(object))
            dimension->buildBlockBeforeDrawing();
        else if (const auto leader = pvCast<PvDbLeader>(object))
            pvBuildArrowBlocksNamedByOverrides(leader->dimensionStyle(), *leader);
        else if (const auto tolerance = pvCast<PvDbFcf>(object))
            pvBuildArrowBlocksNamedByOverrides(tolerance->dimensionStyle(), *tolerance);
        else if (const auto block = pvCast<PvDbBlockTableRecord>(object))
            block->sortBeforeDrawing();
        else if (const auto spline = pvCast<PvDbSpline>(object))
            spline->interpolateBeforeDrawing();
    }
}

/// A reference is resolved as it is first drawn, and resolving it writes the drawing that refers to it: its tables,
/// its dictionaries, its handles. Threads that read the drawing cannot meet that, so they find every reference that
/// they may draw resolved, and tell what its resolution warned of as they draw it, as a draw that resolves it does. A
/// referenced drawing is not resolved on its own: the drawing that refers to it holds the blocks of its references.
void resolveXrefsBeforeDrawing(PvDbDatabase& drawing)
{
    // A drawing without a block table, as one being built may be, refers to nothing.
    if (drawing.xrefBlockId().isNull() && !drawing.getBlockTableId().isNull())
        pvDbResolveXrefsToDraw(drawing);
}

} // namespace

PvDbDatabase::PvDbDatabase(PvDbHostAppServices* host)
    : m_ownStub(*this, PvDbHandle()), m_stubs(std::make_unique<PvDbStubTable>()),
      m_undoState(std::make_unique<PvDbUndoState>(*this))
{
    setAppServices(host);
    m_ownStub.set(PvDbStub::Flag::IsDatabase);
    m_stub = &m_ownStub;
    m_database = this;
    // Undo records the database only by the partial records of its changes, never whole.
    levels().undo = -1;
    disableUndoRecording(true);
    m_header = std::make_unique<PvDbHeader>(*this);
    PvDbPaging::start(*this);
}

PvDbDatabase::~PvDbDatabase()
{
    announceEnd();
    PvDbPaging::destroy(*this);
    m_ownStub.set(PvDbStub::Flag::IsDatabase, false);
    m_file.objectLoader = nullptr;
    m_xrefIdMapping.reset();
    // Every stub outlives every object, whose destructor may still look at ids.
    for (PvDbStub& stub : *m_stubs)
        stub.detachObject();
    while (!m_features.empty()) {
        const auto newest = std::move(m_features.back());
        m_features.pop_back();
        m_featureSlots[newest.first].store(nullptr, std::memory_order_relaxed);
    }
}

void PvDbDatabase::announceEnd() noexcept
{
    if (m_isBeingDestroyed)
        return;
    try {
        pvSystemEvents().fire(&PvRxEventReactor::databaseToBeDestroyed, *this);
        fire(&PvDbDatabaseReactor::goodbye);
    } catch (const std::exception& error) {
        warning(PvString::fromUtf8(error.what()));
    }
    m_isBeingDestroyed = true;
}

void PvDbDatabase::setAppServices(PvDbHostAppServices* host)
{
    m_host = host ? host : &PvDbHostAppServices::plain();
}

/// A referenced drawing that its host draws speaks as its reference: an image that it names was looked for beside
/// its own file, not the host's.
void PvDbDatabase::warning(PvStringView message) const
{
    warning(message, {});
}

void PvDbDatabase::warning(PvStringView message, const PvWarningKey& once) const
{
    if (m_xrefBlockId.database() && m_xrefBlockId.database() != this) {
        if (const auto reference = m_xrefBlockId.openObject<PvDbBlockTableRecord>()) {
            m_host->warning(pvDbXrefWarningHeading(reference->getName(), getFilename()) + PvString(message), once);
            return;
        }
    }
    m_host->warning(message, once);
}

void PvDbDatabase::warning(PvResult code, PvDbObjectId id) const
{
    if (!id)
        return warning(pvMessageText(code));
    const PvDbObjectPtr object = id.openObject();
    warning(pvMessageText(code) + u'\n' + (object ? pvDbObjectName(object.get()) : pvDbObjectIdName(id)));
}

bool PvDbDatabase::savesRoundTrip() const
{
    return m_host->getSAVEROUNDTRIP();
}

std::size_t PvDbDatabase::nextFeatureSlot()
{
    static std::atomic<std::size_t> slots = 0;
    const std::size_t slot = slots.fetch_add(1, std::memory_order_relaxed);
    if (slot >= kFeatureSlots)
        throw std::length_error("A database has no slot for another type of feature");
    return slot;
}

void PvDbDatabase::addFeature(std::size_t slot, std::shared_ptr<void> feature) const
{
    // Owned before it is published, so that a failure to own it leaves it unpublished.
    void* const published = feature.get();
    m_features.emplace_back(slot, std::move(feature));
    m_featureSlots[slot].store(published, std::memory_order_release);
}

// Objects

PvDbHandle PvDbDatabase::nextHandle() const
{
    PvDbHandle handle = m_handleRun.isNull() ? std::max(m_handseed, m_stubs->handleSeed()) : m_handleRun;
    // The handles of a damaged file can reach the end of the range.
    while (handle.isNull() || m_stubs->find(handle))
        handle = handle.next();
    if (!m_handleRun.isNull())
        m_handleRun = handle;
    return handle;
}

std::size_t PvDbDatabase::approxNumObjects() const
{
    return m_stubs->size();
}

PvDbObjectId PvDbDatabase::getObjectId(PvDbHandle handle, bool create)
{
    PvDbStub* stub = m_stubs->find(handle);
    if (stub || !create)
        return stub;
    if (handle.isNull())
        throw PvError(PvResult::InvalidInput);
    return &m_stubs->createStub(*this, handle);
}

void PvDbDatabase::recordClassInUse(const PvDbObject& object)
{
    const PvRxClass* rxClass = object.originalClass();
    if (!rxClass)
        throw PvError(PvResult::NoClassId);
    if (rxClass->dwgType() == 0)
        feature<PvDbClassList>().addClass(rxClass);
}

PvDbObjectId PvDbDatabase::addPvDbObject(PvDbObject* object, PvDbObjectId owner, PvDbHandle handle)
{
    if (!object || (object->m_stub && object->m_database == this))
        return {};
    object->checkWriteAccess(false, false);
    recordClassInUse(*object);

    // What a loader reads is in its file's form until the end of the load converts it; what the conversion itself
    // adds, and whatever is made outside a load, is already in the current form. A new object outside a load is one
    // to save, as its first close would tell its stub.
    const bool composed = !m_file.isLoading || m_file.isConverting;
    PvFlags<PvDbStub::Flag> fresh;
    fresh.set(PvDbStub::Flag::Composed, composed).set(PvDbStub::Flag::NeedsSaving, !m_file.isLoading);
    // The next handle is free: its stub is made at once, with its flags.
    PvDbStub& stub = !handle.isNull()       ? *getObjectId(handle, true).stub()
                     : m_handleRun.isNull() ? m_stubs->createNextStub(*this, m_handseed, fresh)
                                            : m_stubs->createFreeStub(*this, nextHandle(), fresh);
    if (stub.object())
        throw PvError(PvResult::HandleAlreadyExists);
    PvDbStub* formerStub = object->m_stub;
    stub.bindObject(*object);
    if (formerStub)
        formerStub->detachObject();
    stub.setOwner(owner.stub());
    // A stub that the load made, as it does most, has the flag as it should be already.
    if (stub.has(PvDbStub::Flag::Composed) != composed)
        stub.set(PvDbStub::Flag::Composed, composed);

    // Undo takes a new object out again, so it has no earlier state worth recording. Where nothing is recorded, the
    // forced record is its write check alone: the force ends there, and no partial record may follow.
    if (m_undoState->recordsNothing())
        object->checkWriteAccess(false);
    else
        object->beginForcedUndo(PvDbObjectUndoCode::Unappend);
    object->levels().undo = m_undoState->transactionDepth();
    object->makeOwnedEntitiesResident();
    object->makeFieldsResident();
    // The stub has its owner already. What setting it through the object did besides is the end of its write
    // check: at the current undo level nothing more is recorded, and no partial record may follow the one above.
    m_undoState->recordWrite(*object, true, true);
    return &stub;
}

void PvDbDatabase::loadPendingObjects()
{
    if (!m_file.objectLoader)
        return;
    for (const PvDbObjectId id : m_stubs->inHandleOrder()) {
        if (id.isPagedOut())
            id.openObject(PvDbOpenMode::Read, true);
    }
}

void PvDbDatabase::setXrefIdMapping(std::shared_ptr<PvDbIdMapping> mapping)
{
    m_xrefBlockId = mapping ? mapping->auxiliaryId() : PvDbObjectId();
    m_xrefIdMapping = std::move(mapping);
}

// Undo

void PvDbDatabase::setOriginalFileVersion(PvDbFileVersion version)
{
    checkWriteAccess(false);
    if (PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), PvDbDatabaseUndoCode::FileVersion)) {
        undo->writeInt16(static_cast<std::int16_t>(m_file.contentVersion.version));
        undo->writeInt32(m_file.contentVersion.maintenanceRelease);
    }
    m_file.contentVersion = version;
}

void PvDbDatabase::setLongTransactionId(PvDbObjectId id)
{
    checkWriteAccess(false);
    if (PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), PvDbDatabaseUndoCode::LongTransaction))
        undo->writeSoftPointerId(m_longTransactionId);
    m_longTransactionId = id;
}

void PvDbDatabase::beginUndoStep()
{
    m_undoState->beginStep();
}

void PvDbDatabase::undo()
{
    m_undoState->undo();
}

void PvDbDatabase::redo()
{
    m_undoState->redo();
}

void PvDbDatabase::prepareUndoForEdit()
{
    // A database that was never let record undo (an external reference's drawing, as loaded) begins to now.
    if (isUndoRecordingDisabled())
        disableUndoRecording(false);
    beginUndoStep();
}

void PvDbDatabase::stepUndoForward()
{
    if (m_undoState->canUndo())
        m_undoState->undo();
}

void PvDbDatabase::stepUndoBack()
{
    m_undoState->redo();
}

void PvDbDatabase::beginTransaction()
{
    m_undoState->beginTransaction();
}

void PvDbDatabase::endTransaction()
{
    m_undoState->endTransaction();
}

void PvDbDatabase::abortTransaction()
{
    m_undoState->abortTransaction();
}

int PvDbDatabase::activeTransactionCount() const
{
    return m_undoState->transactionDepth();
}

void PvDbDatabase::addTransactionReactor(PvDbTransactionReactor* reactor)
{
    m_undoState->addTransactionReactor(reactor);
}

void PvDbDatabase::removeTransactionReactor(PvDbTransactionReactor* reactor)
{
    m_undoState->removeTransactionReactor(reactor);
}

void PvDbDatabase::applyPartialUndo(PvDbDwgFiler& filer, const PvRxClass* recorder)
{
    if (recorder != classDescriptor())
        return PvDbObject::applyPartialUndo(filer, recorder);

    const std::int16_t code = filer.readInt16();
    switch (PvDbDatabaseUndoCode{code}) {
    case PvDbDatabaseUndoCode::Mark: dynamic_cast<PvDbUndoFiler&>(filer).setMarkLevel(filer.readInt32()); break;
    case PvDbDatabaseUndoCode::FileVersion:
        setOriginalFileVersion({DwgVersion{filer.readInt16()}, filer.readInt32()});
        break;
    case PvDbDatabaseUndoCode::LongTransaction: setLongTransactionId(filer.readSoftPointerId()); break;
    case PvDbDatabaseUndoCode::CurrentLayout: pvDbUndoLayoutSwitch(*this, filer); break;
    case PvDbDatabaseUndoCode::Summary: pvDbApplySummaryInfoUndo(*this, filer); break;
    case PvDbDatabaseUndoCode::XrefResolve:
    case PvDbDatabaseUndoCode::XrefUnload: pvDbApplyXrefStateUndo(PvDbDatabaseUndoCode{code}, filer); break;
    case PvDbDatabaseUndoCode::DropIdMapping: releaseXrefBinding(); break;
    case PvDbDatabaseUndoCode::RestoreIdMapping: restoreXrefBinding(filer); break;
    default: m_header->replayUndo(code, filer); // A code that nobody knows is skipped.
    }
}

void PvDbDatabase::readDwgFields(PvDbDwgFiler& filer)
{
    // The file loaders keep the arrow block names of R13 and R14 until the blocks are loaded; a replay drops them.
    PvDbDwgArrowBlockNames arrowBlockNames;
    pvDbReadDwgHeader(*this, filer, arrowBlockNames);
}

void PvDbDatabase::writeDwgFields(PvDbDwgFiler& filer) const
{
    pvDbWriteDwgHeader(*this, filer);
}

// Reactors and threads

void PvDbDatabase::addReactor(PvDbDatabaseReactor* reactor)
{
    const PvMutexAuxLock lock(m_reactorMutex);
    if (!reactor)
        return;
    m_reactors.add(reactor);
    if (reactor->hearsObjectEvents())
        ++m_objectEventReactors;
}

void PvDbDatabase::removeReactor(PvDbDatabaseReactor* reactor)
{
    const PvMutexAuxLock lock(m_reactorMutex);
    if (!reactor || !m_reactors.contains(reactor))
        return;
    m_reactors.remove(reactor);
    if (reactor->hearsObjectEvents())
        --m_objectEventReactors;
}

void PvDbDatabase::setMultiThreadedMode(PvDbThreadingMode mode)
{
    if (mode == m_threadingMode)
        return;
    // Only threads that read or load hold objects open, and leaving either mode lets them go.
    const bool holdsObjects = m_threadingMode != PvDbThreadingMode::None;
    m_threadingMode = PvDbThreadingMode::None;
    m_file.isLoadingInThreads = false;
    m_lockPool.reset();
    if (holdsObjects) {
        for (PvDbStub* stub : m_stubs->inHandleOrder()) {
            stub->holdOpen(false);
            stub->set(PvDbStub::Flag::NeedsNoLock, false);
        }
    }

    if (mode == PvDbThreadingMode::Reading) {
        loadPendingObjects();
        resolveXrefsBeforeDrawing(*this);
        fillBeforeSharedReading(*this);
        m_lockPool = std::make_unique<PvDbStubLockPool>();
    }
    m_threadingMode = mode;
    // Set only now, so that references that come back to this drawing end here.
    if (mode != PvDbThreadingMode::Loading)
        setXrefThreadingMode(mode);
}

PvDbDatabase* PvDbDatabase::readingHost()
{
    PvDbDatabase* host = m_xrefBlockId.database();
    return host && host != this ? host->readingHost() : this;
}

void PvDbDatabase::beginSharedReading()
{
    if (PvDbDatabase* host = readingHost(); host != this)
        return host->beginSharedReading();
    if (m_sharedReaders++ > 0 || m_threadingMode != PvDbThreadingMode::None)
        return;
    try {
        setMultiThreadedMode(PvDbThreadingMode::Reading);
    } catch (...) {
        // A switch that fails counts no reader, so that the next one tries again from the mode before it.
        --m_sharedReaders;
        setMultiThreadedMode(PvDbThreadingMode::None);
        throw;
    }
    m_readersSwitched = true;
}

void PvDbDatabase::endSharedReading()
{
    if (PvDbDatabase* host = readingHost(); host != this)
        return host->endSharedReading();
    if (m_sharedReaders == 0 || --m_sharedReaders > 0 || !std::exchange(m_readersSwitched, false))
        return;
    setMultiThreadedMode(PvDbThreadingMode::None);
}

void PvDbDatabase::setXrefThreadingMode(PvDbThreadingMode mode)
{
    const auto blocks = getBlockTableId().openObject<PvDbBlockTable>();
    if (!blocks)
        return;
    for (const PvDbObjectId id : blocks->recordIds()) {
        const auto block = id.openObject<PvDbBlockTableRecord>();
        if (block && block->isFromExternalReference() && block->xrefDatabase())
            block->xrefDatabase()->setMultiThreadedMode(mode);
    }
}
