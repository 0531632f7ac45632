// The part of PvDbEntity that answers and changes its properties.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/PvDbEntityRarities.h"
#include "kernel/db/entities/PvEntityContainer.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/variables/PvDbHeader.h"

namespace {

constexpr PvStringView kByLayer = u"ByLayer";
constexpr PvStringView kByBlock = u"ByBlock";

PvString keyInOwnDictionary(PvDbObjectId id)
{
    const auto dictionary = PvDbObjectId(id ? id.stub()->owner() : nullptr).openObject<PvDbDictionary>();
    return dictionary ? dictionary->nameAt(id) : PvString();
}

} // namespace

PvCmColor PvDbEntity::color() const
{
    PvCmColor color = entityColor();
    if (const PvString key = colorId() ? keyInOwnDictionary(colorId()) : rarities().colorKey; !key.isEmpty())
        color.setNamesFromDictionaryKey(key);
    return color;
}

PvDbObjectId PvDbEntity::colorId() const
{
    return checked(rarities()).colorId;
}

PvDbObjectId PvDbEntity::layerId() const
{
    return checked(m_properties).layer || !database() ? m_properties.layer : database()->getLayerZeroId();
}

PvString PvDbEntity::layer() const
{
    return layerId() ? pvDbGetSymbolName(layerId()) : PvString(u"0");
}

PvDbObjectId PvDbEntity::linetypeId() const
{
    if (const PvDbDatabase* drawing = database()) {
        switch (m_properties.linetypeKind) {
        case PvDbLinetypeKind::ByLayer: return drawing->getLinetypeByLayerId();
        case PvDbLinetypeKind::ByBlock: return drawing->getLinetypeByBlockId();
        case PvDbLinetypeKind::Continuous: return drawing->getLinetypeContinuousId();
        case PvDbLinetypeKind::ById: break;
        }
    }
    return m_properties.linetype;
}

PvString PvDbEntity::linetype() const
{
    if (linetypeId())
        return pvDbGetSymbolName(linetypeId());
    if (m_properties.linetypeKind == PvDbLinetypeKind::Continuous)
        return u"Continuous";
    return m_properties.linetypeKind == PvDbLinetypeKind::ByBlock ? kByBlock : kByLayer;
}

PvDbObjectId PvDbEntity::plotStyleNameId() const
{
    return checked(rarities()).plotStyle;
}

PvString PvDbEntity::plotStyleName() const
{
    switch (plotStyleNameType()) {
    case PvGiPlotStyleNameType::ByLayer: return kByLayer;
    case PvGiPlotStyleNameType::ByBlock: return kByBlock;
    case PvGiPlotStyleNameType::Default: return u"Normal";
    case PvGiPlotStyleNameType::ById: break;
    }
    return keyInOwnDictionary(plotStyleNameId());
}

PvDbObjectId PvDbEntity::materialId() const
{
    if (const PvDbDatabase* drawing = database()) {
        switch (m_properties.materialKind) {
        case PvDbMaterialKind::ByLayer: return drawing->getMaterialByLayerId();
        case PvDbMaterialKind::ByBlock: return drawing->getMaterialByBlockId();
        case PvDbMaterialKind::Global: return drawing->getMaterialGlobalId();
        case PvDbMaterialKind::ById: break;
        }
    }
    return rarities().material;
}

const PvGiMapper* PvDbEntity::materialMapper() const
{
    return checked(rarities()).mapper.get();
}

PvDbObjectId PvDbEntity::visualStyleId(PvDbVisualStyleKind kind) const
{
    return checked(rarities()).visualStyles.at(static_cast<std::size_t>(kind));
}

// Storing

void PvDbEntity::adoptDatabaseOf(PvDbObjectId id)
{
    if (!database())
        setDatabase(id.database());
}

void PvDbEntity::storeLinetype(PvDbObjectId id)
{
    using enum PvDbLinetypeKind;
    adoptDatabaseOf(id);
    PvDbLinetypeKind& kind = m_properties.linetypeKind;
    if (!id || id == database()->getLinetypeByLayerId())
        kind = ByLayer;
    else if (id == database()->getLinetypeByBlockId())
        kind = ByBlock;
    else
        kind = id == database()->getLinetypeContinuousId() ? Continuous : ById;
    m_properties.linetype = kind == ById ? id : PvDbObjectId();
}

void PvDbEntity::storeMaterial(PvDbObjectId id)
{
    using enum PvDbMaterialKind;
    adoptDatabaseOf(id);
    PvDbMaterialKind& kind = m_properties.materialKind;
    if (!id || id == database()->getMaterialByLayerId())
        kind = ByLayer;
    else if (id == database()->getMaterialByBlockId())
        kind = ByBlock;
    else
        kind = id == database()->getMaterialGlobalId() ? Global : ById;
    setRarity(&Rarities::material, kind == ById ? id : PvDbObjectId());
}

