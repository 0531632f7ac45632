// From the traits that a drawable set to those that its geometry is drawn with.

#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"

#include "kernel/gi/vectorizer/PvGiLayerTraitsTaker.h"

namespace {

/// What ByBlock means outside any block.
constexpr PvGiSubEntityTraitsData kTopLevelTraits{.lineWeight = PvLineWeight::ByDefault};

} // namespace

const PvGiSubEntityTraitsData& PvGiBaseVectorizer::effectiveTraits()
{
    if (m_changedTraits.any()) {
        m_effectiveTraits = traitsData();
        affectTraits(m_byBlockTraits, m_effectiveTraits);
        m_changedTraits = {};
    }
    return m_effectiveTraits;
}

const PvGiSubEntityTraitsData& PvGiBaseVectorizer::setEffectiveTraits(const PvGiSubEntityTraitsData& traits,
                                                                      const PvGeVector3d* fillNormal)
{
    setTraitsData(traits);
    setFillPlane(fillNormal);
    return effectiveTraits();
}

void PvGiBaseVectorizer::setByBlockTraits(const PvGiSubEntityTraitsData* traits)
{
    m_byBlockTraits = traits;
    onTraitsChanged(PvGiTrait::All);
}

bool PvGiBaseVectorizer::effectivelyVisible()
{
    const PvGiSubEntityTraitsData& traits = effectiveTraits();
    return (!traits.layerOff || m_flags.has(PvGiVectorizerFlag::DrawLayerOff)) &&
           (!traits.layerFrozen || m_flags.has(PvGiVectorizerFlag::DrawLayerFrozen));
}

void PvGiBaseVectorizer::affectTraits(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits)
{
    applyLayer(traits);
    if (byBlock && layerTraitsData().flags.has(PvGiAttribute::LayerInherited)) {
        traits.layer = byBlock->layer;
        applyLayer(traits);
    }
    if (!traits.layerFrozen)
        traits.layerFrozen = !viewport().isLayerVisible(m_layer->drawableId);

    resolveByBlock(byBlock, traits);
    resolveByLayer(traits);
}

void PvGiBaseVectorizer::resolveRecordedTraits(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits)
{
    applyLayer(traits);
    resolveByBlock(byBlock, traits);
    resolveByLayer(traits);
}

void PvGiBaseVectorizer::resolveByBlock(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits)
{
    const PvGiSubEntityTraitsData& block = byBlock ? *byBlock : kTopLevelTraits;
    // A weight that is none, as a proxy's graphics or a table's borders may give, draws as a file's reader takes it.
    traits.lineWeight = pvStandardLineWeight(traits.lineWeight);
    if (traits.color.isByBlock())
        traits.color = block.color;
    if (traits.lineWeight == PvLineWeight::ByBlock)
        traits.lineWeight = block.lineWeight;
    if (traits.plotStyleNameType == PvGiPlotStyleNameType::ByBlock) {
        traits.plotStyleNameType = block.plotStyleNameType;
        traits.plotStyleNameId = block.plotStyleNameId;
    }
    if (byBlock && classifyMaterial(traits.material).has(PvGiAttribute::ByBlock))
        traits.material = block.material;
    if (traits.transparency.isByBlock())
        traits.transparency = block.transparency;
}

void PvGiBaseVectorizer::resolveByLayer(PvGiSubEntityTraitsData& traits)
{
    const PvGiLayerTraitsData& layer = layerTraitsData();
    if (traits.color.isByLayer())
        traits.color = layer.color;
    if (traits.lineWeight == PvLineWeight::ByLayer)
        traits.lineWeight = pvStandardLineWeight(layer.lineweight);
    if (traits.lineWeight == PvLineWeight::ByLayer || traits.lineWeight == PvLineWeight::ByDefault)
        traits.lineWeight = m_context->defaultLineWeight();
    if (traits.plotStyleNameType == PvGiPlotStyleNameType::ByLayer) {
        traits.plotStyleNameType = layer.plotStyleNameType;
        traits.plotStyleNameId = layer.plotStyleNameId;
    }
    if (classifyMaterial(traits.material).has(PvGiAttribute::ByLayer))
        traits.material = layer.material;
    if (traits.transparency.isByLayer())
        traits.transparency = layer.transparency;
}

void PvGiBaseVectorizer::applyLayer(PvGiSubEntityTraitsData& traits)
{
    if (traits.layer != m_layerId) {
        m_layer = &findLayer(traits.layer);
        m_layerId = traits.layer;
    }
    const PvGiAttributes flags = m_layer->traits.flags;
    traits.layerOff = flags.has(PvGiAttribute::LayerOff);
    traits.layerFrozen = flags.has(PvGiAttribute::LayerFrozen) ||
                         (!flags.has(PvGiAttribute::LayerPlottable) && m_context->isPlotGeneration());
}

const PvGiBaseVectorizer::Layer& PvGiBaseVectorizer::findLayer(PvDbStub* id)
{
    if (const auto known = m_layers.find(id); known != m_layers.end())
        return known->second;

    Layer layer;
    if (const PvSmartPtr<PvGiDrawable> drawable = m_context->openDrawable(id))
        layer = {pvGiTakeLayerTraits(*drawable, *this), drawable->id()};
    return m_layers.emplace(id, layer).first->second;
}

const PvGiBaseVectorizer::Material& PvGiBaseVectorizer::findMaterial(PvDbStub* id)
{
    if (id == m_materialId)
        return *m_material;

    auto known = m_materials.find(id);
    if (known == m_materials.end()) {
        Material material;
        if (const PvSmartPtr<PvGiDrawable> drawable = m_context->openDrawable(id)) {
            PvGiMaterialTraits traits;
            material.attributes = drawable->setAttributes(&traits);
            material.traits = std::move(traits.data);
        }
        known = m_materials.emplace(id, std::move(material)).first;
    }
    m_materialId = id;
    m_material = &known->second;
    return *m_material;
}

void PvGiBaseVectorizer::setCachedMaterialTraits(PvDbStub* id, const PvGiMaterialTraitsData& traits, bool force)
{
    const auto [entry, isNew] = m_materials.try_emplace(id);
    if (isNew || force)
        entry->second.traits = traits;
    m_materialId = id;
    m_material = &entry->second;
}

/// Leaves an entry for the null id in each table, so that it is never opened.
void PvGiBaseVectorizer::forgetLayersAndMaterials()
{
    m_layers.clear();
    m_layerId = nullptr;
    m_layer = &m_layers[nullptr];

    m_materials.clear();
    m_materialId = nullptr;
    m_material = &m_materials[nullptr];

    m_changedTraits = PvGiTrait::All;
}
