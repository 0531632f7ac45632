#include "kernel/db/loading/PvDbVariableDictionary.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/loading/PvDbHeaderRoundTrip.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <optional>

namespace {

/// The dictionary in which a variable of that kind names its object.
std::optional<PvDbWellKnown> dictionaryOfStyle(PvDbVar var)
{
    switch (var) {
    case PvDbVar::CTABLESTYLE: return PvDbWellKnown::TableStyleDictionary;
    case PvDbVar::CMLEADERSTYLE: return PvDbWellKnown::MLeaderStyleDictionary;
    case PvDbVar::CVIEWDETAILSTYLE: return PvDbWellKnown::DetailViewStyleDictionary;
    case PvDbVar::CVIEWSECTIONSTYLE: return PvDbWellKnown::SectionViewStyleDictionary;
    default: return std::nullopt;
    }
}

/// Nothing when the text holds no value of the variable's kind.
std::optional<PvDbVarValue> valueOf(PvDbDatabase& database, const PvDbVarInfo& info, const PvDbDictionaryVar& entry)
{
    switch (info.kind) {
    case PvDbVarKind::Flag:
        if (const auto flag = entry.valueAsBool())
            return PvDbVarValue(*flag);
        return std::nullopt;
    case PvDbVarKind::Int8:
    case PvDbVarKind::UInt8:
    case PvDbVarKind::Int16:
    case PvDbVarKind::Int32:
        if (const auto number = entry.valueAsInt())
            return PvDbVarValue(*number);
        return std::nullopt;
    case PvDbVarKind::Real:
        if (const auto number = entry.valueAsDouble())
            return PvDbVarValue(*number);
        return std::nullopt;
    case PvDbVarKind::Point2d:
        if (const auto point = entry.valueAsPoint2d())
            return PvDbVarValue(*point);
        return std::nullopt;
    case PvDbVarKind::Transparency:
        return PvDbVarValue(PvCmTransparency::fromWord(static_cast<std::uint32_t>(entry.valueAsInt().value_or(0))));
    case PvDbVarKind::Text: return PvDbVarValue(entry.value());
    case PvDbVarKind::Id: {
        const std::optional<PvDbWellKnown> styles = dictionaryOfStyle(info.var);
        if (!styles)
            return std::nullopt;
        if (entry.value().isEmpty())
            return PvDbVarValue(PvDbObjectId());
        const auto dictionary = database.getDictionaryId(*styles).openObject<PvDbDictionary>();
        const PvDbObjectId id = dictionary ? dictionary->getAt(entry.value()) : PvDbObjectId();
        return id ? std::optional(PvDbVarValue(id)) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

bool isKeptInDictionary(const PvDbVarInfo& info, DwgVersion version)
{
    return info.roundTrip == PvDbVarRoundTrip::Dictionary ||
           (info.roundTrip == PvDbVarRoundTrip::OldDictionary && version <= DwgVersion::R2000);
}

/// False when the variable's setter refuses the value, or the value cannot be read.
bool setFromEntry(PvDbDatabase& database, const PvDbVarInfo& info, PvDbObjectId entryId)
{
    try {
        const auto entry = entryId.safeOpenObject<PvDbDictionaryVar>();
        if (const std::optional<PvDbVarValue> value = valueOf(database, info, *entry))
            database.header().set(info.var, *value);
    } catch (const PvError&) {
        return false;
    }
    return true;
}

} // namespace

void pvDbApplyVariableDictionary(PvDbDatabase& database)
{
    const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    const auto variables = root ? root->getAt<PvDbDictionary>(kVariableDictionaryKey, PvDbOpenMode::Read) : nullptr;
    if (!variables)
        return;
    const DwgVersion version = database.loadedFileVersion();
    for (const PvDbVarInfo& info : pvHeaderVars()) {
        if (!isKeptInDictionary(info, version))
            continue;
        const PvDbObjectId entryId = variables->getAt(info.fileKey);
        if (!entryId)
            continue;
        if (!entryId.openObject<PvDbDictionaryVar>()) {
            database.warning(pvFormat(u"%ls: %ls", info.fileKey, pvMessageText(PvResult::NotThatKindOfClass)));
            continue;
        }
        if (!setFromEntry(database, info, entryId))
            pvDbReportInvalidRoundTripValue(database, info.fileKey, entryId);
    }
}