void PvDbEntity::storeColor(const PvCmColor& color)
{
    m_properties.color = color.entityColor();
    const PvString key = color.getDictionaryKey();
    // A colour without a name leaves an entity that keeps no rare properties with nothing more to store.
    if (key.isEmpty() && !m_rarities)
        return;
    setRarity(&Rarities::colorKey, key);

    PvDbDictionaryPtr colors;
    if (!key.isEmpty() && database())
        colors = database()->getColorDictionaryId().openObject<PvDbDictionary>();
    setRarity(&Rarities::colorId, colors ? colors->getAt(key) : PvDbObjectId());
}

void PvDbEntity::resetProperties()
{
    // Not `= {}`: GCC 12 finds no assignment from braces to a struct with an initialized bit-field.
    m_properties = PvDbEntityProperties();
    if (m_rarities)
        *m_rarities = {.links = m_rarities->links};
}

// Setters

template <class Change>
PvResult PvDbEntity::passOn(bool doSubents, const Change& change)
{
    if (PvEntityContainer* list = doSubents ? entityContainer() : nullptr)
        list->changeEach(change);
    return PvResult::Ok;
}

PvResult PvDbEntity::setColor(const PvCmColor& color, bool doSubents)
{
    checkWriteAccess();
    storeColor(color);
    return passOn(doSubents, [&](PvDbEntity& part) { part.setColor(color, false); });
}

PvResult PvDbEntity::setColorIndex(int index, bool doSubents)
{
    if (index < PvCmEntityColor::kAciByBlock || index > PvCmEntityColor::kAciNone)
        return PvResult::BadColorIndex;
    checkWriteAccess();
    storeColor(PvCmColor::fromIndex(index));
    return passOn(doSubents, [&](PvDbEntity& part) { part.setColorIndex(index, false); });
}

PvResult PvDbEntity::setColorId(PvDbObjectId id, bool doSubents)
{
    checkWriteAccess();
    adoptDatabaseOf(id);
    setRarity(&Rarities::colorId, id);
    setRarity(&Rarities::colorKey, PvString());
    return passOn(doSubents, [&](PvDbEntity& part) { part.setColorId(id, false); });
}

PvResult PvDbEntity::setTransparency(PvCmTransparency transparency, bool doSubents)
{
    checkWriteAccess();
    m_properties.transparency = transparency;
    return passOn(doSubents, [&](PvDbEntity& part) { part.setTransparency(transparency, false); });
}

PvResult PvDbEntity::setLayer(PvDbObjectId id, bool doSubents, bool allowHiddenLayer)
{
    if (!allowHiddenLayer && pvDbGetSymbolName(id).startsWith(u"*"))
        return PvResult::HiddenLayerNotAllowed;
    checkWriteAccess();
    adoptDatabaseOf(id);
    m_properties.layer = id;
    return passOn(doSubents, [&](PvDbEntity& part) { part.setLayer(id, false, true); });
}

PvResult PvDbEntity::setLinetype(PvDbObjectId id, bool doSubents)
{
    checkWriteAccess();
    storeLinetype(id);
    return passOn(doSubents, [&](PvDbEntity& part) { part.setLinetype(id, false); });
}

PvResult PvDbEntity::setLinetypeScale(double scale, bool doSubents)
{
    if (!std::isfinite(scale) || scale < 0)
        return PvResult::BadLineTypeScale;
    checkWriteAccess();
    m_properties.linetypeScale = scale;
    return passOn(doSubents, [&](PvDbEntity& part) { part.setLinetypeScale(scale, false); });
}

PvResult PvDbEntity::setLineWeight(PvLineWeight weight, bool doSubents)
{
    if (!pvIsValidLineWeight(weight))
        return PvResult::BadLineweightValue;
    checkWriteAccess();
    m_properties.lineWeight = weight;
    return passOn(doSubents, [&](PvDbEntity& part) { part.setLineWeight(weight, false); });
}

PvResult PvDbEntity::setVisibility(PvDbVisibility visibility, bool doSubents)
{
    checkWriteAccess();
    m_properties.visibility = visibility;
    return passOn(doSubents, [&](PvDbEntity& part) { part.setVisibility(visibility, false); });
}

PvResult PvDbEntity::setPlotStyleName(PvGiPlotStyleNameType type, PvDbObjectId id, bool doSubents)
{
    checkWriteAccess();
    adoptDatabaseOf(id);
    m_properties.plotStyleType = type;
    setRarity(&Rarities::plotStyle, type == PvGiPlotStyleNameType::ById ? id : PvDbObjectId());
    return passOn(doSubents, [&](PvDbEntity& part) { part.setPlotStyleName(type, id, false); });
}

