#include "kernel/db/tables/layers/PvLyLayerFilter.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbXrecDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

#include <algorithm>

PV_DEFINE_CLASS(PvLyLayerFilter, .name = u"AcLyLayerFilter", .dxfName = u"AcLyLayerFilter");
PV_DEFINE_CLASS(PvLyRootFilter);
PV_DEFINE_CLASS(PvLyInUseFilter);
PV_DEFINE_CLASS(PvLyLayerGroup, .name = u"AcLyLayerGroup", .dxfName = u"AcLyLayerGroup");
PV_DEFINE_CLASS(PvLyLayerFilterManager, .isAbstract = true);

namespace {

constexpr PvStringView kTreeKey = u"ACLYDICTIONARY";
constexpr PvStringView kOlderListKey = u"ACAD_LAYERFILTERS";
constexpr PvStringView kAnonymousKey = u"*A";

constexpr int kCurrentGroup = 290;
constexpr int kClassGroup = 1;
constexpr int kVersionGroup = 90;
constexpr int kNameGroup = 300;
constexpr int kExpressionGroup = 301;
constexpr int kLayerGroup = 330;
constexpr std::int32_t kFilterVersion = 1;

constexpr const PvRxClass* kClasses[] = {PvLyLayerFilter::classDescriptor(), PvLyRootFilter::classDescriptor(),
                                         PvLyInUseFilter::classDescriptor(), PvLyLayerGroup::classDescriptor(),
                                         PvLyLayerFilterManager::classDescriptor()};

} // namespace

PvRxClassList pvLyLayerFilterClasses()
{
    return kClasses;
}

// The filters

bool PvLyLayerFilter::setName(PvStringView name)
{
    if (name.find_first_of(u"$#*") != PvStringView::npos)
        return false;
    m_name = name;
    return true;
}

void PvLyLayerFilter::addNested(PvSmartPtr<PvLyLayerFilter> filter)
{
    filter->m_parent = this;
    m_nested.push_back(std::move(filter));
}

void PvLyLayerFilter::removeNested(const PvLyLayerFilter* filter)
{
    const auto found =
        std::find_if(m_nested.begin(), m_nested.end(), [&](const auto& nested) { return nested.get() == filter; });
    if (found != m_nested.end())
        m_nested.erase(found);
}

bool PvLyLayerFilter::filterLayer(const PvDbLayerTableRecord& layer) const
{
    if (!m_expression)
        return true;
    return m_expression->evaluate(layer, m_database ? m_database : layer.database());
}

PvResult PvLyLayerFilter::setFilterExpression(PvStringView text)
{
    if (text.empty()) {
        m_expression.reset();
        m_expressionText.clear();
        return PvResult::Ok;
    }
    std::vector<PvLyAndTerm> terms;
    if (const PvResult result = pvLyParseFilterExpression(text, terms); result != PvResult::Ok)
        return result;
    m_expression = std::make_unique<PvLyBoolExpr>(std::move(terms));
    m_expressionText = text;
    return PvResult::Ok;
}

PvResult PvLyLayerFilter::readFrom(PvDbDxfFiler& filer)
{
    while (!filer.atEndOfObject()) {
        switch (filer.nextItem()) {
        case kNameGroup:
            if (!setName(filer.readString()))
                m_name.clear();
            break;
        case kExpressionGroup:
            if (setFilterExpression(filer.readString()) != PvResult::Ok)
                setFilterExpression({});
            break;
        default: break;
        }
    }
    m_database = filer.database();
    return PvResult::Ok;
}

void PvLyLayerFilter::writeTo(PvDbDxfFiler& filer) const
{
    filer.writeInt32(kVersionGroup, kFilterVersion);
    filer.writeString(kNameGroup, m_name);
    filer.writeString(kExpressionGroup, m_expressionText);
}

void PvLyLayerFilter::setShownExpression(PvStringView text)
{
    m_expressionText = text;
}

PvLyInUseFilter::PvLyInUseFilter()
{
    setNameInternal(u"All Used Layers");
    setShownExpression(u"USED == \"TRUE\"");
}

bool PvLyInUseFilter::filterLayer(const PvDbLayerTableRecord& layer) const
{
    return layer.isInUse();
}

bool PvLyLayerGroup::filterLayer(const PvDbLayerTableRecord& layer) const
{
    return std::find(m_layerIds.begin(), m_layerIds.end(), layer.objectId()) != m_layerIds.end();
}

void PvLyLayerGroup::removeLayerId(PvDbObjectId id)
{
    const auto found = std::find(m_layerIds.begin(), m_layerIds.end(), id);
    if (found != m_layerIds.end())
        m_layerIds.erase(found);
}

