/// The views of one layout on a device: what the set-up functions build and the caller draws with.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsModel.h"

#include <memory>
#include <optional>

class PvDbDatabase;
class PvDbEntity;
class PvDbLayout;
class PvDbObject;
class PvDbViewport;
class PvGiContextForDbDatabase;

/// A device that wraps the one the caller made, and is used in its place: its views are that device's views, and
/// what it is asked to do, that device does. It adds the layout it shows, its active view, the node cache that the
/// helpers of its database share when the context asks for one, and a live link from each view to the viewport that
/// it shows, so that changes to the viewport's view reach the view. Update it to draw the layout.
class PvGsLayoutHelper : public PvGsDevice
{
    PV_DECLARE_CLASS(PvGsLayoutHelper, PvGsDevice);

    /// The device's context must be a PvGiContextForDbDatabase bound to the layout's database.
    PvGsLayoutHelper(PvGsDevice& device, PvDbObjectId layoutId);
    ~PvGsLayoutHelper() override;

    PvGsDevice& underlyingDevice() const { return *m_device; }
    PvDbObjectId layoutId() const { return m_layoutId; }
    /// The cache that every helper of the database shares while it lives, for views of devices that can draw it and
    /// in the same kind of drawing (a plot or the screen) for the same context. Null when the context asks for none
    /// or none can be shared: changes in the drawing then have the whole device drawn again.
    PvGsModel* gsModel() const { return m_model.get(); }

    /// The view made active last, or the first of the device's views while none was made active; null when there is
    /// no view.
    PvGsView* activeView() const
    {
        if (m_activeView)
            return m_activeView.get();
        return numViews() > 0 ? viewAt(0) : nullptr;
    }
    /// Throws InvalidInput for a view that is not one of the device's.
    void makeViewActive(PvGsView& view);
    /// Makes the view of that viewport the active one. False when no view shows it.
    bool setActiveViewport(PvDbObjectId viewportId);
    /// Makes the view on top that is visible and holds the device point the active one. When none does, the
    /// sheet's own view of a paper layout becomes active; a model layout answers false.
    bool setActiveViewport(const PvGePoint2d& devicePoint);
    /// Tells each view's viewport again that the view shows it.
    void linkViewsToViewports() const;
    /// The viewport that a view of this helper shows.
    static PvDbObjectId viewportIdOf(const PvGsView& view)
    {
        return PvDbObjectId(view.clientViewInfo().viewportObjectId);
    }

    // What a device does, which the wrapped device does.
    PvSmartPtr<PvRxDictionary> properties() override { return m_device->properties(); }
    void setUserGiContext(PvGiContext* context) override;
    void onSize(const PvGsDCRect& rect) override;
    void setBackgroundColor(PvColorRef color) override;
    void setLogicalPalette(std::span<const PvColorRef> palette) override;
    PvSmartPtr<PvGiRasterImage> getSnapShot(const PvGsDCRect& area) override { return m_device->getSnapShot(area); }
    PvSmartPtr<PvGiRasterImage> snapshotWithin(const PvGsDCRect& area, const PvGsDCRect& within) override
    {
        return m_device->snapshotWithin(area, within);
    }
    PvSmartPtr<PvGsView> createView(const PvGsClientViewInfo& info = {}) override { return m_device->createView(info); }
    /// These keep the link of each view to its viewport.
    void insertView(std::size_t index, PvGsView& view) override;
    bool eraseView(std::size_t index) override;
    void eraseView(const PvGsView& view) override;
    void eraseAllViews() override;
    std::size_t numViews() const override { return m_device->numViews(); }
    PvGsView* viewAt(std::size_t index) const override { return m_device->viewAt(index); }
    const PvArray<PvSmartPtr<PvGsView>>& views() const override { return m_device->views(); }
    bool supportPartialUpdate() const override { return m_device->supportPartialUpdate(); }
    std::optional<PvGsDCRect> update() override { return m_device->update(); }
    void updateGeometry() override { m_device->updateGeometry(); }
    void updateScreen() override { m_device->updateScreen(); }
    PvSmartPtr<PvGsModel> createModel() override { return m_device->createModel(); }
    /// A helper draws no model of its own.
    bool isModelCompatible(const PvGsModel&) const override { return false; }
    std::uint32_t renderTypeOrder(int renderType) const override { return m_device->renderTypeOrder(renderType); }
    int defaultRenderType() const override { return m_device->defaultRenderType(); }

protected:
    class ViewportLink;

    /// Makes a view on the device for the viewport, and inserts it at the index or, with none, adds it.
    PvSmartPtr<PvGsView> addViewFor(PvDbObjectId viewportId, PvGiContextForDbDatabase& context,
                                    PvFlags<PvGsClientViewInfo::Flag> flags = {},
                                    std::optional<std::size_t> index = std::nullopt);
    /// The view made active last; null while none was, or after it left the device.
    PvGsView* madeActiveView() const { return m_activeView.get(); }
    /// The index of one of the device's views; none for any other view.
    std::optional<std::size_t> indexOf(const PvGsView& view) const;
    /// The context's colours for the kind each view has become, when it gives views colours of their own.
    void updateContextualColors() const;
    /// The views that a device point never makes active; the first is active when no other view holds the point.
    struct PickExclusions {
        std::optional<std::size_t> fallback;
        std::optional<std::size_t> other;
    };
    virtual PickExclusions pickExclusions() const { return {}; }
    /// From now on the helper follows the drawing: what its views show, and the views that the layout needs.
    void finish() { m_isFinished = true; }
    bool isFinished() const { return m_isFinished && hasDrawing(); }
    /// False once the drawing has gone, and with it the layout and the viewports.
    bool hasDrawing() const;

