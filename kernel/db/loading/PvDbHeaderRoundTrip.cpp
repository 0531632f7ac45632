#include "kernel/db/loading/PvDbHeaderRoundTrip.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/loading/PvDbHeaderRecordLayout.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/views/PvDbUCSTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvLineWeight.h"
#include "kernel/runtime/PvMessage.h"

namespace {

void eraseCarrier(PvDbObjectId carrier)
{
    if (const auto object = carrier.openObject<PvDbObject>(PvDbOpenMode::Write))
        object->erase();
}

} // namespace

void pvDbReportInvalidRoundTripValue(PvDbDatabase& database, PvStringView name, PvDbObjectId carrier)
{
    if (PvDbAuditInfo* audit = database.file().recoverInfo) {
        audit->printError(pvFormatMessage(PvMessage::DatabaseHeader), pvFormatMessage(PvMessage::SystemVariable, name),
                          pvFormatMessage(PvMessage::Invalid), pvFormatMessage(PvMessage::Ignored));
        audit->errorsFound(1);
        if (audit->fixErrors()) {
            eraseCarrier(carrier);
            audit->errorsFixed(1);
        }
        return;
    }
    database.warning(PvError_InvalidSysvarValue(name).message());
    eraseCarrier(carrier);
}

namespace {

/// The object that the handle of an entry names, or null when it names none of the kind that the entry needs.
PvDbObjectId objectOf(PvDbDatabase& database, const PvResBuf& item, PvDbHeaderEntryTarget target)
{
    const PvDbObjectId id = database.getObjectId(item.getHandle());
    const PvDbObjectPtr object = id.openObject();
    switch (target) {
    case PvDbHeaderEntryTarget::Dictionary: return pvCast<PvDbDictionary>(object) ? id : PvDbObjectId();
    case PvDbHeaderEntryTarget::PlaceHolder: return pvCast<PvDbPlaceHolder>(object) ? id : PvDbObjectId();
    case PvDbHeaderEntryTarget::Ucs: return pvCast<PvDbUCSTableRecord>(object) ? id : PvDbObjectId();
    case PvDbHeaderEntryTarget::None: break;
    }
    return object ? id : PvDbObjectId();
}

/// The value of the first item of an entry, by the group that the entry's layout gives it.
PvDbVarValue valueOf(const PvResBuf& item)
{
    switch (item.restype()) {
    case 1: return PvDbVarValue(item.getString());
    case 10: return PvDbVarValue(item.getPoint3d());
    case 40: return PvDbVarValue(item.getDouble());
    default: return PvDbVarValue(item.getInteger());
    }
}

/// Read-only variables are the reader's to store, as the file's header would have.
void setVar(PvDbDatabase& database, PvDbVar var, const PvDbVarValue& value)
{
    if (pvVarInfo(var).isReadOnly)
        database.header().stored().set(var, value);
    else
        database.header().set(var, value);
}

void applyPacked(PvDbDatabase& database, std::uint32_t bits)
{
    for (const PvDbPackedHeaderVar& packed : kPackedHeaderVars) {
        const std::uint32_t field = (bits >> packed.shift) & packed.mask;
        if (packed.var == PvDbVar::CELWEIGHT)
            setVar(database, packed.var, PvDbVarValue(pvLineWeightFromIndex(static_cast<int>(field))));
        else if (packed.mask == 1)
            setVar(database, packed.var, PvDbVarValue((field != 0) != packed.isInverted));
        else
            setVar(database, packed.var, PvDbVarValue(static_cast<std::int32_t>(field)));
    }
}

void applyEntry(PvDbDatabase& database, const PvDbHeaderEntry& entry, const PvResBuf& item)
{
    if (entry.form == PvDbHeaderEntryForm::Packed)
        return applyPacked(database, static_cast<std::uint32_t>(item.getInteger()));
    if (entry.target == PvDbHeaderEntryTarget::None)
        return setVar(database, entry.var, valueOf(item));

    const PvDbObjectId id = objectOf(database, item, entry.target);
    if (!id)
        return;
    switch (entry.form) {
    case PvDbHeaderEntryForm::Dictionary: database.storeId(entry.dictionary, id); break;
    case PvDbHeaderEntryForm::KeptId:
        database.header().stored().keptIds[static_cast<std::size_t>(entry.kept)] = id;
        break;
    default: setVar(database, entry.var, PvDbVarValue(id)); break;
    }
}

/// Throws InvalidDrawing unless the item is there, of that group, and holds that text.
const PvResBuf& expectWord(const PvResBuf* item, int group, PvStringView word)
{
    if (!item || item->restype() != group || item->getString() != word)
        throw PvError(PvResult::InvalidDrawing);
    return *item;
}

/// "DSTYLE", "{", pairs of a 1070 code and a value, "}". The values go straight into the dimension variables, as the
/// file's header would have put them; a value that its variable cannot take is reported and the next pair read. A
/// block out of shape throws InvalidDrawing once the pairs before the fault are applied.
void applyDimensionVars(PvDbDatabase& database, const PvResBuf& first)
{
    const PvResBuf& open = expectWord(first.next().get(), kDimensionBraceGroup, u"{");
    const PvResBuf* item = open.next().get();
    while (item && item->restype() != kDimensionBraceGroup) {
        const PvResBuf* value = item->next().get();
        if (item->restype() != kDimensionCodeGroup || !value)
            throw PvError(PvResult::InvalidDrawing);
        const auto code = static_cast<std::uint16_t>(item->getInt16());
        try {
            database.header().stored().dim.setDimVar(code, value, &database);
        } catch (const PvError& error) {
            if (error.code() != PvResult::InvalidResBuf)
                throw;
            database.warning(PvResult::InvalidResBufWithDimensionStyleData);
        }
        item = value->next().get();
    }
    expectWord(item, kDimensionBraceGroup, u"}");
}

} // namespace

