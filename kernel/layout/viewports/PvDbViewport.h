/// The entity that places a window onto model space on a sheet.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/tables/views/PvDbViewHolder.h"
#include "kernel/db/tables/views/PvSnapAndGrid.h"
#include "kernel/gi/traits/PvGiToneOperatorParameters.h"
#include "kernel/layout/viewports/PvDbViewportScale.h"

class PvDbRoundTripReader;
class PvGsView;

/// The first viewport of a layout is its overall viewport, which stands for the sheet itself.
class PvDbViewport : public PvDbViewHolder<PvDbEntity>
{
    PV_DECLARE_CLASS(PvDbViewport, PvDbEntity);

    /// The bits of DXF group 90.
    enum class Status : std::uint32_t {
        Perspective = 0x1,
        FrontClip = 0x2,
        BackClip = 0x4,
        UcsFollow = 0x8,
        FrontClipNotAtEye = 0x10,
        UcsIconVisible = 0x20,
        UcsIconAtOrigin = 0x40,
        FastZoom = 0x80,
        Snap = 0x100,
        Grid = 0x200,
        IsometricSnap = 0x400,
        HiddenLinesRemoved = 0x800,
        Locked = 0x4000,
        OnByDefault = 0x8000,
        NonRectClip = 0x10000,
        Off = 0x20000,
        GridBeyondLimits = 0x40000,
        GridAdaptive = 0x80000,
        GridSubdivided = 0x100000,
        GridFollowsWorkPlane = 0x200000,
    };

    /// Groups 68 and 69 as they were read: the places in the order of activation and in the layout. -1 if missing.
    struct DxfNumbers {
        std::int16_t status = -1;
        std::int16_t id = -1;
        /// Read from a DXF record that carried no group 69, where -1 otherwise stands for a viewport that is off.
        bool isIdMissing = false;
    };

    PvDbViewport();

    PvDbEntityRole role() const override { return PvDbEntityRole::Viewport; }

    // The rectangle on paper. Here and below, a size or scale that is not positive throws InvalidInput.

    PvGePoint3d centerPoint() const { return checked(m_centerPoint); }
    void setCenterPoint(const PvGePoint3d& center) { change(m_centerPoint, center); }
    double width() const { return checked(m_width); }
    void setWidth(double width) { changeSize(m_width, width); }
    double height() const { return checked(m_height); }
    void setHeight(double height) { changeSize(m_height, height); }

    bool isNonRectClipOn() const { return hasStatus(Status::NonRectClip); }
    PvDbObjectId nonRectClipEntityId() const { return checked(m_clipEntityId); }
    /// Clips by the entity's outline and listens to its changes, or with the null id ceases to.
    void setNonRectClipEntityId(PvDbObjectId id);

    // The place in the layout

    /// From 1, the overall viewport. -1 for one that is off, erased or not listed.
    std::int16_t number() const;
    /// Switched on, and listed by its layout.
    bool isOn() const;
    void setOn();
    void setOff();
    DxfNumbers dxfNumbers() const { return checked(m_dxfNumbers); }

    /// Not owned, and no change of the entity: open for read is enough.
    PvGsView* gsView() const { return checked(m_gsView); }
    void setGsView(PvGsView* view) const;
    PvDbObjectId vxTableRecordId() const { return checked(m_vxTableRecordId); }
    void setVXTableRecordId(PvDbObjectId id) { change(m_vxTableRecordId, id); }

    // The view

    PvGePoint3d viewTarget() const { return viewInfo().viewTarget; }
    void setViewTarget(const PvGePoint3d& target) { change(m_view.viewTarget, target); }
    PvGePoint2d viewCenter() const { return viewInfo().viewCenter; }
    void setViewCenter(const PvGePoint2d& center) { change(m_view.viewCenter, center); }
    double viewHeight() const { return viewInfo().viewHeight; }
    void setViewHeight(double height) { changeSize(m_view.viewHeight, height); }
    double twistAngle() const { return viewInfo().twistAngle; }
    void setTwistAngle(double angle) { change(m_view.twistAngle, angle); }

    /// Paper units for one unit of the model.
    double customScale() const;
    void setCustomScale(double scale);
    PvDbViewportScale standardScale() const;
    /// Scaled to fit zooms the view to what it shows; Custom names no scale and throws InvalidInput.
    void setStandardScale(PvDbViewportScale scale);

    bool hasStatus(Status bit) const { return checked(m_status).has(bit); }
    void setStatus(Status bit, bool on);

