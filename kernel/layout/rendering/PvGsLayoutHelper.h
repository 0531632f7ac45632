/// The views of one layout on a device: what the set-up functions build and the caller draws with.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsModel.h"

#include <memory>

class PvDbDatabase;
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

    /// The view of the viewport that the layout calls active; null when none of its views shows it.
    PvGsView* activeView() const { return m_activeView.get(); }
    /// Throws InvalidInput for a view that is not one of the device's.
    void makeViewActive(PvGsView& view);
    /// Makes the view of that viewport the active one. False when no view shows it.
    bool setActiveViewport(PvDbObjectId viewportId);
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
    /// Makes a view on the device for the viewport and adds it.
    PvSmartPtr<PvGsView> addViewFor(PvDbObjectId viewportId, PvGiContextForDbDatabase& context,
                                    PvFlags<PvGsClientViewInfo::Flag> flags = {});
    /// The context's colours for the kind each view has become, when it gives views colours of their own.
    void updateContextualColors() const;
    /// A link has heard that the viewport of the view changed; it is open for read.
    virtual void viewportModified(PvGsView& view, const PvDbObject& viewport) = 0;
    /// A viewport was erased or unerased, or the drawing's limit on active viewports changed.
    virtual void viewportsChanged() {}

private:
    class ViewportLink;
    class DatabaseLink;

    void linkView(PvGsView& view);
    void unlinkView(const PvGsView& view);
    void unlinkAll();
    void shareModel(PvDbDatabase& database, const PvGiContextForDbDatabase& context);
    void releaseModel();

    PvSmartPtr<PvGsDevice> m_device;
    PvDbObjectId m_layoutId;
    PvSmartPtr<PvGsModel> m_model;
    PvSmartPtr<PvGsView> m_activeView;
    PvArray<PvSmartPtr<ViewportLink>> m_links;
    std::unique_ptr<DatabaseLink> m_databaseLink;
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

private:
    void showLineweightsAsDisplayed(const PvDbDatabase& drawing);

    /// What the drawing and its host said at the last update.
    bool m_showsLineweights = false;
    double m_lineweightDisplayScale = 0.55;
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

    /// Before it draws, gives every other view what the overall view's camera and the device's size make of its
    /// viewport: its rectangle, its camera, and its scales of linetypes and lineweights.
    std::optional<PvGsDCRect> update() override;
    /// The viewports keep their places on the sheet.
    void onSize(const PvGsDCRect& rect) override;
    /// How wide a lineweight is drawn, in pixels for each hundredth of a millimetre: on the screen only while the
    /// drawing shows lineweights; in a plot only when the page prints lineweights or plot styles, as wide as on the
    /// paper, and on the drawing's scale when the page scales lineweights.
    double lineweightToDcScale() const;

    friend PvSmartPtr<PvGsLayoutHelper> pvSetupPaperLayoutViews(PvGsDevice& device, PvDbObjectId layoutId,
                                                                PvGiContextForDbDatabase& context);

protected:
    /// The viewport's camera and its place on the sheet.
    void viewportModified(PvGsView& view, const PvDbObject& viewport) override;
    /// The views that show viewports that are on, up to MAXACTVP of them, are shown and the others hidden.
    void viewportsChanged() override;

private:
    PvSmartPtr<PvGsView> addViewportView(const PvDbViewport& viewport, PvGiContextForDbDatabase& context);
    void addTopView(PvGiContextForDbDatabase& context);
    void placeViewportViews();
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
