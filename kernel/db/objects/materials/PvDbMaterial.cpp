#include "kernel/db/objects/materials/PvDbMaterial.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbStyleName.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbMaterial, .name = u"AcDbMaterial", .dxfName = u"MATERIAL", .appName = kCoreAppName,
                .version = DwgVersion::R2000, .maintenanceVersion = 14, .proxyFlags = 0x481,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kDefaultNames[] = {PvDbMaterial::kByLayerName, PvDbMaterial::kByBlockName,
                                          PvDbMaterial::kGlobalName};

/// The colour of the default materials of a new drawing.
constexpr std::uint8_t kDefaultGrey = 128;

std::size_t indexOf(PvDbMaterial::Channel channel)
{
    return static_cast<std::size_t>(channel);
}

void giveDefaultGrey(PvDbMaterial& material)
{
    PvGiMaterialColor grey;
    grey.color = PvCmEntityColor(kDefaultGrey, kDefaultGrey, kDefaultGrey);
    PvGiMaterialColor unused;
    PvGiMaterialMap diffuseMap;
    material.diffuse(unused, diffuseMap);
    PvGiMaterialMap specularMap;
    double gloss = 0;
    material.specular(unused, specularMap, gloss);
    material.setDiffuse(grey, diffuseMap);
    material.setSpecular(grey, specularMap, gloss);
    material.setAmbient(grey);
}

bool isMissing(PvDbObjectId id)
{
    return !id || id.isErased();
}

} // namespace

PvDbMaterial::PvDbMaterial()
{
    m_filedMaps[indexOf(Channel::Refraction)].source = PvGiMaterialMap::Source::None;
    m_liveMaps = m_filedMaps;
}

// Name

PvResult PvDbMaterial::setName(const PvString& name)
{
    checkWriteAccess();
    m_name = name;
    const PvDbObjectId owner = ownerId();
    if (!owner)
        return PvResult::Ok;
    const auto dictionary = owner.openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!dictionary)
        return PvResult::Ok;
    const PvString key = dictionary->nameAt(objectId());
    if (key == name)
        return PvResult::Ok;
    return dictionary->setName(key, name) ? PvResult::Ok : PvResult::InvalidKey;
}

PvString PvDbMaterial::name() const
{
    checkReadAccess();
    if (const PvDbObjectId owner = ownerId())
        if (const auto dictionary = owner.openObject<PvDbDictionary>())
            return dictionary->nameAt(objectId());
    return m_name;
}

void PvDbMaterial::setDescription(const PvString& text)
{
    checkWriteAccess();
    m_description = text;
}

// Colours and maps

void PvDbMaterial::setMap(Channel channel, const PvGiMaterialMap& map)
{
    checkWriteAccess();
    m_liveMaps[indexOf(channel)] = map;
    m_filedMaps[indexOf(channel)] = map;
}

const PvGiMaterialMap& PvDbMaterial::liveMap(Channel channel) const
{
    return checked(m_liveMaps)[indexOf(channel)];
}

void PvDbMaterial::setAmbient(const PvGiMaterialColor& color)
{
    checkWriteAccess();
    m_ambient = color;
}

void PvDbMaterial::setDiffuse(const PvGiMaterialColor& color, const PvGiMaterialMap& map)
{
    setMap(Channel::Diffuse, map);
    m_diffuse = color;
}

void PvDbMaterial::diffuse(PvGiMaterialColor& color, PvGiMaterialMap& map) const
{
    color = checked(m_diffuse);
    map = liveMap(Channel::Diffuse);
}

void PvDbMaterial::setSpecular(const PvGiMaterialColor& color, const PvGiMaterialMap& map, double glossFactor)
{
    setMap(Channel::Specular, map);
    m_specular = color;
    m_glossFactor = glossFactor;
}

void PvDbMaterial::specular(PvGiMaterialColor& color, PvGiMaterialMap& map, double& glossFactor) const
{
    color = checked(m_specular);
    map = liveMap(Channel::Specular);
    glossFactor = m_glossFactor;
}

void PvDbMaterial::setOpacity(double opacity, const PvGiMaterialMap& map)
{
    setMap(Channel::Opacity, map);
    m_opacity = opacity;
}

void PvDbMaterial::opacity(double& opacity, PvGiMaterialMap& map) const
{
    opacity = checked(m_opacity);
    map = liveMap(Channel::Opacity);
}

void PvDbMaterial::setRefraction(double refractionIndex, const PvGiMaterialMap& map)
{
    setMap(Channel::Refraction, map);
    m_refractionIndex = refractionIndex;
}

void PvDbMaterial::refraction(double& refractionIndex, PvGiMaterialMap& map) const
{
    refractionIndex = checked(m_refractionIndex);
    map = liveMap(Channel::Refraction);
}

