/// A database's stubs, found by handle in constant time.
#pragma once

#include "kernel/db/PvDbStub.h"

#include <deque>
#include <unordered_map>
#include <vector>

/// Reads objects that a file holds when they are first opened: those whose stubs are flagged NotInMemory.
class PvDbObjectLoader
{
public:
    /// Binds the object to the stub, or leaves the stub empty if it cannot be read.
    virtual void loadObject(PvDbStub& stub) = 0;

protected:
    ~PvDbObjectLoader() = default;
};

/// Stubs are never removed. It must not change while another thread reads it.
class PvDbStubTable
{
public:
    PvDbStub* find(PvDbHandle handle) const;
    /// Throws HandleAlreadyExists.
    PvDbStub& createStub(PvDbDatabase& database, PvDbHandle handle);

    std::size_t size() const { return m_stubs.size(); }
    /// A handle above all that have a stub.
    PvDbHandle handleSeed() const { return m_handleSeed; }

    /// In the order of creation. Creating a stub ends a walk; walk `inHandleOrder` if that can happen.
    auto begin() { return m_stubs.begin(); }
    auto end() { return m_stubs.end(); }
    std::vector<PvDbStub*> inHandleOrder();
    void clearFlag(PvDbStub::Flag flag);

private:
    friend class PvDbStub;

    std::size_t slotFor(PvDbHandle handle) const;
    void grow();

    std::deque<PvDbStub> m_stubs;
    /// Open addressing, a power of two in size and at most half full.
    std::vector<PvDbStub*> m_slots;
    PvDbHandle m_handleSeed{1};
    std::unordered_map<const PvDbStub*, PvDbStub*> m_redirections;
};
