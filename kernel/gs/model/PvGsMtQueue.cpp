#include "kernel/gs/model/PvGsMtQueue.h"

#include <algorithm>

namespace {

/// The order after `order`, or none past the end of the list.
std::optional<std::size_t> following(const PvGsMtNodeList& list, std::size_t order)
{
    return order + 1 < list.size() ? std::optional(order + 1) : std::nullopt;
}

} // namespace

void PvGsMtQueueNodesBase::giveState(PvGsMtTake& take, bool handOver)
{
    take.list = &m_list;
    take.state = handOver ? std::move(m_state) : m_state;
}

PvGsMtQueueNodes::PvGsMtQueueNodes(const PvGsMtNodeList& list, PvSmartPtr<PvGsUpdateState> state, std::size_t first,
                                   std::ptrdiff_t count, bool noSplit)
    : PvGsMtQueueNodesBase(list, std::move(state), std::nullopt, noSplit)
{
    const std::size_t available = first < list.size() ? list.size() - first : 0;
    m_remaining = count < 0 ? available : std::min(available, static_cast<std::size_t>(count));
    if (m_remaining > 0)
        m_head = first;
}

bool PvGsMtQueueNodes::isDone() const
{
    const std::lock_guard lock(m_lock);
    return m_remaining == 0;
}

PvGsUpdateState* PvGsMtQueueNodes::state() const
{
    const std::lock_guard lock(m_lock);
    return m_state.get();
}

std::size_t PvGsMtQueueNodes::remaining() const
{
    const std::lock_guard lock(m_lock);
    return m_remaining;
}

void PvGsMtQueueNodes::clear()
{
    const std::lock_guard lock(m_lock);
    m_state.reset();
    m_remaining = 0;
    m_head.reset();
}

std::optional<std::size_t> PvGsMtQueueNodes::takeNode()
{
    const auto advance = [this] {
        --m_remaining;
        m_head = m_remaining > 0 ? following(m_list, *m_head) : std::nullopt;
        if (!m_head)
            m_remaining = 0;
    };
    const auto skipSingleThread = [&] {
        while (m_remaining > 0 && m_head && m_list.isSingleThread(*m_head))
            advance();
    };
    skipSingleThread();
    if (m_remaining == 0 || !m_head)
        return std::nullopt;
    const std::size_t node = *m_head;
    advance();
    skipSingleThread();
    return node;
}

bool PvGsMtQueueNodes::next(PvGsMtTake& take)
{
    const std::lock_guard lock(m_lock);
    take.node = m_remaining > 0 ? takeNode() : std::nullopt;
    const bool isExhausted = m_remaining == 0;
    if (isExhausted)
        m_head.reset();
    giveState(take, isExhausted);
    return isExhausted;
}

bool PvGsMtQueueNodes::split(std::size_t& wanted, PvSmartPtr<PvGsMtQueueItem>& out)
{
    const std::lock_guard lock(m_lock);
    if (!isSplittable())
        return false;
    const std::size_t given = std::min(wanted, m_remaining);
    if (given == 0)
        return false;
    if (wanted < m_remaining) {
        const std::size_t kept = m_remaining - given;
        out = pvCreate<PvGsMtQueueNodes>(m_list, m_state, *m_head + kept, static_cast<std::ptrdiff_t>(given));
        m_remaining = kept;
    } else {
        out = PvSmartPtr<PvGsMtQueueItem>(this);
    }
    wanted -= given;
    return true;
}

PvGsMtQueueNodesDyn::PvGsMtQueueNodesDyn(const PvGsMtNodeList& list, PvSmartPtr<PvGsUpdateState> state,
                                         std::size_t first, std::size_t count, bool isFinal)
    : PvGsMtQueueNodes(list, std::move(state), first, static_cast<std::ptrdiff_t>(count), true), m_isOpen(!isFinal)
{}

bool PvGsMtQueueNodesDyn::isDone() const
{
    return !isOpen() && PvGsMtQueueNodes::isDone();
}

void PvGsMtQueueNodesDyn::notifyArrival()
{
    m_hasArrived.store(true, std::memory_order_release);
    m_arrival.notify_all();
}

void PvGsMtQueueNodesDyn::close()
{
    const std::lock_guard lock(m_lock);
    m_isOpen.store(false, std::memory_order_release);
    notifyArrival();
}

void PvGsMtQueueNodesDyn::clear()
{
    close();
    PvGsMtQueueNodes::clear();
}

bool PvGsMtQueueNodesDyn::next(PvGsMtTake& take)
{
    std::unique_lock lock(m_lock);
    for (;;) {
        take.node = m_remaining > 0 ? takeNode() : std::nullopt;
        const bool isEmptied = m_remaining == 0;
        if (take.node || !isOpen()) {
            const bool isExhausted = isEmptied && !isOpen();
            giveState(take, isExhausted);
            return isExhausted;
        }
        if (!take.mayWait)
            return false;
        // Open and empty: the producer has more to come, or closes the run as it leaves. A consumer sleeps until
        // then rather than spin.
        m_hasArrived.store(false, std::memory_order_release);
        m_arrival.wait(lock, [this] { return m_hasArrived.load(std::memory_order_acquire) || !isOpen(); });
    }
}