PvResult PvLyLayerGroup::readFrom(PvDbDxfFiler& filer)
{
    while (!filer.atEndOfObject()) {
        switch (filer.nextItem()) {
        case kNameGroup:
            if (!setName(filer.readString()))
                setNameInternal({});
            break;
        case kLayerGroup: addLayerId(filer.readObjectId()); break;
        default: break;
        }
    }
    return PvResult::Ok;
}

void PvLyLayerGroup::writeTo(PvDbDxfFiler& filer) const
{
    filer.writeInt32(kVersionGroup, kFilterVersion);
    filer.writeString(kNameGroup, name());
    for (const PvDbObjectId id : m_layerIds)
        filer.writeObjectId(kLayerGroup, id);
}

// Reading the tree

namespace {

PvDbDictionaryPtr treeDictionary(PvDbObjectId ownerId)
{
    const PvDbObjectPtr owner = ownerId.openObject();
    const auto extension = owner ? owner->extensionDictionary().openObject<PvDbDictionary>() : nullptr;
    return extension ? extension->getAt<PvDbDictionary>(kTreeKey, PvDbOpenMode::Read) : nullptr;
}

/// The filter that the xrecord stores, and whether it is the current one; null for one that cannot be read.
PvSmartPtr<PvLyLayerFilter> readFilter(PvDbXrecord& record, PvDbDatabase& database, bool& isCurrent)
{
    PvDbXrecDxfFiler filer(record, &database);
    isCurrent = false;
    if (filer.peekItem() == kCurrentGroup) {
        filer.nextItem();
        isCurrent = filer.readBool();
    }
    if (filer.atEndOfObject() || filer.peekItem() != kClassGroup)
        return nullptr;
    filer.nextItem();
    const PvRxClass* rxClass = pvClassDictionary().getAt(filer.readString());
    if (!rxClass)
        return nullptr;
    const PvSmartPtr<PvRxObject> object = rxClass->create();
    auto filter = pvCast<PvLyLayerFilter>(object);
    if (!filter)
        throw PvError_NotThatKindOfClass(rxClass, PvLyLayerFilter::classDescriptor());
    return filter->readFrom(filer) == PvResult::Ok ? filter : nullptr;
}

PvResult loadLevel(PvDbDatabase& database, PvDbObjectId ownerId, PvLyLayerFilter& parent,
                   PvSmartPtr<PvLyLayerFilter>& current)
{
    const PvDbDictionaryPtr tree = treeDictionary(ownerId);
    if (!tree)
        return PvResult::Ok;
    for (const PvDbDictionary::Entry& entry : tree->entries(PvDbDictionary::Order::ByInsertion)) {
        const auto record = entry.id.safeOpenObject<PvDbXrecord>();
        bool isCurrent = false;
        const PvSmartPtr<PvLyLayerFilter> filter = readFilter(*record, database, isCurrent);
        if (!filter)
            continue;
        parent.addNested(filter);
        if (isCurrent)
            current = filter;
        if (const PvResult result = loadLevel(database, entry.id, *filter, current); result != PvResult::Ok)
            return result;
    }
    return PvResult::Ok;
}

// The older flat list

/// A comma-separated list as alternatives of one property; empty when it sets no condition.
PvString alternatives(PvStringView property, PvStringView list)
{
    if (list.empty() || list == u"*")
        return {};
    std::vector<PvString> items;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(u',', start), list.size());
        const PvStringView item = list.substr(start, comma - start);
        start = comma + 1;
        if (item.empty())
            continue;
        const auto isQuote = [](PvChar c) { return c == u'"' || c == u'\''; };
        PvString text(property);
        if (!isQuote(item.front()))
            text += u'"';
        text += item;
        if (!isQuote(item.back()))
            text += u'"';
        items.push_back(std::move(text));
    }
    PvString joined;
    for (const PvString& item : items)
        joined += (joined.isEmpty() ? u"" : u" OR ") + item;
    return items.size() > 1 ? u"(" + joined + u")" : joined;
}

struct FlagCondition {
    std::uint16_t flag;
    std::uint16_t condition;
    PvStringView property;
    PvStringView whenSet;
    PvStringView whenClear;
};

constexpr FlagCondition kFlagConditions[] = {
    {0x1, 0x2, u"OFF", u"True", u"False"},        {0x4, 0x8, u"FROZEN", u"False", u"True"},
    {0x10, 0x20, u"VPFROZEN", u"False", u"True"}, {0x40, 0x80, u"NEWVPFROZEN", u"False", u"True"},
    {0x100, 0x200, u"LOCKED", u"False", u"True"}, {0x400, 0x800, u"PLOTTABLE", u"False", u"True"},
};

PvString flagConditions(std::uint16_t flags)
{
    PvString joined;
    for (const FlagCondition& condition : kFlagConditions) {
        if (!(flags & condition.flag))
            continue;
        const PvStringView value = (flags & condition.condition) ? condition.whenSet : condition.whenClear;
        joined += (joined.isEmpty() ? u"" : u" AND ") + PvString(condition.property) + u"==\"" + value + u"\"";
    }
    return joined;
}

