/// Brings the drawings that external references name into the drawing that refers to them, where they are drawn.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvString.h"

class PvDbBlockTableRecord;
class PvDbDatabase;
class PvDbDwgFiler;
enum class PvDbDatabaseUndoCode : std::int16_t;

/// Reads the drawing that an external-reference block names and binds it into the block's database: its layers
/// (with the linetypes and styles they use) become the host's, named "BLOCK|LAYER", its own references become blocks
/// of the host, and the block draws its model space. Ok too when there was nothing to do.
///
/// A reference whose file cannot be found or read stays unresolved and is not tried again; the host hears of it by a
/// warning that names the file, and keeps nothing of the attempt. A reference that would lead back to a drawing that
/// it is part of is bound to an empty block, with a warning.
PvResult pvDbResolveXref(PvDbBlockTableRecord& block);

/// The same for a reference that has not been tried yet, as drawing it asks. Threads that draw one reference wait
/// for the one that resolves it.
void pvDbResolveXrefOnDemand(PvDbBlockTableRecord& block);

/// Resolves every reference of the drawing that has not been tried yet, and those that resolving them brings in,
/// telling what each resolution warned of.
void pvDbResolveXrefs(PvDbDatabase& host);

/// For threads about to draw the host's current layout: resolves the references that it may draw and that have not
/// been tried yet, those nested in them too, and no other, as drawing them one by one would. What each resolution
/// warned of is kept for the reference's draws, as a draw that resolves it keeps it, and each referenced drawing is
/// made ready for the threads as part of its resolution. A reference that is met only in another layout, in a block
/// that nothing draws or beneath an entity on a frozen layer stays as it is.
void pvDbResolveXrefsToDraw(PvDbDatabase& host);

/// What the warnings of a referenced drawing begin with, reading it and drawing it: its reference's name and its file.
/// They are not the host's own, and what it names lies beside its own file.
PvString pvDbXrefWarningHeading(PvStringView name, PvStringView path);

/// The one empty block of a database that stands for a reference that is not to be drawn: an overlay seen through the
/// drawing that refers to it, or a reference that leads back into itself. Made when first needed.
PvDbObjectId pvDbXrefPlaceholderBlockId(PvDbDatabase& database);

/// Before a reference is resolved, or unloaded: what undoing that needs to put the block back as it is now, whether
/// it has its drawing and whether it is unloaded.
void pvDbRecordXrefResolveUndo(PvDbBlockTableRecord& block);
void pvDbRecordXrefUnloadUndo(PvDbBlockTableRecord& block);
/// Undoes a resolution by unloading the reference, and an unloading by resolving it again.
void pvDbApplyXrefStateUndo(PvDbDatabaseUndoCode code, PvDbDwgFiler& filer);
