/// The database object that holds nothing but a list of typed values.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/filers/PvDxfGroup.h"
#include "kernel/db/values/PvDbDataItems.h"
#include "kernel/db/values/PvResBuf.h"

/// Ids are kept as handles, so a buffer's `getObjectId` needs the database. PvDbXrecDxfFiler reads and writes the
/// items as DXF groups.
class PvDbXrecord : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbXrecord, PvDbObject);

    PvDbMergeStyle mergeStyle() const override { return checked(m_mergeStyle); }
    void setMergeStyle(PvDbMergeStyle style);

    /// Valid until the xrecord changes.
    PvDbDataItems::Iterator newIterator() const { return PvDbDataItems::Iterator(checked(m_items)); }
    /// Null when there are no items. Damaged data throws; with `status`, it gives null and the error there.
    PvResBufPtr resBufChain(PvResult* status = nullptr) const;
    void setFromResBufChain(const PvResBufPtr& chain);
    /// Passes over buffers without a restype (kNone).
    void appendResBufChain(const PvResBufPtr& chain);

    /// A text item that a file cut within a character or a caret escape, or that holds the rest of one so cut, with
    /// the bytes that the file held for it. The item's own text decodes those bytes alone; a reader that joins such
    /// items as the pieces of one text joins these bytes.
    struct CutText {
        std::size_t index = 0; ///< among the items
        std::string bytes;
        PvDxfGroup::Form form = PvDxfGroup::Form::Line;
        bool isUtf8 = true; ///< else in the drawing's code page
    };
    /// In the order of the items; none once the items are set anew.
    std::span<const CutText> cutTexts() const { return checked(m_cutTexts); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// Throws NotApplicable: R12 has no xrecords.
    void readDxfFieldsR12(PvDbDxfFiler& filer) override;

protected:
    void doAudit(PvDbAuditInfo& info) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    /// R13 to R2000 DXF files keep an xrecord with items of codes they lack as a proxy of its data.
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    bool hasItemsTheDxfCannotHold(const PvDbConversion& to) const;
    void announceOwnedObjects(PvDbDwgFiler& filer) const;
    void writeDxfItem(PvDbDxfFiler& filer, const PvResBuf& item) const;
    void keepCutText(const PvDbDxfFiler& filer, std::size_t index, std::string& unfinished);

    PvDbDataItems m_items{PvDbDataItems::Kind::Xrecord};
    std::vector<CutText> m_cutTexts;
    PvDbMergeStyle m_mergeStyle = PvDbMergeStyle::Ignore;
};

using PvDbXrecordPtr = PvSmartPtr<PvDbXrecord>;

/// The xrecord, open for write, at a path of keys below the object's extension dictionary. What is missing on the
/// way is created if `create` is set, and otherwise gives null. An entry of another class throws NotThatKindOfClass.
PvDbXrecordPtr pvDbXrecordAtPath(PvDbObject& object, std::span<const PvStringView> path, bool create = false,
                                 PvDbMergeStyle style = PvDbMergeStyle::Ignore);

inline PvDbXrecordPtr pvDbXrecordAtPath(PvDbObject& object, PvStringView key, bool create = false,
                                        PvDbMergeStyle style = PvDbMergeStyle::Ignore)
{
    return pvDbXrecordAtPath(object, std::span(&key, 1), create, style);
}
