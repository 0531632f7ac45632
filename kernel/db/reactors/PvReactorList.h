/// A list of listeners that may change while they are being notified.
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

/// `Pointer` is a plain or a counted pointer. A change makes a new list, so a notification allocates nothing.
template <class Pointer>
class PvReactorList
{
public:
    std::span<const Pointer> items() const { return m_items ? *m_items : std::span<const Pointer>(); }
    bool empty() const { return items().empty(); }
    bool contains(const Pointer& reactor) const { return indexOf(reactor) < items().size(); }

    /// A reactor that is added twice is called twice.
    void add(Pointer reactor)
    {
        auto changed = copy();
        changed->push_back(std::move(reactor));
        m_items = std::move(changed);
    }

    /// Removes the first occurrence, if there is one.
    void remove(const Pointer& reactor)
    {
        if (!contains(reactor))
            return;
        auto changed = copy();
        changed->erase(changed->begin() + indexOf(reactor));
        m_items = std::move(changed);
    }

    /// Calls `call(reactor)` in the order of addition. One removed meanwhile is skipped; one added has to wait.
    template <class Call>
    void notify(const Call& call) const
    {
        if (empty())
            return;
        if (items().size() == 1) {
            // Nothing can change a list of one before its only call, so it needs no snapshot: the copy of the pointer
            // keeps the reactor alive should the call remove it.
            const Pointer only = items().front();
            call(*only);
            return;
        }
        const auto snapshot = m_items;
        for (const Pointer& reactor : *snapshot) {
            if (m_items == snapshot || contains(reactor))
                call(*reactor);
        }
    }

private:
    std::size_t indexOf(const Pointer& reactor) const
    {
        const auto list = items();
        return std::find(list.begin(), list.end(), reactor) - list.begin();
    }

    auto copy() const { return std::make_shared<std::vector<Pointer>>(items().begin(), items().end()); }

    std::shared_ptr<const std::vector<Pointer>> m_items;
};