    // What the helper hears of the drawing.
    /// A link has heard that the viewport of the view changed; it is open for read.
    virtual void viewportModified(PvGsView& view, const PvDbObject& viewport) = 0;
    /// A link has heard that its viewport was erased or unerased.
    virtual void viewportErased(ViewportLink& /*link*/, bool /*erasing*/) {}
    /// An object of the drawing changed, once the helper is finished.
    virtual void drawingObjectModified(const PvDbObject& /*object*/) {}
    /// The drawing's limit on active viewports changed, once the helper is finished.
    virtual void maxActiveViewportsChanged() {}

private:
    class DatabaseLink;

    void linkView(PvGsView& view);
    void unlinkView(const PvGsView& view);
    void unlink(ViewportLink& link);
    void unlinkAll();
    void shareModel(PvDbDatabase& database, const PvGiContextForDbDatabase& context);
    void releaseModel();

    PvSmartPtr<PvGsDevice> m_device;
    PvDbObjectId m_layoutId;
    PvSmartPtr<PvGsModel> m_model;
    PvSmartPtr<PvGsView> m_activeView;
    PvArray<PvSmartPtr<ViewportLink>> m_links;
    std::unique_ptr<DatabaseLink> m_databaseLink;
    bool m_isFinished = false;
};

/// Model space through the tiled viewports, the "*Active" records of the viewport table.
class PvGsModelLayoutHelper : public PvGsLayoutHelper
{
    PV_DECLARE_CLASS(PvGsModelLayoutHelper, PvGsLayoutHelper);

    using PvGsLayoutHelper::PvGsLayoutHelper;

    /// On the screen, lineweights follow the drawing's display of them and the host's display scale.
    std::optional<PvGsDCRect> update() override;

    friend PvSmartPtr<PvGsLayoutHelper> pvSetupModelLayoutViews(PvGsDevice& device, PvGiContextForDbDatabase& context);

protected:
    /// The tiled viewport's camera, lens and clipping.
    void viewportModified(PvGsView& view, const PvDbObject& viewport) override;
    /// The view of the tiled viewport that the table makes active becomes the active view.
    void drawingObjectModified(const PvDbObject& object) override;

private:
    void showLineweightsAsDisplayed(const PvDbDatabase& drawing);

    /// What the drawing and its host said at the last update.
    bool m_showsLineweights = false;
    double m_lineweightDisplayScale = 0.55;
};

/// A sheet: the overall view shows the paper and what lies on it, and each viewport that is on has a view of model
/// space in its rectangle of the sheet: on the screen up to as many as the drawing's limit on active viewports
/// (MAXACTVP), in a plot every one. When the layout draws its viewports first, what lies on the paper is drawn over
/// them, by a top view that looks where the overall view looks. The helper follows the drawing: a viewport that is
/// added gets a view, one that is erased gives its view up until it is unerased, and one that is switched off or beyond
/// the limit has its view hidden.
class PvGsPaperLayoutHelper : public PvGsLayoutHelper
{
    PV_DECLARE_CLASS(PvGsPaperLayoutHelper, PvGsLayoutHelper);

    using PvGsLayoutHelper::PvGsLayoutHelper;
    /// The sheet's own viewport forgets the top view.
    ~PvGsPaperLayoutHelper() override;

    PvGsView* overallView() const { return m_overallView.get(); }
    /// Throws InvalidInput for a view that is not one of the device's.
    void setOverallView(PvGsView& view);
    /// Null until the viewports are drawn first, or the context has it follow the overall view.
    PvGsView* topView() const { return m_topView.get(); }
    /// The view that draws the paper space block over the viewports: the top view while the viewports are drawn
    /// first, else the overall view.
    PvGsView& sheetView() const { return m_topView && m_viewportsFirstSeen ? *m_topView : *m_overallView; }

    /// Gives one of the device's views (else InvalidInput) the viewport's camera, lens, clipping, way of drawing
    /// and frozen layers; the overall view is turned to look straight down at the sheet.
    void syncViewWithViewport(PvGsView& view, const PvDbViewport& viewport);
    /// A view of model space through the viewport, inserted at the index or added last, and made active.
    PvSmartPtr<PvGsView> insertViewportView(std::optional<std::size_t> index, const PvDbViewport& viewport);
    PvSmartPtr<PvGsView> addViewportView(const PvDbViewport& viewport) { return insertViewportView({}, viewport); }

