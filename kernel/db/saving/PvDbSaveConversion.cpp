#include "kernel/db/saving/PvDbSaveConversion.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/loading/PvDbConversionMeter.h"
#include "kernel/db/loading/PvDbHeaderRecordLayout.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/settings/PvDbVbaProject.h"
#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvLineWeight.h"
#include "kernel/runtime/PvScopeExit.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace {

constexpr PvStringView kColorDictionaryEntry = u"COLORDICT";
constexpr PvStringView kMaterialDictionaryEntry = u"MATERIALDICT";

/// The entry of a dictionary, null when it is missing; NotThatKindOfClass when it is there but not a T.
template <class T>
PvSmartPtr<T> openEntry(const PvDbDictionary& dictionary, PvStringView key, PvDbOpenMode mode)
{
    const PvDbObjectId id = dictionary.getAt(key);
    const PvDbObjectPtr object = id ? id.openObject(mode) : nullptr;
    if (!object)
        return nullptr;
    PvSmartPtr<T> typed = pvCast<T>(object);
    if (!typed)
        throw PvError_NotThatKindOfClass(object->rxClass(), T::classDescriptor());
    return typed;
}

PvDbDictionaryPtr namedObjects(PvDbDatabase& database, PvDbOpenMode mode)
{
    return database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(mode);
}

/// Erases a well-known dictionary, without creating it first.
void eraseDictionary(PvDbDatabase& database, PvDbWellKnown which)
{
    if (const PvDbObjectPtr dictionary = database.getDictionaryId(which).openObject(PvDbOpenMode::Write))
        dictionary->erase();
}

// The header round-trip record

/// The bits of LWETCUNION, lowest first: the reader's layout.
std::uint32_t packedBits(const PvDbHeader& header)
{
    std::uint32_t bits = 0;
    for (const PvDbPackedHeaderVar& packed : kPackedHeaderVars) {
        const PvDbVarValue value = header.get(packed.var);
        std::uint32_t field = 0;
        if (packed.var == PvDbVar::CELWEIGHT)
            field =
                static_cast<std::uint32_t>(pvLineWeightToIndex(static_cast<PvLineWeight>(value.as<std::int64_t>())));
        else if (packed.mask == 1)
            field = value.as<bool>() != packed.isInverted ? 1 : 0;
        else
            field = static_cast<std::uint32_t>(value.as<std::int64_t>());
        bits |= (field & packed.mask) << packed.shift;
    }
    return bits;
}

PvResBufPtr itemOf(int group, const PvDbVarValue& value)
{
    switch (group) {
    case 1: return PvResBuf::create(group, value.as<PvString>());
    case 10: return PvResBuf::create(group, value.as<PvGePoint3d>());
    case 40: return PvResBuf::create(group, value.as<double>());
    case 70: return PvResBuf::create(group, static_cast<std::int16_t>(value.as<std::int64_t>()));
    case 90: return PvResBuf::create(group, static_cast<std::int32_t>(value.as<std::int64_t>()));
    default: return PvResBuf::create(group, value.as<PvDbObjectId>());
    }
}

/// Null when the entry is not written.
PvResBufPtr headerEntryItem(PvDbDatabase& database, const PvDbHeaderEntry& entry)
{
    PvDbHeader& header = database.header();
    switch (entry.form) {
    case PvDbHeaderEntryForm::Value: return itemOf(entry.group, header.get(entry.var));
    case PvDbHeaderEntryForm::Packed:
        return PvResBuf::create(entry.group, static_cast<std::int32_t>(packedBits(header)));
    case PvDbHeaderEntryForm::KeptId:
        return PvResBuf::create(entry.group, header.stored().keptIds[static_cast<std::size_t>(entry.kept)]);
    case PvDbHeaderEntryForm::Dictionary: {
        const PvDbObjectId id = database.getDictionaryId(entry.dictionary);
        return id.openObject() ? PvResBuf::create(entry.group, id) : nullptr;
    }
    }
    return nullptr;
}

