// The DWG and DXF forms of a material. A file carries the filed maps; filers that move a whole object in memory
// carry the live maps, the advanced properties and the procedural textures of every channel as well.

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/materials/PvGiVariantFiling.h"
#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "kernel/runtime/PvError.h"

namespace {

using Channel = PvDbMaterial::Channel;
using ProceduralType = PvGiProceduralTexture::Type;

/// What a DWG record writes after source 2 for a map that holds no texture: a type that reads back as none.
constexpr std::int16_t kNoProceduralType = -1;

/// From the 2007 format on, a material files its rendering scalars and the diffuse texture in its own data.
bool filesRenderingScalars(const PvDbFiler& filer)
{
    return filer.version() > DwgVersion::R2004;
}

// DWG

PvGiMaterialColor readColorDwg(PvDbDwgFiler& filer, PvGiMaterialColor color)
{
    color.method = static_cast<PvGiMaterialColor::Method>(filer.readUInt8());
    color.factor = filer.readDouble();
    if (color.method == PvGiMaterialColor::Method::Override)
        color.color.setColor(filer.readUInt32());
    return color;
}

void writeColorDwg(PvDbDwgFiler& filer, const PvGiMaterialColor& color)
{
    filer.writeUInt8(static_cast<std::uint8_t>(color.method));
    filer.writeDouble(color.factor);
    if (color.method == PvGiMaterialColor::Method::Override)
        filer.writeUInt32(color.color.color());
}

void readMapperDwg(PvDbDwgFiler& filer, PvGiMapper& mapper)
{
    mapper.projection = static_cast<PvGiMapper::Projection>(filer.readUInt8());
    mapper.uTiling = static_cast<PvGiMapper::Tiling>(filer.readUInt8());
    // A file keeps a different v tiling in a record of the extension dictionary.
    mapper.vTiling = filer.isFileFiler() ? mapper.uTiling : static_cast<PvGiMapper::Tiling>(filer.readUInt8());
    mapper.autoTransform = static_cast<PvGiMapper::AutoTransform>(filer.readUInt8());
    for (auto& row : mapper.transform.entry)
        for (double& entry : row)
            entry = filer.readDouble();
}

void writeMapperDwg(PvDbDwgFiler& filer, const PvGiMapper& mapper)
{
    filer.writeUInt8(static_cast<std::uint8_t>(mapper.projection));
    filer.writeUInt8(static_cast<std::uint8_t>(mapper.uTiling));
    if (!filer.isFileFiler())
        filer.writeUInt8(static_cast<std::uint8_t>(mapper.vTiling));
    filer.writeUInt8(static_cast<std::uint8_t>(mapper.autoTransform));
    for (const auto& row : mapper.transform.entry)
        for (const double entry : row)
            filer.writeDouble(entry);
}

template <class Texture>
PvSmartPtr<Texture> readTwoColorsDwg(PvDbDwgFiler& filer)
{
    auto texture = pvCreate<Texture>();
    texture->setColor1(readColorDwg(filer, {}));
    texture->setColor2(readColorDwg(filer, {}));
    texture->setParameter1(filer.readDouble());
    texture->setParameter2(filer.readDouble());
    return texture;
}

PvSmartPtr<PvGiMaterialTexture> readProceduralDwg(PvDbDwgFiler& filer)
{
    switch (static_cast<ProceduralType>(filer.readInt16())) {
    case ProceduralType::Wood: {
        auto wood = readTwoColorsDwg<PvGiWoodTexture>(filer);
        wood->setParameter3(filer.readDouble());
        return wood;
    }
    case ProceduralType::Marble: return readTwoColorsDwg<PvGiMarbleTexture>(filer);
    case ProceduralType::Generic:
        if (!filer.isFileFiler()) {
            auto generic = pvCreate<PvGiGenericTexture>();
            generic->setDefinition(pvReadVariantDwg(filer));
            return generic;
        }
        return nullptr;
    }
    return nullptr;
}

template <class Texture>
void writeTwoColorsDwg(PvDbDwgFiler& filer, const Texture& texture)
{
    writeColorDwg(filer, texture.color1());
    writeColorDwg(filer, texture.color2());
    filer.writeDouble(texture.parameter1());
    filer.writeDouble(texture.parameter2());
}

void writeProceduralDwg(PvDbDwgFiler& filer, const PvGiMaterialTexture* texture)
{
    const auto* procedural = dynamic_cast<const PvGiProceduralTexture*>(texture);
    if (!procedural) {
        filer.writeInt16(kNoProceduralType);
        return;
    }
    filer.writeInt16(static_cast<std::int16_t>(procedural->type()));
    if (const auto* wood = dynamic_cast<const PvGiWoodTexture*>(procedural)) {
        writeTwoColorsDwg(filer, *wood);
        filer.writeDouble(wood->parameter3());
    } else if (const auto* marble = dynamic_cast<const PvGiMarbleTexture*>(procedural)) {
        writeTwoColorsDwg(filer, *marble);
    } else if (const auto* generic = dynamic_cast<const PvGiGenericTexture*>(procedural)) {
        if (!filer.isFileFiler())
            pvWriteVariantDwg(filer, generic->definition());
    }
}

void readMapDwg(PvDbDwgFiler& filer, PvGiMaterialMap& map)
{
    map.blendFactor = filer.readDouble();
    readMapperDwg(filer, map.mapper);
    map.source = static_cast<PvGiMaterialMap::Source>(filer.readUInt8());
    map.texture = nullptr;
    if (map.source == PvGiMaterialMap::Source::File)
        map.fileName = filer.readString();
    else if (map.source == PvGiMaterialMap::Source::Procedural)
        map.texture = readProceduralDwg(filer);
}

void writeMapDwg(PvDbDwgFiler& filer, const PvGiMaterialMap& map)
{
    filer.writeDouble(map.blendFactor);
    writeMapperDwg(filer, map.mapper);
    filer.writeUInt8(static_cast<std::uint8_t>(map.source));
    if (map.source == PvGiMaterialMap::Source::File)
        filer.writeString(map.fileName);
    else if (map.source == PvGiMaterialMap::Source::Procedural)
        writeProceduralDwg(filer, map.texture.get());
}

// DXF

/// The groups of one channel's map: blend factor, source, file name, projection, tiling, auto-transform, transform.
struct ChannelGroups {
    int blend, source, fileName, projection, tiling, autoTransform, transform;
};
constexpr ChannelGroups kChannelGroups[PvDbMaterial::kChannelCount] = {
    {42, 72, 3, 73, 74, 75, 43},       {46, 77, 4, 78, 79, 170, 47},      {48, 171, 6, 172, 173, 174, 49},
    {141, 175, 7, 176, 177, 178, 142}, {143, 179, 8, 270, 271, 272, 144}, {146, 273, 9, 274, 275, 276, 147},
};

/// The channel whose map a group of `field` belongs to, if any.
template <int ChannelGroups::*Field>
std::optional<Channel> channelOfGroup(int code)
{
    for (int channel = 0; channel < PvDbMaterial::kChannelCount; ++channel)
        if (kChannelGroups[channel].*Field == code)
            return static_cast<Channel>(channel);
    return std::nullopt;
}

void readTilingDxf(PvDbDxfFiler& filer, PvGiMapper& mapper)
{
    const int code = filer.currentCode();
    mapper.uTiling = static_cast<PvGiMapper::Tiling>(filer.readInt16());
    mapper.vTiling = mapper.uTiling;
    if (filer.isFileFiler() || filer.atEndOfSubclass())
        return;
    if (filer.nextItem() == code)
        mapper.vTiling = static_cast<PvGiMapper::Tiling>(filer.readInt16());
    else
        filer.pushBackItem();
}

/// Sixteen groups of one code, row by row; cut short by another group, the transform is the identity.
void readTransformDxf(PvDbDxfFiler& filer, PvGeMatrix3d& transform)
{
    const int code = filer.currentCode();
    PvGeMatrix3d read;
    read.entry[0][0] = filer.readDouble();
    for (int index = 1; index < 16; ++index) {
        if (filer.atEndOfSubclass()) {
            transform = PvGeMatrix3d();
            return;
        }
        if (filer.nextItem() != code) {
            filer.pushBackItem();
            transform = PvGeMatrix3d();
            return;
        }
        read.entry[index / 4][index % 4] = filer.readDouble();
    }
    transform = read;
}

PvGiMaterialColor readColorByPosition(PvDbDxfFiler& filer)
{
    PvGiMaterialColor color;
    filer.nextItem();
    color.method = static_cast<PvGiMaterialColor::Method>(filer.readInt16());
    filer.nextItem();
    color.factor = filer.readDouble();
    filer.nextItem();
    color.color.setColor(filer.readUInt32());
    return color;
}

double readDoubleByPosition(PvDbDxfFiler& filer)
{
    filer.nextItem();
    return filer.readDouble();
}

template <class Texture>
void readTwoColorsByPosition(PvDbDxfFiler& filer, Texture& texture)
{
    texture.setColor1(readColorByPosition(filer));
    texture.setColor2(readColorByPosition(filer));
    texture.setParameter1(readDoubleByPosition(filer));
    texture.setParameter2(readDoubleByPosition(filer));
}

/// At a group 277. A file gives the type alone; the texture's colours and values come as groups of the material.
PvSmartPtr<PvGiMaterialTexture> readProceduralDxf(PvDbDxfFiler& filer)
{
    const bool carriesParameters = !filer.isFileFiler();
    switch (static_cast<ProceduralType>(filer.readInt16())) {
    case ProceduralType::Wood: {
        auto wood = pvCreate<PvGiWoodTexture>();
        if (carriesParameters) {
            readTwoColorsByPosition(filer, *wood);
            wood->setParameter3(readDoubleByPosition(filer));
        }
        return wood;
    }
    case ProceduralType::Marble: {
        auto marble = pvCreate<PvGiMarbleTexture>();
        if (carriesParameters)
            readTwoColorsByPosition(filer, *marble);
        return marble;
    }
    case ProceduralType::Generic:
        if (carriesParameters) {
            auto generic = pvCreate<PvGiGenericTexture>();
            generic->setDefinition(pvReadVariantDxf(filer));
            return generic;
        }
        return nullptr;
    }
    return nullptr;
}

/// A group that belongs to the diffuse map's texture needs a texture of that kind.
template <class Texture>
Texture& diffuseTexture(PvGiMaterialMap& map)
{
    if (!map.texture)
        throw PvError(PvResult::NullObjectPointer);
    auto* texture = dynamic_cast<Texture*>(map.texture.get());
    if (!texture)
        throw PvError(PvResult::NotThatKindOfClass);
    return *texture;
}

/// The groups of a colour of the diffuse texture in a file: its method, then its factor and its word.
struct TextureColorGroups {
    int method, factor, word;
    /// Wood files its colours' methods in 16 bits, marble in 8.
    bool isMethodWide;
};
constexpr TextureColorGroups kWoodColorGroups[] = {{278, 460, 95, true}, {279, 461, 96, true}};
constexpr TextureColorGroups kMarbleColorGroups[] = {{280, 465, 97, false}, {281, 466, 98, false}};

/// Groups 278 to 281: a colour of the diffuse texture, which files before the 2007 format hold but do not fill. The
/// factor and the word follow the method; a writer that leaves one out at its default leaves it as it is.
PvGiMaterialColor readTextureColorDxf(PvDbDxfFiler& filer, PvGiMaterialColor color, const TextureColorGroups& groups)
{
    if (!filesRenderingScalars(filer))
        return color;
    color.method = static_cast<PvGiMaterialColor::Method>(groups.isMethodWide ? filer.readInt16() : filer.readUInt8());
    if (filer.nextIs(groups.factor))
        color.factor = filer.readDouble();
    if (filer.nextIs(groups.word))
        color.color.setColor(filer.readUInt32());
    return color;
}

/// The groups of a material's own colour: method, factor and, for an overriding colour, its word.
struct ColorGroups {
    int method, factor, word;
};
constexpr ColorGroups kAmbientGroups{70, 40, 90};
constexpr ColorGroups kDiffuseGroups{71, 41, 91};
constexpr ColorGroups kSpecularGroups{76, 45, 92};

void writeColorDxf(PvDbDxfFiler& filer, const ColorGroups& groups, const PvGiMaterialColor& color)
{
    filer.writeInt16Opt(groups.method, static_cast<std::int16_t>(color.method));
    filer.writeDoubleOpt(groups.factor, color.factor, 1.0);
    if (color.method == PvGiMaterialColor::Method::Override)
        filer.writeUInt32(groups.word, color.color.color());
}

void writeTilingDxf(PvDbDxfFiler& filer, int code, const PvGiMapper& mapper)
{
    const auto u = static_cast<std::int16_t>(mapper.uTiling);
    const auto v = static_cast<std::int16_t>(mapper.vTiling);
    constexpr auto kTile = static_cast<std::int16_t>(PvGiMapper::Tiling::Tile);
    if (filer.isFileFiler()) {
        filer.writeInt16Opt(code, u, kTile);
    } else if (u != v) {
        filer.writeInt16(code, u);
        filer.writeInt16(code, v);
    } else {
        filer.writeInt16Opt(code, u, kTile);
        filer.writeInt16Opt(code, v, kTile);
    }
}

void writeTransformDxf(PvDbDxfFiler& filer, int code, const PvGeMatrix3d& transform)
{
    if (transform.isIdentity())
        return;
    for (const auto& row : transform.entry)
        for (const double entry : row)
            filer.writeDouble(code, entry);
}

/// The procedural groups of a map: 278/279 and 280/281 name the colours' methods, and the factors and values follow
/// in their own groups. Group 466 serves both the second marble colour's factor and the first marble value.
void writeProceduralDxf(PvDbDxfFiler& filer, Channel channel, const PvGiMaterialMap& map)
{
    const auto* procedural = dynamic_cast<const PvGiProceduralTexture*>(map.texture.get());
    if (!procedural)
        return;
    if (!filer.isFileFiler()) {
        filer.writeBool(292, true);
        filer.writeInt16(277, static_cast<std::int16_t>(channel));
    }
    filer.writeInt16(277, static_cast<std::int16_t>(procedural->type()));
    // A filer in memory reads the values by position, so it gets every group. Readers of files take a colour's factor
    // and word from the groups after its method, so a colour's three groups are written together.
    const bool always = !filer.isFileFiler();
    const auto writeColor = [&](const TextureColorGroups& groups, const PvGiMaterialColor& color) {
        if (groups.isMethodWide)
            filer.writeUInt16(groups.method, static_cast<std::uint16_t>(color.method));
        else
            filer.writeUInt8(groups.method, static_cast<std::uint8_t>(color.method));
        filer.writeDouble(groups.factor, color.factor);
        filer.writeUInt32(groups.word, color.color.color());
    };
    const auto writeDouble = [&](int code, double value) {
        always ? filer.writeDouble(code, value) : filer.writeDoubleOpt(code, value);
    };
    if (const auto* wood = dynamic_cast<const PvGiWoodTexture*>(procedural)) {
        writeColor(kWoodColorGroups[0], wood->color1());
        writeColor(kWoodColorGroups[1], wood->color2());
        writeDouble(462, wood->parameter1());
        writeDouble(463, wood->parameter2());
        writeDouble(464, wood->parameter3());
    } else if (const auto* marble = dynamic_cast<const PvGiMarbleTexture*>(procedural)) {
        writeColor(kMarbleColorGroups[0], marble->color1());
        writeColor(kMarbleColorGroups[1], marble->color2());
        writeDouble(466, marble->parameter1());
        writeDouble(467, marble->parameter2());
    } else if (const auto* generic = dynamic_cast<const PvGiGenericTexture*>(procedural)) {
        pvWriteVariantDxf(filer, generic->definition());
    }
}

void writeMapDxf(PvDbDxfFiler& filer, Channel channel, const PvGiMaterialMap& map, bool alwaysWriteSource)
{
    const ChannelGroups& groups = kChannelGroups[static_cast<int>(channel)];
    const auto defaultSource = static_cast<std::int16_t>(
        channel == Channel::Refraction ? PvGiMaterialMap::Source::None : PvGiMaterialMap::Source::File);
    constexpr auto kOne = std::int16_t{1};
    filer.writeDoubleOpt(groups.blend, map.blendFactor, 1.0);
    if (alwaysWriteSource)
        filer.writeInt16(groups.source, static_cast<std::int16_t>(map.source));
    else
        filer.writeInt16Opt(groups.source, static_cast<std::int16_t>(map.source), defaultSource);
    filer.writeStringOpt(groups.fileName, map.fileName);
    filer.writeInt16Opt(groups.projection, static_cast<std::int16_t>(map.mapper.projection), kOne);
    writeTilingDxf(filer, groups.tiling, map.mapper);
    filer.writeInt16Opt(groups.autoTransform, static_cast<std::int16_t>(map.mapper.autoTransform), kOne);
    writeTransformDxf(filer, groups.transform, map.mapper.transform);
}

} // namespace

