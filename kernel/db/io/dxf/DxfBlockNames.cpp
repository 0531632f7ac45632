#include "kernel/db/io/dxf/DxfBlockNames.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/PvDbSymbolTable.h"

#include <unordered_map>

namespace {

/// Hashed, as a file of many blocks names one at each of its references.
struct FileBlockNames {
    std::unordered_map<PvString, PvDbObjectId, PvNoCaseHash, PvNoCaseEqual> blocks;
};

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
    return pvDbFindSymbol(database.getBlockTableId(), name);
}

void pvDbForgetFileBlockNames(PvDbDatabase& database)
{
    database.feature<FileBlockNames>().blocks.clear();
}
