#include "kernel/runtime/threads/PvMutexAux.h"

#include <memory>

std::recursive_mutex& PvMutexAux::create()
{
    std::recursive_mutex* existing = m_mutex.load(std::memory_order_acquire);
    if (existing)
        return *existing;

    // Of threads that race here one installs its mutex, and the others take that one.
    auto made = std::make_unique<std::recursive_mutex>();
    return m_mutex.compare_exchange_strong(existing, made.get()) ? *made.release() : *existing;
}