// DWG

void PvDbMaterial::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDwgFields(filer);
    readMaterialDwg(filer);
    takeReadMaps(filer);
}

void PvDbMaterial::readMaterialDwg(PvDbDwgFiler& filer)
{
    m_name = filer.readString();
    m_description = filer.readString();
    m_ambient = readColorDwg(filer, m_ambient);
    m_diffuse = readColorDwg(filer, m_diffuse);
    readMapDwg(filer, filedMap(Channel::Diffuse));
    m_specular = readColorDwg(filer, m_specular);
    readMapDwg(filer, filedMap(Channel::Specular));
    m_glossFactor = filer.readDouble();
    readMapDwg(filer, filedMap(Channel::Reflection));
    m_opacity = filer.readDouble();
    readMapDwg(filer, filedMap(Channel::Opacity));
    readMapDwg(filer, filedMap(Channel::Bump));
    m_refractionIndex = filer.readDouble();
    readMapDwg(filer, filedMap(Channel::Refraction));
    if (filesRenderingScalars(filer)) {
        m_translucence = filer.readDouble();
        m_selfIllumination = filer.readDouble();
        m_reflectivity = filer.readDouble();
        m_illuminationModel = filer.readInt32();
        m_channelFlags = filer.readInt32();
        m_mode = filer.readInt32();
    }
    if (filer.isFileFiler())
        return;
    m_hasAdvanced = filer.readBool();
    m_advanced.colorBleedScale = filer.readDouble();
    m_advanced.indirectBumpScale = filer.readDouble();
    m_advanced.reflectanceScale = filer.readDouble();
    m_advanced.transmittanceScale = filer.readDouble();
    m_advanced.twoSided = filer.readBool();
    m_advanced.luminanceMode = filer.readInt16();
    m_advanced.luminance = filer.readDouble();
    m_advanced.anonymous = filer.readBool();
    m_advanced.globalIllumination = filer.readInt16();
    m_advanced.finalGather = filer.readInt16();
}

