/// The block records of a DXF file by the names that the file gives them, while it loads. The block table numbers
/// anonymous blocks by their place in it, so the file's "*D12" may be "*D3" in the table, or the name of another
/// block there; what the file names by "*D12" is still the record that it called so.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvString.h"

class PvDbDatabase;

/// For the loader, as it starts to read a file: from now on the file's anonymous names mean only the blocks that it
/// gives those names. A file read while another one loads into the database has names of its own; those of the other
/// mean their blocks again once it is forgotten.
void pvDbStartFileBlockNames(PvDbDatabase& database);
/// For the loader: the file called the block that name. The first record of a name keeps it.
void pvDbNoteFileBlockName(PvDbDatabase& database, PvStringView name, PvDbObjectId block);
/// The block that the file means by the name while the database loads from it; otherwise, or when the file gave no
/// block that name, the block table's record of that name. While a file is read, an anonymous name that it gave no
/// block means none: the table's record of that name is one that the table numbered so.
PvDbObjectId pvDbFindFileBlock(PvDbDatabase& database, PvStringView name);
/// For the loader, once the load of the file last started is over.
void pvDbForgetFileBlockNames(PvDbDatabase& database);
