#include "kernel/gs/transients/PvGsTransientManager.h"

#include "kernel/gi/PvGiDrawable.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"

#include <algorithm>
#include <limits>
#include <set>

namespace {

/// The kind of transient that each drawing mode's model draws.
constexpr std::array<int, PvGsTransientManager::kModeCount> kTransientKinds{0, 1, 2, 3, 5, 6};

} // namespace

PvGsTransientManager::~PvGsTransientManager() = default;

PvArray<std::int32_t> PvGsTransientManager::viewportsOf(std::span<const std::int32_t> asked) const
{
    if (!asked.empty())
        return PvArray<std::int32_t>(asked.begin(), asked.end());
    PvArray<std::int32_t> all;
    for (const PvSmartPtr<PvGsView>& view : m_device.views()) {
        const std::int32_t number = view->clientViewInfo().viewportId;
        if (number != -1 && std::find(all.begin(), all.end(), number) == all.end())
            all.push_back(number);
    }
    return all;
}

PvGsView* PvGsTransientManager::viewOf(std::int32_t viewport) const
{
    const auto& views = m_device.views();
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        if ((*view)->clientViewInfo().viewportId == viewport)
            return view->get();
    }
    return nullptr;
}

PvGsModel& PvGsTransientManager::modelFor(std::uint32_t mode)
{
    Mode& record = m_modes[mode];
    if (!record.model) {
        record.model = m_device.createModel();
        if (auto* base = dynamic_cast<PvGsBaseModel*>(record.model.get()))
            base->setTransientKind(kTransientKinds[mode]);
    }
    return *record.model;
}

bool PvGsTransientManager::addDrawable(PvGiDrawable* drawable, std::uint32_t mode, std::int32_t subMode,
                                       std::span<const std::int32_t> viewports)
{
    if (mode >= kModeCount || !drawable)
        return false;
    DrawableRecord& record = m_drawables[drawable];
    if (!record.drawable)
        record.drawable = PvSmartPtr<PvGiDrawable>(drawable);

    for (const std::int32_t viewport : viewportsOf(viewports)) {
        const Placement placement{viewport, mode, subMode};
        if (std::find(record.placements.begin(), record.placements.end(), placement) != record.placements.end())
            continue;
        SubModes& subModes = m_modes[mode].viewports[viewport];
        subModes[subMode].push_back(drawable);
        record.placements.push_back(placement);

        PvGsView* view = viewOf(viewport);
        if (!view)
            continue;
        PvGsModel& model = modelFor(mode);
        view->add(*drawable, &model);
        const auto higher = subModes.upper_bound(subMode);
        if (higher != subModes.end() && !higher->second.empty())
            view->placeBefore(*drawable, *higher->second.front(), &model);
    }
    return true;
}

void PvGsTransientManager::unlist(PvGiDrawable* drawable, const Placement& placement)
{
    Mode& mode = m_modes[placement.mode];
    const auto viewport = mode.viewports.find(placement.viewport);
    if (viewport == mode.viewports.end())
        return;
    const auto subMode = viewport->second.find(placement.subMode);
    if (subMode != viewport->second.end()) {
        std::list<PvGiDrawable*>& listed = subMode->second;
        const auto found = std::find(listed.begin(), listed.end(), drawable);
        if (found != listed.end())
            listed.erase(found);
        if (listed.empty())
            viewport->second.erase(subMode);
    }
    if (viewport->second.empty())
        mode.viewports.erase(viewport);
}

void PvGsTransientManager::releaseIfEmpty(std::uint32_t mode)
{
    if (m_modes[mode].viewports.empty())
        m_modes[mode].model.reset();
}

bool PvGsTransientManager::eraseDrawable(PvGiDrawable* drawable, std::span<const std::int32_t> viewports)
{
    if (!drawable)
        return false;
    const auto found = m_drawables.find(drawable);
    if (found == m_drawables.end())
        return true;
    const PvArray<std::int32_t> asked = viewportsOf(viewports);
    PvArray<Placement>& placements = found->second.placements;
    for (std::size_t i = placements.size(); i-- > 0;) {
        const Placement placement = placements[i];
        if (std::find(asked.begin(), asked.end(), placement.viewport) == asked.end())
            continue;
        unlist(drawable, placement);
        releaseIfEmpty(placement.mode);
        if (PvGsView* view = viewOf(placement.viewport))
            view->erase(*drawable);
        placements.removeAt(i);
    }
    if (placements.empty())
        m_drawables.erase(found);
    return true;
}

