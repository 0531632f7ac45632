/// Draws the invalid views of a device's screen update on several threads, so that views whose rectangles on the
/// device overlap are never drawn at the same time.
#pragma once

#include "kernel/gs/PvGsDCRect.h"
#include "kernel/runtime/PvArray.h"

class PvGsDevice;
class PvGsView;
class PvRxThreadPoolService;

/// Made on the stack by the device for one screen update.
class PvGsViewDrawScheduler
{
public:
    /// Without a pool, every view is drawn on the calling thread.
    PvGsViewDrawScheduler(PvGsDevice& device, PvRxThreadPoolService* pool);

    /// Draws the device's invalid, visible views, in groups where it can, and refreshes the others' state. An
    /// exception of a view's drawing reaches the caller once its group has ended; that view stays invalid.
    void drawViews();

    /// Fills `views` with the views to draw; the others are passed over or refreshed.
    void collect();
    /// Whether the views can be drawn in groups: then `groupSizes` cut `views`, which may be reordered.
    bool planGroups();

    std::span<PvGsView* const> views() const { return m_views; }
    std::span<const int> groupSizes() const { return m_groupSizes; }
    /// The most views that a group may hold.
    int threadCount() const { return m_threadCount; }

    /// Two rectangles overlap when they share more than this many device units both ways.
    static constexpr int kOverlapMargin = 2;
    static bool overlap(const PvGsDCRect& a, const PvGsDCRect& b);
    /// The part of the device that the view draws on: its viewport within the device, within the box of its clip
    /// region when it has one.
    static PvGsDCRect drawnRect(const PvGsView& view, const PvGsDCRect& deviceRect);

private:
    void groupByOverlap();
    void drawSequential(std::size_t first, std::size_t count);
    void drawParallel(std::size_t first, std::size_t count);

    PvGsDevice& m_device;
    PvRxThreadPoolService* m_pool;
    PvArray<PvGsView*> m_views;
    int m_threadCount = 1;
    PvArray<int> m_groupSizes;
};
