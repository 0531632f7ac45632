#include "import/dwf/w2d/builder/W2dEntityAppender.h"

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"

#include <chrono>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>
#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace {

/// Lets the core's other work go on for a moment while a thread spins.
void pauseBriefly()
{
#if defined(__x86_64__) || defined(_M_X64)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

W2dEntityAppender::W2dEntityAppender(Append append) : m_append(std::move(append))
{
    m_batch.reserve(kBatchSize);
    m_appending.thread = std::thread([this] { runAppending(); });
    try {
        m_making.thread = std::thread([this] { runMaking(); });
    } catch (...) {
        stop();
        joinOrLetGo(m_appending);
        throw;
    }
}

W2dEntityAppender::~W2dEntityAppender()
{
    try {
        sendBatch();
    } catch (const std::bad_alloc&) {
        // Without room to send them, the entries not yet sent stay unappended: an appender that no settle followed
        // is being left on an error, which its caller reports.
    }
    stop();
    joinOrLetGo(m_making);
    joinOrLetGo(m_appending);
}

std::vector<W2dEntityAppender::Refusal> W2dEntityAppender::finish()
{
    std::vector<Refusal> refusals = settle();
    stop();
    join();
    return refusals;
}

void W2dEntityAppender::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        changed();
    }
    m_making.ready.notify_one();
    m_appending.ready.notify_one();
}

void W2dEntityAppender::join()
{
    std::exception_ptr failure;
    for (Stage* stage : {&m_making, &m_appending}) {
        try {
            if (stage->thread.joinable())
                stage->thread.join();
        } catch (const std::system_error&) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void W2dEntityAppender::joinOrLetGo(Stage& stage) noexcept
{
    if (!stage.thread.joinable())
        return;
    try {
        stage.thread.join();
        return;
    } catch (const std::system_error&) {
        // Below: a thread that cannot be joined is let go once it no longer touches this object.
    }
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return stage.left; });
    stage.thread.detach();
}

void W2dEntityAppender::handOver(W2dEntityParts&& parts, const PvDbEntity* properties, PvDbGroup* group,
                                 std::span<const W2dUrlItem> urls, std::size_t offset)
{
    makeRoom();
    m_batch.emplace_back([&] { return std::move(parts); }, properties, group, urls, offset);
}

void W2dEntityAppender::sendBatch()
{
    if (m_batch.empty())
        return;
    const std::size_t sent = m_batch.size();
    {
        const std::lock_guard lock(m_mutex);
        // Room first, so that a failure keeps the batch.
        m_making.queue.reserve(m_making.queue.size() + 1);
        m_making.queue.push_back(std::exchange(m_batch, {}));
        if (!m_spares.empty()) {
            m_batch = std::move(m_spares.back());
            m_spares.pop_back();
        }
        changed();
    }
    m_sentSinceSettle += sent;
    ++m_sentBatches;
    m_making.ready.notify_one();
    m_batch.reserve(kBatchSize);
}

bool W2dEntityAppender::idle() const
{
    return m_making.queue.empty() && !m_making.busy && m_appending.queue.empty() && !m_appending.busy;
}

void W2dEntityAppender::restartBatches()
{
    m_largestBatch = std::clamp(m_sentSinceSettle / kBatchesBetweenSettles, kFirstBatchSize, kBatchSize);
    m_sentSinceSettle = 0;
    m_batchSize = kFirstBatchSize;
}

void W2dEntityAppender::releaseHold()
{
    restartBatches();
    std::exchange(m_caughtUp, {})();
}

void W2dEntityAppender::waitAndReleaseHold()
{
    {
        std::unique_lock lock(m_mutex);
        // What is held back is not sent: the threads end idle once they have done the rest.
        waitUntil(m_done, lock, [&] { return idle(); });
    }
    releaseHold();
}

void W2dEntityAppender::holdUntilCaughtUp(std::function<void()> caughtUp)
{
    if (m_caughtUp)
        waitAndReleaseHold();
    sendBatch();
    m_caughtUp = std::move(caughtUp);
}

std::vector<W2dEntityAppender::Refusal> W2dEntityAppender::settle()
{
    if (m_caughtUp)
        waitAndReleaseHold();
    sendBatch();
    restartBatches();
    std::unique_lock lock(m_mutex);
    waitUntil(m_done, lock, [&] { return idle(); });
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, {}));
    return std::exchange(m_refusals, {});
}

