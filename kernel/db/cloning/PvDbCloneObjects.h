/// Copying a set of objects, with everything that they own, inside their database or into another.
#pragma once

#include "kernel/db/PvDbObject.h"

class PvDbIdMapping;

/// Pairs the standard tables, records and dictionaries of the mapping's source with those of its destination, so
/// that clones refer to the destination's. Nothing when both are one database; NoDatabase without a source.
void pvDbMapStandardObjects(PvDbIdMapping& mapping);

/// Clones the objects into the database that owns `ownerId`, which owns the clones. The hard references of the
/// clones come along (their layers, linetypes, styles, blocks); what they own comes along too. Several calls may share
/// one mapping, all but the last with `deferTranslation`; the last one gives the clones their owners and ids.
///
/// Throws OwnerNotSet, WrongDatabase, NoDatabase and InvalidInput for a policy that names no way to merge records.
/// The cloning that a fresh mapping begins is one transaction of the destination, which the translation ends. An
/// error while cloning takes back what the cloning changed there, and then passes on.
void pvDbWriteBlockCloneObjects(PvDbDatabase& source, std::span<const PvDbObjectId> ids, PvDbObjectId ownerId,
                                PvDbIdMapping& mapping, PvDbMergeStyle policy, bool deferTranslation = false);

/// The same inside the database of the objects: only what they own comes along.
void pvDbDeepCloneObjects(PvDbDatabase& database, std::span<const PvDbObjectId> ids, PvDbObjectId ownerId,
                          PvDbIdMapping& mapping, bool deferTranslation = false);

/// Erases every clone that the mapping made in its destination, for an operation that failed half-way.
void pvDbDiscardClones(const PvDbIdMapping& mapping);
