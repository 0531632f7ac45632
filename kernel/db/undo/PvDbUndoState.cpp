#include "kernel/db/undo/PvDbUndoState.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/reactors/PvDbTransactionReactor.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>

PvDbUndoState::PvDbUndoState(PvDbDatabase& database) : m_database(database) {}

PvDbUndoState::~PvDbUndoState() = default;

PvDbUndoFiler* PvDbUndoState::filer(bool create)
{
    if (m_database.isUndoRecordingDisabled())
        return nullptr;
    if (!m_filer && create)
        m_filer = std::make_unique<PvDbUndoFiler>(m_database);
    return m_filer.get();
}

void PvDbUndoState::recordWrite(PvDbObject& object, bool autoUndo, bool recordModified)
{
    PvDbObject::Levels& levels = object.levels();
    if (recordModified && m_transactionDepth > 0 && levels.transaction < m_transactionDepth)
        enlistInTransaction(object);

    PvDbUndoFiler* log = filer();
    const bool isRecording = log && (m_transactionDepth > 0 || log->hasData()) && !object.isUndoRecordingDisabled();
    const bool isWanted = isRecording && (m_forceRecord || levels.undo < m_transactionDepth);
    m_partialUndoAllowed = isWanted && !(recordModified && autoUndo);
    if (!recordModified)
        return;

    m_forceRecord = false;
    if (!isWanted)
        return;
    log->writeObjectRecord(object, autoUndo);
    if (autoUndo)
        levels.undo = m_transactionDepth;
}

void PvDbUndoState::enlistInTransaction(PvDbObject& object)
{
    PvDbObject::Levels& levels = object.levels();
    object.setState(PvDbObject::State::HeldByTransaction);
    m_transactionObjects.push_back(&object);
    if (PvDbUndoFiler* log = filer(true)) {
        log->writeObjectRecord(object, false);
        pvDbWriteClass(*log, PvDbObject::classDescriptor());
        log->writeInt16(static_cast<std::int16_t>(PvDbObjectUndoCode::RestoreLevels));
        log->writeInt32(levels.transaction);
        log->writeInt32(levels.undo);
    }
    levels.transaction = m_transactionDepth;
}

template <class... Arguments>
void PvDbUndoState::notify(void (PvDbTransactionReactor::*event)(Arguments...), auto&&... arguments)
{
    m_transactionReactors.notify([&](PvDbTransactionReactor& reactor) { (reactor.*event)(arguments...); });
}

void PvDbUndoState::addTransactionReactor(PvDbTransactionReactor* reactor)
{
    if (reactor)
        m_transactionReactors.add(reactor);
}

void PvDbUndoState::removeTransactionReactor(PvDbTransactionReactor* reactor)
{
    m_transactionReactors.remove(reactor);
}

void PvDbUndoState::objectIdsSwapped(const PvDbObject& object, const PvDbObject& other)
{
    if (m_transactionDepth > 0)
        notify(&PvDbTransactionReactor::objectIdSwapped, object, other, m_database);
}

void PvDbUndoState::beginTransaction()
{
    notify(&PvDbTransactionReactor::transactionWillStart, m_database);
    if (m_transactionDepth == 0)
        m_stepWasOpen = m_filer && m_filer->hasData();
    ++m_transactionDepth;
    if (PvDbUndoFiler* log = filer(true))
        log->writeMark(m_transactionDepth);
    notify(&PvDbTransactionReactor::transactionStarted, m_database);
}

void PvDbUndoState::endTransaction()
{
    if (m_transactionDepth == 0)
        throw PvError(PvResult::NoActiveTransactions);
    notify(&PvDbTransactionReactor::transactionWillEnd, m_database);
    const int newDepth = m_transactionDepth - 1;
    if (newDepth == 0) {
        notify(&PvDbTransactionReactor::outermostTransactionWillEnd, m_database);
        releaseTransactionObjects(false);
    } else {
        handTransactionObjectsOut(newDepth);
    }
    m_transactionDepth = newDepth;
    notify(&PvDbTransactionReactor::transactionEnded, m_database);
}

void PvDbUndoState::abortTransaction()
{
    if (m_transactionDepth == 0)
        throw PvError(PvResult::NoActiveTransactions);
    notify(&PvDbTransactionReactor::transactionWillAbort, m_database);
    if (!m_transactionObjects.empty()) {
        if (PvDbUndoFiler* log = filer()) {
            const PvDbUndoSuppression replaying(m_database);
            log->replay(m_transactionDepth);
        }
        // The replayed level records put the levels back: the objects stay enlisted in the outer transaction.
        if (m_transactionDepth == 1)
            releaseTransactionObjects(true);
    }
    --m_transactionDepth;
    if (m_transactionDepth == 0 && m_filer && !m_stepWasOpen)
        m_filer->clear();
    notify(&PvDbTransactionReactor::transactionAborted, m_database);
}

void PvDbUndoState::handTransactionObjectsOut(int newDepth)
{
    for (auto object = m_transactionObjects.rbegin(); object != m_transactionObjects.rend(); ++object) {
        PvDbObject::Levels& levels = (*object)->levels();
        if (levels.transaction <= newDepth)
            return;
        levels.transaction = newDepth;
        levels.undo = std::min(levels.undo, newDepth);
    }
}

void PvDbUndoState::releaseTransactionObjects(bool aborted)
{
    PvArray<PvDbObjectPtr> objects = std::exchange(m_transactionObjects, {});
    for (PvDbObjectPtr& object : objects) {
        PvDbObject::Levels& levels = object->levels();
        levels.transaction = 0;
        levels.undo = std::min(levels.undo, 0);
        if (object->hasState(PvDbObject::State::HeldByTransaction)) {
            object->setState(PvDbObject::State::HeldByTransaction, false);
            // A change taken back leaves the object open for read only.
            if (aborted)
                object->downgradeToRead();
        }
        object = nullptr;
    }
    if (m_filer && !m_stepWasOpen)
        m_filer->clear();
}
