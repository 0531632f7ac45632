#include "kernel/db/PvDbStubTable.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::size_t kFirstSlotCount = 256;
/// 2^64 divided by the golden ratio: the top bits of its multiples spread consecutive handles evenly.
constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15;

} // namespace

/// The slot that holds the handle's stub, or the free one where it belongs.
std::size_t PvDbStubTable::slotFor(PvDbHandle handle) const
{
    const std::uint64_t mask = m_slots.size() - 1;
    std::size_t slot = (handle.value() * kHashMultiplier) >> std::countl_zero(mask);
    while (m_slots[slot] && m_slots[slot]->handle() != handle)
        slot = (slot + 1) & mask;
    return slot;
}

void PvDbStubTable::grow()
{
    m_slots.assign(std::max(kFirstSlotCount, 2 * m_slots.size()), nullptr);
    for (PvDbStub& stub : m_stubs)
        m_slots[slotFor(stub.handle())] = &stub;
}

PvDbStub* PvDbStubTable::find(PvDbHandle handle) const
{
    return m_slots.empty() ? nullptr : m_slots[slotFor(handle)];
}

PvDbStub& PvDbStubTable::createStub(PvDbDatabase& database, PvDbHandle handle)
{
    if (2 * m_stubs.size() >= m_slots.size())
        grow();
    PvDbStub*& slot = m_slots[slotFor(handle)];
    if (slot)
        throw PvError(PvResult::HandleAlreadyExists);

    slot = &m_stubs.emplace_back(database, handle);
    m_handleSeed = std::max(m_handleSeed, handle.next());
    return *slot;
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
