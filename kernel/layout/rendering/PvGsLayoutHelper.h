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
    /// Has every view of the device draw its drawables through the model's cache from now on.
    void drawThrough(PvGsModel& model);
    /// The viewport that a view of this helper shows.
    static PvDbObjectId viewportIdOf(const PvGsView& view)
    {
        return PvDbObjectId(view.clientViewInfo().viewportObjectId);
    }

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
/// space in its rectangle of the sheet. When the layout draws its viewports first, what lies on the paper is drawn
/// over them, by a top view that looks where the overall view looks.
class PvGsPaperLayoutHelper : public PvGsLayoutHelper
{
    PV_DECLARE_CLASS(PvGsPaperLayoutHelper, PvGsLayoutHelper);

    using PvGsLayoutHelper::PvGsLayoutHelper;

    PvGsView* overallView() const { return m_overallView.get(); }
    /// Null unless the viewports are drawn first.
    PvGsView* topView() const { return m_topView.get(); }
    /// The view that holds the paper space block.
    PvGsView& sheetView() const { return m_topView ? *m_topView : *m_overallView; }

    /// Gives every other view what the overall view's camera and the device's size make of its viewport: its
    /// rectangle, its camera, and its scales of linetypes and lineweights. Call it before each update.
    void placeViewportViews(double lineweightToDcScale);

    friend PvSmartPtr<PvGsLayoutHelper> pvSetupPaperLayoutViews(PvGsDevice& device, PvDbObjectId layoutId,
                                                                PvGiContextForDbDatabase& context);

private:
    PvSmartPtr<PvGsView> addViewportView(const PvDbViewport& viewport, PvGiContextForDbDatabase& context);
    void addTopView(PvGiContextForDbDatabase& context);
    void placeViewportView(PvGsView& view, const PvDbViewport& viewport, bool scalesLinetypes) const;
    PvArray<PvGeRing> clipRegionOf(const PvDbViewport& viewport) const;

    PvSmartPtr<PvGsView> m_overallView;
    PvSmartPtr<PvGsView> m_topView;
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
