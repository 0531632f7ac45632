#include "kernel/db/io/dxf/DxfBlockNames.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/PvDbSymbolTable.h"

#include <unordered_map>

namespace {

/// Hashed, as a file of many blocks names one at each of its references.
struct FileBlockNames {
    std::unordered_map<PvString, PvDbObjectId, PvNoCaseHash, PvNoCaseEqual> blocks;
    /// A file is being read whose blocks are all that its anonymous names can mean.
    bool isReadingFile = false;
};

/// An anonymous name that the table numbers: one of neither space.
bool isNumberedAnonymous(PvStringView name)
{
    return name.starts_with(u"*") && !PvDbBlockTableRecord::isModelSpaceName(name) &&
           !PvDbBlockTableRecord::isPaperSpaceName(name);
}

} // namespace

void pvDbStartFileBlockNames(PvDbDatabase& database)
{
    FileBlockNames& names = database.feature<FileBlockNames>();
    names.blocks.clear();
    names.isReadingFile = true;
}

void pvDbNoteFileBlockName(PvDbDatabase& database, PvStringView name, PvDbObjectId block)
{
    if (!name.empty() && block)
        database.feature<FileBlockNames>().blocks.try_emplace(PvString(name), block);
}

PvDbObjectId pvDbFindFileBlock(PvDbDatabase& database, PvStringView name)
{
    const FileBlockNames& names = database.feature<FileBlockNames>();
    if (const auto found = names.blocks.find(name); found != names.blocks.end() && !found->second.isErased())
        return found->second;
    // The table numbers the anonymous blocks that the load adds as it goes, those of the file and those that it makes
    // for references whose blocks are missing: its "*T1" may be the file's "*T7", or one made for another name. A
    // record read on its own, into a drawing whose blocks are in place, means the table's.
    if (names.isReadingFile && isNumberedAnonymous(name))
        return {};
    return pvDbFindSymbol(database.getBlockTableId(), name);
}

void pvDbForgetFileBlockNames(PvDbDatabase& database)
{
    FileBlockNames& names = database.feature<FileBlockNames>();
    names.blocks.clear();
    names.isReadingFile = false;
}
