/// The log of one undo step: whole object states, partial-undo records and marks, replayed newest first.
#pragma once

#include "kernel/db/filers/PvDbDwgCopyFiler.h"

/// The codes of the database's own partial-undo records. The header replays those from ModelUcs to TextSize, and from
/// FirstVariable on.
enum class PvDbDatabaseUndoCode : std::int16_t {
    Mark = 0,
    FileVersion = 1,
    CurrentLayout = 2,
    XrefResolve = 3,
    XrefUnload = 4,
    DimVarChain = 5,
    ModelUcs = 6,
    PaperUcs = 7,
    TextStyle = 8,
    TextSize = 9,
    LongTransaction = 10,
    RestoreIdMapping = 11,
    DropIdMapping = 12,
    Summary = 13,
    FirstVariable = 14,
    FirstUserString = 268,
    BindType = 273,
    FirstDimVariable = 274,
};

class PvDbUndoFiler : public PvDbDwgCopyFiler
{
public:
    explicit PvDbUndoFiler(PvDbDatabase& database) : PvDbDwgCopyFiler(&database, kUndoFiler) {}

    /// Whether a step has begun and has not been undone.
    bool hasData() const { return m_hasData; }

    /// A record without data may be followed by one partial-undo tail: a class, a code and its operands.
    void writeObjectRecord(const PvDbObject& object, bool withData);
    /// Level 0 begins a step and forgets the previous one; level n begins a transaction of that depth.
    void writeMark(int level);
    /// Undoes, and consumes, everything back to the newest mark of that level. When a record cannot be replayed, what
    /// the replay changed is taken back from the database's active log, and the error passes on.
    void replay(int level);
    /// Replay has met a mark.
    void setMarkLevel(int level);
    /// Drops every record: no step has begun.
    void clear();
    /// The log that an undo of this step records into, so that the undo can be redone. It is made when asked to
    /// `create` it while there is a step and recording is not suspended; a new step drops it.
    std::unique_ptr<PvDbUndoFiler> takeRedoFiler(bool create);
    void keepRedoFiler(std::unique_ptr<PvDbUndoFiler> filer) { m_redoFiler = std::move(filer); }

private:
    void replayRecords(int level);
    void replayNewestRecord();

    std::unique_ptr<PvDbUndoFiler> m_redoFiler;

    std::vector<std::uint64_t> m_recordStarts;
    std::optional<int> m_markLevel;
    bool m_hasData = false;
};

/// Classes are filed by address, so only in filers whose data stays in this process.
void pvDbWriteClass(PvDbDwgFiler& filer, const PvRxClass* rxClass);
const PvRxClass* pvDbReadClass(PvDbDwgFiler& filer);
