#include "kernel/runtime/threads/PvThreadsCounter.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <thread>
#include <utility>

bool PvThreadsCounter::addReactor(ThreadsCounterReactor* reactor)
{
    const std::lock_guard lock(m_mutex);
    if (std::find(m_reactors.begin(), m_reactors.end(), reactor) != m_reactors.end())
        return false;
    m_reactors.push_back(reactor);
    return true;
}

bool PvThreadsCounter::removeReactor(ThreadsCounterReactor* reactor)
{
    const std::lock_guard lock(m_mutex);
    return std::erase(m_reactors, reactor) > 0;
}

void PvThreadsCounter::increase(std::span<const PvThreadId> threads, PvThreadAttributes attributes)
{
    const std::lock_guard lock(m_mutex);
    ++s_count;
    if (!threads.empty() && !m_attributes)
        m_attributes.emplace();
    for (const PvThreadId thread : threads)
        (*m_attributes)[thread] = attributes;
    for (ThreadsCounterReactor* reactor : m_reactors)
        reactor->increase(threads, attributes);
}

void PvThreadsCounter::decrease(std::span<const PvThreadId> threads)
{
    const std::lock_guard lock(m_mutex);
    if (!threads.empty() && !m_attributes)
        throw PvError(PvResult::NullPtr);

    if (isMultithreaded())
        --s_count;
    PvThreadAttributes attributes = 0;
    for (const PvThreadId thread : threads) {
        if (const auto known = m_attributes->extract(thread))
            attributes = known.mapped();
    }
    for (ThreadsCounterReactor* reactor : m_reactors)
        reactor->decrease(threads, attributes);
}

void PvThreadsCounter::startThread()
{
    announceCurrentThread(&ThreadsCounterReactor::startThread);
}

void PvThreadsCounter::stopThread()
{
    announceCurrentThread(&ThreadsCounterReactor::stopThread);
}

void PvThreadsCounter::announceCurrentThread(void (ThreadsCounterReactor::*event)(PvThreadId, PvThreadAttributes))
{
    const std::lock_guard lock(m_mutex);
    for (ThreadsCounterReactor* reactor : m_reactors)
        (reactor->*event)(currentThreadId(), currentThreadAttributes());
}

namespace {

std::atomic<PvThreadId> s_lastThreadId = 0;
thread_local PvThreadId t_threadId = 0;

} // namespace

PvThreadId PvThreadsCounter::currentThreadId()
{
    if (t_threadId == 0)
        t_threadId = ++s_lastThreadId;
    return t_threadId;
}

PvThreadId PvThreadsCounter::reserveThreadId()
{
    return ++s_lastThreadId;
}

void PvThreadsCounter::adoptThreadId(PvThreadId id)
{
    if (t_threadId != 0)
        throw PvError(PvResult::InvalidInput);
    t_threadId = id;
}

PvThreadAttributes PvThreadsCounter::currentThreadAttributes() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_attributes)
        throw PvError(PvResult::NullPtr);
    const auto found = m_attributes->find(currentThreadId());
    return found == m_attributes->end() ? 0 : found->second;
}

void PvThreadsCounter::releaseThreadAttributes()
{
    const std::lock_guard lock(m_mutex);
    m_attributes.reset();
}

PvThreadsCounter::MainThreadExecutor PvThreadsCounter::setMainThreadExecutor(MainThreadExecutor executor)
{
    return std::exchange(m_executor, std::move(executor));
}

bool PvThreadsCounter::executeMainThreadAction(const Action& action, bool runHereWhenAlone) const
{
    if (m_executor && (isMultithreaded() || !runHereWhenAlone)) {
        m_executor(action);
        return true;
    }
    if (runHereWhenAlone)
        action();
    return false;
}

PvThreadsCounter& pvThreadsCounter()
{
    static PvThreadsCounter counter;
    return counter;
}

void pvThreadYield()
{
    std::this_thread::yield();
}
