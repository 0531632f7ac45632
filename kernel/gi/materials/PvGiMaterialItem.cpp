#include "kernel/gi/materials/PvGiMaterialItem.h"

#include "kernel/runtime/PvError.h"

#include <bit>

PV_DEFINE_CLASS(PvGiMaterialItem);
PV_DEFINE_CLASS(PvGiMaterialRenderItem);

std::size_t pvGiFurtherChannelIndex(PvGiMaterialChannel channel)
{
    const auto bit = static_cast<std::uint32_t>(channel);
    if (!std::has_single_bit(bit) || bit < static_cast<std::uint32_t>(PvGiMaterialChannel::Specular) ||
        bit > static_cast<std::uint32_t>(PvGiMaterialChannel::Extra))
        throw PvError(PvResult::InvalidInput);
    return static_cast<std::size_t>(std::countr_zero(bit)) - 1;
}

const PvSmartPtr<PvGiMaterialTextureEntry>& PvGiMaterialItem::createDiffuseTexture()
{
    m_diffuse = pvCreate<PvGiMaterialTextureEntry>();
    return m_diffuse;
}

PvSmartPtr<PvGiMaterialTextureEntry>& PvGiMaterialRenderItem::slot(PvGiMaterialChannel channel)
{
    return m_channels[pvGiFurtherChannelIndex(channel)];
}

const PvSmartPtr<PvGiMaterialTextureEntry>& PvGiMaterialRenderItem::texture(PvGiMaterialChannel channel) const
{
    if (channel == PvGiMaterialChannel::Diffuse)
        return diffuseTexture();
    return m_channels[pvGiFurtherChannelIndex(channel)];
}

const PvSmartPtr<PvGiMaterialTextureEntry>& PvGiMaterialRenderItem::createTexture(PvGiMaterialChannel channel)
{
    if (channel == PvGiMaterialChannel::Diffuse)
        return createDiffuseTexture();
    return slot(channel) = pvCreate<PvGiMaterialTextureEntry>();
}

void PvGiMaterialRenderItem::removeTexture(PvGiMaterialChannel channel)
{
    if (channel == PvGiMaterialChannel::Diffuse)
        return removeDiffuseTexture();
    slot(channel).reset();
}
