#include "kernel/gs/vectorizer/PvGsBaseMaterialVectorizer.h"

#include "kernel/gi/conveyor/PvGiExtCalc.h"
#include "kernel/gs/model/PvGsEntityNode.h"
#include "kernel/gs/model/PvGsMaterialNode.h"

namespace {

using Option = PvGsBaseMaterialVectorizer::MaterialOption;

/// What a primitive without a material is drawn in: white highlights of some gloss, and fully opaque.
PvGiMaterialTraitsData defaultMaterial()
{
    PvGiMaterialTraitsData traits;
    const PvGiMaterialMap plainMap{.source = PvGiMaterialMap::Source::File, .blendFactor = 1.0};
    traits.specular = {.method = PvGiMaterialColor::Method::Override, .factor = 1.0, .color = {255, 255, 255}};
    traits.specularMap = plainMap;
    traits.gloss = 0.3;
    traits.opacityPercentage = 1.0;
    traits.opacityMap = plainMap;
    return traits;
}

} // namespace

/// The mapper as it was when mapping was put off, which it takes again to map with the drawable's extents.
class PvGsBaseMaterialVectorizer::DelayedMapping final : public DelayCacheEntry
{
public:
    DelayedMapping(const PvGiMapperItem& mapper, const MappingKey& key) : m_key(key)
    {
        const PvSmartPtr<PvRxObject> copy = mapper.clone();
        m_mapper = PvSmartPtr<PvGiMapperItem>(pvCast<PvGiMapperItem>(copy.get()));
    }

    Kind entryKind() const override { return Kind::Mapping; }

    void apply(PvGsBaseMaterialVectorizer& vectorizer) override
    {
        if (!vectorizer.m_mapperItem || !m_mapper)
            return;
        vectorizer.m_mapperItem->copyFrom(*m_mapper);
        vectorizer.m_currentKey = m_key;
        vectorizer.m_options.clear(Option::DelayedMapping);
        vectorizer.m_mapperNeedsUpdate = true;
        vectorizer.updateMapper();
        vectorizer.m_options.set(Option::DelayedMapping);
    }

private:
    PvSmartPtr<PvGiMapperItem> m_mapper;
    MappingKey m_key;
};

PvGsBaseMaterialVectorizer::PvGsBaseMaterialVectorizer(PvGsView& view, MaterialOptions options)
    : PvGsBaseVectorizer(view), m_options(options), m_defaultTraits(defaultMaterial())
{
    if (m_options.has(Option::TextureMapping))
        replaceMapperItem();
}

PvGsBaseMaterialVectorizer::~PvGsBaseMaterialVectorizer() = default;

PvSmartPtr<PvGiMapperItem> PvGsBaseMaterialVectorizer::createMapperItem() const
{
    if (m_options.has(Option::MapperPerChannel))
        return pvCreate<PvGiMapperRenderItem>();
    return pvCreate<PvGiMapperItem>();
}

void PvGsBaseMaterialVectorizer::replaceMapperItem()
{
    m_mapperItem = createMapperItem();
    m_currentKey = {};
}

void PvGsBaseMaterialVectorizer::setMaterialOptions(MaterialOptions options)
{
    const MaterialOptions mapping{Option::TextureMapping, Option::MapperPerChannel};
    const bool mappingChanged = (options & mapping) != (m_options & mapping);
    m_options = options;
    if (mappingChanged) {
        m_mapperItem.reset();
        m_currentKey = {};
        if (m_options.has(Option::TextureMapping))
            replaceMapperItem();
    }
}

const PvSmartPtr<PvGiMapperItem>& PvGsBaseMaterialVectorizer::mapperItem(bool update)
{
    if (update)
        updateMapper();
    return m_mapperItem;
}

bool PvGsBaseMaterialVectorizer::isMappingDelayed() const
{
    return m_options.has(Option::DelayedMapping) && m_mapperNeedsUpdate && !m_extentsValid;
}

void PvGsBaseMaterialVectorizer::addDelayCacheEntry(std::unique_ptr<DelayCacheEntry> entry)
{
    m_delayed.push_back(std::move(entry));
}

bool PvGsBaseMaterialVectorizer::hasMappers() const
{
    if (!m_mapperItem)
        return false;
    if (!m_options.has(Option::MapperPerChannel))
        return m_mapperItem->entry() != nullptr;
    const auto* perChannel = pvCast<const PvGiMapperRenderItem>(m_mapperItem.get());
    if (!perChannel)
        return false;
    for (const PvGiMaterialChannel channel :
         {PvGiMaterialChannel::Diffuse, PvGiMaterialChannel::Specular, PvGiMaterialChannel::Reflection,
          PvGiMaterialChannel::Opacity, PvGiMaterialChannel::Bump, PvGiMaterialChannel::Refraction,
          PvGiMaterialChannel::Extra}) {
        if (!perChannel->channelMapper(channel))
            return false;
    }
    return true;
}

