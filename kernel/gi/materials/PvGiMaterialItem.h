/// What a renderer prepared for a material: the texture entries of its maps, and an object of the renderer's own.
#pragma once

#include "kernel/gi/materials/PvGiMaterialTextureEntry.h"
#include "kernel/gi/traits/PvGiMaterialTraits.h"

#include <array>

/// The diffuse map alone. The key is a number by which the renderer knows the state of the material that the item was
/// made for.
class PvGiMaterialItem : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiMaterialItem, PvRxObject);

    const PvSmartPtr<PvGiMaterialTextureEntry>& diffuseTexture() const { return m_diffuse; }
    /// A new entry in place of the one before.
    const PvSmartPtr<PvGiMaterialTextureEntry>& createDiffuseTexture();
    void removeDiffuseTexture() { m_diffuse.reset(); }
    bool haveDiffuseTexture() const { return m_diffuse != nullptr; }

    const PvSmartPtr<PvRxObject>& cachedData() const { return m_cachedData; }
    void setCachedData(PvSmartPtr<PvRxObject> data) { m_cachedData = std::move(data); }
    std::int32_t key() const { return m_key; }
    void setKey(std::int32_t key) { m_key = key; }
    bool keyDiffers(std::int32_t key) const { return key != m_key; }

private:
    PvSmartPtr<PvGiMaterialTextureEntry> m_diffuse;
    PvSmartPtr<PvRxObject> m_cachedData;
    std::int32_t m_key = 0;
};

/// Also an entry for each further channel of a material: specular, reflection, opacity, bump, refraction and the extra
/// map, which are asked for by their PvGiMaterialChannel.
class PvGiMaterialRenderItem final : public PvGiMaterialItem
{
    PV_DECLARE_CLASS(PvGiMaterialRenderItem, PvGiMaterialItem);

    /// Diffuse is the diffuse texture; InvalidInput for anything that is not one channel.
    const PvSmartPtr<PvGiMaterialTextureEntry>& texture(PvGiMaterialChannel channel) const;
    const PvSmartPtr<PvGiMaterialTextureEntry>& createTexture(PvGiMaterialChannel channel);
    void removeTexture(PvGiMaterialChannel channel);
    bool haveTexture(PvGiMaterialChannel channel) const { return texture(channel) != nullptr; }

private:
    PvSmartPtr<PvGiMaterialTextureEntry>& slot(PvGiMaterialChannel channel);

    std::array<PvSmartPtr<PvGiMaterialTextureEntry>, 6> m_channels;
};

/// The position of a further channel in the fixed order of the channels after the diffuse one; InvalidInput for the
/// diffuse channel or for anything that is not one channel.
std::size_t pvGiFurtherChannelIndex(PvGiMaterialChannel channel);
