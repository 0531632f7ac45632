/// Decides, at every write check of a database's objects, what is recorded for undo and for transactions.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/reactors/PvReactorList.h"

#include <memory>

class PvDbTransactionReactor;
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
    /// Outside transactions and before any log is made, as while a file is loaded or imported into a new drawing, no
    /// write check records anything and no partial record is kept.
    bool recordsNothing() const { return m_transactionDepth == 0 && !m_filer; }
    /// The undo part of PvDbObject::checkWriteAccess. Where nothing is recorded it only ends what the last check let
    /// its caller append, inline.
    void recordWrite(PvDbObject& object, bool autoUndo, bool recordModified)
    {
        if (recordsNothing()) [[likely]] {
            m_partialUndoAllowed = false;
            m_forceRecord = m_forceRecord && !recordModified;
            return;
        }
        recordWriteInLog(object, autoUndo, recordModified);
    }

    /// True during undo and redo.
    bool isReplaying() const { return m_isReplaying; }
    int transactionDepth() const { return m_transactionDepth; }

    /// A transaction's changes are kept or taken back as a whole; transactions nest. What a transaction records
    /// outlasts it only within an undo step: outside one, the outermost end or abort forgets it.
    void beginTransaction();
    /// Throws NoActiveTransactions outside a transaction.
    void endTransaction();
    /// Puts every object that changed since the transaction began back as it was then. Throws
    /// NoActiveTransactions outside a transaction.
    void abortTransaction();
    /// Begins an undo step, which forgets the step before it and what could be redone; nothing inside a transaction.
    void beginStep();
    /// Takes back every change of the step, and records what it overwrites so that `redo` can make it again.
    /// UndoOperationIsNotAvailable without a step; nothing inside a transaction.
    void undo();
    /// Whether `undo` has a step to take back.
    bool canUndo() const;
    /// Makes again what the last undo took back, as a new step that can itself be undone. Nothing when there is
    /// nothing to redo, or inside a transaction.
    void redo();

    /// The state does not own its reactors. One added twice hears everything twice.
    void addTransactionReactor(PvDbTransactionReactor* reactor);
    void removeTransactionReactor(PvDbTransactionReactor* reactor);
    /// Tells the transaction reactors, inside a transaction, that the two objects have exchanged their ids.
    void objectIdsSwapped(const PvDbObject& object, const PvDbObject& other);

private:
    void recordWriteInLog(PvDbObject& object, bool autoUndo, bool recordModified);
    template <class... Arguments>
    void notify(void (PvDbTransactionReactor::*event)(Arguments...), auto&&... arguments);
    void enlistInTransaction(PvDbObject& object);
    /// The objects enlisted at a depth deeper than the transaction that ends now belong to the outer one.
    void handTransactionObjectsOut(int newDepth);
    /// At the outermost end or abort every enlisted object is let go, oldest first.
    void releaseTransactionObjects(bool aborted);

    PvDbDatabase& m_database;
    std::unique_ptr<PvDbUndoFiler> m_filer;
    PvReactorList<PvDbTransactionReactor*> m_transactionReactors;
    /// Kept open until the outermost transaction ends; oldest first, once for each depth at which they changed.
    PvArray<PvDbObjectPtr> m_transactionObjects;
    int m_transactionDepth = 0;
    /// Whether an undo step had begun when the outermost transaction began.
    bool m_stepWasOpen = false;
    bool m_isReplaying = false;
    bool m_partialUndoAllowed = false;
    bool m_forceRecord = false;
};
