/// Hands out small numbers, and takes them back for reuse.
#pragma once

#include "kernel/runtime/PvArray.h"

class PvSlotManager
{
public:
    /// The number last given back, or else the lowest that was never used.
    std::int32_t take()
    {
        if (m_free.empty())
            return m_next++;
        const std::int32_t slot = m_free.back();
        m_free.pop_back();
        return slot;
    }

    void giveBack(std::int32_t slot)
    {
        if (slot == m_next - 1)
            --m_next;
        else
            m_free.push_back(slot);
    }

    bool isTaken(std::int32_t slot) const { return slot >= 0 && slot < m_next && !m_free.contains(slot); }
    /// Every number in use is below this one.
    std::int32_t limit() const { return m_next; }

private:
    PvArray<std::int32_t> m_free;
    std::int32_t m_next = 0;
};
