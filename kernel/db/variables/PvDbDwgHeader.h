/// The header variables as DWG files from R13 on keep them: one record of bit-packed values in a fixed order.
#pragma once

#include "kernel/runtime/PvString.h"

#include <array>

class PvDbDatabase;
class PvDbDwgFiler;

/// R13 and R14 name the arrow blocks of DIMBLK, DIMBLK1 and DIMBLK2, which can be found only once blocks are loaded.
using PvDbDwgArrowBlockNames = std::array<PvString, 3>;

/// Decodes the record straight into the header's fields: nothing is checked, recorded or announced, so that the
/// audit sees what the file holds. A file filer also sets the handle seed and the paper-space block. A read past the
/// end throws ObjectImproperlyRead and leaves what was read.
void pvDbReadDwgHeader(PvDbDatabase& database, PvDbDwgFiler& filer, PvDbDwgArrowBlockNames& arrowBlockNames);

/// Writes the record for the filer's version: the header variables, the host's settings of those that R14 and older
/// files keep, and the references of the header (the tables, the named objects dictionary and its standard entries,
/// the current records). A filer that wants only references (an id or purge filer) is sent those alone, and from
/// 2007 the values at the record's end, as every filer is; a file filer alone is sent the handle seed; a write-block
/// clone filer is told of the "ACAD" application as well. Throws NotThatKindOfClass when the named objects dictionary
/// is something else.
void pvDbWriteDwgHeader(const PvDbDatabase& database, PvDbDwgFiler& filer);

/// Reads the values after the variables, which nothing uses; a record that ends before them is accepted.
void pvDbSkipDwgHeaderTail(PvDbDwgFiler& filer);
