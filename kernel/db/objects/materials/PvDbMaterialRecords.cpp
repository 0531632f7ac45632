// What a material takes back after a load from the records of its extension dictionary: the properties that a file
// of its version had no place for. Each record read is removed, and an extension dictionary left empty goes too.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbXrecDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/materials/PvGiVariantFiling.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/gi/materials/PvGiMaterialTexture.h"

namespace {

using Channel = PvDbMaterial::Channel;
using ProceduralType = PvGiProceduralTexture::Type;

constexpr PvStringView kRoundTripRecord = u"ACAD_XREC_ROUNDTRIP";
constexpr PvStringView kRoundTripMarker = u"MATERIAL";
constexpr PvStringView kAdvancedRecord = u"ADVMATERIAL";
constexpr PvStringView kContainerMarker = u"Container";

constexpr PvStringView kChannelNames[PvDbMaterial::kChannelCount] = {u"DIFFUSE", u"SPECULAR", u"REFLECTION",
                                                                     u"OPACITY", u"BUMP",     u"REFRACTION"};
/// The DXF group of each channel's map source, which also opens a procedural texture in a channel record.
constexpr int kSourceCodes[PvDbMaterial::kChannelCount] = {72, 77, 171, 175, 179, 273};

PvString tilingRecordName(Channel channel)
{
    return PvString(kChannelNames[static_cast<int>(channel)]) + u"TILE";
}

bool isSourceCode(int code)
{
    return std::ranges::find(kSourceCodes, code) != std::end(kSourceCodes);
}

/// One part of a colour of a procedural texture, kept by wood and marble records alike.
template <class Texture>
bool applyTwoColorItem(Texture& texture, int code, int firstMethod, int firstFactor, int firstWord,
                       const PvResBuf& item)
{
    const auto change = [&](int which, auto apply) {
        PvGiMaterialColor color = which == 0 ? texture.color1() : texture.color2();
        apply(color);
        which == 0 ? texture.setColor1(color) : texture.setColor2(color);
        return true;
    };
    for (int which = 0; which < 2; ++which) {
        if (code == firstMethod + which)
            return change(which, [&](PvGiMaterialColor& color) {
                color.method = static_cast<PvGiMaterialColor::Method>(static_cast<std::int16_t>(item.getInteger()));
            });
        if (code == firstFactor + which)
            return change(which, [&](PvGiMaterialColor& color) { color.factor = item.getDouble(); });
        if (code == firstWord + which)
            return change(which, [&](PvGiMaterialColor& color) {
                color.color.setColor(static_cast<std::uint32_t>(static_cast<std::int32_t>(item.getInteger())));
            });
    }
    return false;
}

/// Applies one item of a wood or marble texture's record; false for a code that none of them has.
bool applyProceduralItem(PvSmartPtr<PvGiMaterialTexture>& texture, const PvResBuf& item)
{
    const int code = item.restype();
    if (code == 277) {
        switch (static_cast<ProceduralType>(static_cast<std::int16_t>(item.getInteger()))) {
        case ProceduralType::Wood: texture = pvCreate<PvGiWoodTexture>(); break;
        case ProceduralType::Marble: texture = pvCreate<PvGiMarbleTexture>(); break;
        default: texture = nullptr; break;
        }
        return true;
    }
    // An item before the 277, or of the other kind of texture, has nowhere to go and is passed over.
    if (auto* wood = dynamic_cast<PvGiWoodTexture*>(texture.get())) {
        if (applyTwoColorItem(*wood, code, 278, 140, 95, item))
            return true;
        switch (code) {
        case 142: wood->setParameter1(item.getDouble()); return true;
        case 143: wood->setParameter2(item.getDouble()); return true;
        case 144: wood->setParameter3(item.getDouble()); return true;
        default: break;
        }
    } else if (auto* marble = dynamic_cast<PvGiMarbleTexture*>(texture.get())) {
        if (applyTwoColorItem(*marble, code, 280, 145, 97, item))
            return true;
        switch (code) {
        case 147: marble->setParameter1(item.getDouble()); return true;
        case 148: marble->setParameter2(item.getDouble()); return true;
        default: break;
        }
    }
    constexpr int kProceduralCodes[] = {277, 278, 279, 280, 281, 140, 141, 145, 146,
                                        95,  96,  97,  98,  142, 143, 144, 147, 148};
    return std::ranges::find(kProceduralCodes, code) != std::end(kProceduralCodes);
}

/// Walks the items of the round-trip section after its marker, in the order in which they were written.
class RoundTripReader
{
public:
    explicit RoundTripReader(const PvResBuf* item) : m_item(item) {}