/// The value item of a dimension variable in "DIMSTYLEDATA".
PvResBufPtr dimensionItem(const PvDbVarInfo& info, const PvDbVarValue& value)
{
    switch (info.kind) {
    case PvDbVarKind::Real: return PvResBuf::create(40, value.as<double>());
    case PvDbVarKind::Text: return PvResBuf::create(1, value.as<PvString>());
    case PvDbVarKind::Id: return PvResBuf::create(340, value.as<PvDbObjectId>());
    case PvDbVarKind::Color: return PvResBuf::create(70, value.as<PvCmColor>().colorIndex());
    case PvDbVarKind::Flag: return PvResBuf::create(70, static_cast<std::int16_t>(value.as<bool>() ? 1 : 0));
    default: return PvResBuf::create(70, static_cast<std::int16_t>(value.as<std::int64_t>()));
    }
}

/// The pairs of the dimension variables that differ from the defaults of the drawing's measurement system; null when
/// none does.
PvResBufPtr dimensionData(PvDbDatabase& database)
{
    const bool isMetric = database.header().get(PvDbVar::MEASUREMENT).as<std::int64_t>() != 0;
    const PvDbHeaderValues defaults(isMetric);
    PvResBufChain chain;
    chain.append(kDimensionDataGroup, PvString(kDimensionDataWord)).append(kDimensionBraceGroup, PvString(u"{"));
    bool differs = false;
    for (const PvDbVarInfo& info : pvDimVars()) {
        const PvDbVarValue current = database.header().get(info.var);
        // A real that is not a number equals nothing, its default included.
        if (current == defaults.get(info.var))
            continue;
        chain.append(kDimensionCodeGroup, info.dxfGroup).append(dimensionItem(info, current));
        differs = true;
    }
    if (!differs)
        return nullptr;
    return chain.append(kDimensionBraceGroup, PvString(u"}")).head();
}

void putXrecord(PvDbDictionary& dictionary, PvStringView key, PvResBufPtr data)
{
    const PvDbXrecordPtr record = pvCreate<PvDbXrecord>();
    dictionary.setAt(key, record);
    record->setFromResBufChain(data);
}

// The variable dictionary

/// The entry of the key in the variable dictionary, null when there is none; with `create`, a missing entry (and a
/// missing dictionary) is made, and the entry comes open for write.
PvSmartPtr<PvDbDictionaryVar> variableEntry(PvDbDatabase& database, PvDbDictionaryPtr& variables, PvStringView key,
                                            bool create)
{
    if (!variables) {
        if (!create)
            return nullptr;
        const PvDbDictionaryPtr root = namedObjects(database, PvDbOpenMode::Read);
        variables = openEntry<PvDbDictionary>(*root, kVariableDictionaryKey, PvDbOpenMode::Write);
        if (!variables) {
            variables = pvCreate<PvDbDictionary>();
            root->upgradeToWrite();
            root->setAt(kVariableDictionaryKey, variables);
        }
    }
    const PvDbOpenMode mode = create ? PvDbOpenMode::Write : PvDbOpenMode::Read;
    PvSmartPtr<PvDbDictionaryVar> entry = openEntry<PvDbDictionaryVar>(*variables, key, mode);
    if (!entry && create) {
        variables->upgradeToWrite();
        entry = pvCreate<PvDbDictionaryVar>();
        variables->setAt(key, entry);
    }
    return entry;
}

/// What an entry's text gives for a value of that kind; the default for an empty text.
template <class T>
T entryValue(const PvDbDictionaryVar& entry, const T& fallback)
{
    const PvString& text = entry.value();
    if constexpr (std::is_same_v<T, PvString>) {
        return text;
    } else if constexpr (std::is_same_v<T, PvGePoint2d>) {
        const std::optional<PvGePoint2d> point = entry.valueAsPoint2d();
        if (point)
            return *point;
        T current = fallback;
        current.x = entry.valueAsDouble().value_or(0.0);
        return current;
    } else {
        if (text.isEmpty())
            return fallback;
        if constexpr (std::is_same_v<T, bool>)
            return entry.valueAsBool().value_or(false);
        else if constexpr (std::is_same_v<T, double>)
            return entry.valueAsDouble().value_or(0.0);
        else
            return entry.valueAsInt().value_or(0);
    }
}

