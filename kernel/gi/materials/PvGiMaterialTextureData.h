/// The texels of a texture, as a device keeps them.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"

#include <cstdint>
#include <span>

/// Texels row after row with no gap between rows, each with blue in bits 0-7, green in 8-15, red in 16-23 and alpha in
/// 24-31.
struct PvGiTextureImage {
    std::span<std::uint32_t> texels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// What the caller of a load says of the device that will show the texture. The default texture data ignores it; a
/// device's own learns its limits from it.
struct PvGiTextureDeviceRecord {
    PvRxObject* device = nullptr;
    PvSmartPtr<PvRxObject> deviceObject;
};

/// A device that renders textures derives its own, and texture entries make it through its class descriptor.
class PvGiMaterialTextureData : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiMaterialTextureData, PvRxObject);

    /// Takes a copy of the texels.
    virtual void setTextureData(const PvGiTextureDeviceRecord& device, const PvGiTextureImage& image) = 0;
    /// Shares them.
    virtual void textureData(PvArray<std::uint32_t>& texels, std::uint32_t& width, std::uint32_t& height) const = 0;
    virtual bool haveData() const = 0;
};

class PvGiDefaultMaterialTextureData final : public PvGiMaterialTextureData
{
    PV_DECLARE_CLASS(PvGiDefaultMaterialTextureData, PvGiMaterialTextureData);

    void setTextureData(const PvGiTextureDeviceRecord& device, const PvGiTextureImage& image) override;
    /// The height is 0 while there are no texels.
    void textureData(PvArray<std::uint32_t>& texels, std::uint32_t& width, std::uint32_t& height) const override;
    bool haveData() const override { return !m_texels.empty(); }

private:
    PvArray<std::uint32_t> m_texels;
    std::uint32_t m_width = 0;
};
