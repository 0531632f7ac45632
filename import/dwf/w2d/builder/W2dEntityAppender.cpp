#include "import/dwf/w2d/builder/W2dEntityAppender.h"

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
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

bool sameUrls(std::span<const W2dUrlItem> urls, std::span<const W2dUrlItem> kept)
{
    return std::equal(urls.begin(), urls.end(), kept.begin(), kept.end(), [](const W2dUrlItem& a, const W2dUrlItem& b) {
        return a.index == b.index && a.address == b.address && a.friendlyName == b.friendlyName;
    });
}

} // namespace

W2dEntityAppender::Batch::Batch()
{
    static_assert(sizeof(Slot) == 16, "four slots to a cache line");
    static_assert(kBatchSize <= UINT16_MAX, "a batch numbers its contexts in 16 bits");
    slots.reserve(kBatchSize);
    made.reserve(kBatchSize);
}

std::uint16_t W2dEntityAppender::Batch::anyContextOf(const PvDbEntity* properties, PvDbGroup* group,
                                                     std::span<const W2dUrlItem> urls)
{
    if (!contexts.empty()) {
        const Context& last = contexts.back();
        if (last.properties == properties && last.group == group && sameUrls(urls, urlsOf(last)))
            return static_cast<std::uint16_t>(contexts.size() - 1);
    }
    std::uint32_t list = kNoUrls;
    if (!urls.empty()) {
        urlLists.emplace_back(urls.begin(), urls.end());
        list = static_cast<std::uint32_t>(urlLists.size() - 1);
    }
    try {
        contexts.push_back({properties, group, list});
    } catch (...) {
        if (list != kNoUrls)
            urlLists.pop_back();
        throw;
    }
    return static_cast<std::uint16_t>(contexts.size() - 1);
}

std::span<const W2dUrlItem> W2dEntityAppender::Batch::urlsOf(const Context& context) const
{
    if (context.urls == kNoUrls)
        return {};
    return urlLists[context.urls];
}

std::size_t W2dEntityAppender::Batch::keepText(const TextFormat& format, PvString&& kept)
{
    static_assert(sizeof(Text) <= kCacheLine, "a text to a cache line");
    if (formats.empty() || formats.back() != format)
        formats.push_back(format);
    Text& text = texts.emplace_back();
    text.format = static_cast<std::uint16_t>(formats.size() - 1);
    if (!kept.isEmpty()) {
        try {
            contents.push_back(std::move(kept));
        } catch (...) {
            texts.pop_back();
            throw;
        }
        text.contents = static_cast<std::uint32_t>(contents.size() - 1);
    }
    return texts.size() - 1;
}

W2dTextParts W2dEntityAppender::Batch::textParts(std::size_t index)
{
    const Text& text = texts[index];
    const TextFormat& format = formats[text.format];
    W2dTextParts parts;
    if (text.contents != Text::kNoContents)
        parts.contents = std::move(contents[text.contents]);
    parts.ascii = text.ascii;
    parts.location = text.location;
    parts.height = format.height;
    parts.rotation = format.rotation;
    parts.descent = text.descent;
    parts.textStyle = format.textStyle;
    return parts;
}

void W2dEntityAppender::Batch::restart() noexcept
{
    slots.clear();
    contexts.clear();
    urlLists.clear();
    texts.clear();
    formats.clear();
    contents.clear();
    polylines.clear();
    entities.clear();
}

bool W2dEntityAppender::findsProcessors(const PvProcessorLoad& load)
{
    return load.idleProcessors() >= kLeastIdleProcessors;
}

bool W2dEntityAppender::findsProcessorsNow()
{
    const std::optional<PvProcessorLoad> load = pvProcessorLoad();
    return !load || findsProcessors(*load);
}

W2dEntityAppender::W2dEntityAppender(Append append, JoinBlock joinBlock)
    : m_append(std::move(append)), m_joinBlock(std::move(joinBlock)), m_batch(std::make_unique<Batch>())
{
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
        // What is held back is appended too, after the rest: no one waits for the hold any more.
        m_appendable = kNoHold;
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
    std::visit(
        [&]<class Parts>(Parts& each) {
            if constexpr (std::is_same_v<Parts, PvSmartPtr<PvDbEntity>>) {
                m_batch->entities.push_back(std::move(each));
                m_batch->add(Batch::Kind::Made, m_batch->entities.size() - 1, properties, group, urls, offset,
                             [&]() noexcept {
                                 each = std::move(m_batch->entities.back());
                                 m_batch->entities.pop_back();
                             });
            } else if constexpr (std::is_same_v<Parts, W2dTextParts>) {
                addText(std::move(each), properties, group, urls, offset);
            } else {
                m_batch->polylines.push_back(std::move(each));
                m_batch->add(Batch::Kind::Polyline, m_batch->polylines.size() - 1, properties, group, urls, offset,
                             [&]() noexcept { m_batch->polylines.pop_back(); });
            }
        },
        parts);
}