    /// The next item when it has this code; empty when the section ends or holds another.
    const PvResBuf* take(int code)
    {
        if (!m_item || m_item->restype() != code)
            return nullptr;
        const PvResBuf* taken = m_item;
        m_item = m_item->next().get();
        return taken;
    }

    /// The diffuse texture's items, up to the first item that is none of them.
    PvSmartPtr<PvGiMaterialTexture> takeProcedural()
    {
        PvSmartPtr<PvGiMaterialTexture> texture;
        while (m_item && m_item->restype() != 77 && applyProceduralItem(texture, *m_item))
            m_item = m_item->next().get();
        return texture;
    }

private:
    const PvResBuf* m_item;
};

} // namespace

void PvDbMaterial::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    if (!extensionDictionary()) {
        copyFiledToLiveMaps();
        return;
    }
    // Throws NotThatKindOfClass for an extension dictionary that is something else.
    extensionDictionary().safeOpenObject<PvDbDictionary>();
    if (from.version <= DwgVersion::R2004)
        takeRoundTripRecord();
    takeAdvancedRecord();
    for (int index = 0; index < kChannelCount; ++index)
        takeTilingRecord(static_cast<Channel>(index));
    for (int index = 0; index < kChannelCount; ++index)
        takeChannelRecord(static_cast<Channel>(index));
}

void PvDbMaterial::removeRecord(PvStringView name)
{
    if (const auto record = findXrecord(name, PvDbOpenMode::Write))
        record->erase();
    if (const auto dictionary = extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write))
        dictionary->remove(name);
    releaseExtensionDictionary();
}

/// The 2007 properties that files of the 2000 and 2004 formats keep in the round-trip section "MATERIAL". A
/// section cut short keeps what came before the gap, stays in place, and the other records are read all the same.
void PvDbMaterial::takeRoundTripRecord()
{
    const auto record = findXrecord(kRoundTripRecord);
    if (!record)
        return;
    const PvResBufPtr chain = record->resBufChain();
    const PvResBuf* item = chain.get();
    while (item && !(item->restype() == 102 && item->getString() == kRoundTripMarker))
        item = item->next().get();
    if (item && readRoundTripSection(item->next().get()))
        removeRecord(kRoundTripRecord);
}

bool PvDbMaterial::readRoundTripSection(const PvResBuf* firstItem)
{
    RoundTripReader section(firstItem);
    // The 149 comes twice: self-illumination, then reflectivity.
    for (const auto& [code, field] :
         {std::pair{148, &m_translucence}, std::pair{149, &m_selfIllumination}, std::pair{149, &m_reflectivity}}) {
        const PvResBuf* value = section.take(code);
        if (!value)
            return false;
        *field = value->getDouble();
    }
    for (const auto& [code, field] : {std::pair{93, &m_illuminationModel}, std::pair{94, &m_channelFlags}}) {
        const PvResBuf* value = section.take(code);
        if (!value)
            return false;
        *field = static_cast<std::int32_t>(value->getInteger());
    }
    const PvResBuf* mode = section.take(282);
    if (!mode)
        return false;
    m_mode = static_cast<std::int8_t>(mode->getInteger());
    for (int index = 0; index < kChannelCount; ++index) {
        const PvResBuf* source = section.take(kSourceCodes[index]);
        if (!source)
            return false;
        PvGiMaterialMap& map = m_filedMaps[static_cast<std::size_t>(index)];
        map.source = static_cast<PvGiMaterialMap::Source>(static_cast<std::int16_t>(source->getInteger()));
        if (index == static_cast<int>(Channel::Diffuse) && map.source == PvGiMaterialMap::Source::Procedural)
            map.texture = section.takeProcedural();
    }
    return true;
}

