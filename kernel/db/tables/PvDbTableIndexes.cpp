#include "kernel/db/tables/PvDbTableIndexes.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/tables/PvDbSymbolTable.h"

namespace {

PvSmartPtr<PvDbSymbolTable> openTable(PvDbObjectId tableId)
{
    return tableId.safeOpenObject<PvDbSymbolTable>();
}

} // namespace

PvDbObjectId pvDbSymbolTableIdAt(const PvDbSymbolTable& table, int index, PvDbObjectId defaultId)
{
    try {
        return table.idAt(index);
    } catch (const PvError& error) {
        if (error.code() != PvResult::InvalidIndex)
            throw;
        return defaultId;
    }
}

PvDbObjectId pvDbLayerIdAt(int index, const PvDbDatabase& database, PvDbObjectId defaultId)
{
    return pvDbSymbolTableIdAt(*openTable(database.getLayerTableId()), index, defaultId);
}

PvDbObjectId pvDbLinetypeIdAt(int index, const PvDbDatabase& database, PvDbObjectId defaultId)
{
    return pvDbSymbolTableIdAt(*openTable(database.getLinetypeTableId()), index, defaultId);
}

PvDbObjectId pvDbPlotStyleNameIdAt(int index, PvDbDatabase& database)
{
    const auto dictionary = database.getPlotStyleNameDictionaryId().openObject<PvDbDictionaryWithDefault>();
    if (!dictionary)
        return {};
    const auto entries = dictionary->entries(PvDbDictionary::Order::ByInsertion);
    if (index >= 0 && static_cast<std::size_t>(index) < entries.size())
        return entries[static_cast<std::size_t>(index)].id;
    return dictionary->defaultId();
}

int pvDbSymbolTableIndexOf(const PvDbSymbolTable& table, PvDbObjectId id)
{
    const int index = table.indexOf(id);
    if (index < 0)
        throw PvError(PvResult::InvalidKey);
    return index;
}

int pvDbLayerIndexOf(PvDbObjectId id, const PvDbDatabase& database)
{
    return openTable(database.getLayerTableId())->indexOf(id);
}

int pvDbLinetypeIndexOf(PvDbObjectId id, const PvDbDatabase& database)
{
    return openTable(database.getLinetypeTableId())->indexOf(id);
}

PvDbObjectId pvDbStandardMLineStyleId(PvDbDatabase& database)
{
    const auto styles = database.getMLStyleDictionaryId().openObject<PvDbDictionary>();
    if (!styles)
        throw PvError(PvResult::InvalidDrawing);
    if (const PvDbObjectId standard = styles->getAt(u"Standard"))
        return standard;
    const auto entries = styles->entries(PvDbDictionary::Order::ByInsertion);
    if (entries.empty())
        throw PvError(PvResult::InvalidDrawing);
    return entries.front().id;
}