template <class T>
bool isSame(const T& a, const T& b)
{
    // Points within the tolerance are equal too.
    return a == b;
}

/// Writes the value when it differs from what the entry holds, or from the default when there is no entry.
template <class T>
void writeVar(PvDbDatabase& database, PvDbDictionaryPtr& variables, PvStringView key, const T& value, const T& fallback)
{
    PvSmartPtr<PvDbDictionaryVar> entry = variableEntry(database, variables, key, false);
    const T current = entry ? entryValue(*entry, fallback) : fallback;
    if (isSame(value, current))
        return;
    if (entry)
        entry->upgradeToWrite();
    else
        entry = variableEntry(database, variables, key, true);
    if constexpr (std::is_same_v<T, bool>)
        entry->setValue(PvStringView(value ? u"1" : u"0"));
    else if constexpr (std::is_same_v<T, PvString>)
        entry->setValue(PvStringView(value));
    else
        entry->setValue(value);
}

/// The name under which a style dictionary holds the id; empty when it holds none.
PvString styleName(PvDbDatabase& database, PvDbWellKnown styles, PvDbObjectId id)
{
    if (!id)
        return {};
    const auto dictionary = database.getDictionaryId(styles, true).openObject<PvDbDictionary>();
    return dictionary ? dictionary->nameAt(id) : PvString();
}

std::optional<PvDbWellKnown> styleDictionaryOf(PvDbVar var)
{
    switch (var) {
    case PvDbVar::CTABLESTYLE: return PvDbWellKnown::TableStyleDictionary;
    case PvDbVar::CMLEADERSTYLE: return PvDbWellKnown::MLeaderStyleDictionary;
    case PvDbVar::CVIEWDETAILSTYLE: return PvDbWellKnown::DetailViewStyleDictionary;
    case PvDbVar::CVIEWSECTIONSTYLE: return PvDbWellKnown::SectionViewStyleDictionary;
    default: return std::nullopt;
    }
}

bool isDictionaryVar(const PvDbVarInfo& info)
{
    return info.roundTrip == PvDbVarRoundTrip::Dictionary || info.roundTrip == PvDbVarRoundTrip::OldDictionary;
}

/// The default that the dictionary rows compare with: the imperial one of the lists.
const PvDbHeaderValues& imperialDefaults()
{
    static const PvDbHeaderValues defaults(false);
    return defaults;
}

void writeDictionaryRow(PvDbDatabase& database, PvDbDictionaryPtr& variables, const PvDbVarInfo& info)
{
    const PvDbVarValue current = database.header().get(info.var);
    const PvDbVarValue fallback = imperialDefaults().get(info.var);
    const PvStringView key = info.name;
    switch (info.kind) {
    case PvDbVarKind::Flag: writeVar(database, variables, key, current.as<bool>(), fallback.as<bool>()); break;
    case PvDbVarKind::Real: writeVar(database, variables, key, current.as<double>(), fallback.as<double>()); break;
    case PvDbVarKind::Point2d:
        writeVar(database, variables, key, current.as<PvGePoint2d>(), fallback.as<PvGePoint2d>());
        break;
    case PvDbVarKind::Text: writeVar(database, variables, key, current.as<PvString>(), fallback.as<PvString>()); break;
    case PvDbVarKind::Transparency: {
        const auto word = static_cast<std::int32_t>(current.as<PvCmTransparency>().word());
        writeVar(database, variables, key, pvFormat(u"%d", word), PvString(u"0"));
        break;
    }
    case PvDbVarKind::Id: {
        const PvDbWellKnown styles = *styleDictionaryOf(info.var);
        writeVar(database, variables, key, styleName(database, styles, current.as<PvDbObjectId>()), PvString());
        break;
    }
    default:
        writeVar(database, variables, key, static_cast<std::int32_t>(current.as<std::int64_t>()),
                 static_cast<std::int32_t>(fallback.as<std::int64_t>()));
        break;
    }
}

