#include "kernel/gi/traits/PvGiRenderEnvironmentTraits.h"

void PvGiRenderEnvironmentTraits::setEnvironment(const PvGiMaterialTexture* texture)
{
    m_data.environment.reset();
    if (!texture)
        return;
    const PvSmartPtr<PvRxObject> copy = texture->clone();
    m_data.environment = pvCast<PvGiMaterialTexture>(copy->queryInterface(PvGiMaterialTexture::classDescriptor()));
}
