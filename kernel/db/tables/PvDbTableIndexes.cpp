#include "kernel/db/tables/PvDbTableIndexes.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/variables/PvDbHeader.h"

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
    const auto styles = database.getMLStyleDictionaryId(true).safeOpenObject<PvDbDictionary>();
    if (styles->entries(PvDbDictionary::Order::ByInsertion).empty())
        throw PvError(PvResult::InvalidDrawing);
    return styles->getAt(PvDbSymbolName::kStandard);
}

PvDbObjectId pvDbStandardTextStyleId(const PvDbDatabase& database)
{
    return pvDbFindSymbol(database.getTextStyleTableId(), PvDbSymbolName::kStandard);
}

PvDbObjectId pvDbStandardDimStyleId(const PvDbDatabase& database)
{
    using namespace PvDbSymbolName;
    return pvDbFindSymbol(database.getDimStyleTableId(), database.header().isMetric() ? kMetricDimStyle : kStandard);
}
