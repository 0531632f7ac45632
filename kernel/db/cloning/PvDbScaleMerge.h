/// Scales that cloning brings into a drawing join its scale list by name: an equal scale stands for the clone, and
/// a clone whose name is taken by another scale gets a numbered name.
#pragma once

#include "kernel/db/PvDbObject.h"

class PvDbIdMapping;
struct PvDbIdMapPair;

/// A name taken apart for numbering: "1:2_3" has the base "1:2" and the number "3".
struct PvDbNumberedName {
    PvString base;
    /// Decimal digits, or empty.
    PvString number;
    bool isNumbered = false;
};

/// With `xrefNaming` the numbered forms are "base_XREF" and "base_XREF(n)", otherwise "base_n".
PvDbNumberedName pvDbSplitNumberedName(const PvString& name, bool xrefNaming);

/// The name that the counter gives: the base itself, "base_XREF" or "base_XREF(n)", or "base_(n - 1)".
PvString pvDbFormatNumberedName(const PvString& base, bool xrefNaming, int counter);

/// Settles, for each cloned scale whose owner is the scale list, which scale of the list stands for it or under
/// which name it joins the list, and registers the scales that join with the drawing's annotation scales. The
/// mapping names colliding scales in the "_XREF" forms while it binds an external reference. Clones that an
/// existing scale replaces go to `discarded`.
void pvDbMergeClonedScales(PvDbObjectId scaleListId, const PvArray<PvDbIdMapPair>& scalePairs, PvDbIdMapping& mapping,
                           PvArray<PvDbObjectPtr>* discarded);