bool PvGsTransientManager::eraseSubMode(std::uint32_t mode, std::int32_t subMode,
                                        std::span<const std::int32_t> viewports)
{
    if (mode >= kModeCount)
        return false;
    for (const std::int32_t viewport : viewportsOf(viewports)) {
        const auto subModes = m_modes[mode].viewports.find(viewport);
        if (subModes == m_modes[mode].viewports.end())
            continue;
        const auto listed = subModes->second.find(subMode);
        if (listed == subModes->second.end())
            continue;
        PvGsView* view = viewOf(viewport);
        const Placement placement{viewport, mode, subMode};
        for (PvGiDrawable* drawable : listed->second) {
            if (view)
                view->erase(*drawable);
            const auto record = m_drawables.find(drawable);
            if (record == m_drawables.end())
                continue;
            PvArray<Placement>& placements = record->second.placements;
            placements.erase(std::remove(placements.begin(), placements.end(), placement), placements.end());
            if (placements.empty())
                m_drawables.erase(record);
        }
        subModes->second.erase(listed);
        if (subModes->second.empty())
            m_modes[mode].viewports.erase(subModes);
    }
    releaseIfEmpty(mode);
    return true;
}

void PvGsTransientManager::updateDrawable(PvGiDrawable* drawable, std::span<const std::int32_t> viewports)
{
    if (!drawable)
        return;
    const auto found = m_drawables.find(drawable);
    if (found == m_drawables.end())
        return;
    const PvArray<std::int32_t> asked = viewportsOf(viewports);
    std::set<PvGsModel*> models;
    std::set<std::int32_t> views;
    for (const Placement& placement : found->second.placements) {
        if (std::find(asked.begin(), asked.end(), placement.viewport) == asked.end())
            continue;
        if (PvGsModel* model = m_modes[placement.mode].model.get())
            models.insert(model);
        else
            views.insert(placement.viewport);
    }
    for (PvGsModel* model : models)
        model->onModified(*drawable);
    for (const std::int32_t viewport : views) {
        if (PvGsView* view = viewOf(viewport))
            view->invalidate();
    }
}

bool PvGsTransientManager::childAdded(PvGiDrawable* parent, PvGiDrawable* child)
{
    childModified(parent, child);
    return true;
}

bool PvGsTransientManager::childErased(PvGiDrawable* parent, PvGiDrawable* child)
{
    childModified(parent, child);
    return true;
}

void PvGsTransientManager::childModified(PvGiDrawable*, PvGiDrawable* child)
{
    updateDrawable(child);
}

PvGsTransientManager::SubModeSearch PvGsTransientManager::findFreeSubMode(std::uint32_t mode, std::int32_t& subMode,
                                                                          std::span<const std::int32_t> viewports) const
{
    if (mode >= kModeCount)
        return SubModeSearch::Failed;
    const PvArray<std::int32_t> asked = viewportsOf(viewports);
    const auto usedIn = [&](std::int32_t viewport) -> const SubModes* {
        const auto found = m_modes[mode].viewports.find(viewport);
        return found == m_modes[mode].viewports.end() ? nullptr : &found->second;
    };
    const bool anyAtOrAbove = std::any_of(asked.begin(), asked.end(), [&](std::int32_t viewport) {
        const SubModes* used = usedIn(viewport);
        return used && used->lower_bound(subMode) != used->end();
    });
    if (!anyAtOrAbove)
        return SubModeSearch::Free;

    // Up from the sub-mode asked for, until every viewport takes the same number.
    std::int64_t candidate = subMode;
    bool settled = false;
    while (!settled) {
        settled = true;
        for (const std::int32_t viewport : asked) {
            const SubModes* used = usedIn(viewport);
            while (used && used->contains(static_cast<std::int32_t>(candidate))) {
                if (++candidate > std::numeric_limits<std::int32_t>::max())
                    return SubModeSearch::Failed;
                settled = false;
            }
        }
    }
    subMode = static_cast<std::int32_t>(candidate);
    return SubModeSearch::Replaced;
}