PvResult PvDbEntity::setMaterial(PvDbObjectId id, bool doSubents)
{
    checkWriteAccess();
    storeMaterial(id);
    return passOn(doSubents, [&](PvDbEntity& part) { part.setMaterial(id, false); });
}

PvResult PvDbEntity::setMaterialMapper(const PvGiMapper* mapper, bool doSubents)
{
    checkWriteAccess();
    setRarity(&Rarities::mapper, mapper ? std::make_shared<const PvGiMapper>(*mapper) : nullptr);
    return passOn(doSubents, [&](PvDbEntity& part) { part.setMaterialMapper(materialMapper(), false); });
}

PvResult PvDbEntity::setVisualStyle(PvDbObjectId id, PvDbVisualStyleKind kind, bool doSubents)
{
    checkWriteAccess();
    adoptDatabaseOf(id);
    Rarities::VisualStyles styles = rarities().visualStyles;
    styles.at(static_cast<std::size_t>(kind)) = id;
    setRarity(&Rarities::visualStyles, styles);
    return passOn(doSubents, [&](PvDbEntity& part) { part.setVisualStyle(id, kind, false); });
}

void PvDbEntity::setShadowFlags(std::uint8_t flags)
{
    checkWriteAccess();
    m_properties.shadowFlags = flags;
}

PvResult PvDbEntity::setLayer(PvStringView name, bool doSubents, bool allowHiddenLayer)
{
    if (!database())
        return PvResult::NoDatabase;
    const PvDbObjectId id = pvDbFindSymbol(database()->getLayerTableId(), name);
    return id ? setLayer(id, doSubents, allowHiddenLayer) : PvResult::KeyNotFound;
}

PvResult PvDbEntity::setLinetype(PvStringView name, bool doSubents)
{
    if (!database())
        return PvResult::NoDatabase;
    const PvDbObjectId id = pvDbFindSymbol(database()->getLinetypeTableId(), name);
    return id ? setLinetype(id, doSubents) : PvResult::KeyNotFound;
}

PvResult PvDbEntity::setPlotStyleName(PvStringView name, bool doSubents)
{
    if (pvEqualsNoCase(name, kByLayer))
        return setPlotStyleName(PvGiPlotStyleNameType::ByLayer, {}, doSubents);
    if (pvEqualsNoCase(name, kByBlock))
        return setPlotStyleName(PvGiPlotStyleNameType::ByBlock, {}, doSubents);
    if (!database())
        return PvResult::NoDatabase;
    const auto styles = database()->getPlotStyleNameDictionaryId().openObject<PvDbDictionary>();
    if (!styles || !styles->has(name))
        return PvResult::KeyNotFound;
    return setPlotStyleName(PvGiPlotStyleNameType::ById, styles->getAt(name), doSubents);
}

void PvDbEntity::copyPropertiesFrom(const PvDbEntity& source, bool doSubents)
{
    checkWriteAccess();
    if (source.database())
        setDatabase(source.database());
    m_properties = source.m_properties;

    // Between two entities that keep no rare properties, as most do, there are none to copy.
    if (m_rarities || source.m_rarities) {
        const Rarities& rare = source.rarities();
        setRarity(&Rarities::material, rare.material);
        setRarity(&Rarities::plotStyle, rare.plotStyle);
        setRarity(&Rarities::colorId, rare.colorId);
        setRarity(&Rarities::colorKey, rare.colorKey);
        setRarity(&Rarities::visualStyles, rare.visualStyles);
        setRarity(&Rarities::mapper, rare.mapper);
    }
    passOn(doSubents, [&](PvDbEntity& part) { part.copyPropertiesFrom(source, false); });
}

void PvDbEntity::applyDatabaseDefaults(PvDbDatabase* drawing, bool doSubents)
{
    drawing = drawing ? drawing : database();
    if (!drawing)
        throw PvError(PvResult::NoDatabase);
    checkWriteAccess();
    setDatabase(drawing);

    const PvDbHeader& header = drawing->header();
    m_properties.layer = header.getCLAYER();
    m_properties.linetypeScale = header.getCELTSCALE();
    m_properties.lineWeight = header.getCELWEIGHT();
    m_properties.transparency = header.getCETRANSPARENCY();
    m_properties.shadowFlags = static_cast<std::uint8_t>(header.getCSHADOW());
    storeColor(header.getCECOLOR());
    storeLinetype(header.getCELTYPE());
    storeMaterial(header.getCMATERIAL());
    PvDbEntity::setPlotStyleName(static_cast<PvGiPlotStyleNameType>(header.getCEPSNTYPE() & 3), header.getCEPSNID(),
                                 false);
    doApplyDatabaseDefaults(*drawing);
    passOn(doSubents, [&](PvDbEntity& part) { part.applyDatabaseDefaults(drawing, true); });
}
