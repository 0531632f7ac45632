#include "kernel/db/loading/PvDbHeaderRoundTrip.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/values/PvResBufCursor.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvLineWeight.h"
#include "kernel/runtime/PvMessage.h"

#include <functional>
#include <optional>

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

constexpr PvStringView kRecordKey = u"ACDBHEADERROUNDTRIPXREC";
constexpr PvStringView kPackedKey = u"LWETCUNION";
constexpr PvStringView kDimensionKey = u"DIMSTYLEDATA";

/// Entries that name dictionaries of the drawing, which the database then keeps instead of looking them up.
struct DictionaryEntry {
    PvStringView key;
    PvDbWellKnown which;
};

constexpr DictionaryEntry kDictionaryEntries[] = {
    {u"LAYOUTDICT", PvDbWellKnown::LayoutDictionary},
    {u"PLOTSETDICT", PvDbWellKnown::PlotSettingsDictionary},
    {u"PLOTSTYLNAMDICT", PvDbWellKnown::PlotStyleNameDictionary},
};

/// The variables packed into the bits of one entry, lowest first.
struct PackedVar {
    PvDbVar var;
    int shift;
    std::uint32_t mask;
    bool isInverted = false;
};

constexpr PackedVar kPackedVars[] = {
    {PvDbVar::CELWEIGHT, 0, 0x1F},      {PvDbVar::ENDCAPS, 5, 0x3},      {PvDbVar::JOINSTYLE, 7, 0x3},
    {PvDbVar::LWDISPLAY, 9, 0x1, true}, {PvDbVar::XEDIT, 10, 0x1, true}, {PvDbVar::EXTNAMES, 11, 0x1},
    {PvDbVar::PSTYLEMODE, 13, 0x1},     {PvDbVar::OLESTARTUP, 14, 0x1},
};

PvDbObjectId objectOf(PvDbDatabase& database, const PvResBuf& item)
{
    return database.getObjectId(item.getHandle());
}

/// The value that the first item of an entry holds for a variable of that kind.
std::optional<PvDbVarValue> valueOf(PvDbDatabase& database, PvDbVarKind kind, const PvResBuf& item)
{
    switch (kind) {
    case PvDbVarKind::Flag: return PvDbVarValue(item.getInteger() != 0);
    case PvDbVarKind::Int8:
    case PvDbVarKind::UInt8:
    case PvDbVarKind::Int16:
    case PvDbVarKind::Int32:
    case PvDbVarKind::Units: return PvDbVarValue(item.getInteger());
    case PvDbVarKind::Real: return PvDbVarValue(item.getDouble());
    case PvDbVarKind::Point3d: return PvDbVarValue(item.getPoint3d());
    case PvDbVarKind::Text: return PvDbVarValue(item.getString());
    case PvDbVarKind::Id: {
        const PvDbObjectId id = objectOf(database, item);
        return id.isErased() ? std::nullopt : std::optional(PvDbVarValue(id));
    }
    default: return std::nullopt;
    }
}

/// Applies what `apply` makes of the entry's items, and removes the entry. A failure is reported, not passed on.
class RecordReader
{
public:
    RecordReader(PvDbDatabase& database, PvDbDictionary& record) : m_database(database), m_record(record) {}

    void take(PvStringView key, const std::function<void(PvResBufCursor&)>& apply)
    {
        const PvDbObjectId id = m_record.getAt(key);
        if (!id)
            return;
        try {
            const auto entry = id.openObject<PvDbXrecord>();
            if (!entry)
                throw PvError(PvResult::NotThatKindOfClass);
            const PvResBufPtr chain = entry->resBufChain();
            PvResBufCursor items(chain.get());
            apply(items);
        } catch (const PvError& error) {
            m_database.warning(pvFormat(u"%ls: %ls", kRecordKey, key) + u": " + pvMessageText(error.code()));
        }
        m_record.remove(key);
        if (const PvDbObjectPtr entry = id.openObject(PvDbOpenMode::Write))
            entry->erase();
    }

private:
    PvDbDatabase& m_database;
    PvDbDictionary& m_record;
};

void setVar(PvDbDatabase& database, PvDbVar var, const PvDbVarValue& value)
{
    if (pvVarInfo(var).isReadOnly)
        database.header().stored().set(var, value);
    else
        database.header().set(var, value);
}

void applyPacked(PvDbDatabase& database, PvResBufCursor& items)
{
    const auto bits = static_cast<std::uint32_t>(items.take(90).getInteger());
    for (const PackedVar& packed : kPackedVars) {
        const std::uint32_t field = (bits >> packed.shift) & packed.mask;
        if (packed.var == PvDbVar::CELWEIGHT)
            setVar(database, packed.var, PvDbVarValue(pvLineWeightFromIndex(static_cast<int>(field))));
        else if (packed.mask == 1)
            setVar(database, packed.var, PvDbVarValue((field != 0) != packed.isInverted));
        else
            setVar(database, packed.var, PvDbVarValue(static_cast<std::int32_t>(field)));
    }
}

/// The dimension variables that differ from their defaults, as pairs of a DXF group and a value.
void applyDimensionVars(PvDbDatabase& database, PvResBufCursor& items)
{
    items.take(1000);
    items.take(1002);
    while (items.peek() && !items.nextIs(1002)) {
        const int group = static_cast<int>(items.take(1070).getInteger());
        const PvResBuf& item = items.take();
        const PvDbVarInfo* info = pvFindDimVar(group);
        if (!info)
            continue;
        if (const std::optional<PvDbVarValue> value = valueOf(database, info->kind, item))
            database.header().stored().set(info->var, *value);
    }
}

} // namespace

void pvDbApplyHeaderRoundTripXrec(PvDbDatabase& database)
{
    const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    const auto record = root ? root->getAt<PvDbDictionary>(kRecordKey, PvDbOpenMode::Write) : nullptr;
    if (!record)
        return;
    RecordReader reader(database, *record);
    for (const PvDbVarInfo& info : pvHeaderVars()) {
        if (info.roundTrip != PvDbVarRoundTrip::Record)
            continue;
        reader.take(info.fileKey, [&](PvResBufCursor& items) {
            if (const std::optional<PvDbVarValue> value = valueOf(database, info.kind, items.take()))
                setVar(database, info.var, *value);
        });
    }
    for (const DictionaryEntry& entry : kDictionaryEntries) {
        reader.take(entry.key, [&](PvResBufCursor& items) {
            const PvDbObjectId id = objectOf(database, items.take(340));
            if (id.openObject<PvDbDictionary>())
                database.storeId(entry.which, id);
        });
    }
    reader.take(kPackedKey, [&](PvResBufCursor& items) { applyPacked(database, items); });
    reader.take(kDimensionKey, [&](PvResBufCursor& items) { applyDimensionVars(database, items); });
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
