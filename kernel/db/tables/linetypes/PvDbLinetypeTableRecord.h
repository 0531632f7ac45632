/// A linetype: a pattern of dashes, gaps and dots, any of which may carry a shape or a text.
#pragma once

#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/gi/traits/PvGiLinetypeTraits.h"

/// An index that names no dash throws InvalidIndex.
class PvDbLinetypeTableRecord : public PvDbSymbolTableRecord
{
    PV_DECLARE_CLASS(PvDbLinetypeTableRecord, PvDbSymbolTableRecord);

    const PvString& description() const { return checked(m_description); }
    void setDescription(const PvString& text);
    /// Always 'A' in practice: the pattern starts and ends with a dash.
    std::uint8_t alignment() const { return checked(m_alignment); }
    void setAlignment(std::uint8_t alignment);

    /// The length that was set or, when that is zero, the sum of the dashes and gaps.
    double patternLength() const { return checked(m_pattern).patternLength(); }
    void setPatternLength(double length);

    int numDashes() const { return static_cast<int>(checked(m_pattern).dashes().size()); }
    /// Resets every dash. Throws InvalidInput for more than 127.
    void setNumDashes(int count);
    const PvGiLinetypeDash& dashAt(int index) const { return checked(m_pattern).dashes()[index]; }
    /// Replaces the dash and forgets the pattern length that was set.
    void setDashAt(int index, const PvGiLinetypeDash& dash);
    void setDashAt(int index, double length) { setDashAt(index, PvGiLinetypeDash{.length = length}); }
    void setDashLengthAt(int index, double length);

    double dashLengthAt(int index) const { return dashAt(index).length; }
    PvDbObjectId shapeStyleAt(int index) const { return dashAt(index).styleId; }
    /// 0 unless the dash has a shape.
    int shapeNumberAt(int index) const;
    PvGeVector2d shapeOffsetAt(int index) const { return dashAt(index).offset; }
    double shapeScaleAt(int index) const { return dashAt(index).shapeScale; }
    double shapeRotationAt(int index) const { return dashAt(index).rotation; }
    bool shapeIsUcsOrientedAt(int index) const;
    const PvString& textAt(int index) const { return dashAt(index).text; }

    /// Passes the reference on to the shape files that the dashes use, which have no name to tell it by.
    void setXrefBlockIdFromName(const PvDbSymbolTable& blockTable) override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    void doSetName(const PvString& name) override;
    PvResult doErase(bool erasing) override;
    void doAudit(PvDbAuditInfo& info) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    /// The groups that every version has before the dashes. Answers the dashes that are to follow.
    std::span<const PvGiLinetypeDash> writeDxfSummary(PvDbDxfFiler& filer) const;
    void auditPattern(PvDbAuditInfo& info);

    PvGiLinetype m_pattern;
    PvString m_description;
    std::uint8_t m_alignment = 'A';
};

using PvDbLinetypeTableRecordPtr = PvSmartPtr<PvDbLinetypeTableRecord>;

/// A protocol extension of linetype records that describes line styles which are not dash patterns.
class PvDbDgnLSPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbDgnLSPE, PvRxObject);

    /// False leaves the record to describe itself.
    virtual bool setAttributes(const PvDbLinetypeTableRecord& record, PvGiAttributes& attributes,
                               PvGiDrawableTraits* traits) const = 0;
};
