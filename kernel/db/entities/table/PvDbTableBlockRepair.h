/// The end of a load gives each table read whose "*T" block cannot show it a block built from its cells, so that
/// a damaged file still shows its tables as their data has them.
#pragma once

#include "kernel/db/PvDbObjectId.h"

class PvDbDatabase;

/// Lists a table that a load has read and composed, for `pvDbRepairTableBlocks` to check. Safe from any thread.
void pvDbListTableForBlockCheck(PvDbDatabase& drawing, PvDbObjectId table);

/// Builds the block anew, from its cells, of every listed table whose block is missing, erased, not a "*T" block,
/// another listed table's (the table of the lower handle keeps it) or empty though the table has cells; every other
/// table is drawn from its block as the file stores it. Each repair but that of an empty block is reported: to the
/// recovery's audit when there is one, else as a warning. Empties the list.
void pvDbRepairTableBlocks(PvDbDatabase& drawing);
