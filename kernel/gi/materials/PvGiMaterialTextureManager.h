/// A cache of texture data by texture, so that entries for one texture share one copy of its texels.
#pragma once

#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "kernel/gi/materials/PvGiMaterialTextureData.h"

class PvGiContext;
class PvGiMaterialTextureEntry;

/// Makes texture data for textures that the cache does not hold. Nothing in this system offers one.
class PvGiMaterialTextureLoaderExt : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiMaterialTextureLoaderExt, PvRxObject);

    virtual bool acceptsTexture(const PvGiMaterialTexture& texture) const = 0;
    virtual PvSmartPtr<PvGiMaterialTextureData> loadTextureData(const PvGiTextureDeviceRecord& device,
                                                                const PvRxClass& dataClass, PvGiContext* context,
                                                                PvGiMaterialTextureEntry& entry,
                                                                const PvGiMaterialTexture& texture) = 0;
};

/// Keys compare by PvGiMaterialTexture::equals, so that file names differing in letter case are different keys. The
/// manager never drops a pair by itself, and takes no locks.
class PvGiMaterialTextureManager final : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiMaterialTextureManager, PvRxObject);

    /// Which textures the cache holds.
    enum class LookupMode : std::int32_t {
        ImageFiles = 0, ///< Only image files; a material map is looked up by its file name.
        AllTextures = 1,
        None = 2,
    };

    void setLookupMode(LookupMode mode) { m_mode = mode; }
    LookupMode lookupMode() const { return m_mode; }
    void setTextureLoader(PvSmartPtr<PvGiMaterialTextureLoaderExt> loader) { m_loader = std::move(loader); }
    const PvSmartPtr<PvGiMaterialTextureLoaderExt>& textureLoader() const { return m_loader; }

    PvSmartPtr<PvGiMaterialTextureData> findByFileName(const PvString& fileName) const;
    PvSmartPtr<PvGiMaterialTextureData> findByTexture(const PvGiMaterialTexture& texture) const;
    PvSmartPtr<PvGiMaterialTextureData> findByMap(const PvGiMaterialMap& map) const;

    /// What the cache holds, else what the texture loader makes, which the cache then keeps as far as the mode lets it.
    PvSmartPtr<PvGiMaterialTextureData> loadByTexture(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass,
                                                      PvGiContext* context, PvGiMaterialTextureEntry& entry,
                                                      const PvGiMaterialTexture& texture);
    PvSmartPtr<PvGiMaterialTextureData> loadByFileName(const PvGiTextureDeviceRecord& device,
                                                       const PvRxClass& dataClass, PvGiContext* context,
                                                       PvGiMaterialTextureEntry& entry, const PvString& fileName);
    PvSmartPtr<PvGiMaterialTextureData> loadByMap(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass,
                                                  PvGiContext* context, PvGiMaterialTextureEntry& entry,
                                                  const PvGiMaterialMap& map);

    /// Replaces the data of an equal key in place, else adds a pair; as far as the mode lets it.
    void addByTexture(const PvGiMaterialTexture& texture, PvSmartPtr<PvGiMaterialTextureData> data);
    void addByFileName(const PvString& fileName, PvSmartPtr<PvGiMaterialTextureData> data);
    void addByMap(const PvGiMaterialMap& map, PvSmartPtr<PvGiMaterialTextureData> data);

    /// By identity.
    bool contains(const PvGiMaterialTextureData& data) const;
    void remove(const PvGiMaterialTextureData& data);
    void clear() { m_pairs.clear(); }

private:
    struct Pair {
        PvSmartPtr<PvGiMaterialTexture> key;
        PvSmartPtr<PvGiMaterialTextureData> data;
    };

    bool admits(const PvGiMaterialTexture& texture) const;
    static PvSmartPtr<PvGiImageFileTexture> fileKey(const PvString& fileName);

    LookupMode m_mode = LookupMode::ImageFiles;
    PvSmartPtr<PvGiMaterialTextureLoaderExt> m_loader;
    PvArray<Pair> m_pairs;
};
