/// A layer: the visibility and the properties that it lends to the entities on it.
#pragma once

#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/runtime/PvCmTransparency.h"
#include "kernel/runtime/PvLineWeight.h"

class PvDbFiler;

class PvDbLayerTableRecord : public PvDbSymbolTableRecord
{
    PV_DECLARE_CLASS(PvDbLayerTableRecord, PvDbSymbolTableRecord);

    bool isFrozen() const { return checked(m_flags).has(kFrozen); }
    void setFrozen(bool frozen);
    bool isFrozenInNewViewports() const { return checked(m_flags).has(kFrozenInNewViewports); }
    bool isLocked() const { return checked(m_flags).has(kLocked); }
    void setLocked(bool locked);
    bool isOff() const { return checked(m_isOff); }
    void setOff(bool off);
    /// Never true of "Defpoints".
    bool isPlottable() const;
    void setPlottable(bool plottable);
    /// As of the table's last `generateUsageData`.
    bool isInUse() const { return checked(m_isInUse); }
    /// A layer whose name starts with "*" is the system's own, and takes no entities from a user.
    bool isHidden() const { return getName().startsWith(u"*"); }

    const PvCmColor& color() const { return checked(m_color); }
    /// Throws InvalidInput for a colour that is inherited, a pen, or an index outside 1 to 255.
    void setColor(const PvCmColor& color);
    /// Old formats mark a layer that is off by a negative index.
    std::int16_t colorIndex(bool negateWhenOff = false) const;
    /// The reverse, for readers. An index outside 1 to 255 is reported, and becomes 7.
    void setColorIndexFromFile(int index, const PvDbFiler& filer);

    /// Until they are set, these are the database's "Continuous", "Global" and default plot style.
    PvDbObjectId linetypeObjectId() const;
    PvDbObjectId materialId() const;
    PvDbObjectId plotStyleNameId() const;
    void setLinetypeObjectId(PvDbObjectId id);
    void setMaterialId(PvDbObjectId id);
    void setPlotStyleNameId(PvDbObjectId id);
    PvString plotStyleName() const;
    PvResult setPlotStyleName(PvStringView name);

    PvLineWeight lineweight() const { return checked(m_lineweight); }
    void setLineweight(PvLineWeight weight);
    PvCmTransparency transparency() const;
    void setDescription(const PvString& text);

    /// What holds in one viewport: its override, or else the layer's own value. An override of a value that the
    /// layer could not hold, or of another kind, is none; a weight beyond 16 bits is the thickest.
    PvCmColor viewportColorOverride(PvDbObjectId viewportId, bool* isOverridden = nullptr) const;
    PvDbObjectId viewportLinetypeOverride(PvDbObjectId viewportId, bool* isOverridden = nullptr) const;
    PvLineWeight viewportLineweightOverride(PvDbObjectId viewportId, bool* isOverridden = nullptr) const;
    PvDbObjectId viewportPlotStyleOverride(PvDbObjectId viewportId, bool* isOverridden = nullptr) const;
    PvCmTransparency viewportTransparencyOverride(PvDbObjectId viewportId, bool* isOverridden = nullptr) const;
    /// Whether it is opaque, and no viewport overrides its transparency.
    bool isOpaqueInEveryViewport() const;
    /// The layer that one which an older version made for one annotation scale stands for; null for any other.
    PvDbObjectId layerStoodFor() const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;

    void doSetName(const PvString& name) override;
    void appendClonedRecord(PvDbIdMapPair& pair, PvDbSymbolTable& table, PvDbIdMapping& mapping) override;
    PvResult doErase(bool erasing) override;
    void doAudit(PvDbAuditInfo& info) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    friend class PvDbLayerTable;

    static constexpr Flag kFrozen = Flag::Own1;
    static constexpr Flag kFrozenInNewViewports = Flag::Own2;
    static constexpr Flag kLocked = Flag::Own4;

    void readDwgState(PvDbDwgFiler& filer);
    void writeDwgState(PvDbDwgFiler& filer) const;
    void readDwgColor(PvDbDwgFiler& filer);
    void readDwgLinetype(PvDbDwgFiler& filer);
    void readDxfLinetype(PvDbDxfFiler& filer);
    void auditColor(PvDbAuditInfo& info);
    void auditReferences(PvDbAuditInfo& info);
    enum class Unhiding { Kept, Renamed, Erased };
    Unhiding unhideForSave();
    void saveRoundTrip(DwgVersion version);
    void restoreReservedName();
    void restoreRoundTrip();
    void hideIfMadeForAScale();

    PvCmColor m_color{PvCmColor::Method::Foreground};
    PvDbObjectId m_linetypeId;
    PvDbObjectId m_materialId;
    PvDbObjectId m_plotStyleNameId;
    /// Filed from R2013 on, and used by nothing.
    PvDbObjectId m_spareObjectId;
    PvLineWeight m_lineweight = PvLineWeight::ByDefault;
    bool m_isPlottable = true;
    bool m_isOff = false;
    bool m_isInUse = true;
};

using PvDbLayerTableRecordPtr = PvSmartPtr<PvDbLayerTableRecord>;
