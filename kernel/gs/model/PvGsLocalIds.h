/// The small numbers by which one model knows its views, and indexes what it keeps for each.
#pragma once

#include "kernel/gs/PvSlotManager.h"
#include "kernel/runtime/PvRxObject.h"

#include <optional>

class PvGsView;

/// Shared by the model and the views that have a number, since either may end first.
class PvGsLocalIds : public PvRxObject
{
public:
    /// The view's number. One that has none yet takes that of `baseView`, that of a view with which it shares its
    /// viewport number, or a new one.
    std::int32_t localViewportId(PvGsView& view, const PvGsView* baseView = nullptr);
    std::optional<std::int32_t> localId(const PvGsView* view) const;
    std::int32_t maxLocalId() const { return std::max(m_numbers.limit() - 1, 0); }
    /// Frees the view's number unless another has it too.
    void removeView(const PvGsView& view);

private:
    struct Entry {
        const PvGsView* view;
        std::int32_t id;
    };

    std::int32_t chooseId(const PvGsView& view, const PvGsView* baseView);

    PvArray<Entry> m_entries;
    PvSlotManager m_numbers;
};
