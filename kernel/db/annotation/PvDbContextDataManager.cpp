#include "kernel/db/annotation/PvDbContextDataManager.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/runtime/PvError.h"

namespace {

/// The key under which a dictionary makes up a name of its own.
constexpr PvStringView kAnonymousKey = u"*";

/// The dictionary under the key, open for write, made if it is missing.
PvSmartPtr<PvDbDictionary> ensureDictionaryAt(PvDbDictionary& parent, PvStringView key)
{
    if (const PvDbObjectId id = parent.getAt(key))
        return pvStrictCast<PvDbDictionary>(id.safeOpenObject(PvDbOpenMode::Write));
    auto dictionary = pvCreate<PvDbDictionary>();
    parent.setAt(key, dictionary);
    return dictionary;
}

/// Erases what a sub-dictionary held but may no longer keep.
void dropEntries(PvDbObjectId dictionaryId, const std::vector<PvDbObjectId>& ids)
{
    if (ids.empty())
        return;
    const auto dictionary = dictionaryId.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    for (const PvDbObjectId id : ids) {
        dictionary->remove(id);
        if (const PvDbObjectPtr object = id.openObject(PvDbOpenMode::Write))
            object->erase();
    }
}

/// The context of a record in a copy: the collection's context of that name, else its current one.
PvDbObjectContextPtr contextForCopy(const PvDbDwgFiler& filer, const PvDbObject& object, PvStringView collectionName,
                                    PvStringView contextName)
{
    const PvDbDatabase* database = filer.database() ? filer.database() : object.database();
    const PvDbObjectContextCollection* collection =
        database ? pvDbObjectContextManager(*database).contextCollection(collectionName) : nullptr;
    if (!collection)
        return nullptr;
    PvDbObjectContextPtr context = collection->getContext(contextName);
    return context ? context : collection->currentContext(&object);
}

/// Copies read and write ids of their own; a copy starts without the original's dictionaries and objects.
PvDbObjectId readId(PvDbDwgFiler& filer)
{
    const PvDbObjectId id = filer.readHardPointerId();
    return filer.filerType() == PvDbFiler::kCopyFiler ? PvDbObjectId() : id;
}

using Entry = PvDbContextDataSubManager::Entry;

} // namespace

// The sub-manager

const PvDbContextDataSubManager::Entry& PvDbContextDataSubManager::entryAt(std::size_t index) const
{
    if (index >= m_entries.size())
        throw PvError(PvResult::InvalidIndex);
    return m_entries[index];
}

int PvDbContextDataSubManager::findIndex(PvDbObjectId contextId) const
{
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        const PvDbObjectContextData* data = m_entries[index].data.get();
        const PvDbObjectContextPtr context = data ? data->context() : nullptr;
        if (!context)
            continue;
        PvDbObjectId id = context->uniqueIdentifier();
        id.convertToRedirectedId();
        if (id == contextId)
            return static_cast<int>(index);
    }
    return -1;
}

bool PvDbContextDataSubManager::hasContextData(const PvDbObjectContext& context) const
{
    return findIndex(context.uniqueIdentifier()) >= 0;
}

PvDbObjectContextDataPtr PvDbContextDataSubManager::getContextData(const PvDbObjectContext& context) const
{
    const int index = findIndex(context.uniqueIdentifier());
    return index < 0 ? nullptr : m_entries[static_cast<std::size_t>(index)].data;
}

PvDbObjectContextDataPtr PvDbContextDataSubManager::getDefaultContextData() const
{
    for (const Entry& entry : m_entries) {
        if (entry.data && entry.data->isDefaultContextData())
            return entry.data;
    }
    return nullptr;
}

void PvDbContextDataSubManager::addContextData(PvDbObject& object)
{
    auto* data = pvStrictCast<PvDbObjectContextData>(&object);
    if (!object.isDBRO()) {
        m_entries.push_back({PvDbObjectId(), data});
        return;
    }
    const PvDbObjectContextPtr context = data->context();
    if (!context)
        return;
    auto copy = pvStrictCast<PvDbObjectContextData>(data->clone());
    copy->setContext(context.get());
    m_entries.push_back({object.objectId(), std::move(copy)});
}

