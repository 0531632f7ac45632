#include "kernel/db/io/dxf/DxfBlockNames.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/PvDbSymbolTable.h"

#include <unordered_map>
#include <vector>

namespace {

/// The names of one file, hashed, as a file of many blocks names one at each of its references.
using FileNames = std::unordered_map<PvString, PvDbObjectId, PvNoCaseHash, PvNoCaseEqual>;

/// The names of each file that is being read into the database, the innermost last: a file read while another one
/// loads, as one that is inserted, has names of its own, and those of the other come back when it ends.
struct FileBlockNames {
    std::vector<FileNames> files;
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
    database.feature<FileBlockNames>().files.emplace_back();
}

void pvDbNoteFileBlockName(PvDbDatabase& database, PvStringView name, PvDbObjectId block)
{
    FileBlockNames& names = database.feature<FileBlockNames>();
    if (!name.empty() && block && !names.files.empty())
        names.files.back().try_emplace(PvString(name), block);
}

PvDbObjectId pvDbFindFileBlock(PvDbDatabase& database, PvStringView name)
{
    const FileBlockNames& names = database.feature<FileBlockNames>();
    if (!names.files.empty()) {
        const FileNames& file = names.files.back();
        if (const auto found = file.find(name); found != file.end() && !found->second.isErased())
            return found->second;
        // The table numbers the anonymous blocks that the load adds as it goes, those of the file and those that it
        // makes for references whose blocks are missing: its "*T1" may be the file's "*T7", or one made for another
        // name. A record read on its own, into a drawing whose blocks are in place, means the table's.
        if (isNumberedAnonymous(name))
            return {};
    }
    return pvDbFindSymbol(database.getBlockTableId(), name);
}

void pvDbForgetFileBlockNames(PvDbDatabase& database)
{
    FileBlockNames& names = database.feature<FileBlockNames>();
    if (!names.files.empty())
        names.files.pop_back();
}
