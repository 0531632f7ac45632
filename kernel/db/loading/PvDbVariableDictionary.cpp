#include "kernel/db/loading/PvDbVariableDictionary.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/loading/PvDbHeaderRecordLayout.h"
#include "kernel/db/loading/PvDbHeaderRoundTrip.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/db/objects/viewstyles/PvDbDetailViewStyle.h"
#include "kernel/db/objects/viewstyles/PvDbSectionViewStyle.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <algorithm>
#include <optional>

namespace {

/// The dictionary in which a variable names its style, and the style that the empty name stands for, which a
/// drawing must have.
struct StyleVariable {
    PvDbVar var;
    PvDbWellKnown dictionary;
    PvDbObjectId (*standardStyle)(PvDbDatabase& database, PvDbObjectId dictionary);
};

constexpr PvStringView kStandardStyleName = u"Standard";
constexpr PvStringView kMetricViewStyleName = u"Metric50";
constexpr PvStringView kImperialViewStyleName = u"Imperial24";

/// The style of that name in the dictionary, made with the database's defaults when it is missing.
template <class Style>
PvDbObjectId ensureStyle(PvDbDatabase& database, PvDbObjectId dictionary, PvStringView name)
{
    if (const PvDbObjectId id = dictionary.safeOpenObject<PvDbDictionary>()->getAt(name))
        return id;
    // A style takes the defaults of its drawing once it is in it: a view style names itself by them.
    const PvSmartPtr<Style> style = pvCreate<Style>();
    const PvDbObjectId id = style->addToDatabase(database, name);
    style->setDatabaseDefaults(&database);
    return id;
}

template <class Style>
PvDbObjectId standardStyle(PvDbDatabase& database, PvDbObjectId dictionary)
{
    return ensureStyle<Style>(database, dictionary, kStandardStyleName);
}

template <class Style>
PvDbObjectId standardViewStyle(PvDbDatabase& database, PvDbObjectId dictionary)
{
    return ensureStyle<Style>(database, dictionary,
                              database.header().isMetric() ? kMetricViewStyleName : kImperialViewStyleName);
}

constexpr StyleVariable kStyleVariables[] = {
    {PvDbVar::CTABLESTYLE, PvDbWellKnown::TableStyleDictionary, standardStyle<PvDbTableStyle>},
    {PvDbVar::CMLEADERSTYLE, PvDbWellKnown::MLeaderStyleDictionary, standardStyle<PvDbMLeaderStyle>},
    {PvDbVar::CVIEWDETAILSTYLE, PvDbWellKnown::DetailViewStyleDictionary, standardViewStyle<PvDbDetailViewStyle>},
    {PvDbVar::CVIEWSECTIONSTYLE, PvDbWellKnown::SectionViewStyleDictionary, standardViewStyle<PvDbSectionViewStyle>},
};

/// The style that the name stands for: the standard one for the empty name. InvalidInput for a name that the
/// dictionary does not have.
std::optional<PvDbVarValue> styleNamed(PvDbDatabase& database, PvDbVar var, PvStringView name)
{
    const auto found = std::find_if(std::begin(kStyleVariables), std::end(kStyleVariables),
                                    [&](const StyleVariable& style) { return style.var == var; });
    if (found == std::end(kStyleVariables))
        return std::nullopt;
    const PvDbObjectId dictionary = database.getDictionaryId(found->dictionary, true);
    const PvDbObjectId standard = found->standardStyle(database, dictionary);
    if (name.empty())
        return PvDbVarValue(standard);
    if (const PvDbObjectId id = dictionary.safeOpenObject<PvDbDictionary>()->getAt(name))
        return PvDbVarValue(id);
    throw PvError(PvResult::InvalidInput);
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
    case PvDbVarKind::Id: return styleNamed(database, info.var, entry.value().view());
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

/// A variable that files up to R2000 keep under another key is read from the entry of its own name where a drawing
/// has both.
PvStringView keyIn(const PvDbDictionary& variables, const PvDbVarInfo& info)
{
    return info.fileKey != info.name && variables.has(info.name) ? info.name : info.fileKey;
}

/// Files up to R2000 may keep index flags that no longer exist in the bits above the two of INDEXCTL.
void maskIndexControl(const PvDbDictionary& variables)
{
    constexpr std::int32_t kIndexControlBits = 0x3;
    const auto entry = variables.getAt<PvDbDictionaryVar>(u"INDEXCTL", PvDbOpenMode::Write);
    if (const std::optional<std::int32_t> flags = entry ? entry->valueAsInt() : std::nullopt)
        entry->setValue(*flags & kIndexControlBits);
}

/// Entries that only files up to R2000 keep, whose values newer files keep in their header, or derive.
constexpr PvStringView kEntriesOnlyForOldFiles[] = {u"PSOLHEIGHT", u"PSOLWIDTH", u"CANNOSCALE"};

/// The colour and material dictionaries that a save in R14 takes out of the named objects dictionary come back under
/// the handles that the header round-trip record kept for them, empty; the record is then done with.
void restoreDictionariesOfTheRoundTripRecord(PvDbDatabase& database, PvDbDictionary& root)
{
    const PvDbObjectId recordId = root.getAt(kHeaderRecordKey);
    const auto record = recordId.openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!record)
        return;
    constexpr std::pair<PvStringView, PvStringView> kKeptDictionaries[] = {{u"COLORDICT", u"ACAD_COLOR"},
                                                                           {u"MATERIALDICT", u"ACAD_MATERIAL"}};
    for (const auto& [entryKey, dictionaryKey] : kKeptDictionaries) {
        if (root.has(dictionaryKey))
            continue;
        const auto entry = record->getAt<PvDbXrecord>(entryKey, PvDbOpenMode::Write);
        const PvResBufPtr items = entry ? entry->resBufChain() : nullptr;
        if (!items)
            continue;
        // A handle that another object took already would fail the load; the dictionary takes a new one then.
        const PvDbHandle kept = items->getHandle();
        const PvDbDictionaryPtr dictionary = pvCreate<PvDbDictionary>();
        database.addPvDbObject(dictionary.get(), root.objectId(), database.getObjectId(kept) ? PvDbHandle() : kept);
        root.setAt(dictionaryKey, dictionary);
        entry->erase();
    }
    root.remove(recordId);
    record->erase();
}

} // namespace

void pvDbApplyVariableDictionary(PvDbDatabase& database)
{
    const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!root)
        return;
    const DwgVersion version = database.loadedFileVersion();
    const bool isOldFile = version <= DwgVersion::R2000;
    if (const auto variables = root->getAt<PvDbDictionary>(kVariableDictionaryKey, PvDbOpenMode::Write)) {
        if (isOldFile)
            maskIndexControl(*variables);
        for (const PvDbVarInfo& info : pvHeaderVars()) {
            if (!isKeptInDictionary(info, version))
                continue;
            const PvDbObjectId entryId = variables->getAt(keyIn(*variables, info));
            if (!entryId)
                continue;
            if (!entryId.openObject<PvDbDictionaryVar>()) {
                database.warning(pvFormat(u"%ls: %ls", info.fileKey, pvMessageText(PvResult::NotThatKindOfClass)));
                continue;
            }
            if (!setFromEntry(database, info, entryId))
                pvDbReportInvalidRoundTripValue(database, info.fileKey, entryId);
        }
        if (isOldFile) {
            for (const PvStringView key : kEntriesOnlyForOldFiles)
                variables->remove(key);
        }
    }
    if (isOldFile)
        restoreDictionariesOfTheRoundTripRecord(database, *root);
}