PvResult PvDbContextDataSubManager::setDefaultContext(const PvDbObjectContext& context)
{
    if (findIndex(context.uniqueIdentifier()) < 0)
        return PvResult::KeyNotFound;
    for (const Entry& entry : m_entries) {
        if (const PvDbObjectContextPtr own = entry.data ? entry.data->context() : nullptr)
            entry.data->setIsDefaultContextData(own->uniqueIdentifier() == context.uniqueIdentifier());
    }
    return PvResult::Ok;
}

PvResult PvDbContextDataSubManager::removeContextData(const PvDbObjectContext& context)
{
    const int index = findIndex(context.uniqueIdentifier());
    if (index < 0)
        return PvResult::KeyNotFound;
    const auto position = m_entries.begin() + index;
    const bool wasDefault = position->data->isDefaultContextData();
    if (!position->id.isErased())
        position->id.safeOpenObject(PvDbOpenMode::Write)->erase();
    m_entries.erase(position);
    if (wasDefault && !m_entries.empty() && m_entries.front().data)
        m_entries.front().data->setIsDefaultContextData(true);
    return PvResult::Ok;
}

void PvDbContextDataSubManager::removeAllContextData(bool includingDefault)
{
    const Entry* kept = nullptr;
    if (!includingDefault) {
        for (const Entry& entry : m_entries) {
            if (entry.data && entry.data->isDefaultContextData())
                kept = &entry;
        }
    }
    for (const Entry& entry : m_entries) {
        if (&entry == kept || entry.id.isNull())
            continue;
        if (const PvDbObjectPtr object = entry.id.openObject(PvDbOpenMode::Write, true))
            object->erase();
    }
    std::vector<Entry> remaining;
    if (kept)
        remaining.push_back(*kept);
    m_entries = std::move(remaining);
}

bool PvDbContextDataIterator::next()
{
    if (done())
        return false;
    ++m_position;
    return !done();
}

// The manager

PvDbContextDataSubManager* PvDbContextDataManager::getSubManager(PvStringView collectionName) const
{
    const auto found = m_subManagers.find(collectionName);
    return found == m_subManagers.end() ? nullptr : found->second.get();
}

PvResult PvDbContextDataManager::addSubManager(std::unique_ptr<PvDbContextDataSubManager>& subManager)
{
    if (!subManager)
        return PvResult::InvalidInput;
    const PvString name = subManager->collectionName();
    if (m_subManagers.contains(name))
        return PvResult::DuplicateKey;
    m_subManagers.emplace(name, std::move(subManager));
    return PvResult::Ok;
}

PvDbContextDataSubManager& PvDbContextDataManager::ensureSubManager(PvStringView collectionName)
{
    auto& slot = m_subManagers[PvString(collectionName)];
    if (!slot)
        slot = std::make_unique<PvDbContextDataSubManager>(collectionName);
    return *slot;
}

void PvDbContextDataManager::loadFromExtensionDictionary(const PvDbObject& object)
{
    const PvDbObjectId extensionId = object.extensionDictionary();
    if (!extensionId)
        return;
    m_dictionaryId = extensionId.safeOpenObject<PvDbDictionary>()->getAt(kContextDataManagerKey);
    const auto managerDictionary = pvStrictCast<PvDbDictionary>(m_dictionaryId.openObject());
    if (!managerDictionary)
        return;
    pvDbLoadAnnotationScaleCollections(object.database()->getScaleListDictionaryId(true));

    for (const PvDbDictionary::Entry& collection : managerDictionary->entries()) {
        PvDbContextDataSubManager& subManager = ensureSubManager(collection.name);
        subManager.clear();
        subManager.setDictionaryId(collection.id);
        const auto subDictionary = pvStrictCast<PvDbDictionary>(collection.id.safeOpenObject());
        std::vector<PvDbObjectId> stale;
        for (const PvDbDictionary::Entry& entry : subDictionary->entries()) {
            const auto data = entry.id.openObject<PvDbObjectContextData>();
            if (data && data->context())
                subManager.addContextData(*data);
            else
                stale.push_back(entry.id);
        }
        dropEntries(collection.id, stale);
    }
}

