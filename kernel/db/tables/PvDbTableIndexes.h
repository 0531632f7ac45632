/// Converts between ids and the 16-bit indexes by which old formats refer to layers, linetypes and plot styles.
#pragma once

#include "kernel/db/PvDbObjectId.h"

class PvDbSymbolTable;

/// These answer `defaultId` for an index that the table does not have.
PvDbObjectId pvDbSymbolTableIdAt(const PvDbSymbolTable& table, int index, PvDbObjectId defaultId = {});
PvDbObjectId pvDbLayerIdAt(int index, const PvDbDatabase& database, PvDbObjectId defaultId = {});
PvDbObjectId pvDbLinetypeIdAt(int index, const PvDbDatabase& database, PvDbObjectId defaultId = {});
/// The default plot style for an index beyond the last; null without a dictionary of plot style names.
PvDbObjectId pvDbPlotStyleNameIdAt(int index, PvDbDatabase& database);

/// Throws InvalidKey for an id that the table does not have.
int pvDbSymbolTableIndexOf(const PvDbSymbolTable& table, PvDbObjectId id);
/// These answer -1 instead.
int pvDbLayerIndexOf(PvDbObjectId id, const PvDbDatabase& database);
int pvDbLinetypeIndexOf(PvDbObjectId id, const PvDbDatabase& database);

/// Throws InvalidDrawing when there is no multiline style at all. The standard text and dimension styles are
/// members of PvDbDatabase.
PvDbObjectId pvDbStandardMLineStyleId(PvDbDatabase& database);
