// The part of PvDbDatabase that finds, and makes, the objects that every drawing is expected to have.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/runtime/PvError.h"

namespace {

struct NamedObject {
    PvDbWellKnown which;
    PvStringView key;
};

constexpr NamedObject kDictionaries[] = {
    {PvDbWellKnown::GroupDictionary, u"ACAD_GROUP"},
    {PvDbWellKnown::MLStyleDictionary, u"ACAD_MLINESTYLE"},
    {PvDbWellKnown::LayoutDictionary, u"ACAD_LAYOUT"},
    {PvDbWellKnown::PlotSettingsDictionary, u"ACAD_PLOTSETTINGS"},
    {PvDbWellKnown::ColorDictionary, u"ACAD_COLOR"},
    {PvDbWellKnown::MaterialDictionary, u"ACAD_MATERIAL"},
    {PvDbWellKnown::VisualStyleDictionary, u"ACAD_VISUALSTYLE"},
    {PvDbWellKnown::TableStyleDictionary, u"ACAD_TABLESTYLE"},
    {PvDbWellKnown::MLeaderStyleDictionary, u"ACAD_MLEADERSTYLE"},
    {PvDbWellKnown::PlotStyleNameDictionary, u"ACAD_PLOTSTYLENAME"},
    {PvDbWellKnown::ScaleListDictionary, u"ACAD_SCALELIST"},
    {PvDbWellKnown::DetailViewStyleDictionary, u"ACAD_DETAILVIEWSTYLE"},
    {PvDbWellKnown::SectionViewStyleDictionary, u"ACAD_SECTIONVIEWSTYLE"},
};

constexpr NamedObject kMaterials[] = {
    {PvDbWellKnown::MaterialByLayer, u"ByLayer"},
    {PvDbWellKnown::MaterialByBlock, u"ByBlock"},
    {PvDbWellKnown::MaterialGlobal, u"Global"},
};

/// The records that a drawing read from a file names nowhere else.
struct NamedRecord {
    PvDbWellKnown which;
    PvDbWellKnown table;
    PvStringView name;
};

constexpr NamedRecord kRecords[] = {
    {PvDbWellKnown::ModelSpace, PvDbWellKnown::BlockTable, PvDbSymbolName::kModelSpace},
    {PvDbWellKnown::PaperSpace, PvDbWellKnown::BlockTable, PvDbSymbolName::kPaperSpace},
    {PvDbWellKnown::LayerZero, PvDbWellKnown::LayerTable, PvDbSymbolName::kLayerZero},
    {PvDbWellKnown::RegAppAcad, PvDbWellKnown::RegAppTable, PvDbSymbolName::kAcadApp},
    {PvDbWellKnown::TextStyleStandard, PvDbWellKnown::TextStyleTable, PvDbSymbolName::kStandard},
    {PvDbWellKnown::DimStyleStandard, PvDbWellKnown::DimStyleTable, PvDbSymbolName::kStandard},
    {PvDbWellKnown::LinetypeByLayer, PvDbWellKnown::LinetypeTable, PvDbSymbolName::kByLayer},
    {PvDbWellKnown::LinetypeByBlock, PvDbWellKnown::LinetypeTable, PvDbSymbolName::kByBlock},
    {PvDbWellKnown::LinetypeContinuous, PvDbWellKnown::LinetypeTable, PvDbSymbolName::kContinuous},
};

/// Empty when the list does not have the object.
PvStringView keyIn(std::span<const NamedObject> list, PvDbWellKnown which)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& named) { return named.which == which; });
    return found == list.end() ? PvStringView() : found->key;
}

PvDbObjectId entryOf(PvDbObjectId dictionaryId, PvStringView key)
{
    const auto dictionary = dictionaryId.openObject<PvDbDictionary>();
    return dictionary ? dictionary->getAt(key) : PvDbObjectId();
}

/// Adds the dictionary with its standard contents.
void createDictionary(PvDbDatabase& database, PvDbWellKnown which)
{
    const auto root = database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    const auto add = [&](const PvDbObjectPtr& dictionary) {
        database.storeId(which, root->setAt(keyIn(kDictionaries, which), dictionary));
    };

    if (which == PvDbWellKnown::PlotStyleNameDictionary) {
        const auto names = pvCreate<PvDbDictionaryWithDefault>();
        add(names);
        names->setDefaultId(names->setAt(u"Normal", pvCreate<PvDbPlaceHolder>()));
    } else {
        add(pvCreate<PvDbDictionary>());
    }
}

} // namespace

PvDbObjectId PvDbDatabase::getDictionaryId(PvDbWellKnown which, bool create)
{
    const PvStringView key = keyIn(kDictionaries, which);
    if (key.empty())
        throw PvError(PvResult::InvalidInput);
    if (storedId(which).isErased())
        storeId(which, entryOf(getNamedObjectsDictionaryId(), key));

    if (create && storedId(which).isErased()) {
        // Asking for a dictionary is no change that a user would want undone, but for these two.
        std::optional<PvDbUndoSuppression> unrecorded;
        if (which != PvDbWellKnown::GroupDictionary && which != PvDbWellKnown::MLStyleDictionary)
            unrecorded.emplace(*this);
        createDictionary(*this, which);
    }
    return storedId(which);
}

PvDbObjectId PvDbDatabase::recordId(PvDbWellKnown which) const
{
    PvDbObjectId& id = m_ids[static_cast<std::size_t>(which)];
    if (!id.isErased())
        return id;

    if (const PvStringView material = keyIn(kMaterials, which); !material.empty()) {
        const PvStringView materials = keyIn(kDictionaries, PvDbWellKnown::MaterialDictionary);
        id = entryOf(entryOf(getNamedObjectsDictionaryId(), materials), material);
    }
    for (const NamedRecord& record : kRecords) {
        if (record.which == which)
            id = pvDbFindSymbol(storedId(record.table), record.name);
    }
    return id;
}
