// The part of PvDbEntity that completes an entity after loading: what older files carry in extended data, and the
// colour that a colour object holds.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/entities/PvDbEntityRarities.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/colors/PvDbColor.h"
#include "kernel/db/values/PvResBuf.h"

namespace {

constexpr PvStringView kApplication = u"ACAD";
constexpr PvStringView kMaterialLabel = u"RTMaterial";
constexpr PvStringView kBoundsLabel = u"ASC_BOUNDS";
constexpr PvStringView kHatchLabel = u"HATCH";

bool isLabel(const PvResBufPtr& item, PvStringView label)
{
    return item && item->restype() == 1000 && item->getString() == label;
}

/// Null when the chain lacks the label.
PvResBuf* itemBefore(const PvResBufPtr& chain, PvStringView label)
{
    for (PvResBuf& item : PvResBufChain(chain)) {
        if (isLabel(item.next(), label))
            return &item;
    }
    return nullptr;
}

/// Cuts a label and the values that belong to it out of the chain, and answers the ids among them.
PvDbObjectIdArray takeIds(PvResBuf& beforeLabel, PvDbDatabase& database)
{
    PvDbObjectIdArray ids;
    PvResBufPtr item = beforeLabel.next()->next();
    for (int depth = 0; item && (depth > 0 || item->restype() != 1000); item = item->next()) {
        if (item->restype() == 1002 && (depth += item->getString() == u"{" ? 1 : -1) < 0)
            break;
        if (item->restype() != 1005)
            continue;
        if (const PvDbObjectId id = item->getObjectId(&database))
            ids.push_back(id);
    }
    beforeLabel.setNext(item);
    return ids;
}

} // namespace

void PvDbEntity::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    if (from.version < DwgVersion::R2007Beta && hasXData())
        restoreFromXData();
    takeColorOfColorObject();
    if (!m_contextData && makesContextDataOnDemand()) {
        const auto extension = extensionDictionary().openObject<PvDbDictionary>();
        if (extension && extension->has(kContextDataManagerKey))
            ensureContextDataManager();
    }
    if (m_contextData)
        m_contextData->loadFromExtensionDictionary(*this);
}

/// A DWG file gives a colour of a colour book by its colour object alone, with the nearest index beside it.
void PvDbEntity::takeColorOfColorObject()
{
    const PvDbObjectId colorId = rarities().colorId;
    if (!colorId || m_properties.color.isByColor())
        return;
    if (const auto named = colorId.openObject<PvDbColor>(); named && named->entityColor().isByColor())
        m_properties.color = named->entityColor();
}

void PvDbEntity::restoreFromXData()
{
    const PvResBufPtr chain = xData(kApplication);
    bool hasChanged = false;
    if (PvResBuf* before = itemBefore(chain, kMaterialLabel)) {
        if (const PvDbObjectIdArray ids = takeIds(*before, *database()); !ids.empty())
            storeMaterial(ids.front());
        hasChanged = true;
    }
    // A boundary lists its hatches under the label that a hatch lists its boundaries under.
    if (PvResBuf* before = itemBefore(chain, kBoundsLabel); before && !itemBefore(chain, kHatchLabel)) {
        for (const PvDbObjectId hatch : takeIds(*before, *database()))
            addPersistentReactor(hatch);
        hasChanged = true;
    }
    if (hasChanged)
        setXData(chain);
}

void PvDbEntity::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    if (to.version <= DwgVersion::R12 || to.version >= DwgVersion::R2007Beta || to.format != PvDbFileType::Dwg ||
        !database()->savesRoundTrip() || m_properties.materialKind == PvDbMaterialKind::ByLayer || !materialId())
        return;

    PvResBufPtr head = xData(kApplication);
    if (itemBefore(head, kMaterialLabel))
        return;
    PvResBufChain chain;
    chain.append(head ? head : PvResBuf::create(1001, kApplication));
    chain.append(1000, kMaterialLabel).append(1005, materialId().getHandle());
    setXData(chain.head());
}
