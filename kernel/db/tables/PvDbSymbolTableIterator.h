/// Walks the records of a symbol table in either direction.
#pragma once

#include "kernel/db/PvDbObjectId.h"

class PvDbSymbolTable;
class PvDbSymbolTableRecord;

/// Visits the reserved records, then the others in the order of their addition. The table must stay open; records
/// may be added meanwhile.
class PvDbSymbolTableIterator
{
public:
    explicit PvDbSymbolTableIterator(const PvDbSymbolTable& table, bool atBeginning = true, bool skipErased = true);

    void start(bool atBeginning = true, bool skipErased = true);
    bool done() const { return m_position < 0 || m_position >= size(); }
    /// Throws InvalidIndex when done.
    PvDbObjectId getRecordId() const;
    /// Null when the record cannot be opened.
    PvSmartPtr<PvDbSymbolTableRecord> getRecord(PvDbOpenMode mode = PvDbOpenMode::Read, bool openErased = false) const;
    /// A step back in from beyond either end counts from the record at that end.
    void step(bool forward = true, bool skipErased = true);
    /// False, without moving, when the table does not have the record.
    bool seek(PvDbObjectId id);

private:
    std::ptrdiff_t size() const;
    void skipErasedRecords(int direction);

    const PvDbSymbolTable* m_table;
    std::ptrdiff_t m_position = 0;
};
