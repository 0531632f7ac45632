#include "kernel/db/annotation/PvDbObjectContext.h"

PV_DEFINE_CLASS(PvDbObjectContext);
PV_DEFINE_CLASS(PvDbObjectContextCollection);
PV_DEFINE_CLASS(PvDbObjectContextCollectionIterator);
PV_DEFINE_CLASS(PvDbObjectContextManager);

PvResult PvDbObjectContextManager::registerContextCollection(PvStringView name, PvDbObjectContextCollection* collection)
{
    if (name.empty() || !collection)
        return PvResult::InvalidInput;
    m_collections.try_emplace(PvString(name), collection);
    return PvResult::Ok;
}

PvDbObjectContextCollection* PvDbObjectContextManager::contextCollection(PvStringView name) const
{
    const auto found = m_collections.find(name);
    return found == m_collections.end() ? nullptr : found->second.get();
}
