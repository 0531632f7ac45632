#include "kernel/db/cloning/PvDbIdMapping.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/runtime/PvError.h"

void PvDbIdMapping::assign(const PvDbIdMapPair& pair)
{
    if (!pair.key)
        throw PvError(PvResult::NullObjectId);
    const auto [position, isNew] = m_positions.try_emplace(pair.key, m_pairs.size());
    if (isNew)
        m_pairs.push_back(pair);
    else
        m_pairs[position->second] = pair;
}

std::optional<PvDbIdMapPair> PvDbIdMapping::lookup(PvDbObjectId key) const
{
    const auto position = m_positions.find(key);
    if (position == m_positions.end() || !m_pairs[position->second].key)
        return std::nullopt;
    return m_pairs[position->second];
}

bool PvDbIdMapping::remove(PvDbObjectId key)
{
    if (!lookup(key))
        return false;
    m_pairs[m_positions.at(key)] = {};
    return true;
}

PvArray<PvDbIdMapPair> PvDbIdMapping::pairs() const
{
    PvArray<PvDbIdMapPair> result = m_pairs;
    std::erase_if(result, [](const PvDbIdMapPair& pair) { return !pair.key; });
    return result;
}

void pvDbWriteDatabaseAddress(PvDbDwgFiler& filer, const PvDbDatabase* database)
{
    filer.writeInt64(reinterpret_cast<std::intptr_t>(database));
}

PvDbDatabase* pvDbReadDatabaseAddress(PvDbDwgFiler& filer)
{
    return reinterpret_cast<PvDbDatabase*>(static_cast<std::intptr_t>(filer.readInt64()));
}

void pvDbWriteIdMapping(PvDbDwgFiler& filer, const PvDbIdMapping& mapping, const PvDbIdMapPairWriter& extra)
{
    const PvDbIdMapping::Settings& settings = mapping.settings();
    pvDbWriteDatabaseAddress(filer, settings.source);
    pvDbWriteDatabaseAddress(filer, settings.destination);
    filer.writeInt32(static_cast<std::int32_t>(settings.context));
    filer.writeInt16(static_cast<std::int16_t>(settings.duplicateRecordPolicy));
    filer.writeSoftPointerId(settings.auxiliaryId);
    const PvArray<PvDbIdMapPair> pairs = mapping.pairs();
    filer.writeInt32(static_cast<std::int32_t>(pairs.size()));
    for (const PvDbIdMapPair& pair : pairs) {
        filer.writeSoftPointerId(pair.key);
        filer.writeSoftPointerId(pair.value);
        filer.writeBool(pair.isCloned);
        filer.writeBool(pair.isOwnerTranslated);
        if (extra)
            extra(filer, pair);
    }
}

std::shared_ptr<PvDbIdMapping> pvDbReadIdMapping(PvDbDwgFiler& filer, const PvDbIdMapPairReader& extra)
{
    PvDbIdMapping::Settings settings;
    settings.source = pvDbReadDatabaseAddress(filer);
    settings.destination = pvDbReadDatabaseAddress(filer);
    settings.context = static_cast<PvDbCloneContext>(filer.readInt32());
    settings.duplicateRecordPolicy = static_cast<PvDbMergeStyle>(filer.readInt16());
    settings.auxiliaryId = filer.readSoftPointerId();
    auto mapping = std::make_shared<PvDbIdMapping>(settings);
    for (std::int32_t count = filer.readInt32(); count > 0; --count) {
        PvDbIdMapPair pair{.key = filer.readSoftPointerId(), .value = filer.readSoftPointerId()};
        pair.isCloned = filer.readBool();
        pair.isOwnerTranslated = filer.readBool();
        if (extra)
            extra(filer, pair);
        // A key whose object has gone since the record was written has nothing left to map.
        if (pair.key)
            mapping->assign(pair);
    }
    return mapping;
}
