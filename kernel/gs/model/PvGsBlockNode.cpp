#include "kernel/gs/model/PvGsBlockNode.h"

#include <cmath>
#include <tuple>

namespace {

/// Scales and linetype scales closer than this draw alike.
constexpr double kSameScale = 1e-10;

/// -1, 0 or 1, as `one` comes before, with or after `other`.
int compareScales(double one, double other)
{
    if (std::abs(one - other) <= kSameScale)
        return 0;
    return one < other ? -1 : 1;
}

} // namespace

PvGsSharedDefinitionKey PvGsSharedDefinitionKey::of(const PvGiSubEntityTraitsData& traits, const PvGeVector3d& scale,
                                                    bool isPlotGeneration)
{
    PvGsSharedDefinitionKey key{.layer = traits.layer,
                                .lineType = traits.lineType,
                                .color = traits.color.color(),
                                .lineWeight = static_cast<int>(traits.lineWeight),
                                .material = traits.material,
                                .transparency = traits.transparency.word(),
                                .lineTypeScale = traits.lineTypeScale,
                                .scale = scale};
    if (isPlotGeneration) {
        key.plotStyleNameType = static_cast<int>(traits.plotStyleNameType);
        key.plotStyleId = traits.plotStyleNameId;
    }
    return key;
}

bool PvGsSharedDefinitionKey::operator<(const PvGsSharedDefinitionKey& other) const
{
    const auto ids = [](const PvGsSharedDefinitionKey& key) {
        return std::tuple(reinterpret_cast<std::uintptr_t>(key.layer), reinterpret_cast<std::uintptr_t>(key.lineType),
                          key.color, key.lineWeight, reinterpret_cast<std::uintptr_t>(key.material), key.transparency);
    };
    if (ids(*this) != ids(other))
        return ids(*this) < ids(other);
    for (const auto& [one, another] : {std::pair(lineTypeScale, other.lineTypeScale), std::pair(scale.x, other.scale.x),
                                       std::pair(scale.y, other.scale.y), std::pair(scale.z, other.scale.z)}) {
        if (const int order = compareScales(one, another); order != 0)
            return order < 0;
    }
    return std::tuple(plotStyleNameType, reinterpret_cast<std::uintptr_t>(plotStyleId)) <
           std::tuple(other.plotStyleNameType, reinterpret_cast<std::uintptr_t>(other.plotStyleId));
}

void PvGsSharedRefDefinition::keep(std::int32_t localId, PvSmartPtr<PvGsEntityMetafile> metafile)
{
    if (m_metafiles.form() != PvGsMetafileHolder::Form::ByViewport)
        m_metafiles.toViewportArray(-1, {});
    m_metafiles.setAt(static_cast<std::size_t>(localId), std::move(metafile));
}

void PvGsSharedRefDefinition::invalidateForView(std::int32_t localId, PvGiViewDependencies changed)
{
    if (const PvGsEntityMetafile* kept = m_metafiles.find(localId); kept && kept->awareFlags.has(changed))
        m_metafiles.setAt(static_cast<std::size_t>(localId), nullptr);
}

const std::shared_ptr<PvGsSharedRefDefinition>&
PvGsBlockNode::findOrCreateDefinition(const PvGsSharedDefinitionKey& key)
{
    std::shared_ptr<PvGsSharedRefDefinition>& definition = m_definitions[key];
    if (!definition)
        definition = std::make_shared<PvGsSharedRefDefinition>();
    return definition;
}

void PvGsBlockNode::releaseDefinitions()
{
    for (const auto& [key, definition] : m_definitions)
        definition->markRemoved();
    m_definitions.clear();
}

void PvGsBlockNode::invalidateDefinitionsForView(std::int32_t localId, PvGiViewDependencies changed)
{
    for (const auto& [key, definition] : m_definitions)
        definition->invalidateForView(localId, changed);
}
