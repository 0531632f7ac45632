/// What named views and tiled viewports have in common, and the base of their two tables.
#pragma once

#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/views/PvDbViewHolder.h"

class PvDbAbstractViewTableRecord : public PvDbViewHolder<PvDbSymbolTableRecord>
{
    PV_DECLARE_CLASS(PvDbAbstractViewTableRecord, PvDbSymbolTableRecord);

    enum class ViewMode : std::uint8_t {
        Perspective = 0x01,
        FrontClip = 0x02,
        BackClip = 0x04,
        UcsFollow = 0x08,
        FrontClipAtEye = 0x10, ///< DXF, like the viewport entity, gives this bit the opposite sense.
    };

    PvGePoint2d centerPoint() const { return viewInfo().viewCenter; }
    void setCenterPoint(const PvGePoint2d& center) { editViewInfo().viewCenter = center; }
    PvGePoint3d target() const { return viewInfo().viewTarget; }
    void setTarget(const PvGePoint3d& target) { editViewInfo().viewTarget = target; }
    double viewTwist() const { return viewInfo().twistAngle; }
    void setViewTwist(double angle) { editViewInfo().twistAngle = angle; }
    double height() const { return viewInfo().viewHeight; }
    double width() const { return checked(m_viewWidth); }
    /// These two throw InvalidInput for a size that is not positive.
    void setHeight(double height);
    void setWidth(double width);

    bool isPerspectiveEnabled() const { return hasMode(ViewMode::Perspective); }
    void setPerspectiveEnabled(bool on) { setMode(ViewMode::Perspective, on); }
    bool isFrontClipEnabled() const { return hasMode(ViewMode::FrontClip); }
    void setFrontClipEnabled(bool on) { setMode(ViewMode::FrontClip, on); }
    bool isBackClipEnabled() const { return hasMode(ViewMode::BackClip); }
    void setBackClipEnabled(bool on) { setMode(ViewMode::BackClip, on); }
    bool isFrontClipAtEye() const { return hasMode(ViewMode::FrontClipAtEye); }
    void setFrontClipAtEye(bool on) { setMode(ViewMode::FrontClipAtEye, on); }
    /// The modes as DXF and R12 files give them, where bit 0x10 means the opposite of FrontClipAtEye.
    void setViewModeFromFile(std::uint16_t bits);

    PvGiDrawable* drawable() override { return this; }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;

protected:
    PvDbAbstractViewTableRecord() = default;

    bool hasMode(ViewMode mode) const { return checked(m_viewMode).has(mode); }
    void setMode(ViewMode mode, bool on);
    /// Takes the groups that both kinds of record read alike.
    bool readCommonDxfGroup(PvDbDxfFiler& filer, int code);
    void writeDxfViewMode(PvDbDxfFiler& filer) const;

    /// A record has no traits of its own; to a viewport's traits it tells the scene of its view, as a viewport entity
    /// does, with the drawing's active render settings.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doAudit(PvDbAuditInfo& info) override;

    double m_viewWidth = 1;
    /// Whether the record carries a UCS of its own.
    bool m_ucsAssociated = false;

private:
    PvFlags<ViewMode> m_viewMode = ViewMode::FrontClipAtEye;
};

class PvDbAbstractViewTable : public PvDbSymbolTable
{
    PV_DECLARE_CLASS(PvDbAbstractViewTable, PvDbSymbolTable);

protected:
    PvDbAbstractViewTable() = default;
};