bool PvGsBaseMaterialVectorizer::skipMaterial(PvDbStub*) const
{
    return view().mode() <= PvGiRenderMode::HiddenLine;
}

void PvGsBaseMaterialVectorizer::onTraitsModified()
{
    m_materialProcessed = false;
    PvGsBaseVectorizer::onTraitsModified();
    if (!m_options.has({Option::TextureMapping, Option::MaterialItems}))
        return;
    if (arePlotStylesActive() && view().mode() == PvGiRenderMode::Optimized2d)
        return;
    if (!m_materialProcessed)
        processMaterial(effectiveTraits().material);
}

void PvGsBaseMaterialVectorizer::processMaterialNode(PvDbStub* materialId, PvGsNode* node)
{
    processMaterial(materialId, dynamic_cast<PvGsMaterialNode*>(node));
}

void PvGsBaseMaterialVectorizer::processMaterial(PvDbStub* materialId, PvGsMaterialNode* node)
{
    if (m_options.none() || isExtentsPass())
        return;
    if (!materialId && node)
        materialId = node->materialId();
    if (skipMaterial(materialId)) {
        if (m_options.has(Option::MaterialItems) && m_materialItem) {
            if (!materialId)
                resetMaterialItem();
            m_materialItem.reset();
        }
        if (m_options.has(Option::TextureMapping) && hasMappers())
            replaceMapperItem();
        return;
    }
    m_materialProcessed = true;
    const PvGiMaterialTraitsData& traits = !materialId ? m_defaultTraits
                                           : node      ? node->traits()
                                                       : materialTraitsData(materialId);
    if (m_options.has(Option::TextureMapping))
        setUpMapping(materialId, traits);
    if (m_options.has(Option::MaterialItems))
        setUpMaterialItem(materialId, traits, node);
}

void PvGsBaseMaterialVectorizer::setUpMapping(PvDbStub* materialId, const PvGiMaterialTraitsData& traits)
{
    const PvGiMapper* objectMapper = effectiveTraits().mapper ? &*effectiveTraits().mapper : nullptr;
    if (!m_mapperItem)
        replaceMapperItem();
    const MappingKey key{objectMapper ? std::optional(*objectMapper) : std::nullopt, materialId};
    if (materialId && !(key == m_currentKey)) {
        m_mapperItem->set(traits, 0, objectMapper);
        m_currentKey = key;
    }
    if (const std::optional<PvGeMatrix3d> transform = getMappingTransform())
        m_mapperItem->setModelTransform(*transform, true);
    m_mapperNeedsUpdate = materialId && m_mapperItem->dependsOnGeometry();
}

void PvGsBaseMaterialVectorizer::setUpMaterialItem(PvDbStub* materialId, const PvGiMaterialTraitsData& traits,
                                                   PvGsMaterialNode* node)
{
    const bool isCurrent = m_materialItem && m_itemMaterial == materialId;
    if (isCurrent && !(node && node->needsRefresh(*this)))
        return;
    m_materialItem.reset();
    if (!materialId) {
        if (!m_defaultItem)
            m_defaultItem = createMaterialItem(nullptr, nullptr, m_defaultTraits);
        m_materialItem = m_defaultItem;
    } else {
        m_materialItem = materialItemOf(materialId, traits, node);
    }
    m_itemMaterial = materialId;
    applyMaterialItem(m_materialItem.get(), materialId);
}

PvSmartPtr<PvGiMaterialItem> PvGsBaseMaterialVectorizer::materialItemOf(PvDbStub* materialId,
                                                                        const PvGiMaterialTraitsData& traits,
                                                                        PvGsMaterialNode* node)
{
    auto* kept = node ? dynamic_cast<PvGiMaterialItem*>(node->deviceData(*this)) : nullptr;
    if (kept && !node->needsRefresh(*this))
        return kept;
    PvSmartPtr<PvGiMaterialItem> made = createMaterialItem(kept, materialId, traits);
    if (node) {
        node->setDeviceData(*this, made);
        node->clearRefresh(*this);
    }
    return made;
}

