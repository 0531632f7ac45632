/// A record's pointer field: the record index as filed until the model resolves it, then the record itself.
#pragma once

#include "kernel/modeler/acis/AcisError.h"

#include <cstdint>

namespace ACIS {

class ENTITY;

class AUXPointer
{
public:
    static constexpr std::int32_t kNone = -1;

    AUXPointer() = default;
    AUXPointer(ENTITY* target) : m_target(target) {}

    bool isResolved() const { return m_resolved; }
    /// The filed index of an unresolved pointer.
    std::int32_t filedIndex() const { return m_index; }
    void setFiledIndex(std::int32_t index)
    {
        m_index = index;
        m_target = nullptr;
        m_resolved = false;
    }
    void resolveTo(ENTITY* target)
    {
        m_target = target;
        m_resolved = true;
    }

    /// Throws Invalid for a pointer that the model has not resolved yet.
    ENTITY* get() const
    {
        if (!m_resolved)
            fail(ErrorCode::Invalid);
        return m_target;
    }
    bool isNull() const { return m_resolved ? m_target == nullptr : m_index == kNone; }

private:
    ENTITY* m_target = nullptr;
    std::int32_t m_index = kNone;
    bool m_resolved = true;
};

} // namespace ACIS