/// The keys of the two entries that newer programs name differently from the variables.
constexpr struct {
    PvStringView fileKey;
    PvStringView name;
} kRenamedEntries[] = {{u"OBSCOLOR", u"OBSCUREDCOLOR"}, {u"OBSLTYPE", u"OBSCUREDLTYPE"}};

/// An empty style dictionary is not saved, and the entry that names its current style goes with it.
void dropEmptyStyles(PvDbDatabase& database, PvDbDictionary& variables, PvStringView dictionaryKey,
                     PvStringView entryKey)
{
    const PvDbDictionaryPtr root = namedObjects(database, PvDbOpenMode::Read);
    const auto styles = openEntry<PvDbDictionary>(*root, dictionaryKey, PvDbOpenMode::Write);
    if (!styles || styles->numEntries() != 0)
        return;
    variables.upgradeToWrite();
    variables.remove(entryKey);
    root->upgradeToWrite();
    root->remove(dictionaryKey);
}

void addEntryIfMissing(PvDbDictionary& variables, PvStringView key, PvStringView text)
{
    if (variables.has(key))
        return;
    variables.upgradeToWrite();
    const auto entry = pvCreate<PvDbDictionaryVar>();
    variables.setAt(key, entry);
    entry->setValue(text);
}

/// Names the colour and material dictionaries in the header round-trip record, for readers that look for them there.
void recordColorAndMaterialDictionaries(PvDbDatabase& database)
{
    const PvDbDictionaryPtr root = namedObjects(database, PvDbOpenMode::Read);
    PvDbDictionaryPtr record = openEntry<PvDbDictionary>(*root, kHeaderRecordKey, PvDbOpenMode::Write);
    if (record) {
        record->remove(kColorDictionaryEntry);
        record->remove(kMaterialDictionaryEntry);
    }
    const PvDbObjectId colors = database.getColorDictionaryId();
    const PvDbObjectId materials = database.getMaterialDictionaryId();
    const bool hasColors = colors && colors.openObject();
    const bool hasMaterials = materials && materials.openObject();
    if (!hasColors && !hasMaterials)
        return;
    if (!record) {
        record = pvCreate<PvDbDictionary>();
        root->upgradeToWrite();
        root->setAt(kHeaderRecordKey, record);
    }
    if (hasColors)
        putXrecord(*record, kColorDictionaryEntry, PvResBuf::create(340, colors));
    if (hasMaterials)
        putXrecord(*record, kMaterialDictionaryEntry, PvResBuf::create(340, materials));
}

// The whole database

void registerClass(PvDbDatabase& database, const PvRxClass* rxClass)
{
    PvDbClassList& classes = database.feature<PvDbClassList>();
    if (!classes.classByName(rxClass->name()))
        classes.addClass(rxClass);
}

/// The classes that files of the target version need listed, whether or not the drawing has their objects yet.
void registerSaveClasses(PvDbDatabase& database, DwgVersion target)
{
    if (target <= DwgVersion::R12)
        return;
    const bool roundTrip = database.savesRoundTrip();
    std::vector<const PvRxClass*> classes;
    if (target == DwgVersion::R13) {
        classes = {PvDbXrecord::classDescriptor()};
        if (roundTrip)
            classes.insert(classes.end(), {PvDbPolyline::classDescriptor(), PvDbHatch::classDescriptor(),
                                           PvDbPlaceHolder::classDescriptor(), PvDbLayout::classDescriptor()});
    } else if (target == DwgVersion::R14) {
        classes = {PvDbXrecord::classDescriptor(), PvDbPolyline::classDescriptor(), PvDbHatch::classDescriptor()};
        if (roundTrip)
            classes.insert(classes.end(), {PvDbPlaceHolder::classDescriptor(), PvDbLayout::classDescriptor()});
    } else if (target == DwgVersion::R2000) {
        classes = {PvDbPlaceHolder::classDescriptor(), PvDbLayout::classDescriptor()};
    }
    for (const PvRxClass* rxClass : classes)
        registerClass(database, rxClass);
    if (namedObjects(database, PvDbOpenMode::Read)->has(kVbaProjectKey))
        registerClass(database, PvDbVbaProject::classDescriptor());
}