void PvDbMaterial::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDwgFields(filer);
    const auto& maps = mapsToWrite(filer);
    const auto map = [&](Channel channel) -> const PvGiMaterialMap& { return maps[static_cast<std::size_t>(channel)]; };
    filer.writeString(name());
    filer.writeString(m_description);
    writeColorDwg(filer, m_ambient);
    writeColorDwg(filer, m_diffuse);
    writeMapDwg(filer, map(Channel::Diffuse));
    writeColorDwg(filer, m_specular);
    writeMapDwg(filer, map(Channel::Specular));
    filer.writeDouble(m_glossFactor);
    writeMapDwg(filer, map(Channel::Reflection));
    filer.writeDouble(m_opacity);
    writeMapDwg(filer, map(Channel::Opacity));
    writeMapDwg(filer, map(Channel::Bump));
    filer.writeDouble(m_refractionIndex);
    writeMapDwg(filer, map(Channel::Refraction));
    if (filesRenderingScalars(filer)) {
        filer.writeDouble(m_translucence);
        filer.writeDouble(m_selfIllumination);
        filer.writeDouble(m_reflectivity);
        filer.writeInt32(m_illuminationModel);
        filer.writeInt32(m_channelFlags);
        filer.writeInt32(m_mode);
    }
    if (filer.isFileFiler())
        return;
    filer.writeBool(m_hasAdvanced);
    filer.writeDouble(m_advanced.colorBleedScale);
    filer.writeDouble(m_advanced.indirectBumpScale);
    filer.writeDouble(m_advanced.reflectanceScale);
    filer.writeDouble(m_advanced.transmittanceScale);
    filer.writeBool(m_advanced.twoSided);
    filer.writeInt16(static_cast<std::int16_t>(m_advanced.luminanceMode));
    filer.writeDouble(m_advanced.luminance);
    filer.writeBool(m_advanced.anonymous);
    filer.writeInt16(static_cast<std::int16_t>(m_advanced.globalIllumination));
    filer.writeInt16(static_cast<std::int16_t>(m_advanced.finalGather));
}