void PvDbMaterial::takeAdvancedRecord()
{
    const auto record = findXrecord(kAdvancedRecord);
    if (!record) {
        releaseExtensionDictionary();
        return;
    }
    const PvResBufPtr chain = record->resBufChain();
    for (const PvResBuf* item = chain.get(); item; item = item->next().get()) {
        switch (item->restype()) {
        case 270: m_advanced.luminanceMode = static_cast<std::int16_t>(item->getInteger()); break;
        case 272: m_advanced.globalIllumination = static_cast<std::int16_t>(item->getInteger()); break;
        case 273: m_advanced.finalGather = static_cast<std::int16_t>(item->getInteger()); break;
        case 290: m_advanced.twoSided = static_cast<std::int16_t>(item->getInteger()) != 0; break;
        case 293: m_advanced.anonymous = static_cast<std::int16_t>(item->getInteger()) != 0; break;
        case 460: m_advanced.colorBleedScale = item->getDouble(); break;
        case 461: m_advanced.indirectBumpScale = item->getDouble(); break;
        case 462: m_advanced.reflectanceScale = item->getDouble(); break;
        case 463: m_advanced.transmittanceScale = item->getDouble(); break;
        case 464: m_advanced.luminance = item->getDouble(); break;
        default: break;
        }
    }
    m_hasAdvanced = true;
    removeRecord(kAdvancedRecord);
}

/// Files keep one tiling per map; a different v tiling travels in this record.
void PvDbMaterial::takeTilingRecord(Channel channel)
{
    const PvString name = tilingRecordName(channel);
    const auto record = findXrecord(name);
    if (!record) {
        releaseExtensionDictionary();
        return;
    }
    PvGiMapper& mapper = filedMap(channel).mapper;
    const PvResBufPtr chain = record->resBufChain();
    for (const PvResBuf* item = chain.get(); item; item = item->next().get()) {
        if (item->restype() == 270)
            mapper.uTiling = static_cast<PvGiMapper::Tiling>(static_cast<std::int16_t>(item->getInteger()));
        else if (item->restype() == 271)
            mapper.vTiling = static_cast<PvGiMapper::Tiling>(static_cast<std::int16_t>(item->getInteger()));
    }
    removeRecord(name);
}

/// A procedural texture that the object's own data of the file's version could not hold.
void PvDbMaterial::takeChannelRecord(Channel channel)
{
    const std::size_t index = static_cast<std::size_t>(channel);
    m_liveMaps[index] = m_filedMaps[index];
    const PvStringView name = kChannelNames[index];
    if (takeChannelTexture(name, m_liveMaps[index]))
        removeRecord(name);
    else
        releaseExtensionDictionary();
}

bool PvDbMaterial::takeChannelTexture(PvStringView name, PvGiMaterialMap& live)
{
    const auto record = findXrecord(name);
    if (!record)
        return false;
    const PvResBufPtr chain = record->resBufChain();
    const PvResBuf* item = chain.get();
    while (item && !(item->restype() == 300 && item->getString() == kContainerMarker))
        item = item->next().get();
    if (!item)
        return false;
    const PvResBufPtr& definition = item->next();
    if (definition && isSourceCode(definition->restype())) {
        PvSmartPtr<PvGiMaterialTexture> texture;
        for (const PvResBuf* part = definition->next().get(); part; part = part->next().get())
            applyProceduralItem(texture, *part);
        live.texture = texture;
    } else {
        PvBagFiler filer(database(), definition);
        auto generic = pvCreate<PvGiGenericTexture>();
        generic->setDefinition(pvReadVariantDxf(filer));
        live.texture = generic;
    }
    live.source = PvGiMaterialMap::Source::Procedural;
    return true;
}

// Before a save