/// The maintenance release that a save in the version writes.
int saveMaintenanceRelease(DwgVersion target)
{
    switch (target) {
    case DwgVersion::R14: return 9;
    case DwgVersion::R2000: return 6;
    case DwgVersion::R2007: return 25;
    case DwgVersion::R2010: return 6;
    case DwgVersion::R2013: return 8;
    default: return 0;
    }
}

void removeRecomposeList(PvDbDatabase& database)
{
    const PvDbDictionaryPtr root = namedObjects(database, PvDbOpenMode::Write);
    const auto list = openEntry<PvDbXrecord>(*root, kRecomposeDataKey, PvDbOpenMode::Write);
    if (!list)
        return;
    root->remove(kRecomposeDataKey);
    list->erase();
}

/// A DXF file of R2000 or older keeps no layouts but model space and the current paper space: the others' blocks go,
/// and the layout dictionary is emptied.
void dropPaperLayouts(PvDbDatabase& database)
{
    const auto layouts = database.getLayoutDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!layouts)
        return;
    const PvDbObjectId modelSpace = database.getModelSpaceId();
    const PvDbObjectId paperSpace = database.getPaperSpaceId();
    for (const PvDbDictionary::Entry& entry : layouts->entries(PvDbDictionary::Order::ByInsertion)) {
        const auto layout = entry.id.safeOpenObject<PvDbLayout>();
        const PvDbObjectId block = layout->getBlockTableRecordId();
        if (block && block != modelSpace && block != paperSpace) {
            if (const PvDbObjectPtr record = block.openObject(PvDbOpenMode::Write))
                record->erase();
        }
        layouts->remove(entry.name);
    }
}

/// The nine symbol tables, in the order in which the save takes them apart.
constexpr PvDbWellKnown kSymbolTables[] = {
    PvDbWellKnown::BlockTable,    PvDbWellKnown::LayerTable,    PvDbWellKnown::TextStyleTable,
    PvDbWellKnown::LinetypeTable, PvDbWellKnown::ViewTable,     PvDbWellKnown::UcsTable,
    PvDbWellKnown::ViewportTable, PvDbWellKnown::DimStyleTable, PvDbWellKnown::RegAppTable,
};

/// The order in which the tables' dependent records are searched for names too long for an old file.
constexpr PvDbWellKnown kLongNameTables[] = {
    PvDbWellKnown::BlockTable,    PvDbWellKnown::LayerTable,  PvDbWellKnown::TextStyleTable,
    PvDbWellKnown::LinetypeTable, PvDbWellKnown::ViewTable,   PvDbWellKnown::UcsTable,
    PvDbWellKnown::ViewportTable, PvDbWellKnown::RegAppTable, PvDbWellKnown::DimStyleTable,
};

/// Flags the external-reference blocks whose dependent records have names too long for an old file, so that those
/// records take a short prefix as the tables are taken apart. The flagged blocks are returned.
PvDbObjectIdArray flagLongDependentNames(PvDbDatabase& database)
{
    PvDbObjectIdArray blocks;
    for (const PvDbWellKnown which : kLongNameTables) {
        if (const PvDbObjectId id = database.storedId(which))
            pvDbCollectLongDependentNames(id, blocks);
    }
    return blocks;
}

void clearLongDependentNames(const PvDbObjectIdArray& blocks)
{
    for (const PvDbObjectId block : blocks)
        block.stub()->set(PvDbStub::Flag::LongDependentNames, false);
}

void decomposeTables(PvDbDatabase& database, const PvDbConversion& to)
{
    for (const PvDbWellKnown which : kSymbolTables) {
        const PvDbObjectId id = database.storedId(which);
        if (!id)
            continue;
        const auto table = id.safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
        table->decomposeForSave(to);
        table->downgradeToRead();
    }
}

