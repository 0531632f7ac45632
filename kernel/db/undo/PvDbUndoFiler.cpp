#include "kernel/db/undo/PvDbUndoFiler.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/runtime/PvError.h"

void PvDbUndoFiler::writeObjectRecord(const PvDbObject& object, bool withData)
{
    m_recordStarts.push_back(tell());
    writeSoftPointerId(object.objectId());
    writeBool(withData);
    if (withData)
        object.dwgOut(*this);
}

void PvDbUndoFiler::writeMark(int level)
{
    if (level == 0) {
        clear();
        m_redoFiler.reset();
    }
    writeObjectRecord(*database(), false);
    pvDbWriteClass(*this, PvDbDatabase::classDescriptor());
    writeInt16(static_cast<std::int16_t>(PvDbDatabaseUndoCode::Mark));
    writeInt32(level);
    m_hasData = true;
}

void PvDbUndoFiler::clear()
{
    m_recordStarts.clear();
    seek(0);
    truncate();
    m_hasData = false;
}

std::unique_ptr<PvDbUndoFiler> PvDbUndoFiler::takeRedoFiler(bool create)
{
    if (!m_redoFiler && create && m_hasData && !database()->isUndoRecordingDisabled())
        m_redoFiler = std::make_unique<PvDbUndoFiler>(*database());
    return std::move(m_redoFiler);
}

void PvDbUndoFiler::setMarkLevel(int level)
{
    m_markLevel = level;
    if (level == 0)
        m_hasData = false;
}

void PvDbUndoFiler::replay(int level)
{
    try {
        replayRecords(level);
    } catch (const PvError&) {
        // The active log, the redo log of an undo, holds what the replay overwrote before the error.
        PvDbUndoState& undo = database()->undoState();
        if (PvDbUndoFiler* active = undo.filer(); active && active != this) {
            const PvDbUndoSuppression unrecorded(*database());
            active->replayRecords(undo.transactionDepth());
        }
        throw;
    }
}

void PvDbUndoFiler::replayRecords(int level)
{
    m_markLevel.reset();
    while (m_markLevel != level && !m_recordStarts.empty()) {
        replayNewestRecord();
        seek(m_recordStarts.back());
        truncate();
        m_recordStarts.pop_back();
    }
    if (m_markLevel != level)
        m_hasData = false;
}

void PvDbUndoFiler::replayNewestRecord()
{
    seek(m_recordStarts.back());
    const PvDbObjectPtr object = readSoftPointerId().openObject(PvDbOpenMode::Write, true);
    if (!object)
        return;

    object->setState(PvDbObject::State::Undoing);
    if (readBool())
        object->dwgIn(*this);
    else if (remainingBits() > 0)
        object->applyPartialUndo(*this, pvDbReadClass(*this));
    // The database never closes, which is what ends this state for other objects.
    if (object.get() == database())
        object->setState(PvDbObject::State::Undoing, false);
    object->downgradeToRead();
}

void pvDbWriteClass(PvDbDwgFiler& filer, const PvRxClass* rxClass)
{
    filer.writeInt64(reinterpret_cast<std::intptr_t>(rxClass));
}

const PvRxClass* pvDbReadClass(PvDbDwgFiler& filer)
{
    return reinterpret_cast<const PvRxClass*>(static_cast<std::intptr_t>(filer.readInt64()));
}