PvResBufPtr pvDbTakeXrecordFromDictionary(PvDbDictionary& dictionary, PvStringView key, int group)
{
    const PvDbObjectId id = dictionary.remove(key);
    const auto record = id.openObject<PvDbXrecord>(PvDbOpenMode::Write);
    if (!record)
        return nullptr;
    PvResBufPtr chain = record->resBufChain();
    if (!chain || chain->restype() != group)
        throw PvError(PvResult::InvalidResBuf);
    record->erase();
    return chain;
}

void pvDbApplyHeaderRoundTripXrec(PvDbDatabase& database)
{
    const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    const PvDbObjectId recordId = root ? root->getAt(kHeaderRecordKey) : PvDbObjectId();
    const PvDbObjectPtr found = recordId.openObject(PvDbOpenMode::Write);
    if (!found)
        return;
    const auto record = pvCast<PvDbDictionary>(found);
    if (!record) {
        database.warning(PvResult::NotThatKindOfClass, recordId);
        return;
    }
    const auto take = [&](PvStringView key, int group, const auto& apply) {
        try {
            if (const PvResBufPtr items = pvDbTakeXrecordFromDictionary(*record, key, group))
                apply(*items);
        } catch (const PvError&) {
            database.warning(PvResult::InvalidRoundTripR14Data);
        }
    };
    for (const PvDbHeaderEntry& entry : kHeaderRecordEntries)
        take(entry.key, entry.group, [&](const PvResBuf& item) { applyEntry(database, entry, item); });
    take(kDimensionDataKey, kDimensionDataGroup, [&](const PvResBuf& first) {
        expectWord(&first, kDimensionDataGroup, kDimensionDataWord);
        applyDimensionVars(database, first);
    });
}

// The dimension variables that came with the 2007 format

namespace {

constexpr PvStringView k2007RecordKey = u"ACAD_2007HEADERVARS_RT";

/// The restype of the item that holds a variable of that kind in the record.
constexpr int restypeOf2007(PvDbVarKind kind)
{
    switch (kind) {
    case PvDbVarKind::Real: return 40;
    case PvDbVarKind::Flag: return 290;
    case PvDbVarKind::Int16: return 70;
    case PvDbVarKind::Color: return 1004;
    default: return PvResBuf::kNone;
    }
}

/// A colour is kept as three little-endian words, of which the third is the packed colour.
PvCmColor colorOf2007(const PvBinaryData& chunk)
{
    constexpr std::size_t kColorOffset = 8;
    constexpr std::size_t kChunkSize = kColorOffset + 4;
    if (chunk.size() < kChunkSize)
        throw PvError(PvResult::UnexpectedEndOfFile);
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i)
        word |= static_cast<std::uint32_t>(chunk[kColorOffset + i]) << (8 * i);
    PvCmColor color;
    color.setColor(word);
    return color;
}

PvDbVarValue valueOf2007(PvDbVarKind kind, const PvResBuf& item)
{
    switch (kind) {
    case PvDbVarKind::Real: return PvDbVarValue(item.getDouble());
    case PvDbVarKind::Flag: return PvDbVarValue(item.getBool());
    case PvDbVarKind::Color: return PvDbVarValue(colorOf2007(item.getBinaryChunk()));
    default: return PvDbVarValue(item.getInt16());
    }
}

/// False when the variable's setter refuses the value. An entry of another kind is not the variable's and is skipped.
bool setFrom2007Entry(PvDbDatabase& database, const PvDbVarInfo& info, PvDbObjectId entryId)
{
    const auto entry = entryId.openObject<PvDbXrecord>();
    const PvResBufPtr first = entry ? entry->resBufChain() : nullptr;
    if (!first || first->restype() != restypeOf2007(info.kind))
        return true;
    try {
        database.header().set(info.var, valueOf2007(info.kind, *first));
    } catch (const PvError&) {
        return false;
    }
    return true;
}

} // namespace

void pvDbApply2007HeaderVarsRoundTrip(PvDbDatabase& database)
{
    const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    const PvDbObjectId recordId = root ? root->getAt(k2007RecordKey) : PvDbObjectId();
    if (!recordId)
        return;
    const auto record = recordId.openObject<PvDbDictionary>();
    if (!record) {
        database.warning(PvString(k2007RecordKey) + u": " + pvMessageText(PvResult::NotThatKindOfClass));
        return;
    }
    for (const PvDbVarInfo& info : pvDimVars()) {
        if (info.roundTrip != PvDbVarRoundTrip::Record2007)
            continue;
        const PvDbObjectId entryId = record->getAt(info.fileKey);
        if (!setFrom2007Entry(database, info, entryId))
            pvDbReportInvalidRoundTripValue(database, info.fileKey, entryId);
    }
    root->remove(k2007RecordKey);
}