// DXF

void PvDbMaterial::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    readMaterialDxfGroups(filer);
    takeReadMaps(filer);
}

void PvDbMaterial::readMaterialDxfGroups(PvDbDxfFiler& filer)
{
    PvGiMaterialMap& diffuseMap = filedMap(Channel::Diffuse);
    for (const int code : filer.groups(s_class.name())) {
        if (const auto channel = channelOfGroup<&ChannelGroups::fileName>(code)) {
            filedMap(*channel).fileName = filer.readString();
        } else if (const auto blend = channelOfGroup<&ChannelGroups::blend>(code)) {
            filedMap(*blend).blendFactor = filer.readDouble();
        } else if (const auto transform = channelOfGroup<&ChannelGroups::transform>(code)) {
            readTransformDxf(filer, filedMap(*transform).mapper.transform);
        } else if (const auto source = channelOfGroup<&ChannelGroups::source>(code)) {
            filedMap(*source).source = static_cast<PvGiMaterialMap::Source>(filer.readInt16());
        } else if (const auto projection = channelOfGroup<&ChannelGroups::projection>(code)) {
            filedMap(*projection).mapper.projection = static_cast<PvGiMapper::Projection>(filer.readInt16());
        } else if (const auto tiling = channelOfGroup<&ChannelGroups::tiling>(code)) {
            readTilingDxf(filer, filedMap(*tiling).mapper);
        } else if (const auto autoTransform = channelOfGroup<&ChannelGroups::autoTransform>(code)) {
            filedMap(*autoTransform).mapper.autoTransform = static_cast<PvGiMapper::AutoTransform>(filer.readInt16());
        } else {
            switch (code) {
            case 1: m_name = filer.readString(); break;
            case 2: m_description = filer.readString(); break;
            case 40: m_ambient.factor = filer.readDouble(); break;
            case 41: m_diffuse.factor = filer.readDouble(); break;
            case 45: m_specular.factor = filer.readDouble(); break;
            case 70: m_ambient.method = static_cast<PvGiMaterialColor::Method>(filer.readInt16()); break;
            case 71: m_diffuse.method = static_cast<PvGiMaterialColor::Method>(filer.readInt16()); break;
            case 76: m_specular.method = static_cast<PvGiMaterialColor::Method>(filer.readInt16()); break;
            case 90: m_ambient.color.setColor(filer.readUInt32()); break;
            case 91: m_diffuse.color.setColor(filer.readUInt32()); break;
            case 92: m_specular.color.setColor(filer.readUInt32()); break;
            case 44: m_glossFactor = filer.readDouble(); break;
            case 93: m_illuminationModel = filer.readInt32(); break;
            case 94: m_channelFlags = filer.readInt32(); break;
            case 140: m_opacity = filer.readDouble(); break;
            case 145: m_refractionIndex = filer.readDouble(); break;
            case 148: m_translucence = filer.readDouble(); break;
            case 149: m_selfIllumination = filer.readDouble(); break;
            case 468: m_reflectivity = filer.readDouble(); break;
            case 282: m_mode = filer.readInt8(); break;
            case 277: diffuseMap.texture = readProceduralDxf(filer); break;
            case 278:
            case 279: {
                auto& wood = diffuseTexture<PvGiWoodTexture>(diffuseMap);
                if (code == 278)
                    wood.setColor1(readTextureColorDxf(filer, wood.color1(), kWoodColorGroups[0]));
                else
                    wood.setColor2(readTextureColorDxf(filer, wood.color2(), kWoodColorGroups[1]));
                break;
            }
            case 280:
            case 281: {
                auto& marble = diffuseTexture<PvGiMarbleTexture>(diffuseMap);
                if (code == 280)
                    marble.setColor1(readTextureColorDxf(filer, marble.color1(), kMarbleColorGroups[0]));
                else
                    marble.setColor2(readTextureColorDxf(filer, marble.color2(), kMarbleColorGroups[1]));
                break;
            }
            case 462: diffuseTexture<PvGiWoodTexture>(diffuseMap).setParameter1(filer.readDouble()); break;
            case 463: diffuseTexture<PvGiWoodTexture>(diffuseMap).setParameter2(filer.readDouble()); break;
            case 464: diffuseTexture<PvGiWoodTexture>(diffuseMap).setParameter3(filer.readDouble()); break;
            case 466: diffuseTexture<PvGiMarbleTexture>(diffuseMap).setParameter1(filer.readDouble()); break;
            case 467: diffuseTexture<PvGiMarbleTexture>(diffuseMap).setParameter2(filer.readDouble()); break;
            case 291:
                if (!filer.isFileFiler())
                    readAdvancedDxf(filer);
                break;
            case 292:
                if (!filer.isFileFiler())
                    readChannelTextureDxf(filer);
                break;
            default: break;
            }
        }
    }
}