// Scalars

void PvDbMaterial::setTranslucence(double value)
{
    checkWriteAccess();
    m_translucence = value;
}

void PvDbMaterial::setSelfIllumination(double value)
{
    checkWriteAccess();
    m_selfIllumination = value;
}

void PvDbMaterial::setReflectivity(double value)
{
    checkWriteAccess();
    m_reflectivity = value;
}

void PvDbMaterial::setMode(std::int32_t value)
{
    checkWriteAccess();
    m_mode = value;
}

void PvDbMaterial::setChannelFlags(std::int32_t flags)
{
    checkWriteAccess();
    m_channelFlags = flags;
}

void PvDbMaterial::setIlluminationModel(std::int32_t model)
{
    checkWriteAccess();
    m_illuminationModel = model;
}

void PvDbMaterial::setGlossFactor(double value)
{
    checkWriteAccess();
    m_glossFactor = value;
}

void PvDbMaterial::normalMap(PvGiMaterialMap& map, std::int32_t& method, double& strength) const
{
    map = checked(m_normalMap);
    method = m_normalMapMethod;
    strength = m_normalMapStrength;
}

void PvDbMaterial::setNormalMap(const PvGiMaterialMap&, std::int32_t, double)
{
    checkWriteAccess();
}

// The object's life

PvGiAttributes PvDbMaterial::doSetAttributes(PvGiDrawableTraits* traits) const
{
    checkReadAccess();
    PvGiAttributes flags = PvDbObject::doSetAttributes(traits);
    if (PvDbDatabase* drawing = database()) {
        flags.set(PvGiAttribute::ByBlock, objectId() == drawing->getMaterialByBlockId());
        flags.set(PvGiAttribute::ByLayer, objectId() == drawing->getMaterialByLayerId());
    }
    auto* material = pvGiTraitsCast<PvGiMaterialTraits>(traits);
    if (!material)
        return flags;

    PvGiMaterialTraitsData& data = material->data;
    data.ambient = m_ambient;
    data.diffuse = m_diffuse;
    data.diffuseMap = liveMap(Channel::Diffuse);
    data.specular = m_specular;
    data.specularMap = liveMap(Channel::Specular);
    data.gloss = m_glossFactor;
    data.reflectionMap = liveMap(Channel::Reflection);
    data.opacityPercentage = m_opacity;
    data.opacityMap = liveMap(Channel::Opacity);
    data.bumpMap = liveMap(Channel::Bump);
    data.refractionIndex = m_refractionIndex;
    data.refractionMap = liveMap(Channel::Refraction);
    data.translucence = m_translucence;
    data.selfIllumination = m_selfIllumination;
    data.reflectivity = m_reflectivity;
    data.illuminationModel = m_illuminationModel;
    data.channels = PvGiMaterialChannels::fromBits(static_cast<std::uint32_t>(m_channelFlags));
    data.mode = m_mode;
    data.extraScales = {m_advanced.colorBleedScale, m_advanced.indirectBumpScale, m_advanced.reflectanceScale,
                        m_advanced.transmittanceScale};
    data.extraFlag = m_advanced.twoSided ? 1 : 0;
    data.extraMode = m_advanced.luminanceMode;
    data.extraValue = m_advanced.luminance;
    data.extraMap = m_normalMap;
    data.extraMapMethod = m_normalMapMethod;
    data.extraMapStrength = m_normalMapStrength;
    data.extraSettings = {m_advanced.globalIllumination, m_advanced.finalGather};
    return flags;
}

PvResult PvDbMaterial::doErase(bool erasing)
{
    if (erasing && isDBRO() && objectId() == database()->header().getCMATERIAL())
        return PvResult::ObjectCantBeErased;
    return PvDbObject::doErase(erasing);
}

// The default materials

void pvDbCreateDefaultMaterials(PvDbDatabase& database)
{
    const PvDbObjectId dictionary = database.getMaterialDictionaryId(true);
    for (const PvStringView name : kDefaultNames) {
        const auto material = pvCreate<PvDbMaterial>();
        material->setName(PvString(name));
        giveDefaultGrey(*material);
        pvDbAddStyle(*material, dictionary, name);
    }
}

void pvDbEnsureDefaultMaterials(PvDbDatabase& database)
{
    const PvDbObjectId dictionaryId = database.getMaterialDictionaryId(true);
    const auto dictionary = dictionaryId.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    for (const PvStringView name : kDefaultNames) {
        if (!isMissing(dictionary->getAt(name)))
            continue;
        const auto material = pvCreate<PvDbMaterial>();
        material->setName(PvString(name));
        dictionary->setAt(name, material.get());
    }
}
