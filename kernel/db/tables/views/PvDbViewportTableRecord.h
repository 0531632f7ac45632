/// One tiled viewport of model space: its place on the screen, its view and its drawing aids.
#pragma once

#include "kernel/db/tables/views/PvDbAbstractViewTableRecord.h"
#include "kernel/db/tables/views/PvSnapAndGrid.h"

class PvDbFiler;
class PvGsView;

class PvDbViewportTableRecord : public PvDbAbstractViewTableRecord
{
    PV_DECLARE_CLASS(PvDbViewportTableRecord, PvDbAbstractViewTableRecord);

    PvDbViewportTableRecord();

    /// Gives the record the view and aids of a new drawing.
    void setDefaults(bool isMetric);

    /// As fractions of the screen. The setters throw InvalidInput outside 0 to 1.
    PvGePoint2d lowerLeftCorner() const { return checked(m_lowerLeft); }
    void setLowerLeftCorner(const PvGePoint2d& corner);
    PvGePoint2d upperRightCorner() const { return checked(m_upperRight); }
    void setUpperRightCorner(const PvGePoint2d& corner);
    /// The corners that a file gives: ones outside the unit square or out of order are reported and become it.
    void setCornersFromFile(const PvGePoint2d& lowerLeft, const PvGePoint2d& upperRight, const PvDbFiler& filer);

    /// Not owned, and no change of the record: open for read is enough.
    PvGsView* gsView() const { return checked(m_gsView); }
    void setGsView(PvGsView* view) const;

    // UCS

    bool isUcsSavedWithViewport() const { return checked(m_ucsAssociated); }
    void setUcsPerViewport(bool on) { change(m_ucsAssociated, on); }
    bool ucsFollowMode() const { return hasMode(ViewMode::UcsFollow); }
    void setUcsFollowMode(bool on) { setMode(ViewMode::UcsFollow, on); }
    bool isUcsIconVisible() const { return checked(m_ucsIcon).has(UcsIcon::Visible); }
    void setUcsIconVisible(bool on) { changeFlag(m_ucsIcon, UcsIcon::Visible, on); }
    bool isUcsIconAtOrigin() const { return checked(m_ucsIcon).has(UcsIcon::AtOrigin); }
    void setUcsIconAtOrigin(bool on) { changeFlag(m_ucsIcon, UcsIcon::AtOrigin, on); }
    /// Makes the record's own UCS, if it keeps one, that of model space. Unless `keepViews` is set, the viewports
    /// that follow the UCS then show its plan.
    void applyViewportUcs(bool keepViews = false);

    // Snap and grid

    std::int16_t circleSides() const { return checked(m_aids).circleSides; }
    void setCircleSides(std::int16_t sides) { change(m_aids.circleSides, sides); }
    void setFastZoom(bool on) { change(m_fastZoom, on); }

    bool snapEnabled() const { return checked(m_snapEnabled); }
    void setSnapEnabled(bool on) { change(m_snapEnabled, on); }
    bool isometricSnap() const { return checked(m_isometricSnap); }
    void setIsometricSnap(bool on) { change(m_isometricSnap, on); }
    std::int16_t snapIsoPair() const { return checked(m_aids).snapIsoPair; }
    void setSnapIsoPair(std::int16_t pair) { change(m_aids.snapIsoPair, pair); }
    double snapAngle() const { return checked(m_aids).snapAngle; }
    void setSnapAngle(double angle) { change(m_aids.snapAngle, angle); }
    PvGePoint2d snapBase() const { return checked(m_aids).snapBase; }
    void setSnapBase(const PvGePoint2d& base) { change(m_aids.snapBase, base); }
    PvGeVector2d snapIncrements() const { return checked(m_aids).snapIncrement; }
    void setSnapIncrements(const PvGeVector2d& spacing) { change(m_aids.snapIncrement, spacing); }

    bool gridEnabled() const { return checked(m_gridEnabled); }
    void setGridEnabled(bool on) { change(m_gridEnabled, on); }
    PvGeVector2d gridIncrements() const { return checked(m_aids).gridIncrement; }
    void setGridIncrements(const PvGeVector2d& spacing) { change(m_aids.gridIncrement, spacing); }
    bool isGridBoundToLimits() const { return !checked(m_gridFlags).has(Grid::BeyondLimits); }
    void setGridBoundToLimits(bool on) { changeFlag(m_gridFlags, Grid::BeyondLimits, !on); }
    bool isGridAdaptive() const { return checked(m_gridFlags).has(Grid::Adaptive); }
    void setGridAdaptive(bool on) { changeFlag(m_gridFlags, Grid::Adaptive, on); }
    bool isGridSubdivisionRestricted() const { return !checked(m_gridFlags).has(Grid::Subdivided); }
    void setGridSubdivisionRestricted(bool on) { changeFlag(m_gridFlags, Grid::Subdivided, !on); }
    bool isGridFollow() const { return checked(m_gridFlags).has(Grid::FollowsWorkPlane); }
    void setGridFollow(bool on) { changeFlag(m_gridFlags, Grid::FollowsWorkPlane, on); }
    /// The last four as the bits of GRIDDISPLAY.
    std::uint16_t gridDisplay() const { return checked(m_gridFlags).bits(); }
    void setGridDisplay(std::uint16_t bits) { change(m_gridFlags, PvFlags<Grid>::fromBits(bits)); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void readDxfFieldsR12(PvDbDxfFiler& filer) override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    /// The viewports of one configuration share its name.
    void doSetName(const PvString& name) override { setNameInternal(name); }

    void doClose() override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doAudit(PvDbAuditInfo& info) override;

private:
    enum class UcsIcon : std::uint16_t { Visible = 1, AtOrigin = 2, Extra = 4 };
    enum class Grid : std::uint16_t { BeyondLimits = 1, Adaptive = 2, Subdivided = 4, FollowsWorkPlane = 8 };

    template <class T>
    void change(T& member, const T& value)
    {
        checkWriteAccess();
        member = value;
    }
    template <class Enum>
    void changeFlag(PvFlags<Enum>& flags, Enum flag, bool on)
    {
        checkWriteAccess();
        flags.set(flag, on);
    }

    void resetView(bool isMetric);
    void checkCorners(const PvDbFiler& filer);
    void writeDxfTile(PvDbDxfFiler& filer, PvFlags<UcsIcon> icon) const;

    PvGePoint2d m_lowerLeft;
    PvGePoint2d m_upperRight{1, 1};
    PvSnapAndGrid m_aids;
    PvFlags<UcsIcon> m_ucsIcon{UcsIcon::Visible, UcsIcon::AtOrigin};
    PvFlags<Grid> m_gridFlags{Grid::BeyondLimits, Grid::Adaptive};
    bool m_fastZoom = true;
    bool m_gridEnabled = false;
    bool m_snapEnabled = false;
    bool m_isometricSnap = false;
    mutable PvGsView* m_gsView = nullptr;
};

using PvDbViewportTableRecordPtr = PvSmartPtr<PvDbViewportTableRecord>;