/// The advanced block that filers in memory write after group 291, by position.
void PvDbMaterial::readAdvancedDxf(PvDbDxfFiler& filer)
{
    m_hasAdvanced = filer.readBool();
    const auto next = [&filer] { filer.nextItem(); };
    next();
    m_advanced.colorBleedScale = filer.readDouble();
    next();
    m_advanced.indirectBumpScale = filer.readDouble();
    next();
    m_advanced.reflectanceScale = filer.readDouble();
    next();
    m_advanced.transmittanceScale = filer.readDouble();
    next();
    m_advanced.twoSided = filer.readBool();
    next();
    m_advanced.luminanceMode = filer.readInt16();
    next();
    m_advanced.luminance = filer.readDouble();
    next();
    m_advanced.anonymous = filer.readBool();
    next();
    m_advanced.globalIllumination = filer.readInt16();
    next();
    m_advanced.finalGather = filer.readInt16();
}

/// Group 292, then the channel's index in a 277, then its texture.
void PvDbMaterial::readChannelTextureDxf(PvDbDxfFiler& filer)
{
    filer.nextItem();
    const int channel = filer.readInt16();
    if (!filer.nextIs(277))
        return;
    PvSmartPtr<PvGiMaterialTexture> texture = readProceduralDxf(filer);
    if (channel >= 0 && channel < kChannelCount)
        m_filedMaps[static_cast<std::size_t>(channel)].texture = std::move(texture);
}

