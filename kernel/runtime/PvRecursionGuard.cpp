#include "kernel/runtime/PvRecursionGuard.h"

namespace {

thread_local const PvRecursionGuard* t_innermost = nullptr;

} // namespace

PvRecursionGuard::PvRecursionGuard(std::string_view activity, const void* subject)
    : m_activity(activity), m_subject(subject), m_outer(t_innermost), m_depth(m_outer ? m_outer->m_depth + 1 : 1)
{
    for (const PvRecursionGuard* outer = m_outer; subject && outer && !m_isCycle; outer = outer->m_outer)
        m_isCycle = outer->m_subject == subject && outer->m_activity == activity;
    t_innermost = this;
}

PvRecursionGuard::~PvRecursionGuard()
{
    t_innermost = m_outer;
}

int PvRecursionGuard::depthLeft()
{
    return kMaxDepth - (t_innermost ? t_innermost->m_depth : 0);
}
