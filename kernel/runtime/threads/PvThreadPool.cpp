#include "kernel/runtime/threads/PvThreadPool.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

PV_DEFINE_CLASS(PvThreadPool);

namespace {

class Event final : public PvRxSyncObject
{
public:
    void set() override
    {
        const std::lock_guard lock(m_mutex);
        m_isSet = true;
        m_changed.notify_all();
    }
    void reset() override
    {
        const std::lock_guard lock(m_mutex);
        m_isSet = false;
    }
    void wait() override
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_isSet; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_isSet = false;
};

class Thread final : public PvRxThread
{
public:
    ~Thread() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    void start(Entry entry, void* argument) override
    {
        if (m_thread.joinable() || m_hasRun)
            throw PvError(PvResult::InvalidOpenState);
        m_hasRun = true;
        m_thread = std::thread([this, entry, argument] {
            PvThreadsCounter::adoptThreadId(m_id);
            try {
                entry(argument);
            } catch (...) {
                m_failure = std::current_exception();
            }
        });
    }

    void wait() override
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

    PvThreadId id() const override { return m_id; }

private:
    const PvThreadId m_id = PvThreadsCounter::reserveThreadId();
    std::thread m_thread;
    std::exception_ptr m_failure;
    bool m_hasRun = false;
};

/// Each index has a thread of its own, made when the first item is posted to it, which runs its items in order.
class ApcQueue final : public PvRxApcQueue
{
public:
    explicit ApcQueue(int threadCount) : m_lanes(static_cast<std::size_t>(threadCount)) {}
    ~ApcQueue() override
    {
        try {
            wait();
        } catch (...) {
            // An item's failure that nobody waited for has no one to go to.
        }
    }

    int threadCount() const override { return static_cast<int>(m_lanes.size()); }

    void post(PvApcAtom& item, int threadIndex) override
    {
        if (threadIndex < 0 || threadIndex >= threadCount())
            throw PvError(PvResult::InvalidIndex);
        Lane& lane = m_lanes[static_cast<std::size_t>(threadIndex)];
        const std::lock_guard lock(m_mutex);
        lane.items.push_back(&item);
        ++m_pending;
        if (lane.thread.joinable()) {
            m_changed.notify_all();
            return;
        }
        try {
            lane.thread = std::thread([this, &lane, threadIndex] { runLane(lane, threadIndex); });
        } catch (...) {
            // Without a thread to run it the item is not posted, and nothing waits for it.
            lane.items.pop_back();
            if (--m_pending == 0)
                m_done.notify_all();
            throw;
        }
    }

    void wait() override
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_pending == 0; });
        m_isClosing = true;
        m_changed.notify_all();
        lock.unlock();
        for (Lane& lane : m_lanes) {
            if (lane.thread.joinable())
                lane.thread.join();
        }
        lock.lock();
        m_isClosing = false;
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

private:
    struct Lane {
        std::deque<PvApcAtom*> items;
        std::thread thread;
    };

    void runLane(Lane& lane, int threadIndex)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return !lane.items.empty() || m_isClosing; });
            if (lane.items.empty())
                return;
            PvApcAtom* const item = lane.items.front();
            lane.items.pop_front();
            lock.unlock();
            std::exception_ptr failure;
            try {
                item->run(threadIndex);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !m_failure)
                m_failure = failure;
            if (--m_pending == 0)
                m_done.notify_all();
        }
    }

    std::vector<Lane> m_lanes;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_done;
    int m_pending = 0;
    bool m_isClosing = false;
    std::exception_ptr m_failure;
};

} // namespace

void PvThreadPool::setPoolThreadCount(int count)
{
    m_threadCount.store(std::clamp(count, 1, kMaxThreads), std::memory_order_relaxed);
}

int PvThreadPool::processorCount() const
{
    // Counted once: the library asks the system each time, which reads a file.
    static const int processors = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return processors;
}

int PvThreadPool::logicalProcessorCount() const
{
    return processorCount();
}

PvSmartPtr<PvRxSyncObject> PvThreadPool::createSyncObject()
{
    return pvCreate<Event>();
}

PvSmartPtr<PvRxThread> PvThreadPool::createThread()
{
    return pvCreate<Thread>();
}

PvSmartPtr<PvRxApcQueue> PvThreadPool::createQueue(int threadCount)
{
    if (threadCount < 1)
        throw PvError(PvResult::InvalidInput);
    return pvCreate<ApcQueue>(threadCount);
}

PvSmartPtr<PvRxThreadPoolService> pvThreadPoolService()
{
    const PvSmartPtr<PvRxModule> module = pvDynamicLinker().loadModule(PvThreadPool::kName, true);
    if (!module)
        return nullptr;
    auto* const service = pvCast<PvRxThreadPoolService>(module.get());
    if (!service)
        throw PvError_NotThatKindOfClass(module->rxClass(), PvRxThreadPoolService::classDescriptor());
    return PvSmartPtr<PvRxThreadPoolService>(service);
}
