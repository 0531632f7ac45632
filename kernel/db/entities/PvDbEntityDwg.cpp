// The part of PvDbEntity that files the data with which every entity's DWG record begins.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/entities/PvDbEntityRarities.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/values/PvCmColor.h"

namespace {

/// Entities of the two spaces leave their owner's handle out.
enum class OwnerMode : std::uint8_t { Handle, PaperSpace, ModelSpace };

/// From R2004 on, the high bits of the colour index announce what follows it.
constexpr std::uint16_t kHasColorWord = 0x8000;
constexpr std::uint16_t kHasColorId = 0x4000;
constexpr std::uint16_t kHasTransparency = 0x2000;
constexpr std::uint16_t kColorIndexMask = 0x01FF;

/// Each of these enumerations ends in ById, which an id follows.
template <class Kind>
PvDbObjectId readKindAndId(PvDbDwgFiler& filer, Kind& kind)
{
    kind = static_cast<Kind>(filer.readBB());
    return kind == Kind::ById ? filer.readHardPointerId() : PvDbObjectId();
}

template <class Kind>
void writeKindAndId(PvDbDwgFiler& filer, Kind kind, PvDbObjectId id)
{
    filer.writeBB(static_cast<std::uint8_t>(kind));
    if (kind == Kind::ById)
        filer.writeHardPointerId(id);
}

} // namespace

/// A file keeps values and ids in two streams, each with an order of its own; the order of the calls here serves
/// both. Filers in memory take the newest layout, and then what no file holds.
class PvDbEntityDwgRecord
{
public:
    static void read(PvDbEntity& entity, PvDbDwgFiler& filer);
    static void write(const PvDbEntity& entity, PvDbDwgFiler& filer);

private:
    using Rarities = PvDbEntity::Rarities;
    using LinkForm = PvDbEntity::LinkForm;

    static DwgVersion layoutOf(const PvDbFiler& filer)
    {
        return filer.isFileFiler() ? filer.version() : DwgVersion::Current;
    }

    static void readOwner(PvDbEntity& entity, PvDbDwgFiler& filer);
    static void writeOwner(const PvDbEntity& entity, PvDbDwgFiler& filer);
    static void readLinks(PvDbEntity& entity, PvDbDwgFiler& filer);
    static void writeLinks(const PvDbEntity& entity, PvDbDwgFiler& filer);
    static void readColor(PvDbEntity& entity, PvDbDwgFiler& filer);
    static void writeColor(const PvDbEntity& entity, PvDbDwgFiler& filer);
    static void readStyles(PvDbEntity& entity, PvDbDwgFiler& filer);
    static void writeStyles(const PvDbEntity& entity, PvDbDwgFiler& filer);
    static void readUnfiled(PvDbEntity& entity, PvDbDwgFiler& filer);
    static void writeUnfiled(const PvDbEntity& entity, PvDbDwgFiler& filer);
};

void PvDbEntity::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbEntityDwgRecord::read(*this, filer);
}

void PvDbEntity::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbEntityDwgRecord::write(*this, filer);
}

void PvDbEntityDwgRecord::read(PvDbEntity& entity, PvDbDwgFiler& filer)
{
    const DwgVersion layout = layoutOf(filer);
    PvDbEntityProperties& properties = entity.m_properties;
    if (!entity.database())
        entity.setDatabase(filer.database());
    entity.readDwgEraseState(filer);
    readOwner(entity, filer);
    entity.readDwgReactorsAndDictionary(filer);

    if (layout <= DwgVersion::R14) {
        properties.layer = filer.readHardPointerId();
        entity.storeLinetype(filer.readBool() ? PvDbObjectId() : filer.readHardPointerId());
    }
    if (layout <= DwgVersion::R2000)
        readLinks(entity, filer);
    readColor(entity, filer);
    properties.linetypeScale = filer.readDouble();
    if (layout > DwgVersion::R14)
        readStyles(entity, filer);
    properties.visibility = static_cast<PvDbVisibility>(filer.readInt16() & 1);
    if (layout > DwgVersion::R14)
        properties.lineWeight = pvLineWeightFromIndex(filer.readUInt8());
    if (!filer.isFileFiler())
        readUnfiled(entity, filer);
}