    /// Before it draws, gives every other view what the overall view's camera and the device's size make of its
    /// viewport: its rectangle, its clip region, and its scales of linetypes and lineweights. It draws the viewports
    /// first as the layout says at that time.
    std::optional<PvGsDCRect> update() override;
    /// The viewports keep their places on the sheet.
    void onSize(const PvGsDCRect& rect) override;
    /// How wide a lineweight is drawn, in pixels for each hundredth of a millimetre: on the screen only while the
    /// drawing shows lineweights; in a plot only when the page prints lineweights or plot styles, as wide as on the
    /// paper, and on the drawing's scale when the page scales lineweights.
    double lineweightToDcScale() const;
    /// The box on the sheet of the windows of the viewports whose views show: each one's rectangle, cut to the box of
    /// the boundary that clips it, whether or not that outline or the rectangle draws. None when no viewport shows.
    std::optional<PvGeExtents3d> viewportWindows() const;

    friend PvSmartPtr<PvGsLayoutHelper> pvSetupPaperLayoutViews(PvGsDevice& device, PvDbObjectId layoutId,
                                                                PvGiContextForDbDatabase& context);

protected:
    /// The viewport's camera; then the views that the layout needs.
    void viewportModified(PvGsView& view, const PvDbObject& viewport) override;
    /// An erased viewport's view leaves the device, and comes back to its place when the viewport is unerased.
    void viewportErased(ViewportLink& link, bool erasing) override;
    /// A change to the layout may bring new viewports, or make another one active.
    void drawingObjectModified(const PvDbObject& object) override;
    void maxActiveViewportsChanged() override;
    /// Neither the overall view nor the top view shows a viewport that a point can pick.
    PickExclusions pickExclusions() const override;

private:
    /// What the helper must know of the layout to follow it.
    void finishPaper(const PvDbLayout& layout);
    /// Views are shown in view order, each whose viewport shows its view, up to the limit; the others are hidden. Only
    /// when the limit changed, unless forced. Tells whether it applied the limit.
    bool applyViewportLimit(bool force);
    /// A viewport shows what it looks at while it is on and its layer is neither frozen nor frozen in the sheet's own
    /// viewport, which always shows the sheet while it is on: one on such a layer is as if switched off, its border
    /// hidden with its layer. One on a layer that is off still shows what it looks at, without its border.
    bool showsItsView(const PvDbViewport& viewport) const;
    /// Views for the viewports that have none, up to the limit, and the active view of the active viewport. Tells
    /// whether it changed either.
    bool syncWithLayout(const PvDbLayout& layout);
    /// Where the view of a new viewport goes: in the place of the last visible view when the limit is reached,
    /// else before the top view.
    std::optional<std::size_t> placeForNewView() const;
    void syncWithLayoutIfAny();

    // Drawing the viewports first.
    /// Makes the top view follow the layout's wish to draw viewports first, and leaves the paper space block, for the
    /// update, only in the view that is to draw it.
    void settleViewportsFirst(const PvDbLayout& layout, PvGiDrawable& sheet);
    void switchViewportsFirst(bool viewportsFirst, bool mirrors, PvGiDrawable& sheet);
    /// After the update, the overall view holds the paper space block again.
    void restoreSheet(PvGiDrawable& sheet);
    void createTopView();

    void placeViewportViews(const PvDbLayout* layout);
    void placeViewportView(PvGsView& view, const PvDbViewport& viewport, bool scalesLinetypes) const;
    PvArray<PvGeRing> clipRegionOf(const PvDbViewport& viewport) const;
    /// The entity whose outline clips the viewport; null for a viewport that its rectangle clips, as one whose boundary
    /// lies on a frozen layer is, or one on a layer that the sheet's own viewport freezes.
    PvSmartPtr<PvDbEntity> clipBoundaryOf(const PvDbViewport& viewport) const;

    PvSmartPtr<PvGsView> m_overallView;
    PvSmartPtr<PvGsView> m_topView;
    /// The viewports that have views, in the order they got them.
    PvDbObjectIdArray m_knownViewportIds;
    PvDbObjectId m_lastActiveViewportId;
    int m_maxActiveSeen = 0;
    bool m_viewportsFirstSeen = false;
};

// The context must be bound to the database. In plot generation the model layout gets one view, over the whole
// device, and no lineweight display of the screen.

/// The node cache that the views of the drawing's layouts share, or null while they draw without one.
PvGsModel* pvSharedGsModel(PvDbDatabase& database);

/// The views of the current layout.
PvSmartPtr<PvGsLayoutHelper> pvSetupActiveLayoutViews(PvGsDevice& device, PvGiContextForDbDatabase& context);
PvSmartPtr<PvGsLayoutHelper> pvSetupLayoutViews(PvDbObjectId layoutId, PvGsDevice& device,
                                                PvGiContextForDbDatabase& context);
PvSmartPtr<PvGsLayoutHelper> pvSetupModelLayoutViews(PvGsDevice& device, PvGiContextForDbDatabase& context);
PvSmartPtr<PvGsLayoutHelper> pvSetupPaperLayoutViews(PvGsDevice& device, PvDbObjectId layoutId,
                                                     PvGiContextForDbDatabase& context);
