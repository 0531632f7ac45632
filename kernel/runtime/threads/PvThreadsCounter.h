/// Knows whether more than one thread may be in the kernel, and tells modules about worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

using PvThreadId = std::uint32_t;
/// Bits that say what a group of workers is for.
using PvThreadAttributes = std::uint32_t;

/// Called under the counter's lock: a reactor must not add or remove reactors from inside a notification.
class ThreadsCounterReactor
{
public:
    virtual ~ThreadsCounterReactor() = default;

    virtual void increase(std::span<const PvThreadId> threads, PvThreadAttributes attributes) = 0;
    virtual void decrease(std::span<const PvThreadId> threads, PvThreadAttributes attributes) = 0;
    virtual void startThread(PvThreadId, PvThreadAttributes) {}
    virtual void stopThread(PvThreadId, PvThreadAttributes) {}
};

/// The one instance is pvThreadsCounter().
class PvThreadsCounter
{
public:
    static constexpr PvThreadAttributes kRegeneration = 0x2;
    static constexpr PvThreadAttributes kViewDrawing = 0x8;

    using Action = std::function<void()>;
    using MainThreadExecutor = std::function<void(const Action&)>;

    /// 1, and one more for each group of workers.
    static int count() { return s_count.load(std::memory_order_acquire); }
    static bool isMultithreaded() { return count() > 1; }

    /// These tell whether the list changed.
    bool addReactor(ThreadsCounterReactor* reactor);
    bool removeReactor(ThreadsCounterReactor* reactor);

    /// Counts a group of workers in, before they enter the kernel.
    void increase(std::span<const PvThreadId> threads, PvThreadAttributes attributes);
    /// Counts a group out. Reactors hear the attributes of the last of the threads that was known.
    void decrease(std::span<const PvThreadId> threads);

    /// A worker calls these around its work.
    void startThread();
    void stopThread();

    static PvThreadId currentThreadId();
    /// An id for a thread that is not running yet, which it takes with `adoptThreadId` before anything asks for
    /// its id; a thread that has one already throws InvalidInput.
    static PvThreadId reserveThreadId();
    static void adoptThreadId(PvThreadId id);
    /// 0 for a thread that was not announced; NullPtr when none ever was.
    PvThreadAttributes currentThreadAttributes() const;
    /// Forgets that any thread was announced.
    void releaseThreadAttributes();

    /// Set by whoever starts workers, before they start. Answers the executor to restore afterwards.
    MainThreadExecutor setMainThreadExecutor(MainThreadExecutor executor);

    /// Hands the action to the main thread and answers true, if there is an executor. With `runHereWhenAlone`, the
    /// caller runs it instead when there is no executor or no other thread.
    bool executeMainThreadAction(const Action& action, bool runHereWhenAlone) const;

private:
    friend PvThreadsCounter& pvThreadsCounter();
    PvThreadsCounter() = default;

    void announceCurrentThread(void (ThreadsCounterReactor::*event)(PvThreadId, PvThreadAttributes));

    static inline std::atomic<int> s_count = 1;

    mutable std::recursive_mutex m_mutex;
    std::vector<ThreadsCounterReactor*> m_reactors;
    std::optional<std::map<PvThreadId, PvThreadAttributes>> m_attributes;
    MainThreadExecutor m_executor;
};

PvThreadsCounter& pvThreadsCounter();

/// Gives up the rest of the calling thread's time slice.
void pvThreadYield();
