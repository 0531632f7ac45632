#include "kernel/gi/materials/PvGiMaterialTextureManager.h"

PV_DEFINE_CLASS(PvGiMaterialTextureLoaderExt, .isAbstract = true);
PV_DEFINE_CLASS(PvGiMaterialTextureManager);

PvSmartPtr<PvGiImageFileTexture> PvGiMaterialTextureManager::fileKey(const PvString& fileName)
{
    PvSmartPtr<PvGiImageFileTexture> key = pvCreate<PvGiImageFileTexture>();
    key->setSourceFileName(fileName);
    return key;
}

bool PvGiMaterialTextureManager::admits(const PvGiMaterialTexture& texture) const
{
    switch (m_mode) {
    case LookupMode::ImageFiles: return texture.isKindOf<PvGiImageFileTexture>();
    case LookupMode::AllTextures: return true;
    case LookupMode::None: return false;
    }
    return false;
}

PvSmartPtr<PvGiMaterialTextureData> PvGiMaterialTextureManager::findByTexture(const PvGiMaterialTexture& texture) const
{
    if (!admits(texture))
        return nullptr;
    for (const Pair& pair : m_pairs) {
        if (pair.key->equals(texture))
            return pair.data;
    }
    return nullptr;
}

PvSmartPtr<PvGiMaterialTextureData> PvGiMaterialTextureManager::findByFileName(const PvString& fileName) const
{
    return m_mode == LookupMode::None ? nullptr : findByTexture(*fileKey(fileName));
}

PvSmartPtr<PvGiMaterialTextureData> PvGiMaterialTextureManager::findByMap(const PvGiMaterialMap& map) const
{
    if (!map.hasTextureSource())
        return nullptr;
    if (map.texture && m_mode == LookupMode::AllTextures)
        return findByTexture(*map.texture);
    if (map.source == PvGiMaterialMap::Source::File && !map.fileName.isEmpty())
        return findByFileName(map.fileName);
    return nullptr;
}

PvSmartPtr<PvGiMaterialTextureData> PvGiMaterialTextureManager::loadByTexture(const PvGiTextureDeviceRecord& device,
                                                                              const PvRxClass& dataClass,
                                                                              PvGiContext* context,
                                                                              PvGiMaterialTextureEntry& entry,
                                                                              const PvGiMaterialTexture& texture)
{
    if (PvSmartPtr<PvGiMaterialTextureData> found = findByTexture(texture))
        return found;
    if (!m_loader || !m_loader->acceptsTexture(texture))
        return nullptr;
    PvSmartPtr<PvGiMaterialTextureData> made = m_loader->loadTextureData(device, dataClass, context, entry, texture);
    if (made)
        addByTexture(texture, made);
    return made;
}

PvSmartPtr<PvGiMaterialTextureData> PvGiMaterialTextureManager::loadByFileName(const PvGiTextureDeviceRecord& device,
                                                                               const PvRxClass& dataClass,
                                                                               PvGiContext* context,
                                                                               PvGiMaterialTextureEntry& entry,
                                                                               const PvString& fileName)
{
    return loadByTexture(device, dataClass, context, entry, *fileKey(fileName));
}

PvSmartPtr<PvGiMaterialTextureData>
PvGiMaterialTextureManager::loadByMap(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass,
                                      PvGiContext* context, PvGiMaterialTextureEntry& entry, const PvGiMaterialMap& map)
{
    if (!map.hasTextureSource())
        return nullptr;
    if (map.texture)
        return loadByTexture(device, dataClass, context, entry, *map.texture);
    if (map.source == PvGiMaterialMap::Source::File && !map.fileName.isEmpty())
        return loadByFileName(device, dataClass, context, entry, map.fileName);
    return nullptr;
}

void PvGiMaterialTextureManager::addByTexture(const PvGiMaterialTexture& texture,
                                              PvSmartPtr<PvGiMaterialTextureData> data)
{
    if (!admits(texture))
        return;
    for (Pair& pair : m_pairs) {
        if (pair.key->equals(texture)) {
            pair.data = std::move(data);
            return;
        }
    }
    // A copy of its own, so that the key outlives the caller's texture and does not change with it.
    const PvSmartPtr<PvRxObject> key = texture.clone();
    m_pairs.push_back({PvSmartPtr<PvGiMaterialTexture>(pvCast<PvGiMaterialTexture>(key.get())), std::move(data)});
}

void PvGiMaterialTextureManager::addByFileName(const PvString& fileName, PvSmartPtr<PvGiMaterialTextureData> data)
{
    if (m_mode != LookupMode::None)
        addByTexture(*fileKey(fileName), std::move(data));
}

void PvGiMaterialTextureManager::addByMap(const PvGiMaterialMap& map, PvSmartPtr<PvGiMaterialTextureData> data)
{
    if (!map.hasTextureSource())
        return;
    if (map.texture && m_mode == LookupMode::AllTextures)
        return addByTexture(*map.texture, std::move(data));
    if (map.source == PvGiMaterialMap::Source::File && !map.fileName.isEmpty())
        addByFileName(map.fileName, std::move(data));
}

bool PvGiMaterialTextureManager::contains(const PvGiMaterialTextureData& data) const
{
    return std::any_of(m_pairs.begin(), m_pairs.end(), [&](const Pair& pair) { return pair.data.get() == &data; });
}

void PvGiMaterialTextureManager::remove(const PvGiMaterialTextureData& data)
{
    const auto found =
        std::find_if(m_pairs.begin(), m_pairs.end(), [&](const Pair& pair) { return pair.data.get() == &data; });
    if (found != m_pairs.end())
        m_pairs.erase(found);
}