namespace {

/// The items of a wood or marble texture in a channel record.
void writeProceduralRecord(PvDbDxfFiler& filer, int sourceCode, const PvGiProceduralTexture& texture)
{
    filer.writeInt16(sourceCode, static_cast<std::int16_t>(PvGiMaterialMap::Source::Procedural));
    filer.writeInt16(277, static_cast<std::int16_t>(texture.type()));
    if (const auto* wood = dynamic_cast<const PvGiWoodTexture*>(&texture)) {
        const PvGiMaterialColor* colors[] = {&wood->color1(), &wood->color2()};
        for (int i = 0; i < 2; ++i) {
            filer.writeUInt16(278 + i, static_cast<std::uint16_t>(colors[i]->method));
            filer.writeDouble(140 + i, colors[i]->factor);
            filer.writeUInt32(95 + i, colors[i]->color.color());
        }
        filer.writeDouble(142, wood->parameter1());
        filer.writeDouble(143, wood->parameter2());
        filer.writeDouble(144, wood->parameter3());
    } else if (const auto* marble = dynamic_cast<const PvGiMarbleTexture*>(&texture)) {
        const PvGiMaterialColor* colors[] = {&marble->color1(), &marble->color2()};
        for (int i = 0; i < 2; ++i) {
            filer.writeUInt8(280 + i, static_cast<std::uint8_t>(colors[i]->method));
            filer.writeDouble(145 + i, colors[i]->factor);
            filer.writeUInt32(97 + i, colors[i]->color.color());
        }
        filer.writeDouble(147, marble->parameter1());
        filer.writeDouble(148, marble->parameter2());
    }
}

/// The diffuse texture's items in the round-trip section; a generic texture gives its type alone.
void appendProceduralItems(PvResBufChain& chain, const PvGiMaterialTexture* texture)
{
    const auto* procedural = dynamic_cast<const PvGiProceduralTexture*>(texture);
    if (!procedural)
        return;
    chain.append(277, static_cast<std::int16_t>(procedural->type()));
    if (const auto* wood = dynamic_cast<const PvGiWoodTexture*>(procedural)) {
        const PvGiMaterialColor* colors[] = {&wood->color1(), &wood->color2()};
        for (int i = 0; i < 2; ++i)
            chain.append(278 + i, static_cast<std::int16_t>(colors[i]->method))
                .append(140 + i, colors[i]->factor)
                .append(95 + i, static_cast<std::int32_t>(colors[i]->color.color()));
        chain.append(142, wood->parameter1()).append(143, wood->parameter2()).append(144, wood->parameter3());
    } else if (const auto* marble = dynamic_cast<const PvGiMarbleTexture*>(procedural)) {
        const PvGiMaterialColor* colors[] = {&marble->color1(), &marble->color2()};
        for (int i = 0; i < 2; ++i)
            chain.append(280 + i, static_cast<std::int8_t>(colors[i]->method))
                .append(145 + i, colors[i]->factor)
                .append(97 + i, static_cast<std::int32_t>(colors[i]->color.color()));
        chain.append(147, marble->parameter1()).append(148, marble->parameter2());
    }
}

/// Versions after R12 keep what the object's own data cannot hold in records; the 2000 and 2004 formats also keep
/// the 2007 properties in the round-trip section.
bool keepsRecords(DwgVersion version)
{
    return version > DwgVersion::R12;
}

bool keepsRoundTripSection(DwgVersion version)
{
    return version > DwgVersion::R12 && version <= DwgVersion::R2004;
}

} // namespace

void PvDbMaterial::doDecomposeForSave(const PvDbConversion& to)
{
    for (int index = 0; index < kChannelCount; ++index)
        decomposeChannel(static_cast<Channel>(index), to.version);
    if (keepsRecords(to.version)) {
        for (int index = 0; index < kChannelCount; ++index)
            writeTilingRecord(static_cast<Channel>(index));
        writeAdvancedRecord();
    }
    if (keepsRoundTripSection(to.version) && database()->savesRoundTrip())
        writeRoundTripRecord();
    PvDbObject::doDecomposeForSave(to);
    PvGiMaterialMap& diffuse = filedMap(Channel::Diffuse);
    if (to.version <= DwgVersion::R2004 && diffuse.source == PvGiMaterialMap::Source::Procedural) {
        // The texture stays in the map, but no form of such a version writes it.
        checkWriteAccess();
        diffuse.source = PvGiMaterialMap::Source::File;
    }
}