void W2dEntityAppender::handOver(W2dTextParts&& text, const PvDbEntity* properties, PvDbGroup* group,
                                 std::span<const W2dUrlItem> urls, std::size_t offset)
{
    makeRoom();
    addText(std::move(text), properties, group, urls, offset);
}

W2dEntityAppender::Text& W2dEntityAppender::handOverText(const TextFormat& format, PvString&& contents,
                                                         const PvDbEntity* properties, PvDbGroup* group,
                                                         std::span<const W2dUrlItem> urls, std::size_t offset)
{
    makeRoom();
    return addText(format, std::move(contents), properties, group, urls, offset);
}

void W2dEntityAppender::addText(W2dTextParts&& text, const PvDbEntity* properties, PvDbGroup* group,
                                std::span<const W2dUrlItem> urls, std::size_t offset)
{
    Text& kept = addText({text.height, text.rotation, text.textStyle}, std::move(text.contents), properties, group,
                         urls, offset);
    kept.ascii = text.ascii;
    kept.location = text.location;
    kept.descent = text.descent;
}

W2dEntityAppender::Text& W2dEntityAppender::addText(const TextFormat& format, PvString&& contents,
                                                    const PvDbEntity* properties, PvDbGroup* group,
                                                    std::span<const W2dUrlItem> urls, std::size_t offset)
{
    const std::size_t index = m_batch->keepText(format, std::move(contents));
    m_batch->add(Batch::Kind::Text, index, properties, group, urls, offset,
                 [&]() noexcept { m_batch->texts.pop_back(); });
    return m_batch->texts[index];
}

void W2dEntityAppender::sendBatch()
{
    if (m_batch->slots.empty())
        return;
    const std::size_t sent = m_batch->slots.size();
    // The next batch first, so that a failure keeps this one: the spare that the threads were done with first, once
    // enough have followed it, or a new one.
    BatchPtr next;
    {
        const std::lock_guard lock(m_mutex);
        if (m_spares.size() > kSpareAge) {
            next = std::move(m_spares.front());
            m_spares.erase(m_spares.begin());
        }
    }
    if (next)
        next->restart();
    else
        next = std::make_unique<Batch>();
    m_batch->number = m_sentBatches;
    {
        const std::lock_guard lock(m_mutex);
        m_making.queue.reserve(m_making.queue.size() + 1);
        // Every batch not yet handed on may come to wait for one before it.
        m_madeEarly.reserve(m_sentBatches + 1 - m_nextMade);
        m_making.queue.push_back(std::exchange(m_batch, std::move(next)));
        changed();
    }
    m_sentSinceSettle += sent;
    ++m_sentBatches;
    m_making.ready.notify_one();
}

bool W2dEntityAppender::idle() const
{
    return m_making.queue.empty() && m_makers == 0 && m_madeEarly.empty() && m_held.empty() &&
           m_appending.queue.empty() && !m_appending.busy;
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
    const PvScopeExit lifting([&] { liftHold(); });
    std::exchange(m_caughtUp, {})();
}

void W2dEntityAppender::liftHold() noexcept
{
    {
        const std::lock_guard lock(m_mutex);
        m_appendable = kNoHold;
        // The appending thread has done every batch before the hold, and its queue is empty: the held ones join it
        // now, before a next hold could keep them back.
        if (m_appending.queue.empty())
            std::swap(m_appending.queue, m_held);
        changed();
    }
    m_appending.ready.notify_one();
}

void W2dEntityAppender::waitAndReleaseHold()
{
    {
        std::unique_lock lock(m_mutex);
        helpUntil(lock, [&] { return m_appendedBatches.load(std::memory_order_relaxed) == m_heldFrom; });
    }
    releaseHold();
}

void W2dEntityAppender::holdUntilCaughtUp(std::function<void()> caughtUp)
{
    if (m_caughtUp)
        waitAndReleaseHold();
    sendBatch();
    {
        const std::lock_guard lock(m_mutex);
        m_appendable = m_sentBatches;
        changed();
    }
    m_heldFrom = m_sentBatches;
    m_caughtUp = std::move(caughtUp);
}

