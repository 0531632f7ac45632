/// Decides, at every write check of a database's objects, what is recorded for undo and for transactions.
#pragma once

#include "kernel/db/PvDbObjectId.h"

#include <memory>

class PvDbUndoFiler;

/// The codes of PvDbObject's own partial-undo records, named after what their replay does.
enum class PvDbObjectUndoCode : std::int16_t {
    Unerase,
    Erase,
    Unappend,
    Reappend,
    RestoreIdentity,
    SwapIds, ///< Plus 1 when the extended data is swapped too, plus 2 for the extension dictionaries.
    LastSwapIds = SwapIds + 3,
    RestoreLevels,
    TranslateReferences,
    SubEntityModified,
};

/// Recording is suspended while the database object's own undo recording is disabled.
class PvDbUndoState
{
public:
    explicit PvDbUndoState(PvDbDatabase& database);
    ~PvDbUndoState();

    /// The active filer; null while recording is suspended.
    PvDbUndoFiler* filer(bool create = false);
    /// Whether there is a filer, suspended or not. Without one, nothing can bring an erased object back.
    bool hasFiler() const { return m_filer != nullptr; }
    /// The filer, if the last write check lets its caller append a partial-undo tail.
    PvDbUndoFiler* partialUndoFiler() { return m_partialUndoAllowed ? filer() : nullptr; }

    /// Makes the next write check record its object even if that has been recorded at this depth.
    void forceNextRecord() { m_forceRecord = true; }
    /// The undo part of PvDbObject::checkWriteAccess.
    void recordWrite(PvDbObject& object, bool autoUndo, bool recordModified);

    /// True during undo and redo.
    bool isReplaying() const { return m_isReplaying; }
    int transactionDepth() const { return m_transactionDepth; }

private:
    void enlistInTransaction(PvDbObject& object);

    PvDbDatabase& m_database;
    std::unique_ptr<PvDbUndoFiler> m_filer;
    /// Kept open until the outermost transaction ends; oldest first, once for each depth at which they changed.
    PvArray<PvDbObjectPtr> m_transactionObjects;
    int m_transactionDepth = 0;
    bool m_isReplaying = false;
    bool m_partialUndoAllowed = false;
    bool m_forceRecord = false;
};
