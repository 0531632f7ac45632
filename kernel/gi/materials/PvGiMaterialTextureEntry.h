/// Turns what a material names, an image file or a procedural texture, into the texels that a device renders.
#pragma once

#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "kernel/gi/materials/PvGiMaterialTextureData.h"

class PvGiContext;
class PvGiMaterialTextureManager;

/// A host may watch the entry load image files through this extension of the entry's class. Nothing in this system
/// registers one.
class PvGiMaterialTextureLoadPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiMaterialTextureLoadPE, PvRxObject);

    virtual void onLoadStarting(const PvString& fileName, PvRxObject* database) = 0;
    virtual void onLoadSucceeded(const PvString& fileName, PvRxObject* database) = 0;
    virtual void onLoadFailed(const PvString& fileName, PvRxObject* database) = 0;
};

/// Each load makes the texture data through `dataClass`, the device's own kind, and answers whether the entry then
/// holds texels. With a manager, a texture that it holds is not loaded again, and one that the entry loads goes to it.
class PvGiMaterialTextureEntry final : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiMaterialTextureEntry, PvRxObject);

    /// The most texels that an entry makes of a procedural texture.
    static constexpr std::size_t kMostProceduralTexels = std::size_t{1} << 24;
    /// The levels of opacity that stipple textures stand for.
    static constexpr int kStippleLevels = 100;

    const PvSmartPtr<PvGiMaterialTextureData>& textureData() const { return m_data; }
    void setTextureData(PvSmartPtr<PvGiMaterialTextureData> data) { m_data = std::move(data); }
    bool isValid() const { return m_data && m_data->haveData(); }

    int proceduralWidth() const { return m_proceduralWidth; }
    void setProceduralWidth(int width) { m_proceduralWidth = width; }
    int proceduralHeight() const { return m_proceduralHeight; }
    void setProceduralHeight(int height) { m_proceduralHeight = height; }
    void setProceduralSize(int width, int height)
    {
        setProceduralWidth(width);
        setProceduralHeight(height);
    }
    /// The extent of texture space that a procedural image covers.
    double proceduralScale() const { return m_proceduralScale; }
    void setProceduralScale(double scale) { m_proceduralScale = scale; }

    /// An 8 by 8 pattern with as many texels set as the opacity, from 0 to 1, asks.
    bool loadOpacityStipple(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass, double opacity);
    bool loadFileTexture(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass, PvGiContext* context,
                         const PvString& fileName, PvGiMaterialTextureManager* manager = nullptr);
    bool loadTexture(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass, PvGiContext* context,
                     const PvGiMaterialTexture& texture, PvGiMaterialTextureManager* manager = nullptr);
    /// The map's texture wins over its file name.
    bool loadMaterialMap(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass, PvGiContext* context,
                         const PvGiMaterialMap& map, PvGiMaterialTextureManager* manager = nullptr);

    /// The row of the stipple table that an opacity stands for.
    static int stippleLevel(double opacity);
    /// Row `level` of the stipple table: one byte for each row of texels, bit k for column k.
    static std::array<std::uint8_t, 8> stippleRow(int level);

private:
    /// NotThatKindOfClass when the class makes something else. Null when it makes nothing.
    PvGiMaterialTextureData* createTextureData(const PvRxClass& dataClass);
    /// Takes the data that a texture manager held; false when it held none.
    bool takeShared(PvSmartPtr<PvGiMaterialTextureData> shared);
    bool generateProcedural(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass, PvGiContext* context,
                            const PvGiProceduralTexture& texture, PvGiMaterialTextureManager* manager);

    PvSmartPtr<PvGiMaterialTextureData> m_data;
    int m_proceduralWidth = 256;
    int m_proceduralHeight = 256;
    double m_proceduralScale = 1.0;
};
