#include "kernel/db/undo/PvDbUndoState.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/undo/PvDbUndoFiler.h"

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
