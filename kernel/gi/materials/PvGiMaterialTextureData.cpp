#include "kernel/gi/materials/PvGiMaterialTextureData.h"

#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvGiMaterialTextureData, .isAbstract = true);
PV_DEFINE_CLASS(PvGiDefaultMaterialTextureData);

void PvGiDefaultMaterialTextureData::setTextureData(const PvGiTextureDeviceRecord&, const PvGiTextureImage& image)
{
    const std::size_t count = std::size_t{image.width} * image.height;
    if (count > image.texels.size())
        throw PvError(PvResult::InvalidInput);
    m_texels.assign(image.texels.begin(), image.texels.begin() + static_cast<std::ptrdiff_t>(count));
    m_width = image.width;
}

void PvGiDefaultMaterialTextureData::textureData(PvArray<std::uint32_t>& texels, std::uint32_t& width,
                                                 std::uint32_t& height) const
{
    texels = m_texels;
    width = m_width;
    height = m_width == 0 ? 0 : static_cast<std::uint32_t>(m_texels.size() / m_width);
}
