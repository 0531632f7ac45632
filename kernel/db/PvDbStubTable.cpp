#include "kernel/db/PvDbStubTable.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>

namespace {

/// The pages that the directory may always reach, however few stubs there are.
constexpr std::uint64_t kSlackPages = 64;

/// The sparse stubs of one page beyond the directory that make it a page of its own: a far page then holds at most
/// eight slots for each of its stubs, about what the sparse map spends on each.
constexpr std::uint32_t kStubsForFarPage = 128;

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
    for (auto it = m_farPages.begin(); it != m_farPages.end();) {
        if (it->first < pages) {
            m_pages[static_cast<std::size_t>(it->first)] = std::move(it->second);
            it = m_farPages.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(m_sparseInPage, [pages](const auto& count) { return count.first < pages; });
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
        placeBeyondDirectory(stub);
        return;
    }
    Page& slots = m_pages[static_cast<std::size_t>(page)];
    if (!slots)
        slots = std::make_unique<PvDbStub*[]>(kPageSize);
    slots[value & (kPageSize - 1)] = &stub;
}

void PvDbStubTable::placeBeyondDirectory(PvDbStub& stub)
{
    const std::uint64_t value = stub.handle().value();
    const std::uint64_t page = value >> kPageBits;
    if (const auto far = m_farPages.find(page); far != m_farPages.end()) {
        far->second[value & (kPageSize - 1)] = &stub;
        return;
    }
    m_sparse.emplace(value, &stub);
    if (++m_sparseInPage[page] == kStubsForFarPage)
        makeFarPage(page);
}

void PvDbStubTable::makeFarPage(std::uint64_t page)
{
    Page slots = std::make_unique<PvDbStub*[]>(kPageSize);
    const std::uint64_t first = page << kPageBits;
    for (std::uint64_t slot = 0; slot < kPageSize; ++slot) {
        if (const auto sparse = m_sparse.find(first + slot); sparse != m_sparse.end()) {
            slots[slot] = sparse->second;
            m_sparse.erase(sparse);
        }
    }
    m_sparseInPage.erase(page);
    m_farPages.emplace(page, std::move(slots));
}

PvDbStub* PvDbStubTable::findSparse(std::uint64_t value) const
{
    if (!m_farPages.empty()) {
        if (const auto far = m_farPages.find(value >> kPageBits); far != m_farPages.end())
            return far->second[value & (kPageSize - 1)];
    }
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

PvDbStub& PvDbStubTable::createFreeStub(PvDbDatabase& database, PvDbHandle handle, PvFlags<PvDbStub::Flag> flags)
{
    PvDbStub& stub = m_stubs.emplaceBack(database, handle, flags);
    place(stub);
    m_handleSeed = std::max(m_handleSeed, handle.next());
    return stub;
}

PvDbStub& PvDbStubTable::createStubAfter(PvDbDatabase& database, PvDbHandle handle, PvFlags<PvDbStub::Flag> flags)
{
    // The handles of a damaged file can reach the end of the range.
    while (handle.isNull() || find(handle))
        handle = handle.next();
    return createFreeStub(database, handle, flags);
}

/// Every stub has one slot, in a page of the directory, a far page or among the sparse ones, and the far and sparse
/// handles lie beyond every page of the directory: its pages give the dense handles in order without a sort, and only
/// the far pages and the sparse handles are sorted, each far page holding every handle of its range.
std::vector<PvDbStub*> PvDbStubTable::inHandleOrder()
{
    std::vector<PvDbStub*> sorted;
    sorted.reserve(m_stubs.size());
    const auto takePage = [&sorted](const Page& slots) {
        std::copy_if(slots.get(), slots.get() + kPageSize, std::back_inserter(sorted),
                     [](const PvDbStub* stub) { return stub != nullptr; });
    };
    for (const Page& slots : m_pages) {
        if (slots)
            takePage(slots);
    }
    std::vector<std::pair<std::uint64_t, PvDbStub*>> sparse(m_sparse.begin(), m_sparse.end());
    std::ranges::sort(sparse, {}, &std::pair<std::uint64_t, PvDbStub*>::first);
    std::vector<std::uint64_t> farPages;
    farPages.reserve(m_farPages.size());
    for (const auto& [page, slots] : m_farPages)
        farPages.push_back(page);
    std::ranges::sort(farPages);
    auto nextSparse = sparse.begin();
    for (const std::uint64_t page : farPages) {
        for (; nextSparse != sparse.end() && (nextSparse->first >> kPageBits) < page; ++nextSparse)
            sorted.push_back(nextSparse->second);
        takePage(m_farPages.find(page)->second);
    }
    for (; nextSparse != sparse.end(); ++nextSparse)
        sorted.push_back(nextSparse->second);
    return sorted;
}

void PvDbStubTable::clearFlag(PvDbStub::Flag flag)
{
    for (PvDbStub& stub : m_stubs)
        stub.set(flag, false);
}
