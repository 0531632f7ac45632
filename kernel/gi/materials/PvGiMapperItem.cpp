#include "kernel/gi/materials/PvGiMapperItem.h"

#include "kernel/gi/materials/PvGiMaterialItem.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvGiMapperItem);
PV_DEFINE_CLASS(PvGiMapperRenderItem);

namespace {

using Channel = PvGiMaterialChannel;

/// The further channels, in their fixed order.
constexpr Channel kFurtherChannels[] = {Channel::Specular, Channel::Reflection, Channel::Opacity,
                                        Channel::Bump,     Channel::Refraction, Channel::Extra};

const PvGiMaterialMap& mapOf(const PvGiMaterialTraitsData& traits, Channel channel)
{
    switch (channel) {
    case Channel::Diffuse: return traits.diffuseMap;
    case Channel::Specular: return traits.specularMap;
    case Channel::Reflection: return traits.reflectionMap;
    case Channel::Opacity: return traits.opacityMap;
    case Channel::Bump: return traits.bumpMap;
    case Channel::Refraction: return traits.refractionMap;
    case Channel::Extra: return traits.extraMap;
    }
    throw PvError(PvResult::InvalidInput);
}

bool sameMapper(const PvGiMapper& a, const PvGiMapper& b)
{
    return a.projection == b.projection && a.uTiling == b.uTiling && a.vTiling == b.vTiling &&
           a.autoTransform == b.autoTransform && a.transform == b.transform;
}

PvSmartPtr<PvGiMapperItemEntry> cloneOf(const PvSmartPtr<PvGiMapperItemEntry>& entry)
{
    if (!entry)
        return nullptr;
    const PvSmartPtr<PvRxObject> copy = entry->clone();
    auto* cloned = pvCast<PvGiMapperItemEntry>(copy.get());
    if (!cloned)
        throw PvError(PvResult::NotThatKindOfClass);
    return PvSmartPtr<PvGiMapperItemEntry>(cloned);
}

} // namespace

void PvGiMapperItem::setUpChannel(Entry& entry, const PvGiMaterialTraitsData& traits, PvGiMaterialChannel channel,
                                  const PvGiMapper* objectMapper, const PvGeMatrix3d* objectTransform)
{
    if (!traits.channels.has(channel)) {
        entry.reset();
        return;
    }
    const PvGiMapper material = mapOf(traits, channel).mapper;
    if (!entry)
        entry = pvCreate<PvGiMapperItemEntry>();
    if (objectMapper && objectTransform)
        entry->setMapper(*objectMapper, material, *objectTransform);
    else if (objectMapper)
        entry->setMapper(*objectMapper, material);
    else if (objectTransform)
        entry->setMapper(material, *objectTransform);
    else
        entry->setMapper(material);
    entry->update();
}

void PvGiMapperItem::setFromMaterial(const PvGiMaterialTraitsData& traits, const PvGiMapper* objectMapper,
                                     const PvGeMatrix3d* objectTransform)
{
    setUpChannel(m_entry, traits, Channel::Diffuse, objectMapper, objectTransform);
}

void PvGiMapperItem::set(const PvGiMaterialTraitsData& traits, std::int32_t key, const PvGiMapper* objectMapper,
                         const PvGeMatrix3d* objectTransform)
{
    setFromMaterial(traits, objectMapper, objectTransform);
    m_objectMapper = objectMapper ? std::optional(*objectMapper) : std::nullopt;
    m_key = key;
    m_modelTransform = objectTransform ? *objectTransform : PvGeMatrix3d();
}

void PvGiMapperItem::followModel(PvGiMapperItemEntry& entry, const PvGeMatrix3d& transform, bool updateNow)
{
    entry.setObjectTransform(transform);
    if (updateNow)
        entry.update();
}

void PvGiMapperItem::setModelTransform(const PvGeMatrix3d& transform, bool updateNow)
{
    if (!m_entry || !m_entry->isModelAutoTransform())
        return;
    followModel(*m_entry, transform, updateNow);
    m_modelTransform = transform;
}

void PvGiMapperItem::setObjectExtents(const PvGeExtents3d& extents, bool updateNow)
{
    if (!m_entry || !m_entry->isObjectAutoTransform())
        return;
    m_entry->setObjectExtents(extents);
    if (updateNow)
        m_entry->update();
    m_modelTransform = m_entry->objectTransform();
}

void PvGiMapperItem::setObjectPoints(std::span<const PvGePoint3d> points, bool updateNow)
{
    if (!m_entry || !m_entry->isObjectAutoTransform())
        return;
    m_entry->setObjectPoints(points);
    if (updateNow)
        m_entry->update();
    m_modelTransform = m_entry->objectTransform();
}

