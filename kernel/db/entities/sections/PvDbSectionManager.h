/// The list of a drawing's section objects, which knows the live one and keeps the others from being live too.
#pragma once

#include "kernel/db/PvDbObject.h"

class PvDbSection;

/// The drawing keeps it in its named objects dictionary (`PvDbDatabase::getSectionManagerId`). A new manager, or one
/// a file says is stale, scans the drawing's blocks on first use; the scan adds to the ids it holds.
class PvDbSectionManager : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbSectionManager, PvDbObject);

    std::span<const PvDbObjectId> sectionIds() const { return checked(m_ids); }
    bool needsRebuild() const { return checked(m_needsRebuild); }
    /// The first listed section that is live; null when none is.
    PvDbObjectId getLiveSection() const;
    /// Follows a section that was made, changed or erased; a section made live turns the others off.
    void onSectionChanged(const PvDbSection& section);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    /// Appends every section of the drawing's blocks when the list is stale.
    void rebuild() const;

    /// The list is derived from the drawing, so filling it is no change of the manager's.
    mutable bool m_needsRebuild = true;
    mutable PvDbObjectIdArray m_ids;
};

/// Tells the drawing's section manager, if it has one, that a section was closed after a change.
void pvDbNotifySectionManager(const PvDbSection& section);