void PvDbMaterial::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbObject::writeDxfFields(filer);
    const auto& maps = mapsToWrite(filer);
    const bool inMemory = !filer.isFileFiler();
    const bool newerForm = filesRenderingScalars(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeString(1, name());
    filer.writeStringOpt(2, m_description);
    writeColorDxf(filer, kAmbientGroups, m_ambient);
    writeColorDxf(filer, kDiffuseGroups, m_diffuse);
    for (int index = 0; index < kChannelCount; ++index) {
        const auto channel = static_cast<Channel>(index);
        const PvGiMaterialMap& map = maps[static_cast<std::size_t>(index)];
        switch (channel) {
        case Channel::Specular:
            filer.writeDoubleOpt(44, m_glossFactor, 0.5);
            writeColorDxf(filer, kSpecularGroups, m_specular);
            break;
        case Channel::Opacity: filer.writeDoubleOpt(140, m_opacity, 1.0); break;
        case Channel::Refraction: filer.writeDoubleOpt(145, m_refractionIndex, 1.0); break;
        default: break;
        }
        writeMapDxf(filer, channel, map, channel == Channel::Diffuse && newerForm);
        const bool writesTexture = channel == Channel::Diffuse ? newerForm : inMemory;
        if (writesTexture)
            writeProceduralDxf(filer, channel, map);
    }
    if (newerForm) {
        filer.writeDoubleOpt(148, m_translucence);
        filer.writeDoubleOpt(149, m_selfIllumination);
        filer.writeDoubleOpt(468, m_reflectivity);
        filer.writeInt32Opt(93, m_illuminationModel);
        filer.writeInt32Opt(94, m_channelFlags);
        filer.writeInt8Opt(282, static_cast<std::int8_t>(m_mode));
    }
    if (!inMemory)
        return;
    filer.writeBool(291, m_hasAdvanced);
    filer.writeDouble(460, m_advanced.colorBleedScale);
    filer.writeDouble(461, m_advanced.indirectBumpScale);
    filer.writeDouble(462, m_advanced.reflectanceScale);
    filer.writeDouble(463, m_advanced.transmittanceScale);
    filer.writeBool(290, m_advanced.twoSided);
    filer.writeInt16(270, static_cast<std::int16_t>(m_advanced.luminanceMode));
    filer.writeDouble(464, m_advanced.luminance);
    filer.writeBool(293, m_advanced.anonymous);
    filer.writeInt16(272, static_cast<std::int16_t>(m_advanced.globalIllumination));
    filer.writeInt16(273, static_cast<std::int16_t>(m_advanced.finalGather));
}
