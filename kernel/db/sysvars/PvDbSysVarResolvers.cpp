#include "kernel/db/sysvars/PvDbSysVarResolvers.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/values/PvDbUnitsFormatter.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/gi/text/PvGiTextIterator.h"
#include "kernel/runtime/text/PvCodePage.h"

namespace {

constexpr int kLastCodePage = static_cast<int>(PvCodePageIndex::Current) - 1;
constexpr std::uint8_t kLowByte = 0xFF;

/// The names that stand for the null id.
constexpr const char16_t* kNoRecordName = u".";
constexpr const char16_t* kStandardStyleName = u"Standard";
constexpr const char16_t* kMetricViewStyleName = u"Metric50";
constexpr const char16_t* kImperialViewStyleName = u"Imperial24";

bool isToStored(PvSysVarDirection direction)
{
    return direction == PvSysVarDirection::ToStored;
}

void storeText(PvResBuf& value, PvStringView text)
{
    value.setRestype(PvResBuf::kString);
    value.setString(text);
}

void storeId(PvResBuf& value, PvDbObjectId id)
{
    value.setRestype(330);
    value.setObjectId(id);
}

PvDbDatabase& databaseOf(PvDbDatabase* database)
{
    if (!database)
        throw PvError(PvResult::NullObjectPointer);
    return *database;
}

/// Arrowhead blocks are named with a leading "_" that users do not type.
PvString withoutArrowheadPrefix(PvString name)
{
    const PvStringView text = name.view();
    if (text.size() > 1 && text[0] == u'_' && text[1] != u'_')
        return PvString(text.substr(1));
    return name;
}

const char16_t* viewStyleDefaultName(const PvDbDatabase& database)
{
    return database.header().isMetric() ? kMetricViewStyleName : kImperialViewStyleName;
}

} // namespace

void pvDbResolveSwitch(PvDbDatabase*, PvResBuf& value, PvSysVarDirection direction)
{
    if (isToStored(direction)) {
        const std::int16_t number = value.getInt16();
        if (number != 0 && number != 1)
            throw PvError_InvalidSysvarValue(u"", 0, 1);
        value.setRestype(290);
        value.setBool(number == 1);
    } else {
        const bool on = value.getBool();
        value.setRestype(PvResBuf::kInt16);
        value.setInt16(on ? 1 : 0);
    }
}

void pvDbResolveInt8(PvDbDatabase*, PvResBuf& value, PvSysVarDirection direction)
{
    if (isToStored(direction)) {
        const std::int16_t number = value.getInt16();
        value.setRestype(280);
        value.setInt8(static_cast<std::int8_t>(number & kLowByte));
    } else {
        const auto byte = static_cast<std::uint8_t>(value.getInt8());
        value.setRestype(PvResBuf::kInt16);
        value.setInt16(byte);
    }
}

void pvDbResolveCodePage(PvDbDatabase*, PvResBuf& value, PvSysVarDirection direction)
{
    if (isToStored(direction)) {
        const PvCodePageIndex codePage = pvCodePageFromName(value.getString().view());
        value.setRestype(PvResBuf::kInt16);
        value.setInt16(static_cast<std::int16_t>(codePage));
    } else {
        const std::int16_t number = value.getInt16();
        if (number < 0 || number > kLastCodePage)
            throw PvError(PvResult::InvalidInput);
        storeText(value, pvCodePageName(static_cast<PvCodePageIndex>(number)).upper());
    }
}

void pvDbResolveColor(PvDbDatabase*, PvResBuf& value, PvSysVarDirection direction)
{
    if (isToStored(direction)) {
        const PvString text = value.getString();
        value.setRestype(PvResBuf::kColor);
        value.setColor(PvDbUnitsFormatter::unformatColor(text.view()));
    } else {
        storeText(value, PvDbUnitsFormatter::formatColor(value.getColor()));
    }
}

void pvDbResolveDecimalSeparator(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    if (isToStored(direction)) {
        const PvString text = value.getString();
        const PvCodePageIndex codePage = database ? database->header().getDWGCODEPAGE() : PvCodePageIndex::Undefined;
        PvGiTextIterator characters(text.view(), true, nullptr, nullptr, codePage);
        const auto first = characters.next();
        if (!first || characters.next())
            throw PvError(PvResult::InvalidInput);
        value.setRestype(PvResBuf::kInt16);
        value.setInt16(static_cast<std::int16_t>(first->code));
    } else {
        const auto code = static_cast<char16_t>(value.getInt16());
        storeText(value, PvStringView(&code, 1));
    }
}

