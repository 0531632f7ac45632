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

/// The styles named "Standard" that objects fall back to; null when the drawing has none of that name, unlike
/// PvDbDatabase's getTextStyleStandardId and getDimStyleStandardId, which answer the first record of their tables.
/// The multiline style's dictionary is made when missing, and InvalidDrawing thrown when it holds no style at all.
PvDbObjectId pvDbStandardMLineStyleId(PvDbDatabase& database);
PvDbObjectId pvDbStandardTextStyleId(const PvDbDatabase& database);
/// "ISO-25" in a metric drawing.
PvDbObjectId pvDbStandardDimStyleId(const PvDbDatabase& database);