PvString withoutMillimetres(PvString text)
{
    constexpr PvStringView kUnit = u" mm";
    for (int at = text.find(kUnit); at >= 0; at = text.find(kUnit))
        text = text.left(at) + text.mid(at + static_cast<int>(kUnit.size()));
    return text;
}

/// The expression of one filter of the older form; nothing when its items are not the seven expected.
std::optional<std::pair<PvString, PvString>> olderFilter(const PvDbXrecord& record)
{
    constexpr int kCodes[] = {1, 1, 1, 1, 70, 1, 1};
    std::vector<PvResBufPtr> items;
    PvResBufPtr item = record.resBufChain();
    for (const int code : kCodes) {
        if (!item || item->restype() != code)
            return std::nullopt;
        items.push_back(item);
        item = item->next();
    }
    const PvString parts[] = {
        alternatives(u"NAME==", items[1]->getString()),
        alternatives(u"COLOR==", items[2]->getString()),
        alternatives(u"LINETYPE==", items[3]->getString()),
        flagConditions(static_cast<std::uint16_t>(items[4]->getInteger())),
        withoutMillimetres(alternatives(u"LINEWEIGHT==", items[5]->getString())),
        alternatives(u"PLOTSTYLENAME==", items[6]->getString()),
    };
    PvString expression;
    for (const PvString& part : parts) {
        if (!part.isEmpty())
            expression += (expression.isEmpty() ? u"" : u" AND ") + part;
    }
    return std::pair(items[0]->getString(), expression);
}

void importOlderList(const PvDbDictionary& list, PvLyLayerFilter& root)
{
    for (const PvDbDictionary::Entry& entry : list.entries(PvDbDictionary::Order::ByInsertion)) {
        const auto record = entry.id.openObject<PvDbXrecord>();
        const auto filter = record ? olderFilter(*record) : std::nullopt;
        if (!filter)
            continue;
        const auto created = pvCreate<PvLyLayerFilter>();
        created->setName(filter->first);
        if (created->setFilterExpression(filter->second) == PvResult::Ok)
            root.addNested(created);
    }
}

// Writing the tree

void removeStoredForms(PvDbObject& owner)
{
    const auto extension = owner.extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!extension)
        return;
    for (const PvStringView key : {kTreeKey, kOlderListKey}) {
        if (const PvDbObjectId removed = extension->remove(key)) {
            if (const PvDbObjectPtr object = removed.openObject(PvDbOpenMode::Write))
                object->erase();
        }
    }
}

void saveLevel(PvDbObject& owner, const PvLyLayerFilter& parent, const PvLyLayerFilter* current)
{
    removeStoredForms(owner);
    PvDbDictionaryPtr tree;
    for (const PvSmartPtr<PvLyLayerFilter>& filter : parent.nestedFilters()) {
        if (filter->isBuiltIn())
            continue;
        if (!tree) {
            tree = pvCreate<PvDbDictionary>();
            const PvDbObjectId extensionId =
                owner.extensionDictionary() ? owner.extensionDictionary() : owner.createExtensionDictionary();
            extensionId.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->setAt(kTreeKey, tree);
        }
        const auto record = pvCreate<PvDbXrecord>();
        {
            PvDbXrecDxfFiler filer(*record, owner.database());
            if (filter.get() == current)
                filer.writeBool(kCurrentGroup, true);
            filer.writeString(kClassGroup, filter->rxClass()->name());
            filter->writeTo(filer);
        }
        tree->setAt(kAnonymousKey, record);
        saveLevel(*record, *filter, current);
    }
}

} // namespace

// The manager

void PvLyLayerFilterManager::getFilters(PvSmartPtr<PvLyLayerFilter>& root, PvSmartPtr<PvLyLayerFilter>& current) const
{
    if (m_root) {
        root = m_root;
        current = m_current;
        return;
    }
    root = pvCreate<PvLyRootFilter>();
    root->addNested(pvCreate<PvLyInUseFilter>());
    current = root;

    const auto table = m_database.getLayerTableId().openObject();
    const auto extension = table ? table->extensionDictionary().openObject<PvDbDictionary>() : nullptr;
    if (!extension)
        return;
    if (extension->has(kTreeKey)) {
        loadLevel(m_database, table->objectId(), *root, current);
        return;
    }
    if (const auto list = extension->getAt<PvDbDictionary>(kOlderListKey, PvDbOpenMode::Read))
        importOlderList(*list, *root);
}

void PvLyLayerFilterManager::setFilters(PvSmartPtr<PvLyLayerFilter> root, PvSmartPtr<PvLyLayerFilter> current)
{
    m_root = std::move(root);
    m_current = std::move(current);
    const auto table = m_database.getLayerTableId().safeOpenObject(PvDbOpenMode::Write);
    saveLevel(*table, *m_root, m_current.get());
}
