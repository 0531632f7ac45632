// The part of PvDbEntity that files the DXF groups which all entities have.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbEntityRarities.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dxf/DxfLoadResolver.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/runtime/PvMessage.h"

namespace {

constexpr PvStringView kSubclass = u"AcDbEntity";

bool liesInPaperSpace(const PvDbEntity& entity)
{
    const auto block = entity.blockId().openObject<PvDbBlockTableRecord>();
    return block && PvDbBlockTableRecord::isPaperSpaceName(block->baseName());
}

} // namespace

PvDbObjectId pvDbFindOrAddLayer(const PvDbDatabase& database, const PvString& name)
{
    const auto table = database.getLayerTableId().openObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    if (!table || table->has(name))
        return table ? table->getAt(name) : PvDbObjectId();
    const auto layer = pvStrictCast<PvDbSymbolTableRecord>(table->recordClass()->create());
    layer->setNameInternal(name);
    return table->add(layer.get());
}

void PvDbEntity::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!database())
        setDatabase(filer.database());
    resetProperties();
    m_isFiledInPaperSpace = false;

    // Without the marker, binary groups may just as well be the class's own.
    const bool hasMarker = filer.enterSubclass(kSubclass);
    for (const int code : filer.groups()) {
        if (code == 310 && hasMarker)
            ensureRarities().graphics.append(filer.readBinaryChunk());
        else if ((code == 92 || code == 160) && hasMarker)
            filer.readInt64(); // The size of the graphics, which their groups tell anyway.
        else
            readCommonDxfGroup(filer, code);
    }

    if (isDBRO() && !ownerId() && filer.isFileFiler())
        id()->setOwner((m_isFiledInPaperSpace ? database()->getPaperSpaceId() : database()->getModelSpaceId()).stub());
}

bool PvDbEntity::readCommonDxfGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 6: readDxfLinetype(filer); break;
    case 8: readDxfLayer(filer); break;
    case 39: setThickness(filer.readDouble()); break;
    case 48: m_properties.linetypeScale = filer.readDouble(); break;
    case 60: m_properties.visibility = static_cast<PvDbVisibility>(filer.readBool()); break;
    case 62:
        // Beside a true colour, in whichever order, the index is only its approximation.
        if (const int index = pvDbCheckColorIndex(filer.readInt16(), filer); !m_properties.color.isByColor())
            m_properties.color.setColorIndex(index);
        break;
    case 67: m_isFiledInPaperSpace = filer.readBool(); break;
    case 284: m_properties.shadowFlags = filer.readUInt8(); break;
    case 347: storeMaterial(filer.readObjectId()); break;
    case 348: ensureRarities().visualStyles.front() = filer.readObjectId(); break;
    case 370:
        // Exporters write weights that are not standard: the next thicker one stands in.
        m_properties.lineWeight = pvStandardLineWeight(PvLineWeight{filer.readInt16()});
        break;
    case 380: m_properties.plotStyleType = static_cast<PvGiPlotStyleNameType>(filer.readInt16() & 3); break;
    case 390:
        if (const PvDbObjectId style = filer.readObjectId())
            PvDbEntity::setPlotStyleName(PvGiPlotStyleNameType::ById, style, false);
        break;
    case 420: m_properties.color = PvCmEntityColor::fromRgb(filer.readUInt32()); break;
    case 430: readDxfColorName(filer); break;
    case 440: m_properties.transparency = PvCmTransparency::fromWord(filer.readUInt32()); break;
    default: return false;
    }
    return true;
}

void PvDbEntity::readDxfLayer(PvDbDxfFiler& filer)
{
    if (const PvDbObjectId layer = database() ? filer.readSymbolId(database()->getLayerTableId()) : PvDbObjectId()) {
        m_properties.layer = layer;
        return;
    }
    const PvString name = filer.readString();
    if (!database() || name.isEmpty())
        return;
    m_properties.layer = {};
    // A layer added now might take a handle that the file has yet to use.
    pvDbAddDxfLoadResolver(filer, *this, [name](PvDbEntity& entity) {
        entity.m_properties.layer = pvDbFindOrAddLayer(*entity.database(), name);
    });
}

void PvDbEntity::readDxfLinetype(PvDbDxfFiler& filer)
{
    constexpr std::pair<PvStringView, PvDbLinetypeKind> kStandardLinetypes[] = {
        {u"", PvDbLinetypeKind::ByLayer},
        {u"ByLayer", PvDbLinetypeKind::ByLayer},
        {u"ByBlock", PvDbLinetypeKind::ByBlock},
        {u"Continuous", PvDbLinetypeKind::Continuous},
    };

    const PvString name = filer.readString();
    m_properties.linetype = {};
    for (const auto& [standardName, kind] : kStandardLinetypes) {
        if (name.equalsNoCase(standardName)) {
            m_properties.linetypeKind = kind;
            return;
        }
    }
    storeLinetype(database() ? pvDbFindSymbol(database()->getLinetypeTableId(), name) : PvDbObjectId());
    if (!m_properties.linetype) {
        filer.reportRepair(pvFormatMessage(PvMessage::LineTypeMissing, name), pvMessageText(PvMessage::Invalid),
                           pvMessageText(PvMessage::SetToByLayer));
    }
}

/// The colour dictionary comes after the entities.
void PvDbEntity::readDxfColorName(PvDbDxfFiler& filer)
{
    setRarity(&Rarities::colorKey, filer.readString());
    pvDbAddDxfLoadResolver(filer, *this, [](PvDbEntity& entity) { entity.storeColor(entity.color()); });
}

void PvDbEntity::writeDxfSpaceLayerAndLinetype(PvDbDxfFiler& filer) const
{
    if (liesInPaperSpace(*this))
        filer.writeInt16(67, 1);
    filer.writeString(8, layer());
    if (m_properties.linetypeKind != PvDbLinetypeKind::ByLayer)
        filer.writeString(6, linetype());
}

void PvDbEntity::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeDxfSpaceLayerAndLinetype(filer);

    const DwgVersion version = filer.version();
    if (version >= DwgVersion::R2007Beta && m_properties.materialKind != PvDbMaterialKind::ByLayer)
        filer.writeObjectIdOpt(347, materialId());
    if (!m_properties.color.isByLayer() || filer.includesDefaultValues())
        color().dxfOut(filer);
    if (version >= DwgVersion::R2004Beta)
        filer.writeUInt32Opt(440, m_properties.transparency.word());
    if (version >= DwgVersion::R2000Beta) {
        filer.writeInt16Opt(370, static_cast<std::int16_t>(lineWeight()),
                            static_cast<std::int16_t>(PvLineWeight::ByLayer));
        if (plotStyleNameId())
            filer.writeObjectId(390, plotStyleNameId());
        else
            filer.writeInt16Opt(380, static_cast<std::int16_t>(m_properties.plotStyleType));
    }
    filer.writeDoubleOpt(48, m_properties.linetypeScale, 1.0);
    filer.writeInt16Opt(60, static_cast<std::int16_t>(m_properties.visibility));
    if (version >= DwgVersion::R2007Beta) {
        filer.writeUInt8Opt(284, m_properties.shadowFlags);
        filer.writeObjectIdOpt(348, visualStyleId());
    }
}

void PvDbEntity::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    if (isDBRO())
        filer.writeHandle(5, handle());
    writeDxfSpaceLayerAndLinetype(filer);
    filer.writeInt16Opt(62, colorIndex(), PvCmEntityColor::kAciByLayer);
}
