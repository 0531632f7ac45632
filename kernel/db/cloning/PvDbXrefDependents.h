/// The records of a host that came with an external reference: which of them stay once it is bound or unloaded.
#pragma once

#include "kernel/db/filers/PvDbIdFiler.h"

class PvDbBlockTableRecord;
class PvDbIdMapping;

/// Marks resolved each record of its class, dependent on a reference, that a record writing into it points to
/// with a hard pointer; so a kept layer keeps its linetype, and a kept linetype the styles of its shapes.
template <class Record>
class PvDbXrefPurgeFiler : public PvDbIdFiler
{
public:
    PvDbXrefPurgeFiler() = default;

    bool usesReferences() const override { return true; }
    void addReference(PvDbObjectId id, PvDbReferenceType type) override;
};

/// Erases the records of the table that depend on the block and are not resolved. With a filer, each resolved one
/// writes its fields into it, so that the filer learns what it points to.
void pvDbPurgeXrefDependents(PvDbObjectId tableId, PvDbObjectId blockId, PvDbDwgFiler* filer = nullptr);

/// Erases every record of the table that depends on the block.
void pvDbEraseXrefDependents(PvDbObjectId tableId, PvDbObjectId blockId);

/// After binding a reference into a host that keeps the records of its references: erases the layers, linetypes
/// and text styles of the block that the reference no longer has, unless a kept record uses them.
void pvDbXrefCleanUpDependents(PvDbDatabase& host, PvDbObjectId blockId);

/// Maps each text style of the referenced drawing that only names a shape file to the host's style for the same
/// file, the first in the host's table, so that it is not bound as a record of its own.
void pvDbXrefMapShapeStyles(PvDbIdMapping& mapping, PvDbObjectId blockId);

/// Lets go of the drawing that a reference has loaded, with its dependent records unless the host keeps them,
/// and marks the reference unloaded so that drawing it does not load it again. NoDatabase outside a database.
void pvDbUnloadXref(PvDbBlockTableRecord& block);
