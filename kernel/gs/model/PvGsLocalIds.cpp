#include "kernel/gs/model/PvGsLocalIds.h"

#include "kernel/gs/PvGsView.h"

std::optional<std::int32_t> PvGsLocalIds::localId(const PvGsView* view) const
{
    for (const Entry& entry : m_entries) {
        if (entry.view == view)
            return entry.id;
    }
    return std::nullopt;
}

std::int32_t PvGsLocalIds::localViewportId(PvGsView& view, const PvGsView* baseView)
{
    if (const std::optional<std::int32_t> known = localId(&view))
        return *known;

    m_entries.push_back({&view, chooseId(view, baseView)});
    view.m_localIds.push_back(this);
    return m_entries.back().id;
}

std::int32_t PvGsLocalIds::chooseId(const PvGsView& view, const PvGsView* baseView)
{
    if (const std::optional<std::int32_t> ofBase = localId(baseView))
        return *ofBase;
    for (const Entry& entry : m_entries) {
        if (entry.view->sharesViewportNumber(view) || view.sharesViewportNumber(*entry.view))
            return entry.id;
    }
    return m_numbers.take();
}

void PvGsLocalIds::removeView(const PvGsView& view)
{
    const std::optional<std::int32_t> id = localId(&view);
    if (!id)
        return;
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.view == &view; });
    if (std::none_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.id == *id; }))
        m_numbers.giveBack(*id);
}
