#include "kernel/gi/materials/PvGiMaterialTexture.h"

#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvGiMaterialTexture, .isAbstract = true);
PV_DEFINE_CLASS(PvGiImageTexture, .isAbstract = true);
PV_DEFINE_CLASS(PvGiImageFileTexture);
PV_DEFINE_CLASS(PvGiProceduralTexture, .isAbstract = true);
PV_DEFINE_CLASS(PvGiWoodTexture);
PV_DEFINE_CLASS(PvGiMarbleTexture);
PV_DEFINE_CLASS(PvGiGenericTexture);

namespace {

/// The other texture when it is of exactly the same class, else null.
template <class Texture>
const Texture* sameClass(const Texture& self, const PvRxObject& other)
{
    return other.rxClass() == self.rxClass() ? static_cast<const Texture*>(&other) : nullptr;
}

template <class Texture>
const Texture& sourceOfClass(const PvRxObject& source)
{
    const auto* texture = pvCast<Texture>(const_cast<PvRxObject*>(&source));
    if (!texture)
        throw PvError(PvResult::NotApplicable);
    return *texture;
}

} // namespace

bool PvGiImageFileTexture::equals(const PvGiMaterialTexture& other) const
{
    const auto* file = sameClass(*this, other);
    return file && file->m_sourceFileName == m_sourceFileName;
}

void PvGiImageFileTexture::copyFrom(const PvRxObject& source)
{
    setSourceFileName(sourceOfClass<PvGiImageFileTexture>(source).sourceFileName());
}

bool PvGiWoodTexture::equals(const PvGiMaterialTexture& other) const
{
    const auto* wood = sameClass(*this, other);
    return wood && static_cast<const PvGiTwoColorPattern<3>&>(*wood) == *this;
}

void PvGiWoodTexture::copyFrom(const PvRxObject& source)
{
    static_cast<PvGiTwoColorPattern<3>&>(*this) = sourceOfClass<PvGiWoodTexture>(source);
}

bool PvGiMarbleTexture::equals(const PvGiMaterialTexture& other) const
{
    const auto* marble = sameClass(*this, other);
    return marble && static_cast<const PvGiTwoColorPattern<2>&>(*marble) == *this;
}

void PvGiMarbleTexture::copyFrom(const PvRxObject& source)
{
    static_cast<PvGiTwoColorPattern<2>&>(*this) = sourceOfClass<PvGiMarbleTexture>(source);
}

void PvGiGenericTexture::setDefinition(const PvGiVariant& definition)
{
    if (m_definition)
        *m_definition = definition;
    else
        m_definition = std::make_shared<PvGiVariant>(definition);
}

bool PvGiGenericTexture::equals(const PvGiMaterialTexture& other) const
{
    const auto* generic = sameClass(*this, other);
    if (!generic)
        return false;
    if (!m_definition || !generic->m_definition)
        return !m_definition && !generic->m_definition;
    return *m_definition == *generic->m_definition;
}

void PvGiGenericTexture::copyFrom(const PvRxObject& source)
{
    const PvGiGenericTexture& generic = sourceOfClass<PvGiGenericTexture>(source);
    if (generic.m_definition)
        setDefinition(*generic.m_definition);
}