/// The variable dictionary entries that newer versions keep elsewhere: CANNOSCALE and MSLTSCALE.
void writeScaleEntries(PvDbDatabase& database, DwgVersion target, bool roundTrip)
{
    const PvDbDictionaryPtr root = namedObjects(database, PvDbOpenMode::Write);
    const PvDbUndoSuppression unrecorded(*root);
    PvDbDictionaryPtr variables = openEntry<PvDbDictionary>(*root, kVariableDictionaryKey, PvDbOpenMode::Write);
    if (target >= DwgVersion::R2004 || roundTrip) {
        if (const PvDbAnnotationScalePtr scale = pvDbModelCannoscale(database))
            writeVar(database, variables, u"CANNOSCALE", scale->name(), PvString());
    }
    if (target < DwgVersion::R2007 && roundTrip)
        writeVar(database, variables, u"MSLTSCALE", database.header().get(PvDbVar::MSLTSCALE).as<bool>(), false);
}

void decomposeDatabase(PvDbDatabase& database, const PvDbConversion& to)
{
    const DwgVersion target = to.version;
    const bool toDxf = to.format == PvDbFileType::Dxf;
    const bool roundTrip = database.savesRoundTrip();

    removeRecomposeList(database);
    if (target <= DwgVersion::R2004 && !roundTrip)
        eraseDictionary(database, PvDbWellKnown::VisualStyleDictionary);
    if (target <= DwgVersion::R2000) {
        if (!toDxf)
            pvDbRebuildVXTable(database);
        if (!roundTrip) {
            for (const PvDbWellKnown which :
                 {PvDbWellKnown::ColorDictionary, PvDbWellKnown::MaterialDictionary,
                  PvDbWellKnown::TableStyleDictionary, PvDbWellKnown::MLeaderStyleDictionary})
                eraseDictionary(database, which);
        }
    }
    if (target <= DwgVersion::R14 && target > DwgVersion::R12) {
        if (!roundTrip) {
            for (const PvDbWellKnown which : {PvDbWellKnown::LayoutDictionary, PvDbWellKnown::PlotSettingsDictionary,
                                              PvDbWellKnown::PlotStyleNameDictionary})
                eraseDictionary(database, which);
        }
        if (roundTrip && toDxf)
            dropPaperLayouts(database);
        if (toDxf)
            eraseDictionary(database, PvDbWellKnown::PlotStyleNameDictionary);
        if (roundTrip && (!toDxf || target > DwgVersion::R13))
            pvDbWriteHeaderRoundTripXrec(database);
        if (toDxf)
            eraseDictionary(database, PvDbWellKnown::TableStyleDictionary);
    }
    PvDbObjectIdArray longNameBlocks;
    if (target <= DwgVersion::R14)
        longNameBlocks = flagLongDependentNames(database);
    if (target < DwgVersion::R2004) {
        if (roundTrip)
            pvDbWriteVariableDictionary(database);
        else
            pvDbRemoveNewerDictionaryVariables(database);
    }
    if (target >= DwgVersion::R13Beta1 && target <= DwgVersion::R2000)
        pvDbSummaryInfoToDwgProps(database);
    decomposeTables(database, to);
    writeScaleEntries(database, target, roundTrip);
    namedObjects(database, PvDbOpenMode::Write)->decomposeForSave(to);
    clearLongDependentNames(longNameBlocks);
    pvDbWriteRecomposeData(database);
}

/// Lets every object be taken apart once more, as a new save needs.
void clearPassMarks(PvDbDatabase& database)
{
    for (PvDbStub& stub : database.stubs())
        stub.set(PvDbStub::Flag::Visited, false);
}

} // namespace

void pvDbWriteHeaderRoundTripXrec(PvDbDatabase& database)
{
    const PvDbDictionaryPtr record = pvCreate<PvDbDictionary>();
    namedObjects(database, PvDbOpenMode::Write)->setAt(kHeaderRecordKey, record);
    for (const PvDbHeaderEntry& entry : kHeaderRecordEntries) {
        if (PvResBufPtr item = headerEntryItem(database, entry))
            putXrecord(*record, entry.key, std::move(item));
    }
    if (PvResBufPtr dimensions = dimensionData(database))
        putXrecord(*record, kDimensionDataKey, std::move(dimensions));
}

