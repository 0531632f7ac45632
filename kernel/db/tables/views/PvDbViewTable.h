/// The table of a drawing's named views, and its records.
#pragma once

#include "kernel/db/tables/views/PvDbAbstractViewTableRecord.h"

class PvDbViewTableRecord : public PvDbAbstractViewTableRecord
{
    PV_DECLARE_CLASS(PvDbViewTableRecord, PvDbAbstractViewTableRecord);

    bool isPaperspaceView() const { return checked(m_flags).has(kPaperSpace); }
    void setIsPaperspaceView(bool isPaperSpace);
    /// The layout that the view was saved for, if it says.
    PvDbObjectId layoutId() const;

    bool hasUcs() const override { return checked(m_ucsAssociated); }
    bool isUcsAssociatedToView() const { return hasUcs(); }
    void disassociateUcsFromView();

    bool isCameraPlottable() const { return checked(m_cameraPlottable); }
    PvDbObjectId liveSectionId() const { return checked(m_liveSectionId); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    PvDbSpace ucsSpace() const override { return isPaperspaceView() ? PvDbSpace::Paper : PvDbSpace::Model; }
    void storeUcs(const PvUCSInfo& ucs) override;

    void doClose() override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doAudit(PvDbAuditInfo& info) override;

private:
    static constexpr Flag kPaperSpace = Flag::Own1;

    bool hasForbiddenLens() const;
    void writeDxfField(PvDbDxfFiler& filer) const;
    void writeDxfProjection(PvDbDxfFiler& filer) const;
    void writeDxfUcs(PvDbDxfFiler& filer) const;

    bool m_cameraPlottable = false;
    PvDbObjectId m_liveSectionId;
};

using PvDbViewTableRecordPtr = PvSmartPtr<PvDbViewTableRecord>;

class PvDbViewTable : public PvDbAbstractViewTable
{
    PV_DECLARE_CLASS(PvDbViewTable, PvDbAbstractViewTable);

    const PvRxClass* recordClass() const override { return PvDbViewTableRecord::classDescriptor(); }
};

/// The xrecord in which a view keeps its layout and its switches. Null if there is none and `create` is not set.
PvSmartPtr<PvDbXrecord> pvDbViewInfoXrecord(PvDbViewTableRecord& view, bool create);