void PvDbEntityDwgRecord::write(const PvDbEntity& entity, PvDbDwgFiler& filer)
{
    const DwgVersion layout = layoutOf(filer);
    const PvDbEntityProperties& properties = entity.m_properties;
    entity.writeDwgEraseState(filer);
    writeOwner(entity, filer);
    entity.writeDwgReactorsAndDictionary(filer);

    if (layout <= DwgVersion::R14) {
        const bool isByLayer = properties.linetypeKind == PvDbLinetypeKind::ByLayer;
        filer.writeHardPointerId(entity.layerId());
        filer.writeBool(isByLayer);
        if (!isByLayer)
            filer.writeHardPointerId(entity.linetypeId());
    }
    if (layout <= DwgVersion::R2000)
        writeLinks(entity, filer);
    writeColor(entity, filer);
    filer.writeDouble(properties.linetypeScale);
    if (layout > DwgVersion::R14)
        writeStyles(entity, filer);
    filer.writeInt16(static_cast<std::int16_t>(properties.visibility));
    if (layout > DwgVersion::R14)
        filer.writeUInt8(static_cast<std::uint8_t>(pvLineWeightToFiledIndex(properties.lineWeight)));
    if (!filer.isFileFiler())
        writeUnfiled(entity, filer);
}

void PvDbEntityDwgRecord::readOwner(PvDbEntity& entity, PvDbDwgFiler& filer)
{
    const OwnerMode mode = filer.isFileFiler() ? OwnerMode{filer.readBB()} : OwnerMode::Handle;
    if (mode == OwnerMode::Handle)
        return entity.readDwgOwner(filer);

    entity.m_isFiledInPaperSpace = mode == OwnerMode::PaperSpace;
    if (!entity.isDBRO())
        return;
    const PvDbDatabase& database = *entity.database();
    if (const PvDbObjectId space =
            entity.m_isFiledInPaperSpace ? database.getPaperSpaceId() : database.getModelSpaceId())
        entity.id()->setOwner(space.stub());
}

void PvDbEntityDwgRecord::writeOwner(const PvDbEntity& entity, PvDbDwgFiler& filer)
{
    OwnerMode mode = OwnerMode::Handle;
    if (filer.isFileFiler()) {
        const PvDbObjectId owner = entity.ownerId();
        if (owner && owner == entity.database()->getModelSpaceId())
            mode = OwnerMode::ModelSpace;
        else if (owner && owner == entity.database()->getPaperSpaceId())
            mode = OwnerMode::PaperSpace;
        filer.writeBB(static_cast<std::uint8_t>(mode));
    }
    if (mode == OwnerMode::Handle)
        entity.writeDwgOwner(filer);
}

void PvDbEntityDwgRecord::readLinks(PvDbEntity& entity, PvDbDwgFiler& filer)
{
    if (filer.readBool())
        entity.m_linkForm = LinkForm::Adjacent;
    else
        entity.setLinks({.previous = filer.readSoftPointerId(), .next = filer.readSoftPointerId()});
}

/// The owner's list has set the links for this one writing.
void PvDbEntityDwgRecord::writeLinks(const PvDbEntity& entity, PvDbDwgFiler& filer)
{
    const bool areAdjacent = entity.m_linkForm == LinkForm::Adjacent;
    const PvDbEntity::Links links = const_cast<PvDbEntity&>(entity).takeLinks().value_or(PvDbEntity::Links());
    filer.writeBool(areAdjacent);
    if (!areAdjacent) {
        filer.writeSoftPointerId(links.previous);
        filer.writeSoftPointerId(links.next);
    }
}

void PvDbEntityDwgRecord::readColor(PvDbEntity& entity, PvDbDwgFiler& filer)
{
    PvDbEntityProperties& properties = entity.m_properties;
    if (layoutOf(filer) < DwgVersion::R2004Beta) {
        properties.color = PvCmEntityColor::fromIndex(pvDbCheckColorIndex(filer.readInt16(), filer));
        return;
    }

    const std::uint16_t code = filer.readUInt16();
    properties.color = PvCmEntityColor::fromIndex(pvDbCheckColorIndex(code & kColorIndexMask, filer));
    entity.setRarity(&Rarities::colorId, code & kHasColorId ? filer.readHardPointerId() : PvDbObjectId());
    if ((code & kHasColorWord) && !(code & kHasColorId)) {
        if (const auto word = PvCmEntityColor::fromRawWord(filer.readUInt32()); word.isByColor())
            properties.color = word;
    }
    properties.transparency = PvCmTransparency::fromWord(code & kHasTransparency ? filer.readUInt32() : 0);
}

void PvDbEntityDwgRecord::writeColor(const PvDbEntity& entity, PvDbDwgFiler& filer)
{
    const PvDbEntityProperties& properties = entity.m_properties;
    // Memory keeps the whole word as well, and is spared the search for the nearest index.
    std::uint16_t code = filer.isFileFiler() ? properties.color.colorIndex() & kColorIndexMask : 0;
    if (layoutOf(filer) < DwgVersion::R2004Beta)
        return filer.writeUInt16(code);

    const PvDbObjectId colorId = entity.rarities().colorId;
    code |= colorId ? kHasColorId | kHasColorWord : 0;
    code |= properties.color.isByColor() ? kHasColorWord : 0;
    code |= properties.transparency.word() != 0 ? kHasTransparency : 0;
    filer.writeUInt16(code);
    if (colorId)
        filer.writeHardPointerId(colorId);
    else if (code & kHasColorWord)
        filer.writeUInt32(properties.color.color());
    if (code & kHasTransparency)
        filer.writeUInt32(properties.transparency.word());
}

