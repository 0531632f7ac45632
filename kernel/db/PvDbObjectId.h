/// How database objects refer to each other, and the one way to open them.
#pragma once

#include "kernel/db/PvDbStub.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvResult.h"

enum class PvDbOpenMode { NotOpen = -1, Read, Write, Notify };

/// An open object. It closes, and sends its notifications, when the last such pointer lets go of it.
using PvDbObjectPtr = PvSmartPtr<PvDbObject>;

/// One pointer, passed by value, valid as long as its database. Every operation accepts the null id.
class PvDbObjectId
{
public:
    constexpr PvDbObjectId() = default;
    /// Ids cross into the graphics layers, which know no database, as bare stubs.
    constexpr PvDbObjectId(PvDbStub* stub) : m_stub(stub) {}

    constexpr PvDbStub* stub() const { return m_stub; }
    constexpr bool isNull() const { return !m_stub; }
    constexpr explicit operator bool() const { return m_stub; }

    /// For a redirected id, these two answer for its target.
    PvDbDatabase* database() const;
    PvDbHandle getHandle() const;
    /// The database that made the id, whatever it is redirected to.
    PvDbDatabase* homeDatabase() const { return m_stub ? m_stub->database() : nullptr; }
    void convertToRedirectedId() { m_stub = m_stub ? m_stub->resolved() : nullptr; }

    /// Whether there is an object, erased or not, in memory or in the file being read.
    bool isValid() const;
    /// Also true when there is no object, so that `!isErased()` means "can be opened".
    bool isErased() const { return !(m_stub && m_stub->isResidentAndLive()) && isErasedOrMissing(); }
    bool isPagedOut() const { return m_stub && m_stub->has(PvDbStub::Flag::NotInMemory); }

    /// Opens the object, or leaves `result` null and says why not.
    PvResult openObject(PvDbObjectPtr& result, PvDbOpenMode mode = PvDbOpenMode::Read, bool openErased = false) const;

    /// The open object, or null when it cannot be opened or is not a T.
    template <class T = PvDbObject>
    PvSmartPtr<T> openObject(PvDbOpenMode mode = PvDbOpenMode::Read, bool openErased = false) const
    {
        PvDbObjectPtr object;
        openObject(object, mode, openErased);
        return pvCast<T>(std::move(object));
    }

    /// The open object. Throws why it cannot be opened, or NotThatKindOfClass.
    template <class T = PvDbObject>
    PvSmartPtr<T> safeOpenObject(PvDbOpenMode mode = PvDbOpenMode::Read, bool openErased = false) const
    {
        PvDbObjectPtr object;
        if (const PvResult result = openObject(object, mode, openErased); result != PvResult::Ok)
            throwError(result);
        PvSmartPtr<T> typed = pvCast<T>(std::move(object));
        if (!typed)
            throwError(PvResult::NotThatKindOfClass);
        return typed;
    }

    /// Ids of different databases are compared by what they are redirected to.
    friend bool operator==(PvDbObjectId a, PvDbObjectId b)
    {
        return a.m_stub == b.m_stub || (areStrangers(a, b) && a.m_stub->resolved() == b.m_stub->resolved());
    }
    /// An order that differs from run to run: sort by handle for anything that shows.
    friend bool operator<(PvDbObjectId a, PvDbObjectId b)
    {
        if (areStrangers(a, b))
            return std::less<>()(a.m_stub->resolved(), b.m_stub->resolved());
        return std::less<>()(a.m_stub, b.m_stub);
    }

private:
    static bool areStrangers(PvDbObjectId a, PvDbObjectId b)
    {
        return a.m_stub && b.m_stub && a.m_stub->database() != b.m_stub->database();
    }
    /// The whole test, for an object that is not plainly in memory and live.
    bool isErasedOrMissing() const;
    PvResult openPlain(PvDbObjectPtr& result, PvDbOpenMode mode, bool openErased) const;
    PvResult openAmongThreads(PvDbObjectPtr& result, PvDbOpenMode mode, bool openErased) const;
    [[noreturn]] void throwError(PvResult result) const;

    PvDbStub* m_stub = nullptr;
};

using PvDbObjectIdArray = PvArray<PvDbObjectId>;

// As keys of containers, ids are told apart by their stubs alone: a redirection can change while they are inside.

template <>
struct std::hash<PvDbObjectId> {
    std::size_t operator()(PvDbObjectId id) const noexcept { return std::hash<PvDbStub*>()(id.stub()); }
};

template <>
struct std::equal_to<PvDbObjectId> {
    bool operator()(PvDbObjectId a, PvDbObjectId b) const noexcept { return a.stub() == b.stub(); }
};

template <>
struct std::less<PvDbObjectId> {
    bool operator()(PvDbObjectId a, PvDbObjectId b) const noexcept { return std::less<>()(a.stub(), b.stub()); }
};
