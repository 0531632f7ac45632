/// Temporary graphics laid over a device's views: drawables that are shown without being part of the drawing.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <span>

class PvGiDrawable;
class PvGsDevice;
class PvGsModel;

/// Each of six drawing modes draws its transients through a model of its own, made when its first transient reaches a
/// view and let go when its last viewport empties. Within a viewport, transients draw in ascending sub-mode order, and
/// in the order they were added within a sub-mode. Viewport numbers are those of the device's views; an empty list
/// stands for every view's number, each once, in view order.
class PvGsTransientManager
{
public:
    static constexpr std::uint32_t kModeCount = 6;

    /// What findFreeSubMode found.
    enum class SubModeSearch {
        Failed = 0,   ///< A mode out of range, or no number left.
        Free = 1,     ///< The sub-mode asked for is free.
        Replaced = 2, ///< It is taken; the sub-mode now holds the next free one.
    };

    explicit PvGsTransientManager(PvGsDevice& device) : m_device(device) {}
    PvGsTransientManager(const PvGsTransientManager&) = delete;
    PvGsTransientManager& operator=(const PvGsTransientManager&) = delete;
    ~PvGsTransientManager();

    /// False for a mode of kModeCount or more, or a null drawable. A placement it has already changes nothing.
    bool addDrawable(PvGiDrawable* drawable, std::uint32_t mode, std::int32_t subMode,
                     std::span<const std::int32_t> viewports = {});
    bool eraseDrawable(PvGiDrawable* drawable, std::span<const std::int32_t> viewports = {});
    bool eraseSubMode(std::uint32_t mode, std::int32_t subMode, std::span<const std::int32_t> viewports = {});
    /// The models of its placements hear that it changed; views of placements without a model are invalidated.
    void updateDrawable(PvGiDrawable* drawable, std::span<const std::int32_t> viewports = {});
    bool childAdded(PvGiDrawable* parent, PvGiDrawable* child);
    bool childErased(PvGiDrawable* parent, PvGiDrawable* child);
    void childModified(PvGiDrawable* parent, PvGiDrawable* child);
    /// The least sub-mode not below `subMode` that none of the viewports uses.
    SubModeSearch findFreeSubMode(std::uint32_t mode, std::int32_t& subMode,
                                  std::span<const std::int32_t> viewports = {}) const;

    /// Null while the mode has no transient in any view.
    PvGsModel* modelOf(std::uint32_t mode) const { return mode < kModeCount ? m_modes[mode].model.get() : nullptr; }

private:
    struct Placement {
        std::int32_t viewport;
        std::uint32_t mode;
        std::int32_t subMode;

        bool operator==(const Placement&) const = default;
    };
    struct DrawableRecord {
        PvSmartPtr<PvGiDrawable> drawable;
        PvArray<Placement> placements;
    };
    using SubModes = std::map<std::int32_t, std::list<PvGiDrawable*>>;
    struct Mode {
        PvSmartPtr<PvGsModel> model;
        std::map<std::int32_t, SubModes> viewports;
    };

    PvArray<std::int32_t> viewportsOf(std::span<const std::int32_t> asked) const;
    /// Searched from the last view to the first; null when none carries the number.
    class PvGsView* viewOf(std::int32_t viewport) const;
    PvGsModel& modelFor(std::uint32_t mode);
    /// Takes the drawable out of the placement's sub-mode list, and lets go of what empties.
    void unlist(PvGiDrawable* drawable, const Placement& placement);
    void releaseIfEmpty(std::uint32_t mode);

    PvGsDevice& m_device;
    std::array<Mode, kModeCount> m_modes;
    std::map<PvGiDrawable*, DrawableRecord> m_drawables;
};
