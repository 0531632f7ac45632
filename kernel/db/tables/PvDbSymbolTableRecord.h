/// The base of the records of symbol tables: a name, flags, and the external reference that the record came with.
#pragma once

#include "kernel/db/PvDbObject.h"

class PvDbSymbolTable;

/// A class reads its DXF groups under its own marker after calling `readDxfFields` of this one, which takes the name
/// (2). It passes 70 to `setFlags` itself. The writers of this class write both markers, the name and the flags.
class PvDbSymbolTableRecord : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbSymbolTableRecord, PvDbObject);

    /// The bits of DXF group 70. Each kind of record gives the first four a meaning of its own.
    enum class Flag : std::uint8_t {
        Own1 = 0x01,
        Own2 = 0x02,
        Own4 = 0x04,
        Own8 = 0x08,
        Dependent = 0x10, ///< Came with an external reference, and is named "reference|name".
        Resolved = 0x20,  ///< That reference is loaded.
        Referenced = 0x40,
    };

    virtual const PvString& getName() const { return checked(m_name); }
    /// Throws InvalidSymbolTableName and, for a resident record, EmptyRecordName or PvError_DuplicateRecordName.
    void setName(const PvString& name);
    /// For readers and audits: no check at all.
    virtual void setNameInternal(const PvString& name);
    /// The same for a name as a file of that version has it.
    virtual void setNameFromFile(const PvString& name, DwgVersion) { setNameInternal(name); }
    /// Such a record needs no name, and is not found by the one it has.
    virtual bool isNameless() const { return false; }

    bool isDependent() const { return checked(m_flags).has(Flag::Dependent); }
    bool isResolved() const { return checked(m_flags).has(Flag::Resolved); }
    /// The flags as files have them. The setter is for readers, and does not check access.
    virtual std::uint8_t getFlags() const { return m_flags.bits(); }
    virtual void setFlags(std::uint8_t flags) { m_flags = PvFlags<Flag>::fromBits(flags); }

    PvDbObjectId xrefBlockId() const { return checked(m_xrefBlockId); }
    /// Makes the record dependent or, with the null id, independent.
    virtual void setXrefBlockId(PvDbObjectId blockId);
    /// For formats that do not store the id: finds the block that the name's part before the bar stands for.
    virtual void setXrefBlockIdFromName(const PvDbSymbolTable& blockTable);

    /// What the table's audit checks in each of its records.
    virtual void auditName(PvDbAuditInfo& info);
    virtual void auditXrefDependence(PvDbAuditInfo& info);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

    void appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping) override;
    /// Gives a clone that is in its table already the name of its source, mangled if the mapping asks for that.
    virtual void cloneName(PvDbObjectId sourceId, PvDbIdMapping& mapping, PvDbIdMapPair& pair);

protected:
    /// How a clone is named in its new table.
    enum class CloneNaming {
        Attached,  ///< "prefix|name"
        Bound,     ///< "prefix$count$name"
        Mangled,   ///< "$count$name"
        Unmangled, ///< Without a leading "$count$".
    };

    virtual void validateName(const PvString& name) const;
    /// The part of `setName` that follows the write check and `validateName`.
    virtual void doSetName(const PvString& name);
    /// Throws PvError_DuplicateRecordName if this record's table has another live record of that name.
    void checkNameIsFree(PvStringView name) const;
    /// Keeps the table's index in step. Whoever changes what `getName` answers calls it; `setNameInternal` does.
    void nameChanged();
    virtual PvString getNameForFiling() const { return getName(); }
    virtual bool writesDxfFlags() const { return true; }
    void clearDependenceWithoutBar();

    /// False when the record keeps its name whatever the count.
    virtual bool makeDependentName(CloneNaming naming, const PvString& sourceName, int count, const PvString& prefix);
    /// Adds the clone of a record of an external reference that is being attached.
    virtual void appendClonedRecord(PvDbIdMapPair& pair, PvDbSymbolTable& table, PvDbIdMapping& mapping);
    /// False when the name was taken, and the mapping's policy has settled the matter.
    bool addWithDuplicateHandling(PvDbIdMapPair& pair, PvDbSymbolTable& table, PvDbIdMapping& mapping);

    PvResult doErase(bool erasing) override;
    void doSwapIdWith(PvDbObjectId otherId, bool swapXData, bool swapExtensionDictionary) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

    PvString m_name;
    PvFlags<Flag> m_flags;
    PvDbObjectId m_xrefBlockId;

private:
    PvDbSymbolTable* loadedTable() const;
    void readFlagsFromFile(PvDbDwgFiler& filer);
    void settleDependenceAfterRead();
    void shortenName(const PvDbConversion& to);
    void restoreLongName(DwgVersion version);
    void decodeEscapedName(DwgVersion version);
    PvString nameOfEscapes() const;
    PvString freeNameOr(const PvString& wanted, const PvString& instead) const;
    bool auditIndependentRecord(PvDbAuditInfo& info);
    bool auditDependentRecord(PvDbAuditInfo& info);
    void appendNumberedClone(CloneNaming naming, const PvString& prefix, PvDbIdMapPair& pair, PvDbSymbolTable& table,
                             PvDbIdMapping& mapping);
};

using PvDbSymbolTableRecordPtr = PvSmartPtr<PvDbSymbolTableRecord>;

/// The name of a record, erased or not. Empty for any other id.
PvString pvDbGetSymbolName(PvDbObjectId id);