void PvGsMtQueueNodesDyn::append(std::size_t first, std::size_t count, std::size_t linked, bool isFinal)
{
    const std::lock_guard lock(m_lock);
    if (!isOpen())
        return;
    if (m_remaining == 0) {
        m_head = count > 0 && first < m_list.size() ? std::optional(first) : std::nullopt;
        m_remaining = m_head ? std::min(count, m_list.size() - first) : 0;
    } else {
        m_remaining = std::min(m_remaining + linked, m_list.size() - *m_head);
    }
    if (isFinal)
        m_isOpen.store(false, std::memory_order_release);
    notifyArrival();
}

bool PvGsMtQueueNodesDyn::splitRest(std::size_t parts, std::size_t keep, std::size_t minimum,
                                    PvArray<PvSmartPtr<PvGsMtQueueItem>>& out)
{
    const std::lock_guard lock(m_lock);
    if (parts == 0 || !m_head || keep + parts * minimum >= m_remaining)
        return false;
    const std::size_t rest = m_remaining - keep;
    std::size_t at = *m_head + keep;
    m_remaining = keep;
    if (keep == 0)
        m_head.reset();
    for (std::size_t part = 0; part < parts; ++part) {
        const std::size_t length = rest / parts + (part < rest % parts ? 1 : 0);
        out.push_back(pvCreate<PvGsMtQueueNodes>(m_list, m_state, at, static_cast<std::ptrdiff_t>(length)));
        at += length;
    }
    return true;
}

PvGsStNodes::PvGsStNodes(const PvGsMtNodeList& list, PvSmartPtr<PvGsUpdateState> state, std::size_t first)
    : PvGsMtQueueNodesBase(list, std::move(state), std::nullopt, true)
{
    m_head = nextSingleThread(first);
}

std::optional<std::size_t> PvGsStNodes::nextSingleThread(std::size_t from) const
{
    for (std::size_t order = from; order < m_list.size(); ++order) {
        if (m_list.isSingleThread(order))
            return order;
    }
    return std::nullopt;
}

void PvGsStNodes::clear()
{
    m_state.reset();
    m_head.reset();
}

bool PvGsStNodes::next(PvGsMtTake& take)
{
    take.node = m_head;
    if (m_head)
        m_head = nextSingleThread(*m_head + 1);
    const bool isExhausted = !m_head;
    giveState(take, isExhausted);
    return isExhausted;
}

void PvGsMtQueueStates::add(PvSmartPtr<PvGsUpdateState> state)
{
    const std::lock_guard lock(m_lock);
    m_states.push_back(std::move(state));
}

bool PvGsMtQueueStates::isDone() const
{
    const std::lock_guard lock(m_lock);
    return m_states.empty();
}

std::size_t PvGsMtQueueStates::remaining() const
{
    const std::lock_guard lock(m_lock);
    return m_states.size();
}

PvGsUpdateState* PvGsMtQueueStates::state() const
{
    const std::lock_guard lock(m_lock);
    return m_states.size() == 1 ? m_states.front().get() : nullptr;
}

bool PvGsMtQueueStates::next(PvGsMtTake& take)
{
    const std::lock_guard lock(m_lock);
    take.node.reset();
    if (!m_states.empty()) {
        take.state = std::move(m_states.back());
        m_states.pop_back();
    }
    return m_states.empty();
}

bool PvGsMtQueueStates::split(std::size_t& wanted, PvSmartPtr<PvGsMtQueueItem>& out)
{
    const std::lock_guard lock(m_lock);
    if (!isSplittable())
        return false;
    const std::size_t given = std::min(wanted, m_states.size());
    if (given == 0)
        return false;
    if (wanted < m_states.size()) {
        auto* target = dynamic_cast<PvGsMtQueueStates*>(out.get());
        if (!target) {
            out = pvCreate<PvGsMtQueueStates>();
            target = static_cast<PvGsMtQueueStates*>(out.get());
        }
        const auto moved = m_states.end() - static_cast<std::ptrdiff_t>(given);
        {
            const std::lock_guard targetLock(target->m_lock);
            std::move(moved, m_states.end(), std::back_inserter(target->m_states));
        }
        m_states.erase(moved, m_states.end());
    } else {
        out = PvSmartPtr<PvGsMtQueueItem>(this);
    }
    wanted -= given;
    return true;
}

void PvGsMtQueue::insert(PvSmartPtr<PvGsMtQueueItem> item, bool atFront)
{
    const std::lock_guard lock(m_lock);
    m_items.insert(atFront ? m_items.begin() : m_items.end(), std::move(item));
    m_isChanged = true;
}