void pvDbWriteVariableDictionary(PvDbDatabase& database)
{
    const PvDbDictionaryPtr root = namedObjects(database, PvDbOpenMode::Read);
    PvDbDictionaryPtr variables;
    {
        const PvDbUndoSuppression unrecorded(database);
        variables = openEntry<PvDbDictionary>(*root, kVariableDictionaryKey, PvDbOpenMode::Write);
        if (!variables) {
            variables = pvCreate<PvDbDictionary>();
            root->upgradeToWrite();
            root->setAt(kVariableDictionaryKey, variables);
            root->downgradeToRead();
        }
        for (const auto& renamed : kRenamedEntries)
            variables->setName(renamed.fileKey, renamed.name);
        for (const PvDbVarInfo& info : pvHeaderVars()) {
            if (isDictionaryVar(info) && info.var != PvDbVar::CANNOSCALE)
                writeDictionaryRow(database, variables, info);
        }
        for (const auto& renamed : kRenamedEntries)
            variables->setName(renamed.name, renamed.fileKey);
        dropEmptyStyles(database, *variables, u"ACAD_TABLESTYLE", u"CTABLESTYLE");
        const PvDbHeader& header = database.header();
        addEntryIfMissing(*variables, u"DIMASSOC",
                          pvFormat(u"%d", static_cast<int>(header.get(PvDbVar::DIMASSOC).as<std::int64_t>())));
        addEntryIfMissing(*variables, u"HIDETEXT", header.get(PvDbVar::HIDETEXT).as<bool>() ? u"1" : u"0");
        dropEmptyStyles(database, *variables, u"ACAD_DETAILVIEWSTYLE", u"CVIEWDETAILSTYLE");
        dropEmptyStyles(database, *variables, u"ACAD_SECTIONVIEWSTYLE", u"CVIEWSECTIONSTYLE");
    }
    recordColorAndMaterialDictionaries(database);
}

void pvDbRemoveNewerDictionaryVariables(PvDbDatabase& database)
{
    const PvDbDictionaryPtr root = namedObjects(database, PvDbOpenMode::Write);
    const auto variables = openEntry<PvDbDictionary>(*root, kVariableDictionaryKey, PvDbOpenMode::Write);
    if (!variables)
        return;
    for (const PvDbVarInfo& info : pvHeaderVars()) {
        if (info.roundTrip == PvDbVarRoundTrip::Dictionary)
            variables->remove(info.name);
    }
}

void pvDbWriteRecomposeData(PvDbDatabase& database)
{
    constexpr int kListedId = 330;
    constexpr int kListVersion = 90;
    const PvDbDictionaryPtr root = namedObjects(database, PvDbOpenMode::Write);
    const auto list = openEntry<PvDbXrecord>(*root, kRecomposeDataKey, PvDbOpenMode::Write);
    if (!list)
        return;
    PvResBufChain ids;
    for (PvResBufPtr item = list->resBufChain(); item; item = item->next()) {
        if (item->restype() == kListedId)
            ids.append(kListedId, item->getObjectId(&database));
    }
    if (!ids.head()) {
        root->remove(kRecomposeDataKey);
        list->erase();
        return;
    }
    list->setFromResBufChain(PvResBufChain().append(kListVersion, std::int32_t{1}).append(ids.head()).head());
}

void pvDbConvertForSave(PvDbDatabase& database, DwgVersion target, bool toDxf)
{
    const PvDbConversionMeterScope meter(database.feature<PvDbConversionMeter>());
    // What the save puts into an object is for the file alone: while the database is converting, no object that
    // follows another (a dimension its style, an associative hatch its boundary) is evaluated anew.
    const PvValueScope converting(database.file().isConverting, true);
    clearPassMarks(database);
    decomposeDatabase(database, {toDxf ? PvDbFileType::Dxf : PvDbFileType::Dwg, target});
    registerSaveClasses(database, target);
    database.setOriginalFileVersion({target, saveMaintenanceRelease(target)});
}