    bool isPerspectiveOn() const { return hasStatus(Status::Perspective); }
    void setPerspectiveOn(bool on = true) { setStatus(Status::Perspective, on); }
    bool isFrontClipOn() const { return hasStatus(Status::FrontClip); }
    void setFrontClipOn(bool on = true) { setStatus(Status::FrontClip, on); }
    bool isBackClipOn() const { return hasStatus(Status::BackClip); }
    void setBackClipOn(bool on = true) { setStatus(Status::BackClip, on); }
    bool isFrontClipAtEyeOn() const { return !hasStatus(Status::FrontClipNotAtEye); }
    void setFrontClipAtEyeOn(bool on = true) { setStatus(Status::FrontClipNotAtEye, !on); }

    // Layers that are frozen in this viewport only

    bool isLayerFrozenInViewport(PvDbObjectId layerId) const { return checked(m_frozenLayers).contains(layerId); }
    /// Without those that are erased.
    PvDbObjectIdArray getFrozenLayerList() const;
    void freezeLayersInViewport(std::span<const PvDbObjectId> layerIds);
    void thawAllLayersInViewport() { change(m_frozenLayers, {}); }

    // Plotting

    const PvString& plotStyleSheet() const { return checked(m_plotStyleSheet); }
    void setPlotStyleSheet(const PvString& name) { change(m_plotStyleSheet, name); }
    bool isHiddenLinesRemoved() const { return hasStatus(Status::HiddenLinesRemoved); }
    void setHiddenLinesRemoved(bool on = true) { setStatus(Status::HiddenLinesRemoved, on); }
    std::int16_t shadePlot() const { return checked(m_shadePlotMode); }
    /// A visual style or render settings.
    PvDbObjectId shadePlotId() const { return checked(m_shadePlotId); }
    void setShadePlot(std::int16_t mode) { change(m_shadePlotMode, mode); }
    void setShadePlot(std::int16_t mode, PvDbObjectId id);
    bool plotWireframe() const;
    bool plotAsRaster() const { return !plotWireframe(); }

    /// The exposure of the viewport's lighting, from its record, or the defaults without one.
    PvGiToneOperatorParameters toneOperatorParameters() const;

    // UCS

    bool isUcsSavedWithViewport() const { return checked(m_ucsPerViewport); }
    void setUcsPerViewport(bool on) { change(m_ucsPerViewport, on); }
    bool isUcsFollowModeOn() const { return hasStatus(Status::UcsFollow); }
    void setUcsFollowModeOn(bool on = true) { setStatus(Status::UcsFollow, on); }
    bool isUcsIconVisible() const { return hasStatus(Status::UcsIconVisible); }
    void setUcsIconVisible(bool on = true) { setStatus(Status::UcsIconVisible, on); }
    bool isUcsIconAtOrigin() const { return hasStatus(Status::UcsIconAtOrigin); }
    void setUcsIconAtOrigin(bool on = true) { setStatus(Status::UcsIconAtOrigin, on); }

    // Snap and grid

    std::int16_t circleSides() const { return checked(m_aids).circleSides; }
    void setCircleSides(std::int16_t sides) { change(m_aids.circleSides, sides); }
    void setFastZoomOn(bool on = true) { setStatus(Status::FastZoom, on); }

    bool isSnapOn() const { return hasStatus(Status::Snap); }
    void setSnapOn(bool on = true) { setStatus(Status::Snap, on); }
    bool isSnapIsometric() const { return hasStatus(Status::IsometricSnap); }
    void setSnapIsometric(bool on = true) { setStatus(Status::IsometricSnap, on); }
    std::int16_t snapIsoPair() const { return checked(m_aids).snapIsoPair; }
    void setSnapIsoPair(std::int16_t pair) { change(m_aids.snapIsoPair, pair); }
    double snapAngle() const { return checked(m_aids).snapAngle; }
    void setSnapAngle(double angle) { change(m_aids.snapAngle, angle); }
    PvGePoint2d snapBasePoint() const { return checked(m_aids).snapBase; }
    void setSnapBasePoint(const PvGePoint2d& base) { change(m_aids.snapBase, base); }
    PvGeVector2d snapIncrement() const { return checked(m_aids).snapIncrement; }
    /// Ignores a spacing that is not positive.
    void setSnapIncrement(const PvGeVector2d& spacing);

    bool isGridOn() const { return hasStatus(Status::Grid); }
    void setGridOn(bool on = true) { setStatus(Status::Grid, on); }
    PvGeVector2d gridIncrement() const { return checked(m_aids).gridIncrement; }
    void setGridIncrement(const PvGeVector2d& spacing) { change(m_aids.gridIncrement, spacing); }
    bool isGridBoundToLimits() const { return !hasStatus(Status::GridBeyondLimits); }
    void setGridBoundToLimits(bool on) { setStatus(Status::GridBeyondLimits, !on); }
    bool isGridAdaptive() const { return hasStatus(Status::GridAdaptive); }
    void setGridAdaptive(bool on) { setStatus(Status::GridAdaptive, on); }
    bool isGridSubdivisionRestricted() const { return !hasStatus(Status::GridSubdivided); }
    void setGridSubdivisionRestricted(bool on) { setStatus(Status::GridSubdivided, !on); }
    bool isGridFollow() const { return hasStatus(Status::GridFollowsWorkPlane); }
    void setGridFollow(bool on) { setStatus(Status::GridFollowsWorkPlane, on); }

