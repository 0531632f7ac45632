/// The second phase of cloning: clones join their owners, and the ids inside them come to mean the clones.
#pragma once

#include "kernel/db/PvDbObjectId.h"

class PvDbIdMapping;

/// Hands every clone that has no owner yet to the clone of its owner, or to the destination object that the owner was
/// mapped to. A clone whose owner was neither cloned nor mapped cannot stay: it goes to `discarded`, and its pair then
/// maps to nothing. So does a clone whose owner kept an object of its own in its place.
void pvDbAppendClonesToOwners(PvDbIdMapping& mapping, PvArray<PvDbObjectPtr>& discarded);

/// Appends the clones to their owners, replaces every id inside them by what the mapping maps it to, and deletes the
/// clones that could not stay. Afterwards no clone is in the cloned state; the mapping keeps its pairs.
void pvDbTranslateClonedIds(PvDbIdMapping& mapping);