std::vector<W2dEntityAppender::Refusal> W2dEntityAppender::settle()
{
    if (m_caughtUp)
        waitAndReleaseHold();
    sendBatch();
    restartBatches();
    std::unique_lock lock(m_mutex);
    helpUntil(lock, [&] { return idle(); });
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
        for (int spins = 1; !moved; ++spins) {
            pauseBriefly();
            moved = m_changes.load(std::memory_order_acquire) != seen;
            if (!moved && spins % kSpinsPerLook == 0) {
                if (std::chrono::steady_clock::now() >= until)
                    break;
                std::this_thread::yield();
            }
        }
        lock.lock();
        if (!moved)
            return condition.wait(lock, ready);
    }
}

template <class Ready>
void W2dEntityAppender::helpUntil(std::unique_lock<std::mutex>& lock, Ready ready)
{
    const auto makeable = [&] { return hasMakeable(); };
    const auto appendable = [&] { return !m_appending.busy && hasAppendable(); };
    std::vector<BatchPtr> batches;
    while (!ready()) {
        if (makeable()) {
            makeTaken(takeMakeable(), lock);
        } else if (appendable()) {
            batches = takeAppendable();
            appendTaken(batches, lock);
        } else {
            waitUntil(m_done, lock, [&] { return ready() || makeable() || appendable(); });
        }
    }
}

W2dEntityAppender::BatchPtr W2dEntityAppender::takeMakeable()
{
    ++m_makers;
    BatchPtr batch = std::move(m_making.queue.front());
    m_making.queue.erase(m_making.queue.begin());
    return batch;
}

std::vector<W2dEntityAppender::BatchPtr> W2dEntityAppender::takeAppendable()
{
    // The queue fills only while none are held back: the held ones come after all that it holds.
    if (m_appending.queue.empty())
        std::swap(m_appending.queue, m_held);
    m_appending.busy = true;
    return std::exchange(m_appending.queue, {});
}

