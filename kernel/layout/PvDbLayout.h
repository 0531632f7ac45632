/// One tab of a drawing: model space, or a sheet with its paper space block and its viewports.
#pragma once

#include "kernel/db/tables/views/PvUCSInfo.h"
#include "kernel/layout/PvDbViewportLists.h"
#include "kernel/layout/plot/PvDbPlotSettings.h"

class PvDbDictionary;
class PvDbObjectIterator;
class PvDbViewport;
enum class PvDbVar : std::uint16_t;

/// The limits, extents, insertion base and switches of the model layout and of the active paper layout follow their
/// header variables. PvDbLayouts.h creates, finds and switches layouts.
class PvDbLayout : public PvDbPlotSettings
{
    PV_DECLARE_CLASS(PvDbLayout, PvDbPlotSettings);

    const PvString& getLayoutName() const { return checked(m_name); }
    /// Throws ModelSpaceLayoutCantBeRenamed, InvalidLayoutName or LayoutAlreadyExists.
    void setLayoutName(const PvString& name);
    int getTabOrder() const { return checked(m_tabOrder); }
    void setTabOrder(int order);
    bool isTabSelected() const { return checked(m_isTabSelected); }
    void setTabSelected(bool selected);

    PvDbObjectId getBlockTableRecordId() const { return checked(m_blockId); }
    void setBlockTableRecordId(PvDbObjectId id);
    bool isModelLayout() const;
    /// Whether the block is the active paper space, which it can be while model space is current.
    bool isActivePaperLayout() const;
    /// Makes the layout resident as the last tab, renamed if its name is taken, and links it with the block.
    void addToLayoutDict(PvDbDatabase& database, PvDbObjectId blockId);

    // The sheet

    PvGePoint2d limitsMin() const { return checked(m_limitsMin); }
    PvGePoint2d limitsMax() const { return checked(m_limitsMax); }
    void setLimitsMin(const PvGePoint2d& corner);
    void setLimitsMax(const PvGePoint2d& corner);
    bool getLIMCHECK() const { return checked(m_switches).has(Switch::LimitsCheck); }
    PvGePoint3d extentsMin() const { return checked(m_extentsMin); }
    PvGePoint3d extentsMax() const { return checked(m_extentsMax); }
    PvGePoint3d insertionBase() const { return checked(m_insertionBase); }
    bool getPSLTSCALE() const { return checked(m_switches).has(Switch::PaperLinetypeScale); }
    /// Does nothing for the model layout.
    void setPSLTSCALE(bool on);
    const PvUCSInfo& ucs() const { return checked(m_ucs); }
    void setUcs(const PvUCSInfo& ucs);
    /// Whether annotative objects show even if they lack the current scale.
    bool annoAllVisible() const;

    /// Takes the value of a header variable of either space, such as LIMMAX or PLIMMAX, into its own field.
    void takeFromHeader(PvDbVar var);

    // Viewports. The model layout lists none.

    /// These two are null when there is none. The active viewport of the model layout is the "*Active" record.
    PvDbObjectId overallVportId() const;
    PvDbObjectId activeViewportId() const;
    /// Those that are not erased, the overall viewport first.
    PvDbObjectIdArray getViewportArray() const;
    PvDbObjectIterator newViewportIterator() const;
    /// The most recently active first.
    PvDbObjectIterator newActivationIterator() const;
    /// Both lists, erased viewports included. Valid until they change.
    const PvDbViewportLists& viewportLists() const;

    /// For a viewport of the block, open for write. It follows the UCS if the current model viewport does.
    void addViewport(PvDbViewport& viewport);
    /// Throws InvalidInput for a viewport that is not listed.
    void setActiveViewport(PvDbObjectId viewportId);
    /// The place in the list from 1, or -1 for one that is erased or not listed.
    int viewportNumber(PvDbObjectId viewportId, bool skipErased = true) const;
    /// The place from 1 among those that are on, by activation. 0 for one that is off, -1 beyond MAXACTVP.
    int viewportStackNumber(const PvDbViewport& viewport) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping) override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    /// The sheet of paper, its edge and its printable area, on the screen only.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doClose() override;
    void doAudit(PvDbAuditInfo& info) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    friend class PvDbLayoutActivation;
    friend class PvDbLayoutRepair;

    /// The bits of DXF group 70.
    enum class Switch : std::uint16_t { PaperLinetypeScale = 0x1, LimitsCheck = 0x2 };

    void setLimit(PvGePoint2d& field, PvDbVar inModel, PvDbVar onPaper, const PvGePoint2d& corner);
    void enterIn(PvDbDictionary& layouts);
    PvDbObjectId acceptLastActive(PvDbObjectId viewportId, DwgVersion version) const;
    void auditOverallViewport(PvDbAuditInfo& info);
    void auditModelType(PvDbAuditInfo& info);

    PvString m_name;
    PvDbObjectId m_blockId;
    PvUCSInfo m_ucs;
    PvGePoint2d m_limitsMin;
    PvGePoint2d m_limitsMax;
    PvGePoint3d m_insertionBase;
    PvGePoint3d m_extentsMin;
    PvGePoint3d m_extentsMax;
    mutable PvDbViewportLists m_viewports;
    std::int32_t m_tabOrder = 0;
    PvFlags<Switch> m_switches = Switch::PaperLinetypeScale;
    bool m_isTabSelected = false;
    /// What a switch to this layout announces when the layout closes.
    bool m_announcesTileMode = false;
    bool m_announcesActivation = false;
};

using PvDbLayoutPtr = PvSmartPtr<PvDbLayout>;

/// The empty name passes. Throws InvalidInput for one that no file could hold.
bool pvIsValidLayoutName(PvStringView name);

/// Makes a viewport, open for write, show the whole of PLIMMIN to PLIMMAX with a rim, at full size.
void pvFitOverallViewportToLimits(const PvDbLayout& layout, const PvDbDatabase& database, PvDbViewport& viewport);
