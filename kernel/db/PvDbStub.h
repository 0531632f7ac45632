/// The record behind every object id: what a database remembers of an object whether or not it is in memory.
#pragma once

#include "kernel/db/PvDbHandle.h"
#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <atomic>

class PvDbDatabase;
class PvDbObject;

/// Stubs belong to their database, never move, and live as long as it does. Most code needs only PvDbObjectId.
class PvDbStub
{
public:
    enum class Flag : std::uint32_t {
        NeedsSaving = 0x1,
        Erased = 0x2,
        Visited = 0x20,              ///< Reached by the running whole-database pass (audit, purge, save).
        HardReferenced = 0x40,       ///< The running pass met a hard pointer to the object.
        Redirected = 0x100,          ///< Stands for an object of another database.
        NeedsNoLock = 0x200,         ///< Opened without its lock while several threads read.
        HeldOpen = 0x400,            ///< The database keeps the object open for the threads that read it.
        Composed = 0x800,            ///< Needs no further conversion after loading.
        LongDependentNames = 0x1000, ///< An xref block whose dependent records have names too long for old files.
        Mapped = 0x2000000,          ///< The model space of a referenced drawing that has been bound again.
        IsDatabase = 0x80000,
        PermanentlyErased = 0x10000000,
        NotInMemory = 0x20000000, ///< The file has the object: see PvDbObjectLoader.
    };

    /// `flags` are those that the stub has from the start, which cost a new stub no locked write each.
    PvDbStub(PvDbDatabase& database, PvDbHandle handle, PvFlags<Flag> flags = {});
    ~PvDbStub();
    PvDbStub(const PvDbStub&) = delete;
    PvDbStub& operator=(const PvDbStub&) = delete;

    PvDbDatabase* database() const { return m_database; }
    PvDbHandle handle() const { return m_handle; }

    /// Threads that read the database at once may ask while another changes them.
    bool has(Flag flag) const { return (m_flags.load(std::memory_order_acquire) & bitOf(flag)) != 0; }
    /// Whether any of the flags is set, in one read.
    bool hasAny(PvFlags<Flag> flags) const { return (m_flags.load(std::memory_order_acquire) & flags.bits()) != 0; }
    void set(Flag flag, bool on = true)
    {
        if (on)
            m_flags.fetch_or(bitOf(flag), std::memory_order_acq_rel);
        else
            m_flags.fetch_and(~bitOf(flag), std::memory_order_acq_rel);
    }

    /// Whether the object is in memory and neither erased nor the database, in one read of the flags: then its id
    /// can be opened, which the most asked ids answer without looking further.
    bool isResidentAndLive() const
    {
        const std::uint32_t kNotLive = bitOf(Flag::Erased) | bitOf(Flag::PermanentlyErased) | bitOf(Flag::IsDatabase);
        return (m_flags.load(std::memory_order_acquire) & kNotLive) == 0 && static_cast<bool>(m_object);
    }

    PvDbStub* owner() const { return m_owner; }
    void setOwner(PvDbStub* owner) { m_owner = owner; }

    /// The object as it is, neither loaded nor opened.
    PvDbObject* object() const;
    /// Makes this stub the object's id and its database the object's. The stub is then in memory and not erased.
    void bindObject(PvDbObject& object);
    /// Lets go of the object, which is no longer database-resident if someone else holds it.
    void detachObject();
    void setPermanentlyErased();
    /// Both must have an object. Everything else stays with its stub.
    void swapObjectWith(PvDbStub& other);
    /// Takes, or gives up, one more reference to the object, which keeps it from closing.
    void holdOpen(bool hold);

    /// The stub that this one stands for: itself unless it is redirected, null when the target is gone.
    PvDbStub* resolved() { return has(Flag::Redirected) ? redirection() : this; }
    /// Throws InvalidInput for a target that leads back here.
    void redirectTo(PvDbStub* target);
    void clearRedirection();

private:
    static constexpr std::uint32_t bitOf(Flag flag) { return static_cast<std::uint32_t>(flag); }
    PvDbStub* redirection();

    PvSmartPtr<PvDbObject> m_object;
    PvDbDatabase* m_database;
    PvDbStub* m_owner = nullptr;
    PvDbHandle m_handle;
    std::atomic<std::uint32_t> m_flags = 0;
};