/// A generic texture, or a wood or marble one anywhere but on the diffuse map, goes into the channel's record.
void PvDbMaterial::decomposeChannel(Channel channel, DwgVersion version)
{
    const std::size_t index = static_cast<std::size_t>(channel);
    PvGiMaterialMap& filed = m_filedMaps[index];
    filed = m_liveMaps[index];
    const auto* procedural = dynamic_cast<const PvGiProceduralTexture*>(filed.texture.get());
    const bool isProcedural = filed.source == PvGiMaterialMap::Source::Procedural && filed.texture;
    if (!keepsRecords(version)) {
        if (isProcedural) {
            filed.texture = nullptr;
            filed.source = PvGiMaterialMap::Source::File;
        }
        return;
    }
    const PvStringView name = kChannelNames[index];
    removeRecord(name);
    if (!isProcedural || !procedural)
        return;
    const bool isGeneric = procedural->type() == ProceduralType::Generic;
    if (!isGeneric && channel == Channel::Diffuse)
        return;
    PvDbXrecDxfFiler filer(*createXrecord(name), database());
    filer.writeString(300, kContainerMarker);
    if (const auto* generic = dynamic_cast<const PvGiGenericTexture*>(procedural))
        pvWriteVariantDxf(filer, generic->definition());
    else
        writeProceduralRecord(filer, kSourceCodes[index], *procedural);
    filed.texture = nullptr;
    filed.source = PvGiMaterialMap::Source::File;
}

void PvDbMaterial::writeTilingRecord(Channel channel)
{
    const PvString name = tilingRecordName(channel);
    removeRecord(name);
    const PvGiMapper& mapper = filedMap(channel).mapper;
    if (mapper.uTiling == mapper.vTiling)
        return;
    createXrecord(name)->setFromResBufChain(PvResBufChain()
                                                .append(270, static_cast<std::int16_t>(mapper.uTiling))
                                                .append(271, static_cast<std::int16_t>(mapper.vTiling))
                                                .head());
}

void PvDbMaterial::writeAdvancedRecord()
{
    removeRecord(kAdvancedRecord);
    if (!m_hasAdvanced)
        return;
    const Advanced& a = m_advanced;
    createXrecord(kAdvancedRecord)
        ->setFromResBufChain(PvResBufChain()
                                 .append(460, a.colorBleedScale)
                                 .append(461, a.indirectBumpScale)
                                 .append(462, a.reflectanceScale)
                                 .append(463, a.transmittanceScale)
                                 .append(290, a.twoSided)
                                 .append(270, static_cast<std::int16_t>(a.luminanceMode))
                                 .append(464, a.luminance)
                                 .append(293, a.anonymous)
                                 .append(272, static_cast<std::int16_t>(a.globalIllumination))
                                 .append(273, static_cast<std::int16_t>(a.finalGather))
                                 .head());
}

void PvDbMaterial::writeRoundTripRecord()
{
    PvResBufChain chain;
    chain.append(102, PvString(kRoundTripMarker))
        .append(148, m_translucence)
        .append(149, m_selfIllumination)
        .append(149, m_reflectivity)
        .append(93, m_illuminationModel)
        .append(94, m_channelFlags)
        .append(282, static_cast<std::int8_t>(m_mode));
    for (int index = 0; index < kChannelCount; ++index) {
        const PvGiMaterialMap& map = m_filedMaps[static_cast<std::size_t>(index)];
        chain.append(kSourceCodes[index], static_cast<std::int16_t>(map.source));
        if (index == static_cast<int>(Channel::Diffuse) && map.source == PvGiMaterialMap::Source::Procedural)
            appendProceduralItems(chain, map.texture.get());
    }
    createXrecord(kRoundTripRecord)->setFromResBufChain(chain.head());
}
