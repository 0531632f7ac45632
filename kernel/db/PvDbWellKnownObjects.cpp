// The part of PvDbDatabase that finds, and makes, the objects that every drawing is expected to have.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/threads/PvMutexAux.h"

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

    if (which == PvDbWellKnown::MLStyleDictionary) {
        const auto styles = pvCreate<PvDbDictionary>();
        add(styles);
        const auto standard = pvCreate<PvDbMlineStyle>();
        standard->setName(PvString(PvDbMlineStyle::kStandardName));
        standard->setStandardElements(database.getLinetypeByLayerId());
        styles->setAt(PvDbMlineStyle::kStandardName, standard);
    } else if (which == PvDbWellKnown::PlotStyleNameDictionary) {
        const auto names = pvCreate<PvDbDictionaryWithDefault>();
        add(names);
        names->setDefaultId(names->setAt(u"Normal", pvCreate<PvDbPlaceHolder>()));
    } else {
        add(pvCreate<PvDbDictionary>());
    }
}

} // namespace

namespace {

/// The styles that a file may hold erased are looked for no further; the other dictionaries are made again.
bool isMissing(PvDbWellKnown which, PvDbObjectId id)
{
    switch (which) {
    case PvDbWellKnown::TableStyleDictionary:
    case PvDbWellKnown::MLeaderStyleDictionary:
    case PvDbWellKnown::DetailViewStyleDictionary:
    case PvDbWellKnown::SectionViewStyleDictionary: return id.isNull();
    case PvDbWellKnown::ScaleListDictionary: {
        const auto scales = id.openObject<PvDbDictionary>();
        return !scales || scales->numEntries() == 0;
    }
    default: return id.isErased();
    }
}

} // namespace

PvDbObjectId PvDbDatabase::getDictionaryId(PvDbWellKnown which, bool create)
{
    const PvStringView key = keyIn(kDictionaries, which);
    if (key.empty())
        throw PvError(PvResult::InvalidInput);
    // Threads that regenerate side by side ask for them at once, and each looks up what is not kept yet.
    static PvMutexAux asking;
    const PvMutexAuxLock lock(asking);
    if (storedId(which).isErased())
        storeId(which, entryOf(getNamedObjectsDictionaryId(), key));

    if (create && isMissing(which, storedId(which))) {
        // Asking for a dictionary is no change that a user would want undone, but for these two.
        std::optional<PvDbUndoSuppression> unrecorded;
        if (which != PvDbWellKnown::GroupDictionary && which != PvDbWellKnown::MLStyleDictionary)
            unrecorded.emplace(*this);
        if (which == PvDbWellKnown::ScaleListDictionary)
            pvDbCreateDefaultScaleList(*this);
        else
            createDictionary(*this, which);
    }
    return storedId(which);
}

PvDbObjectId PvDbDatabase::getSectionManagerId() const
{
    return entryOf(getNamedObjectsDictionaryId(), u"ACAD_SECTION_MANAGER");
}

PvDbObjectId PvDbDatabase::lookUpRecordId(PvDbWellKnown which) const
{
    using namespace PvDbSymbolName;
    PvDbObjectId& id = m_ids[static_cast<std::size_t>(which)];
    // The active paper space changes with the current layout, so it is never kept.
    if (!id.isErased() && which != PvDbWellKnown::PaperSpace)
        return id;

    const auto blocks = [&] { return getBlockTableId().openObject<PvDbBlockTable>(); };
    const auto linetypes = [&] { return getLinetypeTableId().openObject<PvDbLinetypeTable>(); };
    switch (which) {
    case PvDbWellKnown::ModelSpace:
        if (const auto table = blocks())
            id = table->modelSpaceId() ? table->modelSpaceId() : table->getAt(kModelSpace);
        break;
    case PvDbWellKnown::PaperSpace: {
        // A loader may know the block before the table reserves it.
        const auto table = blocks();
        const PvDbObjectId reserved = table ? table->paperSpaceId() : PvDbObjectId();
        if (reserved)
            return reserved;
        return !id.isErased() ? id : table ? table->getAt(kPaperSpace) : PvDbObjectId();
    }
    case PvDbWellKnown::LayerZero: id = pvDbFindSymbol(getLayerTableId(), kLayerZero); break;
    case PvDbWellKnown::RegAppAcad: id = pvDbFindSymbol(getRegAppTableId(), kAcadApp); break;
    case PvDbWellKnown::TextStyleStandard: return pvDbFirstSymbol(getTextStyleTableId());
    case PvDbWellKnown::DimStyleStandard: return pvDbFirstSymbol(getDimStyleTableId());
    case PvDbWellKnown::LinetypeContinuous: id = pvDbFindSymbol(getLinetypeTableId(), kContinuous); [[fallthrough]];
    case PvDbWellKnown::LinetypeByLayer:
    case PvDbWellKnown::LinetypeByBlock:
        // The two reserved records are refreshed together, and only from the table's own slots.
        if (const auto table = linetypes()) {
            m_ids[static_cast<std::size_t>(PvDbWellKnown::LinetypeByLayer)] = table->byLayerId();
            m_ids[static_cast<std::size_t>(PvDbWellKnown::LinetypeByBlock)] = table->byBlockId();
        }
        break;
    default:
        if (const PvStringView material = keyIn(kMaterials, which); !material.empty()) {
            const PvStringView materials = keyIn(kDictionaries, PvDbWellKnown::MaterialDictionary);
            const PvDbObjectId dictionary = entryOf(getNamedObjectsDictionaryId(), materials);
            id = entryOf(dictionary, material);
            // A drawing whose default materials were erased gets them again when it is asked for one. Not before
            // its set-up made the dictionary, which gives them their grey, and not while a file is still being read.
            if (id.isErased() && !dictionary.isErased() && !isDatabaseLoading()) {
                // Asking for a default material is no change that a user would want undone.
                auto& drawing = const_cast<PvDbDatabase&>(*this);
                const PvDbUndoSuppression unrecorded(drawing);
                pvDbEnsureDefaultMaterials(drawing);
                id = entryOf(dictionary, material);
            }
        }
    }
    return id;
}

void PvDbDatabase::forgetStandardRecordIds()
{
    constexpr PvDbWellKnown kStandardRecords[] = {
        PvDbWellKnown::ModelSpace,      PvDbWellKnown::PaperSpace,      PvDbWellKnown::LayerZero,
        PvDbWellKnown::LinetypeByLayer, PvDbWellKnown::LinetypeByBlock, PvDbWellKnown::LinetypeContinuous,
        PvDbWellKnown::MaterialByLayer, PvDbWellKnown::MaterialByBlock, PvDbWellKnown::MaterialGlobal};
    for (const PvDbWellKnown which : kStandardRecords)
        m_ids[static_cast<std::size_t>(which)] = {};
}

PvDbObjectId PvDbDatabase::getLayerDefpointsId(bool create)
{
    const PvDbObjectId found = pvDbFindSymbol(getLayerTableId(), PvDbSymbolName::kDefpoints);
    if (found || !create)
        return found;
    const PvDbUndoSuppression unrecorded(*this);
    const auto layers = getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
    const auto layer = pvCreate<PvDbLayerTableRecord>();
    layer->setName(PvString(PvDbSymbolName::kDefpoints));
    return layers->add(layer.get());
}