void PvGiMapperItem::setObjectTransform(const PvGeMatrix3d& transform, bool updateNow)
{
    if (!m_entry || !m_entry->isObjectAutoTransform())
        return;
    followModel(*m_entry, transform, updateNow);
    m_modelTransform = transform;
}

void PvGiMapperItem::setVertexTransform(const PvGeMatrix3d& transform, bool updateNow)
{
    if (!m_entry)
        return;
    m_entry->setVertexTransform(transform);
    if (updateNow)
        m_entry->update();
}

bool PvGiMapperItem::matchesKey(std::int32_t key, const PvGeMatrix3d* modelTransform) const
{
    return key == m_key && (!modelTransform || sameModelTransform(*modelTransform));
}

bool PvGiMapperItem::matches(std::int32_t key, const PvGiMapper* objectMapper, const PvGeMatrix3d* modelTransform) const
{
    const bool sameObjectMapper =
        m_objectMapper ? objectMapper && sameMapper(*m_objectMapper, *objectMapper) : objectMapper == nullptr;
    return sameObjectMapper && matchesKey(key, modelTransform);
}

bool PvGiMapperItem::hasObjectMapper() const
{
    return !m_entry || m_entry->hasObjectMapper();
}

bool PvGiMapperItem::isObjectAutoTransform() const
{
    return m_entry && m_entry->isObjectAutoTransform();
}

bool PvGiMapperItem::isModelAutoTransform() const
{
    return m_entry && m_entry->isModelAutoTransform();
}

bool PvGiMapperItem::dependsOnGeometry() const
{
    return m_entry && m_entry->dependsOnGeometry();
}

bool PvGiMapperItem::takesOriginFromGeometry() const
{
    return m_entry && m_entry->takesOriginFromGeometry();
}

void PvGiMapperItem::setInputOrigin(const PvGePoint3d& origin)
{
    if (takesOriginFromGeometry())
        m_entry->setInputOrigin(origin);
}

void PvGiMapperItem::setInputOriginFromPoints(std::span<const PvGePoint3d> points)
{
    if (takesOriginFromGeometry())
        m_entry->setInputOriginFromPoints(points);
}

void PvGiMapperItem::setInputTransform(const PvGeMatrix3d& transform, bool onlyFromGeometry)
{
    if (m_entry && (!onlyFromGeometry || m_entry->takesOriginFromGeometry()))
        m_entry->setInputTransform(transform);
}

void PvGiMapperItem::copyFrom(const PvRxObject& source)
{
    const auto* other = pvCast<PvGiMapperItem>(const_cast<PvRxObject*>(&source));
    if (!other)
        throw PvError(PvResult::NotApplicable);
    m_entry = cloneOf(other->m_entry);
    m_objectMapper = other->m_objectMapper;
    m_key = other->m_key;
    m_modelTransform = other->m_modelTransform;
}

void PvGiMapperRenderItem::setChannelFromMaterial(PvGiMaterialChannel channel, const PvGiMaterialTraitsData& traits,
                                                  const PvGiMapper* objectMapper, const PvGeMatrix3d* objectTransform)
{
    setUpChannel(m_channels[pvGiFurtherChannelIndex(channel)], traits, channel, objectMapper, objectTransform);
}

const PvSmartPtr<PvGiMapperItemEntry>& PvGiMapperRenderItem::channelMapper(PvGiMaterialChannel channel) const
{
    return channel == Channel::Diffuse ? entry() : m_channels[pvGiFurtherChannelIndex(channel)];
}

template <class Test>
bool PvGiMapperRenderItem::anyChannel(Test test) const
{
    return std::any_of(m_channels.begin(), m_channels.end(), [&](const Entry& entry) { return entry && test(*entry); });
}

template <class Change>
void PvGiMapperRenderItem::eachChannel(Change change)
{
    for (const Entry& entry : m_channels) {
        if (entry)
            change(*entry);
    }
}

void PvGiMapperRenderItem::set(const PvGiMaterialTraitsData& traits, std::int32_t key, const PvGiMapper* objectMapper,
                               const PvGeMatrix3d* objectTransform)
{
    PvGiMapperItem::set(traits, key, objectMapper, objectTransform);
    for (const Channel channel : kFurtherChannels)
        setChannelFromMaterial(channel, traits, objectMapper, objectTransform);
}