void PvGsBaseMaterialVectorizer::updateMapper()
{
    if (!m_mapperNeedsUpdate || !m_mapperItem)
        return;
    const PvGiDrawable* drawable = currentDrawable();
    const bool isNewDrawable = drawable != m_lastDrawable;
    if (isNewDrawable) {
        m_lastDrawable = drawable;
        if (!drawable)
            return;
        m_extentsValid = cachedDrawableExtents(*drawable, m_drawableExtents);
        m_extentsSeen = true;
    }
    if (m_options.has(Option::DelayedMapping)) {
        // A drawable inside another puts off a mapping of its own, even with the same key.
        if (m_extentsValid || (!isNewDrawable && m_delayedKey && *m_delayedKey == m_currentKey))
            return;
        m_delayedKey = m_currentKey;
        addDelayCacheEntry(std::make_unique<DelayedMapping>(*m_mapperItem, m_currentKey));
        delayCacheEntryAdded();
        return;
    }
    m_mapperNeedsUpdate = false;
    if (m_mapperItem->isObjectAutoTransform()) {
        if (m_extentsValid)
            m_mapperItem->setObjectExtents(m_drawableExtents, true);
        else
            m_mapperItem->setObjectTransform(PvGeMatrix3d(), true);
    }
    if (m_mapperItem->takesOriginFromGeometry()) {
        if (m_extentsValid)
            m_mapperItem->setInputOrigin(m_drawableExtents.minPoint());
        else
            m_mapperItem->setInputTransform(PvGeMatrix3d(), true);
    }
}

bool PvGsBaseMaterialVectorizer::cachedDrawableExtents(const PvGiDrawable& drawable, PvGeExtents3d& extents)
{
    extents = PvGeExtents3d();
    const auto* node =
        currentModel() ? dynamic_cast<const PvGsEntityNode*>(currentModel()->findNode(drawable)) : nullptr;
    // Where a drawable lies in the world is the same in every view that recorded it.
    if (const std::optional<PvGeExtents3d> cached = node ? node->extents(nullptr) : std::nullopt)
        extents = *cached;
    // A mapping that is not put off is made without them: the node is to record again once it knows them.
    if (node && !extents.isValidExtents() && !m_options.has(Option::DelayedMapping))
        noteDependency(PvGiViewDependency::MissingCachedExtents);
    return extents.isValidExtents();
}

bool PvGsBaseMaterialVectorizer::computeDrawableExtents(const PvGiDrawable& drawable, PvGeExtents3d& extents)
{
    extents = PvGeExtents3d();
    PvGiExtCalc measure;
    measure.setGiContext(&context());
    measure.draw(drawable);
    if (const std::optional<PvGeExtents3d> measured = measure.getExtents())
        extents = *measured;
    return extents.isValidExtents();
}

bool PvGsBaseMaterialVectorizer::doDraw(PvGiAttributes attributes, const PvGiDrawable& drawable)
{
    m_extentsSeen = false;
    const bool drawn = PvGsBaseVectorizer::doDraw(attributes, drawable);
    if (m_options.has(Option::DelayedMapping) && m_extentsSeen && !m_extentsValid)
        flushDelayedEntries(drawable);
    return drawn;
}

void PvGsBaseMaterialVectorizer::flushDelayedEntries(const PvGiDrawable& drawable)
{
    m_extentsValid = computeDrawableExtents(drawable, m_drawableExtents);
    // Entries may add none while they play, since the extents are known now.
    for (std::size_t i = 0; i < m_delayed.size(); ++i)
        m_delayed[i]->apply(*this);
    delayCacheFlushed(drawable);
    m_delayed.clear();
    m_delayedKey.reset();
}

void PvGsBaseMaterialVectorizer::beginViewVectorization()
{
    PvGsBaseVectorizer::beginViewVectorization();
    if (m_options.has(Option::MaterialItems))
        m_materialItem.reset();
    m_lastDrawable = nullptr;
}

void PvGsBaseMaterialVectorizer::endViewVectorization()
{
    if (m_options.has(Option::MaterialItems))
        m_materialItem.reset();
    PvGsBaseVectorizer::endViewVectorization();
}

void PvGsBaseMaterialVectorizer::beginMetafile(PvRxObject&)
{
    if (m_options.has(Option::MaterialItems))
        m_materialItem.reset();
}

bool PvGsBaseMaterialVectorizer::endMetafile(PvRxObject&)
{
    if (m_options.has(Option::MaterialItems))
        m_materialItem.reset();
    if (m_options.has(Option::DelayedMapping))
        m_delayedKey.reset();
    return true;
}
