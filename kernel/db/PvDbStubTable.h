/// A database's stubs, found by handle in constant time.
#pragma once

#include "kernel/db/PvDbStub.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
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

/// Stubs in the order of their creation, in blocks that never move. The first block is small, for a new database that
/// holds a few hundred objects, and each next one twice the last up to a limit: a drawing of a million objects makes
/// its stubs with a few hundred allocations.
class PvDbStubBlocks
{
    struct Block;

public:
    /// Creating a stub ends a walk.
    class Iterator
    {
    public:
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::forward_iterator_tag;
        using value_type = PvDbStub;
        using difference_type = std::ptrdiff_t;
        using pointer = PvDbStub*;
        using reference = PvDbStub&;

        Iterator() = default;
        PvDbStub& operator*() const { return m_block->stubs[m_index]; }
        PvDbStub* operator->() const { return &**this; }
        Iterator& operator++()
        {
            if (++m_index == m_block->size) {
                ++m_block;
                m_index = 0;
            }
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator&) const = default;

    private:
        friend class PvDbStubBlocks;
        Iterator(const Block* block, std::size_t index) : m_block(block), m_index(index) {}

        const Block* m_block = nullptr;
        std::size_t m_index = 0;
    };

    PvDbStubBlocks() = default;
    ~PvDbStubBlocks();
    PvDbStubBlocks(const PvDbStubBlocks&) = delete;
    PvDbStubBlocks& operator=(const PvDbStubBlocks&) = delete;

    PvDbStub& emplaceBack(PvDbDatabase& database, PvDbHandle handle, PvFlags<PvDbStub::Flag> flags = {})
    {
        if (m_blocks.empty() || m_blocks.back().size == m_blocks.back().capacity) [[unlikely]]
            addBlock();
        Block& block = m_blocks.back();
        PvDbStub* stub = std::construct_at(block.stubs + block.size, database, handle, flags);
        ++block.size;
        ++m_size;
        return *stub;
    }
    std::size_t size() const { return m_size; }
    Iterator begin() const { return {m_blocks.data(), 0}; }
    Iterator end() const { return {m_blocks.data() + m_blocks.size(), 0}; }

private:
    static constexpr std::size_t kFirstBlockSize = 256;
    static constexpr std::size_t kLargestBlockSize = 16384;

    /// Every block but the last is full, and none is empty.
    struct Block {
        PvDbStub* stubs = nullptr;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };

    void addBlock();

    std::vector<Block> m_blocks;
    std::size_t m_size = 0;
};

/// Stubs are never removed. It must not change while another thread reads it.
class PvDbStubTable
{
public:
    /// Inline for the handles of the directory's range, which a database gives and most files hold.
    PvDbStub* find(PvDbHandle handle) const
    {
        const std::uint64_t value = handle.value();
        const std::uint64_t page = value >> kPageBits;
        if (page >= m_pages.size()) [[unlikely]]
            return findSparse(value);
        const Page& slots = m_pages[static_cast<std::size_t>(page)];
        return slots ? slots[value & (kPageSize - 1)] : nullptr;
    }
    /// Throws HandleAlreadyExists.
    PvDbStub& createStub(PvDbDatabase& database, PvDbHandle handle);
    /// The same for a handle known to have no stub, such as `PvDbDatabase::nextHandle` gives, with `flags` set from
    /// the start.
    PvDbStub& createFreeStub(PvDbDatabase& database, PvDbHandle handle, PvFlags<PvDbStub::Flag> flags = {});
    /// A stub at the first handle from the larger of `floor` and the seed on that has none, as `createFreeStub` makes
    /// one at the handle that `PvDbDatabase::nextHandle` gives. Inline where that handle's page is there and its slot
    /// free, as it is for nearly every object that a database adds.
    PvDbStub& createNextStub(PvDbDatabase& database, PvDbHandle floor, PvFlags<PvDbStub::Flag> flags = {})
    {
        const PvDbHandle handle = std::max(floor, m_handleSeed);
        const std::uint64_t value = handle.value();
        const std::uint64_t page = value >> kPageBits;
        if (page < m_pages.size() && m_pages[static_cast<std::size_t>(page)] && !handle.isNull()) [[likely]] {
            PvDbStub*& slot = m_pages[static_cast<std::size_t>(page)][value & (kPageSize - 1)];
            if (!slot) {
                PvDbStub& stub = m_stubs.emplaceBack(database, handle, flags);
                slot = &stub;
                m_handleSeed = std::max(m_handleSeed, handle.next());
                return stub;
            }
        }
        return createStubAfter(database, handle, flags);
    }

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

    static constexpr unsigned kPageBits = 10;
    static constexpr std::uint64_t kPageSize = std::uint64_t(1) << kPageBits;
    using Page = std::unique_ptr<PvDbStub*[]>;

    /// The pages that the directory may reach for the stubs that there are: twice as many as they would fill, and a
    /// few more, so that the pages hold at most a few slots for every stub.
    std::uint64_t densePageLimit() const;
    /// Takes the directory to `pages` and moves the far pages and the sparse stubs that it then covers into it.
    void extendDirectory(std::uint64_t pages);
    void place(PvDbStub& stub);
    /// For a stub beyond the directory: into its far page, else among the sparse ones, whose page it makes once they
    /// are enough to fill it.
    void placeBeyondDirectory(PvDbStub& stub);
    void makeFarPage(std::uint64_t page);
    /// A stub at the first handle from `handle` on that has none.
    PvDbStub& createStubAfter(PvDbDatabase& database, PvDbHandle handle, PvFlags<PvDbStub::Flag> flags);
    PvDbStub* findSparse(std::uint64_t value) const;

    PvDbStubBlocks m_stubs;
    /// Handles are mostly dense from 1 on, as a database hands them out: those of the directory's range are found
    /// by their page and their place in it, in the order in which they lie in memory.
    std::vector<Page> m_pages;
    /// Pages beyond the directory that a run of handles fills, such as a file's whose handle seed lies far above its
    /// handles gives to what it does not number itself. A far page holds every stub of its range.
    std::unordered_map<std::uint64_t, Page> m_farPages;
    /// The handles far beyond the others that no far page holds, such as those of a damaged file, and how many of
    /// them each page beyond the directory holds, for those pages that have some.
    std::unordered_map<std::uint64_t, PvDbStub*> m_sparse;
    std::unordered_map<std::uint64_t, std::uint32_t> m_sparseInPage;
    PvDbHandle m_handleSeed{1};
    std::unordered_map<const PvDbStub*, PvDbStub*> m_redirections;
};
