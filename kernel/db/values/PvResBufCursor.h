/// Reads result buffers that must come in a fixed order.
#pragma once

#include "kernel/db/values/PvResBuf.h"

/// The chain must outlive the cursor.
class PvResBufCursor
{
public:
    explicit PvResBufCursor(const PvResBuf* first) : m_next(first) {}

    /// The item that comes next; null at the end.
    const PvResBuf* peek() const { return m_next; }
    bool nextIs(int restype) const { return m_next && m_next->restype() == restype; }

    /// Null, without moving, unless the next item has this restype.
    const PvResBuf* takeIf(int restype) { return nextIs(restype) ? &take() : nullptr; }

    /// These two throw InvalidResBuf at the end of the chain, and for another restype.
    const PvResBuf& take()
    {
        if (!m_next)
            pvThrowError(PvResult::InvalidResBuf);
        return *std::exchange(m_next, m_next->next().get());
    }
    const PvResBuf& take(int restype)
    {
        if (!nextIs(restype))
            pvThrowError(PvResult::InvalidResBuf);
        return take();
    }

    /// Stops before the next item of this restype, or at the end.
    void skipTo(int restype)
    {
        while (m_next && !nextIs(restype))
            take();
    }

private:
    const PvResBuf* m_next;
};
