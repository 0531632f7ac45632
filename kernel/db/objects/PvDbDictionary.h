/// The database object that owns other objects under names.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/objects/PvDbDictionaryEntries.h"

/// Names ignore case. A dictionary is a persistent reactor of its entries, so erasing one removes it.
///
/// Reading a DWG file drops entries whose ids count as erased: a loader that has a controller must flag the stubs of
/// objects yet to come as NotInMemory.
class PvDbDictionary : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbDictionary, PvDbObject);

public:
    using Entry = PvDbDictionaryEntries::Entry;
    enum class Order { ByName, ByInsertion };

    /// Null when the name is missing.
    PvDbObjectId getAt(PvStringView name) const;
    /// Null also when the entry cannot be opened or is not a T.
    template <class T = PvDbObject>
    PvSmartPtr<T> getAt(PvStringView name, PvDbOpenMode mode) const
    {
        return getAt(name).openObject<T>(mode);
    }
    bool has(PvStringView name) const;
    bool has(PvDbObjectId id) const;
    /// The first name that holds the id; empty when none does.
    PvString nameAt(PvDbObjectId id) const;
    std::size_t numEntries() const;
    /// A copy of the entries that are not erased, so the dictionary may change during a walk.
    PvArray<Entry> entries(Order order = Order::ByName) const;

    /// Takes over an object that is open for write, making it resident, and erases the one that had the name. An
    /// empty name, or one that starts with an asterisk, stands for the next of "*A1", "*A2", ...
    PvDbObjectId setAt(PvStringView name, PvDbObject* object);
    PvDbObjectId setAt(PvStringView name, const PvDbObjectPtr& object) { return setAt(name, object.get()); }
    /// These leave the object as it is. The first answers the id that the name had.
    PvDbObjectId remove(PvStringView name);
    void remove(PvDbObjectId id);
    void clear();
    /// False when the old name is missing or the new one is empty or taken.
    bool setName(PvStringView oldName, PvStringView newName);

    bool isTreatElementsAsHard() const { return checked(m_ownsHard); }
    void setTreatElementsAsHard(bool hard);
    PvDbMergeStyle mergeStyle() const override { return m_mergeStyle; }
    virtual void setMergeStyle(PvDbMergeStyle style) { m_mergeStyle = style; }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void applyPartialUndo(PvDbDwgFiler& filer, const PvRxClass* recorder) override;
    void erased(const PvDbObject& entry, bool erasing) override;

protected:
    void doClose() override;
    void doAudit(PvDbAuditInfo& info) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    using Position = PvDbDictionaryEntries::Position;

    PvString keyFor(PvStringView name);
    void store(PvString key, PvDbObjectId id);
    void replace(Position position, Entry entry);

    void auditMergeStyle(PvDbAuditInfo& info);
    void auditEntries(PvDbAuditInfo& info);
    void shortenNames(PvDbFileType format);
    void restoreNames();
    void saveOwnershipInXData();
    void restoreOwnershipFromXData();

    PvDbDictionaryEntries m_entries;
    std::uint32_t m_anonymousCounter = 0;
    PvDbMergeStyle m_mergeStyle = PvDbMergeStyle::Ignore;
    bool m_ownsHard = false;
};

using PvDbDictionaryPtr = PvSmartPtr<PvDbDictionary>;
