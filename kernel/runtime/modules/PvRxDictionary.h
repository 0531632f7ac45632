/// Objects by name: the system registry, the services, the properties of a module.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <map>

/// An entry's id is the slot that it was put in. It stays until the entry is removed, and may then be used again.
/// A derived dictionary may compute its entries, as a device does its properties: it overrides every operation.
class PvRxDictionary : public PvRxObject
{
    PV_DECLARE_CLASS(PvRxDictionary, PvRxObject);

    using Id = std::uint32_t;
    enum class Keys { CaseSensitive, IgnoreCase };
    enum class Order { ByKey, ById, ByIdReversed };

    struct Entry {
        Id id = 0;
        PvString key;
        PvSmartPtr<PvRxObject> object;
    };

    explicit PvRxDictionary(Keys keys = Keys::CaseSensitive) : m_ids(KeyOrder{keys}) {}

    virtual bool isCaseSensitive() const { return m_ids.key_comp().keys == Keys::CaseSensitive; }
    virtual std::size_t numEntries() const;
    bool has(PvStringView key) const { return idAt(key).has_value(); }
    virtual std::optional<Id> idAt(PvStringView key) const;
    /// Empty for an id that no entry has.
    virtual PvString keyAt(Id id) const;

    /// Null when there is no such entry.
    virtual PvSmartPtr<PvRxObject> getAt(PvStringView key) const;
    virtual PvSmartPtr<PvRxObject> getAt(Id id) const;

    /// These answer the object that was there before. An id that no entry has is KeyNotFound.
    virtual PvSmartPtr<PvRxObject> putAt(PvStringView key, PvSmartPtr<PvRxObject> object);
    virtual PvSmartPtr<PvRxObject> putAt(Id id, PvSmartPtr<PvRxObject> object);
    virtual PvSmartPtr<PvRxObject> remove(PvStringView key);
    virtual void clear();

    /// A copy, so the dictionary may change while it is walked.
    virtual PvArray<Entry> entries(Order order = Order::ById) const;

private:
    struct KeyOrder {
        using is_transparent = void;
        bool operator()(PvStringView a, PvStringView b) const;
        Keys keys;
    };

    bool holds(Id id) const { return id < m_slots.size() && m_slots[id].has_value(); }
    Id takeSlot();

    PvArray<std::optional<Entry>> m_slots;
    PvArray<Id> m_freeSlots;
    std::map<PvString, Id, KeyOrder> m_ids;
    mutable PvMutexAux m_mutex;
};
