#include "kernel/db/io/dxf/DxfBlockNames.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/PvDbSymbolTable.h"

#include <unordered_map>

namespace {

/// Hashed, as a file of many blocks names one at each of its references.
struct FileBlockNames {
    std::unordered_map<PvString, PvDbObjectId, PvNoCaseHash, PvNoCaseEqual> blocks;
};

/// An anonymous name that the table numbers: one of neither space.
bool isNumberedAnonymous(PvStringView name)
{
    return name.starts_with(u"*") && !PvDbBlockTableRecord::isModelSpaceName(name) &&
           !PvDbBlockTableRecord::isPaperSpaceName(name);
}

} // namespace

void pvDbNoteFileBlockName(PvDbDatabase& database, PvStringView name, PvDbObjectId block)
{
    if (!name.empty() && block)
        database.feature<FileBlockNames>().blocks.try_emplace(PvString(name), block);
}

PvDbObjectId pvDbFindFileBlock(PvDbDatabase& database, PvStringView name)
{
    const auto& blocks = database.feature<FileBlockNames>().blocks;
    if (const auto found = blocks.find(name); found != blocks.end() && !found->second.isErased())
        return found->second;
    // The table numbers the anonymous blocks that the load makes as it goes, for references whose blocks are
    // missing, so that its "*T1" may be one made for another name.
    if (database.isDatabaseLoading() && isNumberedAnonymous(name))
        return {};
    return pvDbFindSymbol(database.getBlockTableId(), name);
}

void pvDbForgetFileBlockNames(PvDbDatabase& database)
{
    database.feature<FileBlockNames>().blocks.clear();
}