void PvGsMtQueue::insertSingleThread(PvSmartPtr<PvGsMtQueueItem> item)
{
    const std::lock_guard lock(m_lock);
    const auto behind = std::find_if(m_items.begin(), m_items.end(),
                                     [](const PvSmartPtr<PvGsMtQueueItem>& held) { return !held->isSingleThread(); });
    m_items.insert(behind, std::move(item));
    m_isChanged = true;
}

bool PvGsMtQueue::isEmpty() const
{
    const std::lock_guard lock(m_lock);
    return m_items.empty();
}

std::size_t PvGsMtQueue::size() const
{
    const std::lock_guard lock(m_lock);
    return m_items.size();
}

bool PvGsMtQueue::isChanged() const
{
    const std::lock_guard lock(m_lock);
    return m_isChanged;
}

void PvGsMtQueue::reset()
{
    const std::lock_guard lock(m_lock);
    m_items.clear();
    m_isChanged = false;
}

PvSmartPtr<PvGsMtQueueItem> PvGsMtQueue::first() const
{
    const std::lock_guard lock(m_lock);
    return m_items.empty() ? nullptr : m_items.front();
}

void PvGsMtQueue::removeFirstEntry(const PvGsMtQueueItem& item)
{
    const std::lock_guard lock(m_lock);
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&](const PvSmartPtr<PvGsMtQueueItem>& held) { return held.get() == &item; });
    if (found != m_items.end())
        m_items.erase(found);
}

void PvGsMtQueue::remove(const PvGsMtQueueItem& item)
{
    const_cast<PvGsMtQueueItem&>(item).clear();
    removeFirstEntry(item);
}

bool PvGsMtQueue::nextJob(PvGsMtJob& job, bool mayWait)
{
    for (;;) {
        // Counted, so that another thread that removes it meanwhile leaves it alive here.
        const PvSmartPtr<PvGsMtQueueItem> item = first();
        if (!item)
            return false;
        PvGsMtTake take{.mayWait = mayWait};
        const bool isExhausted = item->next(take);
        if (!take.node && !take.state) {
            if (!item->isDone())
                return false;
            remove(*item);
            continue;
        }
        job.node = take.node;
        job.list = take.list;
        job.isContinuation = !take.node && !item->isNodeItem();
        job.state = std::move(take.state);
        if (isExhausted)
            remove(*item);
        return true;
    }
}

std::optional<std::size_t> PvGsMtQueue::nextNodeOfState(const PvGsUpdateState& state, const PvGsMtNodeList** list)
{
    const PvSmartPtr<PvGsMtQueueItem> item = first();
    if (!item || !item->isNodeItem() || item->state() != &state)
        return std::nullopt;
    PvGsMtTake take;
    if (item->next(take))
        remove(*item);
    if (list)
        *list = take.list;
    return take.node;
}

std::size_t PvGsMtQueue::dropStateItem(const PvGsUpdateState& state)
{
    const PvSmartPtr<PvGsMtQueueItem> item = first();
    if (!item || !item->isNodeItem() || item->state() != &state)
        return 0;
    const std::size_t dropped = item->remaining();
    remove(*item);
    return dropped;
}

bool PvGsMtQueue::collectSplittable(PvArray<PvSmartPtr<PvGsMtQueueItem>>& list) const
{
    const std::lock_guard lock(m_lock);
    const std::size_t before = list.size();
    for (const PvSmartPtr<PvGsMtQueueItem>& item : m_items) {
        if (item->isSplittable() && item->remaining() != 0)
            list.push_back(item);
    }
    return list.size() != before;
}

bool PvGsMtQueue::takeLiveItems(const PvGsMtQueue& source, bool atFront)
{
    if (&source == this)
        return false;
    const std::lock_guard sourceLock(source.m_lock);
    PvArray<PvSmartPtr<PvGsMtQueueItem>> live;
    for (const PvSmartPtr<PvGsMtQueueItem>& item : source.m_items) {
        if (!item->isDone())
            live.push_back(item);
    }
    if (live.empty())
        return false;
    const std::lock_guard lock(m_lock);
    m_items.insert(atFront ? m_items.begin() : m_items.end(), live.begin(), live.end());
    m_isChanged = true;
    return true;
}

std::size_t pvGsMtCutIntoRuns(const PvGsMtNodeList& list, const PvSmartPtr<PvGsUpdateState>& state, std::size_t first,
                              std::size_t count, std::size_t parts, bool noSplit,
                              PvArray<PvSmartPtr<PvGsMtQueueItem>>& out)
{
    std::size_t made = 0;
    std::size_t at = first;
    for (std::size_t part = 0; part < parts; ++part) {
        const std::size_t wanted = count / parts + (part < count % parts ? 1 : 0);
        const std::size_t length = at < list.size() ? std::min(wanted, list.size() - at) : 0;
        if (length == 0)
            break;
        out.push_back(pvCreate<PvGsMtQueueNodes>(list, state, at, static_cast<std::ptrdiff_t>(length), noSplit));
        at += length;
        ++made;
    }
    return made;
}