/// From R2007 on, the material's kind and id come before the plot style's.
void PvDbEntityDwgRecord::readStyles(PvDbEntity& entity, PvDbDwgFiler& filer)
{
    PvDbEntityProperties& properties = entity.m_properties;
    properties.layer = filer.readHardPointerId();
    properties.linetype = readKindAndId(filer, properties.linetypeKind);
    if (layoutOf(filer) >= DwgVersion::R2007Beta)
        entity.setRarity(&Rarities::material, readKindAndId(filer, properties.materialKind));
    properties.plotStyleType = static_cast<PvGiPlotStyleNameType>(filer.readBB());
    if (layoutOf(filer) >= DwgVersion::R2007Beta)
        properties.shadowFlags = filer.readUInt8();
    const bool hasPlotStyleId = properties.plotStyleType == PvGiPlotStyleNameType::ById;
    entity.setRarity(&Rarities::plotStyle, hasPlotStyleId ? filer.readHardPointerId() : PvDbObjectId());

    if (layoutOf(filer) >= DwgVersion::R2010Beta) {
        Rarities::VisualStyles styles;
        for (PvDbObjectId& style : styles)
            style = filer.readBool() ? filer.readHardPointerId() : PvDbObjectId();
        entity.setRarity(&Rarities::visualStyles, styles);
    }
}

void PvDbEntityDwgRecord::writeStyles(const PvDbEntity& entity, PvDbDwgFiler& filer)
{
    const PvDbEntityProperties& properties = entity.m_properties;
    const Rarities& rare = entity.rarities();
    filer.writeHardPointerId(entity.layerId());
    writeKindAndId(filer, properties.linetypeKind, properties.linetype);
    if (layoutOf(filer) >= DwgVersion::R2007Beta)
        writeKindAndId(filer, properties.materialKind, rare.material);
    filer.writeBB(static_cast<std::uint8_t>(properties.plotStyleType));
    if (layoutOf(filer) >= DwgVersion::R2007Beta)
        filer.writeUInt8(properties.shadowFlags);
    if (properties.plotStyleType == PvGiPlotStyleNameType::ById)
        filer.writeHardPointerId(rare.plotStyle);

    if (layoutOf(filer) >= DwgVersion::R2010Beta) {
        for (const PvDbObjectId style : rare.visualStyles) {
            filer.writeBool(!style.isNull());
            if (style)
                filer.writeHardPointerId(style);
        }
    }
}

void PvDbEntityDwgRecord::readUnfiled(PvDbEntity& entity, PvDbDwgFiler& filer)
{
    entity.m_properties.color = PvCmEntityColor::fromRawWord(filer.readUInt32());
    entity.setRarity(&Rarities::colorKey, filer.readString());
    entity.setGraphicsBuffer(filer.readBinary(filer.readInt32()));

    std::shared_ptr<PvGiMapper> mapper;
    if (filer.readBool()) {
        mapper = std::make_shared<PvGiMapper>();
        filer.readBytes({reinterpret_cast<std::uint8_t*>(mapper.get()), sizeof(PvGiMapper)});
    }
    entity.setRarity(&Rarities::mapper, std::shared_ptr<const PvGiMapper>(mapper));

    if (filer.readBool()) {
        // Read in full even by an entity that keeps no such data, so that the fields after it line up.
        PvDbContextDataManager unused;
        PvDbContextDataManager* own = entity.ensureContextDataManager();
        PvDbContextDataManager& manager = own ? *own : unused;
        manager.readDwgData(filer, entity);
    }
}

void PvDbEntityDwgRecord::writeUnfiled(const PvDbEntity& entity, PvDbDwgFiler& filer)
{
    static_assert(std::is_trivially_copyable_v<PvGiMapper>);
    const Rarities& rare = entity.rarities();
    filer.writeUInt32(entity.m_properties.color.color());
    filer.writeString(rare.colorKey);
    filer.writeCount(rare.graphics.size());
    filer.writeBytes(rare.graphics);

    filer.writeBool(rare.mapper != nullptr);
    if (rare.mapper)
        filer.writeBytes({reinterpret_cast<const std::uint8_t*>(rare.mapper.get()), sizeof(PvGiMapper)});

    filer.writeBool(entity.m_contextData != nullptr);
    if (entity.m_contextData)
        entity.m_contextData->writeDwgData(filer);
}
