/// The base of the tables of named records: blocks, layers, linetypes, styles, views and the rest.
#pragma once

#include "kernel/db/PvDbError.h"
#include "kernel/db/tables/PvDbSymbolIndex.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"

class PvDbFiler;

/// Its `id()` is that of the record which has the name already.
class PvError_DuplicateRecordName : public PvError_WithId
{
public:
    explicit PvError_DuplicateRecordName(PvDbObjectId id) : PvError_WithId(PvResult::DuplicateRecordName, id) {}
};

/// Names ignore letter case and are unique among the records that are not erased. An erased record keeps its place.
/// Most tables only say which class their records have:
///
///     const PvRxClass* recordClass() const override { return PvDbUCSTableRecord::classDescriptor(); }
class PvDbSymbolTable : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbSymbolTable, PvDbObject);

    /// Null when there is no such record. A live record is preferred to an erased one.
    virtual PvDbObjectId getAt(PvStringView name, bool getErased = false) const;
    template <class Record = PvDbSymbolTableRecord>
    PvSmartPtr<Record> getAt(PvStringView name, PvDbOpenMode mode, bool getErased = false) const
    {
        return getAt(name, getErased).openObject<Record>(mode, getErased);
    }
    virtual bool has(PvStringView name) const;
    /// True for an erased record too.
    bool has(PvDbObjectId id) const;

    /// The live records, reserved ones first: `for (const PvDbObjectId id : table->recordIds())`.
    PvDbObjectIdArray recordIds() const;
    PvDbSymbolTableIterator newIterator(bool atBeginning = true, bool skipErased = true) const;

    /// Makes the record resident if it is not. Throws EmptyRecordName or PvError_DuplicateRecordName.
    virtual PvDbObjectId add(PvDbSymbolTableRecord* record);
    /// For loaders: lists an id, null or not yet loaded, without any check.
    void appendLoaded(PvDbObjectId id);

    // Positions, by which R12 files and anonymous names refer to records

    /// Every listed id, null and erased ones included, without the reserved records.
    std::span<const PvDbObjectId> items() const { return checked(m_index).ids(); }
    /// The records that the block and linetype tables keep apart from their items.
    virtual std::span<const PvDbObjectId> reservedIds() const { return {}; }
    /// These two throw InvalidIndex.
    virtual PvDbObjectId idAt(int index) const;
    virtual PvString nameAt(int index) const;
    /// These two answer -1 when there is no such record.
    virtual int indexOf(PvDbObjectId id) const;
    virtual int indexOf(PvStringView name) const;
    /// Exchanges the record with the first one.
    void moveToFront(PvDbObjectId id);
    /// The next search by name asks the records for their names again: their ids may stand for others now.
    void forgetNames() const { checked(m_index).forgetNames(); }

    // What differs from table to table

    virtual const PvRxClass* recordClass() const { return PvDbSymbolTableRecord::classDescriptor(); }
    bool isValidRecordClass(const PvRxClass* rxClass) const { return rxClass->isDerivedFrom(recordClass()); }
    /// Group 2 of the table in DXF: "LAYER".
    PvStringView dxfTableName() const { return recordClass()->dxfName(); }
    /// Of one record or, for null, of the table as a whole.
    virtual bool requiresUniqueName(const PvDbSymbolTableRecord* /*record*/) const { return true; }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;
    /// In a file these two also take in the records, up to and including "ENDTAB"; a loader reads them itself.
    void dxfIn(PvDbDxfFiler& filer) override;
    void dxfOut(PvDbDxfFiler& filer) const override;

protected:
    /// `add` for a record that needs no name, or no unique one.
    PvDbObjectId addUnchecked(PvDbSymbolTableRecord& record);
    /// Becomes the record's owner, without listing it.
    PvDbObjectId adopt(PvDbSymbolTableRecord& record);
    /// Throws InvalidInput for null and NotThatKindOfClass for a record of another table.
    void checkRecordClass(const PvDbSymbolTableRecord* record) const;
    PvDbSymbolIndex& index() { return m_index; }
    const PvDbSymbolIndex& index() const { return m_index; }

    /// Enters a record that `dxfIn` has read, or says why not.
    virtual void addFromDxf(PvDbSymbolTableRecord& record, PvDbDxfFiler& filer);
    virtual bool savesToDxf(const PvDbSymbolTableRecord& record, const PvDbDxfFiler& filer) const;
    /// To the filer's audit or else the host: what was wrong with a record, and what became of it.
    void reportFromDxf(const PvDbSymbolTableRecord& record, const PvDbFiler& filer, PvStringView problem,
                       PvStringView outcome) const;

    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doAudit(PvDbAuditInfo& info) override;
    /// Sees to it that the record of that name exists and comes first. Without `info` it repairs silently.
    void auditFirstRecord(PvDbAuditInfo* info, PvStringView name, PvStringView missingText,
                          PvStringView misplacedFormat);

private:
    friend class PvDbSymbolTableRecord;
    /// Which reads a file's records itself, and enters each by the table's own rules.
    friend class PvDbDxfLoader;

    bool dropsDependentRecords(const PvDbFiler& filer) const;
    void auditEntries(PvDbAuditInfo& info);
    void auditUniqueNames(PvDbAuditInfo& info);

    PvDbSymbolIndex m_index;
};

using PvDbSymbolTablePtr = PvSmartPtr<PvDbSymbolTable>;

/// The live record of that name in the table with that id. Null, too, when there is no table.
PvDbObjectId pvDbFindSymbol(PvDbObjectId tableId, PvStringView name);
/// The first live record in the table's own order, reserved ones first. Null for an empty table or none.
PvDbObjectId pvDbFirstSymbol(PvDbObjectId tableId);
/// Before a save to a version that limits names: appends to `blocks`, once each, the xref blocks whose dependent
/// records in the table have names of 32 characters or more, and flags them so, for the shortening of those names.
void pvDbCollectLongDependentNames(PvDbObjectId tableId, PvDbObjectIdArray& blocks);