void PvDbContextDataManager::createExtensionDictionaries(PvDbObject& object)
{
    object.createExtensionDictionary();
    const auto extension = object.extensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    const auto managerDictionary = ensureDictionaryAt(*extension, kContextDataManagerKey);
    m_dictionaryId = managerDictionary->objectId();

    for (const auto& [name, subManager] : m_subManagers) {
        const auto subDictionary = ensureDictionaryAt(*managerDictionary, name);
        subManager->setDictionaryId(subDictionary->objectId());
        for (Entry& entry : subManager->m_entries) {
            const PvDbObjectPtr resident = entry.id.openObject(PvDbOpenMode::Read, true);
            if (!resident || resident->isErased() || resident->ownerId() != subDictionary->objectId())
                entry.id = {};
        }
    }
}

PvResult PvDbContextDataManager::saveToExtensionDictionary(PvDbObject& object)
{
    if (m_subManagers.empty())
        return PvResult::Ok;
    PvDbDatabase* database = object.database();
    if (!object.isDBRO() || !database)
        return PvResult::ObjectNotInDatabase;
    const PvDbUndoSuppression unrecorded(*database);
    if (m_dictionaryId.isErased())
        createExtensionDictionaries(object);

    for (const auto& [name, subManager] : m_subManagers) {
        for (Entry& entry : subManager->m_entries) {
            if (!entry.data)
                continue;
            if (entry.id.isErased()) {
                auto subDictionary = subManager->dictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write);
                if (!subDictionary) {
                    const auto managerDictionary = m_dictionaryId.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
                    subDictionary = pvCreate<PvDbDictionary>();
                    subManager->setDictionaryId(managerDictionary->setAt(name, subDictionary));
                }
                const auto copy = pvStrictCast<PvDbObject>(entry.data->clone());
                entry.id = subDictionary->setAt(kAnonymousKey, copy);
            } else if (const PvDbObjectPtr resident = entry.id.openObject(PvDbOpenMode::Write);
                       resident && resident->rxClass() == entry.data->rxClass()) {
                resident->copyFrom(*entry.data);
            }
        }
    }
    return PvResult::Ok;
}

// In-memory filing. Each entry also carries its data's class, so that a copy makes data of the same kind.

void PvDbContextDataManager::writeDwgData(PvDbDwgFiler& filer) const
{
    // A collection that the filer's database lacks could give its data no context in the copy: it stays behind.
    std::vector<const PvDbContextDataSubManager*> written;
    for (const auto& [name, subManager] : m_subManagers) {
        if (!filer.database() || pvDbObjectContextManager(*filer.database()).contextCollection(name))
            written.push_back(subManager.get());
    }
    filer.writeHardPointerId(m_dictionaryId);
    filer.writeCount(written.size());
    for (const PvDbContextDataSubManager* subManager : written) {
        filer.writeString(subManager->collectionName());
        filer.writeHardPointerId(subManager->dictionaryId());
        filer.writeCount(subManager->m_entries.size());
        for (const Entry& entry : subManager->m_entries) {
            const PvDbObjectContextPtr context = entry.data->context();
            filer.writeString(context ? context->name() : PvString());
            filer.writeHardPointerId(entry.id);
            filer.writeString(PvString(entry.data->rxClass()->name()));
            entry.data->writeContextDwgFields(filer);
        }
    }
}

void PvDbContextDataManager::readDwgData(PvDbDwgFiler& filer, const PvDbObject& object)
{
    m_dictionaryId = readId(filer);
    const std::size_t subManagerCount = filer.readCount(PvMinBits::String);
    for (std::size_t index = 0; index < subManagerCount; ++index) {
        const PvString collectionName = filer.readString();
        PvDbContextDataSubManager& subManager = ensureSubManager(collectionName);
        subManager.clear();
        subManager.setDictionaryId(readId(filer));
        const std::size_t entryCount = filer.readCount(PvMinBits::String);
        subManager.m_entries.reserve(entryCount);
        for (std::size_t entryIndex = 0; entryIndex < entryCount; ++entryIndex) {
            const PvString contextName = filer.readString();
            const PvDbObjectId id = readId(filer);
            const PvRxClass* dataClass = pvDbClassByName(filer.readString());
            auto data = pvStrictCast<PvDbObjectContextData>(dataClass ? dataClass->create() : nullptr);
            if (!data)
                throw PvError(PvResult::NotThatKindOfClass);
            data->readContextDwgFields(filer);
            if (const PvDbObjectContextPtr context = contextForCopy(filer, object, collectionName, contextName))
                data->setContext(context.get());
            subManager.m_entries.push_back({id, std::move(data)});
        }
    }
}