void PvGiMapperRenderItem::setModelTransform(const PvGeMatrix3d& transform, bool updateNow)
{
    PvGiMapperItem::setModelTransform(transform, updateNow);
    eachChannel([&](PvGiMapperItemEntry& entry) {
        if (entry.isModelAutoTransform())
            followModel(entry, transform, updateNow);
    });
}

void PvGiMapperRenderItem::setObjectExtents(const PvGeExtents3d& extents, bool updateNow)
{
    PvGiMapperItem::setObjectExtents(extents, updateNow);
    eachChannel([&](PvGiMapperItemEntry& entry) {
        if (!entry.isObjectAutoTransform())
            return;
        entry.setObjectExtents(extents);
        if (updateNow)
            entry.update();
    });
}

void PvGiMapperRenderItem::setObjectPoints(std::span<const PvGePoint3d> points, bool updateNow)
{
    PvGiMapperItem::setObjectPoints(points, updateNow);
    eachChannel([&](PvGiMapperItemEntry& entry) {
        if (!entry.isObjectAutoTransform())
            return;
        entry.setObjectPoints(points);
        if (updateNow)
            entry.update();
    });
}

void PvGiMapperRenderItem::setObjectTransform(const PvGeMatrix3d& transform, bool updateNow)
{
    PvGiMapperItem::setObjectTransform(transform, updateNow);
    eachChannel([&](PvGiMapperItemEntry& entry) {
        if (entry.isObjectAutoTransform())
            followModel(entry, transform, updateNow);
    });
}

void PvGiMapperRenderItem::setVertexTransform(const PvGeMatrix3d& transform, bool updateNow)
{
    PvGiMapperItem::setVertexTransform(transform, updateNow);
    eachChannel([&](PvGiMapperItemEntry& entry) {
        entry.setVertexTransform(transform);
        if (updateNow)
            entry.update();
    });
}

bool PvGiMapperRenderItem::hasObjectMapper() const
{
    return PvGiMapperItem::hasObjectMapper() &&
           !anyChannel([](const PvGiMapperItemEntry& entry) { return !entry.hasObjectMapper(); });
}

bool PvGiMapperRenderItem::isObjectAutoTransform() const
{
    return PvGiMapperItem::isObjectAutoTransform() ||
           anyChannel([](const PvGiMapperItemEntry& entry) { return entry.isObjectAutoTransform(); });
}

bool PvGiMapperRenderItem::isModelAutoTransform() const
{
    return PvGiMapperItem::isModelAutoTransform() ||
           anyChannel([](const PvGiMapperItemEntry& entry) { return entry.isModelAutoTransform(); });
}

bool PvGiMapperRenderItem::dependsOnGeometry() const
{
    return PvGiMapperItem::dependsOnGeometry() ||
           anyChannel([](const PvGiMapperItemEntry& entry) { return entry.dependsOnGeometry(); });
}

bool PvGiMapperRenderItem::takesOriginFromGeometry() const
{
    return PvGiMapperItem::takesOriginFromGeometry() ||
           anyChannel([](const PvGiMapperItemEntry& entry) { return entry.takesOriginFromGeometry(); });
}

void PvGiMapperRenderItem::setInputOrigin(const PvGePoint3d& origin)
{
    PvGiMapperItem::setInputOrigin(origin);
    eachChannel([&](PvGiMapperItemEntry& entry) {
        if (entry.takesOriginFromGeometry())
            entry.setInputOrigin(origin);
    });
}

void PvGiMapperRenderItem::setInputOriginFromPoints(std::span<const PvGePoint3d> points)
{
    PvGiMapperItem::setInputOriginFromPoints(points);
    eachChannel([&](PvGiMapperItemEntry& entry) {
        if (entry.takesOriginFromGeometry())
            entry.setInputOriginFromPoints(points);
    });
}

void PvGiMapperRenderItem::setInputTransform(const PvGeMatrix3d& transform, bool onlyFromGeometry)
{
    PvGiMapperItem::setInputTransform(transform, onlyFromGeometry);
    eachChannel([&](PvGiMapperItemEntry& entry) {
        if (!onlyFromGeometry || entry.takesOriginFromGeometry())
            entry.setInputTransform(transform);
    });
}

void PvGiMapperRenderItem::copyFrom(const PvRxObject& source)
{
    const auto* other = pvCast<PvGiMapperRenderItem>(const_cast<PvRxObject*>(&source));
    if (!other)
        throw PvError(PvResult::NotApplicable);
    PvGiMapperItem::copyFrom(source);
    for (std::size_t i = 0; i < m_channels.size(); ++i)
        m_channels[i] = cloneOf(other->m_channels[i]);
}