void pvDbResolveSymbolRecord(PvDbObjectId table, PvResBuf& value, PvSysVarDirection direction,
                             const char16_t* defaultName)
{
    if (isToStored(direction)) {
        const auto records = table.safeOpenObject<PvDbSymbolTable>();
        const PvString name = value.getString();
        PvDbObjectId id;
        if (!defaultName || name.view() != PvStringView(defaultName)) {
            id = records->getAt(name.view());
            if (id.isErased())
                throw PvError(PvResult::InvalidInput);
        }
        storeId(value, id);
    } else {
        const PvDbObjectId id = value.getObjectId(table.database());
        storeText(value, pvDbGetSymbolName(id));
    }
}

void pvDbResolveDictionaryEntry(PvDbObjectId dictionary, PvResBuf& value, PvSysVarDirection direction,
                                const char16_t* defaultName)
{
    const auto entries = dictionary.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Read, true);
    if (isToStored(direction)) {
        const PvString name = value.getString();
        PvDbObjectId id;
        if (!name.isEmpty()) {
            id = entries->getAt(name.view());
            const bool isDefault = defaultName && *defaultName && name.view() == PvStringView(defaultName);
            if (!id && !isDefault)
                throw PvError(PvResult::InvalidInput);
        }
        storeId(value, id);
    } else {
        const PvDbObjectId id = value.getObjectId(dictionary.database());
        PvString name = id ? entries->nameAt(id) : PvString();
        if (name.isEmpty() && defaultName)
            name = PvString(defaultName);
        storeText(value, name);
    }
}

void pvDbResolveBlock(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    pvDbResolveSymbolRecord(databaseOf(database).getBlockTableId(), value, direction, kNoRecordName);
    if (!isToStored(direction))
        value.setString(withoutArrowheadPrefix(value.getString()).view());
}

void pvDbResolveTextStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    pvDbResolveSymbolRecord(databaseOf(database).getTextStyleTableId(), value, direction);
}

void pvDbResolveLayer(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    pvDbResolveSymbolRecord(databaseOf(database).getLayerTableId(), value, direction);
}

void pvDbResolveLinetype(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    pvDbResolveSymbolRecord(databaseOf(database).getLinetypeTableId(), value, direction);
}

void pvDbResolveDimStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    pvDbResolveSymbolRecord(databaseOf(database).getDimStyleTableId(), value, direction);
}

void pvDbResolveUcs(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    pvDbResolveSymbolRecord(databaseOf(database).getUCSTableId(), value, direction, kNoRecordName);
}

void pvDbResolveMlineStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    PvDbDatabase& drawing = databaseOf(database);
    const PvDbObjectId dictionaryId = drawing.getMLStyleDictionaryId(true);
    if (isToStored(direction)) {
        const auto styles = dictionaryId.safeOpenObject<PvDbDictionary>();
        storeId(value, styles->getAt(value.getString().view()));
    } else {
        const auto style = value.getObjectId(&drawing).safeOpenObject<PvDbMlineStyle>();
        storeText(value, style->name());
    }
}

void pvDbResolveMaterial(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    pvDbResolveDictionaryEntry(databaseOf(database).getMaterialDictionaryId(true), value, direction);
}

void pvDbResolveVisualStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    pvDbResolveDictionaryEntry(databaseOf(database).getVisualStyleDictionaryId(true), value, direction);
}

void pvDbResolveTableStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    pvDbResolveDictionaryEntry(databaseOf(database).getTableStyleDictionaryId(true), value, direction,
                               kStandardStyleName);
}

void pvDbResolveMLeaderStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    pvDbResolveDictionaryEntry(databaseOf(database).getMLeaderStyleDictionaryId(true), value, direction,
                               kStandardStyleName);
}

void pvDbResolveDetailViewStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    PvDbDatabase& drawing = databaseOf(database);
    pvDbResolveDictionaryEntry(drawing.getDetailViewStyleDictionaryId(true), value, direction,
                               viewStyleDefaultName(drawing));
}

void pvDbResolveSectionViewStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    PvDbDatabase& drawing = databaseOf(database);
    pvDbResolveDictionaryEntry(drawing.getSectionViewStyleDictionaryId(true), value, direction,
                               viewStyleDefaultName(drawing));
}

void pvDoNothing(PvDbDatabase*, PvResBuf&, PvSysVarDirection) {}
