#include "kernel/db/undo/PvDbUndoState.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/reactors/PvDbTransactionReactor.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <optional>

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

void PvDbUndoState::recordWriteInLog(PvDbObject& object, bool autoUndo, bool recordModified)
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

void PvDbUndoState::beginStep()
{
    if (m_transactionDepth > 0)
        return;
    if (PvDbUndoFiler* log = filer(true))
        log->writeMark(0);
}

bool PvDbUndoState::canUndo() const
{
    return m_transactionDepth == 0 && m_filer && m_filer->hasData();
}

/// While the step replays, its redo log is the active one, and takes the states that the replay overwrites; without a
/// redo log nothing is recorded.
void PvDbUndoState::undo()
{
    if (m_transactionDepth > 0)
        return;
    if (!m_filer || !m_filer->hasData())
        throw PvError(PvResult::UndoOperationIsNotAvailable);
    std::unique_ptr<PvDbUndoFiler> step = std::move(m_filer);
    m_filer = step->takeRedoFiler(true);
    const auto restore = [&] {
        m_isReplaying = false;
        step->keepRedoFiler(std::move(m_filer));
        m_filer = std::move(step);
    };
    try {
        std::optional<PvDbUndoSuppression> unrecorded;
        if (!m_filer)
            unrecorded.emplace(m_database);
        m_isReplaying = true;
        if (PvDbUndoFiler* redoLog = filer(true))
            redoLog->writeMark(0);
        step->replay(0);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

/// The replay runs in a transaction, so that every object it changes is recorded whole in the new step.
void PvDbUndoState::redo()
{
    if (m_transactionDepth > 0)
        return;
    PvDbUndoFiler* log = filer();
    std::unique_ptr<PvDbUndoFiler> redoLog = log ? log->takeRedoFiler(false) : nullptr;
    if (!redoLog || !redoLog->hasData()) {
        if (log)
            log->keepRedoFiler(std::move(redoLog));
        return;
    }
    m_isReplaying = true;
    try {
        log->writeMark(0);
        beginTransaction();
        try {
            redoLog->replay(0);
        } catch (...) {
            abortTransaction();
            throw;
        }
        endTransaction();
    } catch (...) {
        m_isReplaying = false;
        throw;
    }
    m_isReplaying = false;
    if (PvDbUndoFiler* active = filer())
        active->keepRedoFiler(std::move(redoLog));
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
