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

/// Each handle is sorted beside its stub's address: the comparisons then read memory in order, where reading the
/// stubs themselves, spread over a table that outgrows the caches at a million, would miss for nearly every one.
std::vector<PvDbStub*> PvDbStubTable::inHandleOrder()
{
    std::vector<std::pair<PvDbHandle, PvDbStub*>> keyed;
    keyed.reserve(m_stubs.size());
    for (PvDbStub& stub : m_stubs)
        keyed.emplace_back(stub.handle(), &stub);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PvDbStub*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& [handle, stub] : keyed)
        sorted.push_back(stub);
    return sorted;
}

void PvDbStubTable::clearFlag(PvDbStub::Flag flag)
{
    for (PvDbStub& stub : m_stubs)
        stub.set(flag, false);
}