void W2dEntityAppender::make(Batch& batch) noexcept
{
    // Reserved for a full batch: the made entities need no room of their own.
    batch.made.resize(batch.slots.size());
    for (std::size_t i = 0; i < batch.slots.size(); ++i) {
        const Batch::Slot& slot = batch.slots[i];
        if (slot.kind == Batch::Kind::Made) {
            batch.made[i] = std::move(batch.entities[slot.index]);
            continue;
        }
        try {
            PvSmartPtr<PvDbEntity> entity = slot.kind == Batch::Kind::Text
                                                ? PvSmartPtr<PvDbEntity>(w2dMakeText(batch.textParts(slot.index)))
                                                : w2dMakePolyline(std::move(batch.polylines[slot.index]));
            entity->copyPropertiesFrom(*batch.contexts[slot.context].properties);
            batch.made[i] = std::move(entity);
        } catch (...) {
            try {
                batch.unmade.push_back({i, std::current_exception()});
            } catch (...) {
                // No room to keep it: neither this entry nor any after it is appended, and the failure comes out of the
                // next settle. The entities that the caller made still go to the appending thread to let go of.
                batch.unkept = i;
                batch.unkeptFailure = std::current_exception();
                for (std::size_t rest = i + 1; rest < batch.slots.size(); ++rest)
                    if (batch.slots[rest].kind == Batch::Kind::Made)
                        batch.made[rest] = std::move(batch.entities[batch.slots[rest].index]);
                return;
            }
        }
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
    const PvScopeExit leaving([&] { leave(m_making, lock); });
    for (;;) {
        waitUntil(m_making.ready, lock, [&] { return hasMakeable() || m_stopping; });
        if (!hasMakeable())
            return;
        makeTaken(takeMakeable(), lock);
    }
}

void W2dEntityAppender::makeTaken(BatchPtr batch, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    make(*batch);
    lock.lock();
    --m_makers;
    m_madeBatches.fetch_add(1, std::memory_order_relaxed);
    handOnMade(std::move(batch));
    changed();
    // The appending thread also waits for this one's end.
    m_appending.ready.notify_one();
    m_done.notify_one();
}

void W2dEntityAppender::handOnMade(BatchPtr batch) noexcept
{
    if (batch->number != m_nextMade) {
        m_madeEarly.push_back(std::move(batch));
        return;
    }
    handOn(std::move(batch));
    for (auto next = m_madeEarly.begin(); next != m_madeEarly.end();) {
        if ((*next)->number != m_nextMade) {
            ++next;
            continue;
        }
        handOn(std::move(*next));
        m_madeEarly.erase(next);
        next = m_madeEarly.begin();
    }
}

void W2dEntityAppender::handOn(BatchPtr batch) noexcept
{
    ++m_nextMade;
    try {
        // Behind those held back, once one is.
        const bool held = batch->number >= m_appendable || !m_held.empty();
        (held ? m_held : m_appending.queue).push_back(std::move(batch));
    } catch (...) {
        // The batch is lost, and the appending thread appends nothing after it; it counts as done with, so that no
        // hold waits for it.
        if (!m_failure)
            m_failure = std::current_exception();
        m_appendedBatches.fetch_add(1, std::memory_order_release);
    }
}

W2dEntityAppender::Joined W2dEntityAppender::joinRun(const Batch& batch, std::size_t first, std::size_t unmade) const
{
    std::size_t end = first;
    while (end < std::min({batch.slots.size(), batch.unkept, unmade}))
        if (batch.contexts[batch.slots[end++].context].urls != Batch::kNoUrls)
            break;
    const std::span<const PvSmartPtr<PvDbEntity>> run(batch.made.data() + first, end - first);
    try {
        m_joinBlock(run);
    } catch (const PvError&) {
        const auto refused = std::find_if(run.begin(), run.end(), [](const auto& entity) { return !entity->isDBRO(); });
        if (refused == run.end())
            throw;
        const std::size_t slot = first + static_cast<std::size_t>(refused - run.begin());
        return {slot, slot, std::current_exception()};
    }
    return {end};
}

void W2dEntityAppender::append(Batch& batch, std::exception_ptr& failure, std::vector<Refusal>& refusals)
{
    auto unmade = batch.unmade.begin();
    Joined joined;
    for (std::size_t i = 0; i < batch.slots.size(); ++i) {
        const Batch::Slot& slot = batch.slots[i];
        if (i == batch.unkept && !failure)
            failure = batch.unkeptFailure;
        if (!failure) {
            // The outer handler allocates nothing, and so keeps also what keeping a refusal throws.
            try {
                try {
                    if (unmade != batch.unmade.end() && unmade->slot == i)
                        std::rethrow_exception((unmade++)->exception);
                    if (i == joined.refused)
                        std::rethrow_exception(std::exchange(joined.refusal, {}));
                    if (m_joinBlock && i >= joined.end)
                        joined = joinRun(batch, i, unmade == batch.unmade.end() ? SIZE_MAX : unmade->slot);
                    if (i == joined.refused)
                        std::rethrow_exception(std::exchange(joined.refusal, {}));
                    const Batch::Context& context = batch.contexts[slot.context];
                    m_append(*batch.made[i], Entry{context.group, batch.urlsOf(context), slot.offset});
                } catch (const PvError& error) {
                    refusals.push_back({slot.offset, error.description()});
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // The last reference closes the entity here, on the thread that touches the database.
        batch.made[i] = nullptr;
    }
    batch.made.clear();
    batch.unmade.clear();
    batch.unkept = SIZE_MAX;
    batch.unkeptFailure = nullptr;
}

void W2dEntityAppender::keepSpares(std::vector<BatchPtr>& batches) noexcept
{
    try {
        m_spares.reserve(m_spares.size() + batches.size());
    } catch (const std::bad_alloc&) {
        // The spares only spare the caller's allocations: those that find no room are freed.
    }
    for (BatchPtr& batch : batches) {
        if (m_spares.size() == m_spares.capacity())
            return;
        m_spares.push_back(std::move(batch));
    }
}

void W2dEntityAppender::runAppending()
{
    std::unique_lock lock(m_mutex);
    std::vector<BatchPtr> batches;
    // What the other workers make is handed on before they end.
    const auto ended = [&] { return m_stopping && m_making.queue.empty() && m_makers == 0 && m_madeEarly.empty(); };
    const auto appendable = [&] { return !m_appending.busy && hasAppendable(); };
    const PvScopeExit leaving([&] { leave(m_appending, lock); });
    for (;;) {
        waitUntil(m_appending.ready, lock, [&] { return appendable() || hasMakeable() || ended(); });
        if (appendable()) {
            batches = takeAppendable();
            appendTaken(batches, lock);
        } else if (hasMakeable()) {
            // With nothing to append, it makes the next batch beside the making thread, and appends its entities
            // while its own core still holds them.
            makeTaken(takeMakeable(), lock);
        } else if (!appendable() && ended()) {
            return;
        }
    }
}

void W2dEntityAppender::appendTaken(std::vector<BatchPtr>& batches, std::unique_lock<std::mutex>& lock)
{
    std::exception_ptr failure = m_failure;
    lock.unlock();
    std::vector<Refusal> refusals;
    for (BatchPtr& batch : batches)
        append(*batch, failure, refusals);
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
    // The appending thread waits for the caller that appended in its place.
    m_appending.ready.notify_one();
    m_done.notify_one();
}
