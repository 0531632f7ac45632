// The part of PvDbEntity that completes an entity after loading: what older files carry in extended data, and the
// colour that a colour object holds.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/entities/PvDbEntityRarities.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/colors/PvDbColor.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvLineWeight.h"

#include <initializer_list>
#include <vector>

namespace {

constexpr PvStringView kApplication = u"ACAD";
constexpr PvStringView kMaterialLabel = u"RTMaterial";
constexpr PvStringView kBoundsLabel = u"ASC_BOUNDS";
constexpr PvStringView kHatchLabel = u"HATCH";
/// A file of R14 or older keeps an entity's lineweight as 0x80 with its index in the low five bits.
constexpr PvStringView kLineWeightLabel = u"RTLwPs";
constexpr std::int32_t kHasLineWeight = 0x80;
constexpr std::int32_t kLineWeightIndexBits = 0x1F;
/// A file of R2000 or older keeps an entity's true colour as its flags and the nearest index, its packed colour and
/// the "BOOK$NAME" of its colour book, or the name below where it has none.
constexpr PvStringView kTrueColorLabel = u"RTTcAl";
constexpr std::int32_t kHasTrueColor = 0x8000;
constexpr PvStringView kNoColorName = u"$$NoName$$";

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

/// Cuts a label and the values that follow it out of the chain: as many as there are kinds, where each has its kind.
/// Empty, leaving the chain as it is, where one has another kind or is missing.
std::vector<PvResBufPtr> takeValues(PvResBuf& beforeLabel, std::initializer_list<int> kinds)
{
    std::vector<PvResBufPtr> values;
    PvResBufPtr item = beforeLabel.next()->next();
    for (const int kind : kinds) {
        if (!item || item->restype() != kind)
            return {};
        values.push_back(item);
        item = item->next();
    }
    beforeLabel.setNext(item);
    return values;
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
    if (PvResBuf* before = itemBefore(chain, kLineWeightLabel)) {
        if (const auto values = takeValues(*before, {1070}); !values.empty()) {
            if (const std::int64_t filed = values[0]->getInteger(); filed & kHasLineWeight)
                m_properties.lineWeight = pvLineWeightFromIndex(static_cast<int>(filed & kLineWeightIndexBits));
            hasChanged = true;
        }
    }
    if (PvResBuf* before = itemBefore(chain, kTrueColorLabel)) {
        if (const auto values = takeValues(*before, {1070, 1071, 1000}); !values.empty()) {
            if (values[0]->getInteger() & kHasTrueColor) {
                PvCmColor color;
                color.setColor(static_cast<std::uint32_t>(values[1]->getInteger()));
                if (const PvString key = values[2]->getString(); key != kNoColorName)
                    color.setNamesFromDictionaryKey(key);
                storeColor(color);
            }
            hasChanged = true;
        }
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
