#include "kernel/db/PvDbStubTable.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>

namespace {

/// The pages that the directory may always reach, however few stubs there are.
constexpr std::uint64_t kSlackPages = 64;

} // namespace

PvDbStubBlocks::~PvDbStubBlocks()
{
    std::allocator<PvDbStub> allocator;
    for (const Block& block : m_blocks) {
        std::destroy_n(block.stubs, block.size);
        allocator.deallocate(block.stubs, block.capacity);
    }
}

void PvDbStubBlocks::addBlock()
{
    const std::size_t capacity =
        m_blocks.empty() ? kFirstBlockSize : std::min(2 * m_blocks.back().capacity, kLargestBlockSize);
    // Empty only until the caller puts its stub in it.
    Block& block = m_blocks.emplace_back();
    try {
        block.stubs = std::allocator<PvDbStub>().allocate(capacity);
    } catch (...) {
        m_blocks.pop_back();
        throw;
    }
    block.capacity = capacity;
}

std::uint64_t PvDbStubTable::densePageLimit() const
{
    return kSlackPages + 2 * (m_stubs.size() >> kPageBits);
}

void PvDbStubTable::extendDirectory(std::uint64_t pages)
{
    m_pages.resize(static_cast<std::size_t>(pages));
    for (auto it = m_sparse.begin(); it != m_sparse.end();) {
        if ((it->first >> kPageBits) < pages) {
            place(*it->second);
            it = m_sparse.erase(it);
        } else {
            ++it;
        }
    }
}

void PvDbStubTable::place(PvDbStub& stub)
{
    const std::uint64_t value = stub.handle().value();
    const std::uint64_t page = value >> kPageBits;
    if (page >= m_pages.size() && page < densePageLimit())
        extendDirectory(std::min(densePageLimit(), std::max<std::uint64_t>(page + 1, 2 * m_pages.size())));
    if (page >= m_pages.size()) {
        m_sparse.emplace(value, &stub);
        return;
    }
    Page& slots = m_pages[static_cast<std::size_t>(page)];
    if (!slots)
        slots = std::make_unique<PvDbStub*[]>(kPageSize);
    slots[value & (kPageSize - 1)] = &stub;
}

PvDbStub* PvDbStubTable::findSparse(std::uint64_t value) const
{
    if (m_sparse.empty())
        return nullptr;
    const auto found = m_sparse.find(value);
    return found == m_sparse.end() ? nullptr : found->second;
}

PvDbStub& PvDbStubTable::createStub(PvDbDatabase& database, PvDbHandle handle)
{
    if (find(handle))
        throw PvError(PvResult::HandleAlreadyExists);
    return createFreeStub(database, handle);
}

PvDbStub& PvDbStubTable::createFreeStub(PvDbDatabase& database, PvDbHandle handle)
{
    PvDbStub& stub = m_stubs.emplaceBack(database, handle);
    place(stub);
    m_handleSeed = std::max(m_handleSeed, handle.next());
    return stub;
}

PvDbStub& PvDbStubTable::createStubAfter(PvDbDatabase& database, PvDbHandle handle)
{
    // The handles of a damaged file can reach the end of the range.
    while (handle.isNull() || find(handle))
        handle = handle.next();
    return createFreeStub(database, handle);
}

/// Every stub has one slot, in a page or among the sparse ones, and the sparse handles lie beyond every page: the
/// pages give the dense handles in order without a sort, and only the few sparse ones are sorted.
std::vector<PvDbStub*> PvDbStubTable::inHandleOrder()
{
    std::vector<PvDbStub*> sorted;
    sorted.reserve(m_stubs.size());
    for (const Page& slots : m_pages) {
        if (!slots)
            continue;
        std::copy_if(slots.get(), slots.get() + kPageSize, std::back_inserter(sorted),
                     [](const PvDbStub* stub) { return stub != nullptr; });
    }
    std::vector<std::pair<std::uint64_t, PvDbStub*>> sparse(m_sparse.begin(), m_sparse.end());
    std::sort(sparse.begin(), sparse.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [handle, stub] : sparse)
        sorted.push_back(stub);
    return sorted;
}

void PvDbStubTable::clearFlag(PvDbStub::Flag flag)
{
    for (PvDbStub& stub : m_stubs)
        stub.set(flag, false);
}
