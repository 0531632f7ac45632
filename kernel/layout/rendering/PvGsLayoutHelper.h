/// The views of one layout on a device: what the set-up functions build and the caller draws with.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"

class PvDbViewport;
class PvGiContextForDbDatabase;

/// Holds the device and the views that it made for the layout. Update the device to draw the layout.
class PvGsLayoutHelper : public PvRxObject
{
    PV_DECLARE_CLASS(PvGsLayoutHelper, PvRxObject);

    PvGsLayoutHelper(PvGsDevice& device, PvDbObjectId layoutId) : m_device(&device), m_layoutId(layoutId) {}

    PvGsDevice& device() const { return *m_device; }
    PvDbObjectId layoutId() const { return m_layoutId; }

    /// The view of the viewport that the layout calls active; null when none of its views shows it.
    PvGsView* activeView() const { return m_activeView.get(); }
    /// Makes the view of that viewport the active one. False when no view shows it.
    bool setActiveViewport(PvDbObjectId viewportId);
    /// The viewport that a view of this helper shows.
    static PvDbObjectId viewportIdOf(const PvGsView& view) { return PvDbObjectId(view.clientViewInfo().viewportObjectId); }

protected:
    /// Makes a view on the device for the viewport and adds it.
    PvSmartPtr<PvGsView> addViewFor(PvDbObjectId viewportId, PvGiContextForDbDatabase& context,
                                    PvFlags<PvGsClientViewInfo::Flag> flags = {});

private:
    PvSmartPtr<PvGsDevice> m_device;
    PvDbObjectId m_layoutId;
    PvSmartPtr<PvGsView> m_activeView;
};

/// Model space through the tiled viewports, the "*Active" records of the viewport table.
class PvGsModelLayoutHelper : public PvGsLayoutHelper
{
    PV_DECLARE_CLASS(PvGsModelLayoutHelper, PvGsLayoutHelper);

    using PvGsLayoutHelper::PvGsLayoutHelper;

    friend PvSmartPtr<PvGsLayoutHelper> pvSetupModelLayoutViews(PvGsDevice& device, PvGiContextForDbDatabase& context);
};

/// A sheet: the overall view shows the paper and what lies on it, and each viewport that is on has a view of model
/// space in its rectangle of the sheet.
class PvGsPaperLayoutHelper : public PvGsLayoutHelper
{
    PV_DECLARE_CLASS(PvGsPaperLayoutHelper, PvGsLayoutHelper);

    using PvGsLayoutHelper::PvGsLayoutHelper;

    PvGsView* overallView() const { return m_overallView.get(); }

    /// Puts every viewport's view where the overall view shows that viewport, and gives it the viewport's camera. Call
    /// it whenever the overall view's camera or the device's size has changed, before the update.
    void placeViewportViews();

    friend PvSmartPtr<PvGsLayoutHelper> pvSetupPaperLayoutViews(PvGsDevice& device, PvDbObjectId layoutId,
                                                               PvGiContextForDbDatabase& context);

private:
    void addViewportView(const PvDbViewport& viewport, PvGiContextForDbDatabase& context);
    void placeViewportView(PvGsView& view, const PvDbViewport& viewport) const;

    PvSmartPtr<PvGsView> m_overallView;
};

// The context must be bound to the database. In plot generation the model layout gets one view, over the whole
// device, and no lineweight display of the screen.

/// The views of the current layout.
PvSmartPtr<PvGsLayoutHelper> pvSetupActiveLayoutViews(PvGsDevice& device, PvGiContextForDbDatabase& context);
PvSmartPtr<PvGsLayoutHelper> pvSetupLayoutViews(PvDbObjectId layoutId, PvGsDevice& device,
                                                PvGiContextForDbDatabase& context);
PvSmartPtr<PvGsLayoutHelper> pvSetupModelLayoutViews(PvGsDevice& device, PvGiContextForDbDatabase& context);
PvSmartPtr<PvGsLayoutHelper> pvSetupPaperLayoutViews(PvGsDevice& device, PvDbObjectId layoutId,
                                                     PvGiContextForDbDatabase& context);
