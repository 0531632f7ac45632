/// The viewports of a layout, in their order on the sheet and in the order in which they were last active.
#pragma once

#include "kernel/db/PvDbObjectId.h"

class PvDbDwgFiler;

/// Lists of different lengths are stale: the block has yet to say which viewports there are, and all that counts is
/// the first of the activation list. That rule survives filing, which a flag would not.
///
/// A sheet whose file numbers each of its viewports 2 or more, so that none of them is its overall viewport, lists a
/// null id in that place, first of all and last by activation, until the next viewport added takes it.
class PvDbViewportLists
{
public:
    /// The overall viewport comes first. Erased viewports keep their places.
    std::span<const PvDbObjectId> all() const { return m_all; }
    std::span<const PvDbObjectId> byActivation() const { return m_byActivation; }

    bool isStale() const { return m_all.size() != m_byActivation.size(); }
    /// Makes the lists stale.
    void reset(PvDbObjectId lastActive = {});
    void invalidate() { reset(lastActive()); }

    /// Takes the place of a missing overall viewport, or else comes last.
    void add(PvDbObjectId viewportId);
    /// False when the viewport is not listed.
    bool activate(PvDbObjectId viewportId);

    /// These keep the last active viewport, if it is among the new ones.
    void assign(PvDbObjectIdArray viewportIds);
    /// In the order of the block. This and the next change nothing when the block cannot be opened.
    void takeFromBlock(PvDbObjectId blockId);
    /// In the orders that groups 69 and 68 of the block's viewports give, a viewport whose record lacks 69 in the first
    /// place that no other claims, with a null id in the place of the overall viewport where each of them is in place 2
    /// or later.
    void takeFromDxfNumbers(PvDbObjectId blockId);
    /// From the table that DWG files up to R2000 keep for the active paper space. Stale if that is empty or damaged.
    void takeFromVxTable(PvDbDatabase& database);

    /// What follows a layout's other fields from R2004 on. A file holds no activation list, only its first entry.
    void readDwgFields(PvDbDwgFiler& filer, PvDbObjectId lastActiveInFile);
    void writeDwgFields(PvDbDwgFiler& filer) const;

private:
    PvDbObjectId lastActive() const { return m_byActivation.empty() ? PvDbObjectId() : m_byActivation.front(); }

    PvDbObjectIdArray m_all;
    PvDbObjectIdArray m_byActivation;
};