template <class Ready>
void W2dEntityAppender::waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kSpinning;
    while (!ready()) {
        const std::uint64_t seen = m_changes.load(std::memory_order_relaxed);
        lock.unlock();
        bool moved = false;
        for (int spins = 0; !moved; ++spins) {
            pauseBriefly();
            moved = m_changes.load(std::memory_order_acquire) != seen;
            if (spins % kSpinsPerLook == 0 && std::chrono::steady_clock::now() >= until)
                break;
        }
        lock.lock();
        if (!moved)
            return condition.wait(lock, ready);
    }
}

template <class Ended>
bool W2dEntityAppender::takeBatches(Stage& stage, std::unique_lock<std::mutex>& lock, std::vector<Batch>& batches,
                                    Ended ended)
{
    waitUntil(stage.ready, lock, [&] { return !stage.queue.empty() || ended(); });
    if (stage.queue.empty())
        return false;
    batches = std::exchange(stage.queue, {});
    stage.busy = true;
    return true;
}

void W2dEntityAppender::make(Item& item)
{
    if (std::holds_alternative<PvSmartPtr<PvDbEntity>>(item.entry.parts))
        return;
    try {
        PvSmartPtr<PvDbEntity> entity = w2dMakeEntity(std::move(item.entry.parts));
        entity->copyPropertiesFrom(*item.entry.properties);
        item.entry.parts = std::move(entity);
    } catch (...) {
        item.unmade = std::current_exception();
    }
}

void W2dEntityAppender::leave(Stage& stage, std::unique_lock<std::mutex>& lock) noexcept
{
    if (!lock.owns_lock())
        lock.lock();
    stage.left = true;
    changed();
    // Told with the lock held: whoever waits for it wakes once the lock is let go, the thread's last touch.
    m_done.notify_all();
}

void W2dEntityAppender::runMaking()
{
    std::unique_lock lock(m_mutex);
    std::vector<Batch> batches;
    const PvScopeExit leaving([&] { leave(m_making, lock); });
    while (takeBatches(m_making, lock, batches, [&] { return m_stopping; })) {
        lock.unlock();
        for (Batch& batch : batches)
            for (Item& item : batch)
                make(item);
        lock.lock();
        m_making.busy = false;
        try {
            m_appending.queue.insert(m_appending.queue.end(), std::make_move_iterator(batches.begin()),
                                     std::make_move_iterator(batches.end()));
        } catch (...) {
            // The batches are lost, and the appending thread appends nothing after them.
            if (!m_failure)
                m_failure = std::current_exception();
        }
        batches.clear();
        changed();
        // The appending thread also waits for this one's end.
        m_appending.ready.notify_one();
        m_done.notify_one();
    }
}

void W2dEntityAppender::append(Item& item, std::exception_ptr& failure, std::vector<Refusal>& refusals)
{
    if (!failure) {
        // The outer handler allocates nothing, and so keeps also what keeping a refusal throws.
        try {
            try {
                if (item.unmade)
                    std::rethrow_exception(item.unmade);
                m_append(*std::get<PvSmartPtr<PvDbEntity>>(item.entry.parts), item.entry);
            } catch (const PvError& error) {
                refusals.push_back({item.entry.offset, error.description()});
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The last reference closes the entity here, on the thread that touches the database.
    item.entry.parts = PvSmartPtr<PvDbEntity>();
}

void W2dEntityAppender::keepSpares(std::vector<Batch>& batches) noexcept
{
    try {
        m_spares.reserve(m_spares.size() + batches.size());
    } catch (const std::bad_alloc&) {
        // The spares only spare the caller's allocations: those that find no room are freed.
    }
    for (Batch& batch : batches) {
        if (m_spares.size() == m_spares.capacity())
            return;
        m_spares.push_back(std::move(batch));
    }
}

void W2dEntityAppender::runAppending()
{
    std::unique_lock lock(m_mutex);
    std::vector<Batch> batches;
    // The making thread hands on what it has made before it ends.
    const auto ended = [&] { return m_stopping && m_making.queue.empty() && !m_making.busy; };
    const PvScopeExit leaving([&] { leave(m_appending, lock); });
    while (takeBatches(m_appending, lock, batches, ended)) {
        std::exception_ptr failure = m_failure;
        lock.unlock();
        std::vector<Refusal> refusals;
        for (Batch& batch : batches) {
            for (Item& item : batch)
                append(item, failure, refusals);
            batch.clear();
        }
        lock.lock();
        m_appendedBatches.fetch_add(batches.size(), std::memory_order_release);
        keepSpares(batches);
        batches.clear();
        m_appending.busy = false;
        try {
            m_refusals.insert(m_refusals.end(), std::make_move_iterator(refusals.begin()),
                              std::make_move_iterator(refusals.end()));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (failure && !m_failure)
            m_failure = failure;
        changed();
        m_done.notify_one();
    }
}