    // Filing

    /// The data of "ACAD" shows the view as an "MVIEW" block, and a block that is set changes the view.
    PvSmartPtr<PvResBuf> xData(PvStringView appName = {}) const override;
    void setXData(const PvSmartPtr<PvResBuf>& chain) override;

    /// A chain of result buffers has the block too; a file has it only if it is stored.
    void dxfIn(PvDbDxfFiler& filer) override;
    void dxfOut(PvDbDxfFiler& filer) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void readDxfFieldsR12(PvDbDxfFiler& filer) override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    /// The border on the sheet, unless a clip boundary entity outlines the viewport or it is the overall viewport.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// The entity's traits; to viewport traits, the scene that the viewport shows: its visual style, background,
    /// lighting and tone operator, and the drawing's render environment and render settings, unless it plots with
    /// render settings of its own.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    /// None for the overall viewport.
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    /// A size of none, a snap of none, a sheet's viewport off layer 0 and a saved UCS without axes are mended.
    void doAudit(PvDbAuditInfo& info) override;
    /// Moves and scales the rectangle, which stays upright.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// A viewport that is new, or was switched on before its layout listed it, joins its layout's lists. A changed
    /// viewport that is current on the sheet the drawing shows makes its UCS the drawing's; its clip boundary entity is
    /// erased and unerased with it.
    void doClose() override;

    /// As a reactor of its clip boundary entity: erased and unerased with it, and, when it changes shape, fitted to
    /// it with the model shown at the same scale and in the same place on the sheet.
    void erased(const PvDbObject& boundary, bool erasing) override;
    void modified(const PvDbObject& boundary) override;

    PvDbSpace ucsSpace() const override;
    void doApplyDatabaseDefaults(PvDbDatabase& database) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    friend class PvDbViewportMView;

    template <class T>
    void change(T& member, const T& value)
    {
        checkWriteAccess();
        member = value;
    }
    /// The write check comes before the check of the size.
    void changeSize(double& member, double size)
    {
        checkWriteAccess();
        member = PvViInfo::checkedSize(size);
    }

    bool isInActivePaperSpace() const;
    bool isOnActiveSheet() const;
    bool isCurrentOnItsSheet() const;
    void syncDrawingUcs();
    bool isFollowing(const PvDbObject& boundary) const;
    void keepScaleWhenResizedTo(const PvGePoint3d& center, double width, double height);
    std::int16_t stackNumber() const;
    void readDwgView(PvDbDwgFiler& filer);
    void readDwgGsView(PvDbDwgFiler& filer);
    void writeDwgView(PvDbDwgFiler& filer) const;
    void readDwgFrozenLayers(PvDbDwgFiler& filer);
    void writeDwgFrozenLayers(PvDbDwgFiler& filer) const;
    void writeDxfView(PvDbDxfFiler& filer) const;
    void storeOwnXData(const PvSmartPtr<PvResBuf>& chain);
    void readRoundTrip(PvDbRoundTripReader& reader);
    void applyControlFlags(int flags);
    void freezeLayersOfOtherScales(const PvDbConversion& to);
    PvSmartPtr<PvResBuf> roundTripEntries(DwgVersion version) const;

    PvGePoint3d m_centerPoint;
    double m_width = 0;
    double m_height = 0;
    PvFlags<Status> m_status{Status::UcsIconVisible, Status::UcsIconAtOrigin, Status::OnByDefault,
                             Status::GridAdaptive};
    PvSnapAndGrid m_aids;
    PvDbObjectIdArray m_frozenLayers;
    PvDbObjectId m_clipEntityId;
    PvDbObjectId m_vxTableRecordId;
    PvDbObjectId m_shadePlotId;
    PvString m_plotStyleSheet;
    DxfNumbers m_dxfNumbers;
    std::int16_t m_shadePlotMode = 0;
    bool m_ucsPerViewport = true;
    bool m_ucsIconFlag = false;
    /// Switched on before its layout lists it.
    bool m_onPending = false;
    mutable PvGsView* m_gsView = nullptr;
};

using PvDbViewportPtr = PvSmartPtr<PvDbViewport>;

/// The layout of the block that owns the viewport, or null.
PvDbObjectId pvDbViewportLayoutId(const PvDbViewport& viewport);
bool pvDbIsOverallViewport(const PvDbViewport& viewport);
/// Fits the viewport's view to what it shows, with a margin. Throws NoDatabase for one that is not resident.
void pvDbViewportZoomExtents(PvDbViewport& viewport);
