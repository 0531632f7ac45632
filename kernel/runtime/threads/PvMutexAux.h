/// The mutex of the kernel's shared structures, which is taken only while several threads are in the kernel.
#pragma once

#include "kernel/runtime/threads/PvThreadsCounter.h"

/// Recursive. Until it is first needed it is one null pointer, so that every object can afford one.
class PvMutexAux
{
public:
    constexpr PvMutexAux() = default;
    ~PvMutexAux() { delete m_mutex.load(); }
    PvMutexAux(const PvMutexAux&) = delete;
    PvMutexAux& operator=(const PvMutexAux&) = delete;

    /// The mutex itself, made by the first caller.
    std::recursive_mutex& create();

private:
    std::atomic<std::recursive_mutex*> m_mutex = nullptr;
};

/// Holds a PvMutexAux for a scope. It unlocks what it locked, however the count of threads changes meanwhile.
class PvMutexAuxLock
{
public:
    explicit PvMutexAuxLock(PvMutexAux& mutex)
    {
        if (PvThreadsCounter::isMultithreaded())
            m_lock = std::unique_lock(mutex.create());
    }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

/// Holds a PvMutexAux for a scope when it is free or the calling thread holds it already; it never waits. While only
/// one thread is in the kernel it holds always.
class PvMutexAuxTryLock
{
public:
    explicit PvMutexAuxTryLock(PvMutexAux& mutex)
    {
        if (PvThreadsCounter::isMultithreaded())
            m_lock = std::unique_lock(mutex.create(), std::try_to_lock);
        m_isHeld = !m_lock.mutex() || m_lock.owns_lock();
    }
    bool isHeld() const { return m_isHeld; }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_isHeld = true;
};
