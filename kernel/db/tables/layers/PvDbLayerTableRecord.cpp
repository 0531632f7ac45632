#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dxf/DxfLoadResolver.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbStandardsExemption.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/values/PvDxfCode.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiDrawable.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/traits/PvGiLayerTraits.h"
#include "kernel/runtime/PvLineWeight.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvScopedValue.h"

#include <algorithm>
#include <limits>
#include <optional>

PV_DEFINE_CLASS(PvDbLayerTableRecord, .name = u"AcDbLayerTableRecord", .dxfName = u"LAYER", .appName = kCoreAppName,
                .dwgType = 51, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbLayerTableRecord";
constexpr PvStringView kTransparencyApp = u"AcCmTransparency";
constexpr PvStringView kDescriptionApp = u"AcAecLayerStandard";
constexpr PvStringView kRoundTripName = u"ACAD_XREC_ROUNDTRIP";
constexpr std::uint32_t kOpaqueWord = 0x020000FF;
constexpr int kDefaultColorIndex = 7;

// The bits of the DWG flag word from R2000 on.
constexpr std::uint16_t kFrozenBit = 0x01;
constexpr std::uint16_t kOffBit = 0x02;
constexpr std::uint16_t kFrozenInNewViewportsBit = 0x04;
constexpr std::uint16_t kLockedBit = 0x08;
constexpr std::uint16_t kPlottableBit = 0x10;
constexpr int kLineweightShift = 5;
constexpr std::uint16_t kLineweightMask = 0x3E0;

struct ViewportOverride {
    PvStringView xrecordName;
    PvStringView key;
};

constexpr ViewportOverride kColorOverride{u"ADSK_XREC_LAYER_COLOR_OVR", u"{ADSK_LYR_COLOR_OVERRIDE"};
constexpr ViewportOverride kLinetypeOverride{u"ADSK_XREC_LAYER_LINETYPE_OVR", u"{ADSK_LYR_LINETYPE_OVERRIDE"};
constexpr ViewportOverride kLineweightOverride{u"ADSK_XREC_LAYER_LINEWT_OVR", u"{ADSK_LYR_LINEWT_OVERRIDE"};
constexpr ViewportOverride kPlotStyleOverride{u"ADSK_XREC_LAYER_PLOTSTYLE_OVR", u"{ADSK_LYR_PLOTSTYLE_OVERRIDE"};
constexpr ViewportOverride kAlphaOverride{u"ADSK_XREC_LAYER_ALPHA_OVR", u"{ADSK_LYR_ALPHA_OVERRIDE"};
constexpr ViewportOverride kOverrides[] = {kColorOverride, kLinetypeOverride, kLineweightOverride, kPlotStyleOverride,
                                           kAlphaOverride};

/// The value item of the layer's override for one viewport, or null.
PvResBufPtr findOverride(const PvDbLayerTableRecord& layer, const ViewportOverride& kind, PvDbObjectId viewportId)
{
    if (!viewportId || viewportId.isErased() || !layer.extensionDictionary())
        return nullptr;
    const auto xrecord = layer.findXrecord(kind.xrecordName);
    if (!xrecord)
        return nullptr;
    for (PvResBufPtr item = xrecord->resBufChain(); item; item = item->next()) {
        if (item->restype() != 102 || item->getString() != kind.key)
            continue;
        const PvResBufPtr viewport = item->next();
        if (!viewport || viewport->restype() != 335)
            continue;
        if (viewport->getObjectId(layer.database()) == viewportId)
            return viewport->next();
        item = viewport;
    }
    return nullptr;
}

/// The whole 32 bits of an override that is a number, or none for an override of another kind of value.
std::optional<std::int32_t> overrideNumber(const PvResBufPtr& item)
{
    using enum PvDxfCode::Type;
    if (!item || (item->type() != Integer8 && item->type() != Integer16 && item->type() != Integer32))
        return std::nullopt;
    return item->getInt32();
}

/// The id of an override that names an object, or none for an override of another kind of value.
std::optional<PvDbObjectId> overrideId(const PvResBufPtr& item, PvDbDatabase* database)
{
    if (!item || !PvDxfCode::isId(item->type()))
        return std::nullopt;
    return item->getObjectId(database);
}

/// Only what a layer may hold as its own colour: a colour, or an index from 1 to 255.
bool isLayerColor(const PvCmColor& color)
{
    using Method = PvCmEntityColor::Method;
    const Method method = color.colorMethod();
    const bool isInherited = method == Method::ByLayer || method == Method::ByBlock || method == Method::ByPen ||
                             method == Method::ByDgnIndex;
    const bool isBadIndex =
        method == Method::ByAci && (color.colorIndex() < 1 || color.colorIndex() > PvCmEntityColor::kAciMaximum);
    return !isInherited && !isBadIndex;
}

/// Only what a layer may hold as its own weight: the default or a weight, a value beyond the thickest being the
/// thickest. ByLayer, ByBlock and the values below the default are no override.
std::optional<PvLineWeight> lineweightOfOverride(std::int32_t value)
{
    constexpr auto kDefault = static_cast<std::int32_t>(PvLineWeight::ByDefault);
    constexpr auto kThinnest = static_cast<std::int32_t>(PvLineWeight::W000);
    constexpr std::int32_t kMost = std::numeric_limits<std::int16_t>::max();
    if (value == kDefault)
        return PvLineWeight::ByDefault;
    if (value < kThinnest)
        return std::nullopt;
    return pvStandardLineWeight(PvLineWeight{static_cast<std::int16_t>(std::min(value, kMost))});
}

PvDbObjectId defaultPlotStyleNameId(PvDbDatabase& database)
{
    const auto dictionary = database.getPlotStyleNameDictionaryId().openObject<PvDbDictionaryWithDefault>();
    return dictionary ? dictionary->defaultId() : PvDbObjectId();
}

} // namespace

// Properties

void PvDbLayerTableRecord::setFrozen(bool frozen)
{
    checkWriteAccess();
    m_flags.set(kFrozen, frozen);
}

void PvDbLayerTableRecord::setLocked(bool locked)
{
    checkWriteAccess();
    m_flags.set(kLocked, locked);
}

void PvDbLayerTableRecord::setOff(bool off)
{
    checkWriteAccess();
    m_isOff = off;
}

bool PvDbLayerTableRecord::isPlottable() const
{
    return checked(m_isPlottable) && !pvEqualsNoCase(m_name, PvDbSymbolName::kDefpoints);
}

void PvDbLayerTableRecord::setPlottable(bool plottable)
{
    checkWriteAccess();
    m_isPlottable = plottable;
}

void PvDbLayerTableRecord::setColor(const PvCmColor& color)
{
    if (!isLayerColor(color))
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_color = color;
}

std::int16_t PvDbLayerTableRecord::colorIndex(bool negateWhenOff) const
{
    const std::int16_t index = checked(m_color).colorIndex();
    return negateWhenOff && m_isOff ? static_cast<std::int16_t>(-index) : index;
}

void PvDbLayerTableRecord::setColorIndexFromFile(int index, const PvDbFiler& filer)
{
    if (index < 1 || index > 255) {
        const PvString value = pvFormat(u"Color index %d", index);
        if (PvDbAuditInfo* info = filer.auditInfo())
            info->report(this, value, u"Not 1..255", pvFormatMessage(PvMessage::SetToInteger, kDefaultColorIndex));
        else if (database())
            database()->warning(pvDbObjectName(this) + u": " + value);
        index = kDefaultColorIndex;
    }
    m_color = PvCmColor::fromIndex(index);
}

PvDbObjectId PvDbLayerTableRecord::linetypeObjectId() const
{
    checkReadAccess();
    if (!m_linetypeId && database())
        const_cast<PvDbLayerTableRecord*>(this)->m_linetypeId = database()->getLinetypeContinuousId();
    return m_linetypeId;
}

PvDbObjectId PvDbLayerTableRecord::materialId() const
{
    checkReadAccess();
    if (!m_materialId && database())
        const_cast<PvDbLayerTableRecord*>(this)->m_materialId = database()->getMaterialGlobalId();
    return m_materialId;
}

PvDbObjectId PvDbLayerTableRecord::plotStyleNameId() const
{
    checkReadAccess();
    if (!m_plotStyleNameId && database()) {
        const PvDbObjectId id = defaultPlotStyleNameId(*database());
        if (id.homeDatabase() == database())
            const_cast<PvDbLayerTableRecord*>(this)->m_plotStyleNameId = id;
    }
    return m_plotStyleNameId;
}

void PvDbLayerTableRecord::setLinetypeObjectId(PvDbObjectId id)
{
    checkWriteAccess();
    if (!isDBRO() && !database())
        setDatabase(id.database());
    m_linetypeId = id;
}

void PvDbLayerTableRecord::setMaterialId(PvDbObjectId id)
{
    checkWriteAccess();
    m_materialId = id;
}

void PvDbLayerTableRecord::setPlotStyleNameId(PvDbObjectId id)
{
    checkWriteAccess();
    m_plotStyleNameId = id;
}

PvString PvDbLayerTableRecord::plotStyleName() const
{
    if (database() && database()->header().getPSTYLEMODE()) {
        if (m_color.isByBlock())
            return u"ByBlock";
        if (m_color.isByLayer())
            return u"ByLayer";
        return pvFormat(u"Color_%d", colorIndex());
    }
    const auto dictionary =
        database() ? database()->getPlotStyleNameDictionaryId().openObject<PvDbDictionary>() : nullptr;
    return dictionary ? dictionary->nameAt(plotStyleNameId()) : PvString();
}

PvResult PvDbLayerTableRecord::setPlotStyleName(PvStringView name)
{
    const auto dictionary =
        database() ? database()->getPlotStyleNameDictionaryId().openObject<PvDbDictionary>() : nullptr;
    if (!dictionary)
        return PvResult::NoDatabase;
    const PvDbObjectId id = dictionary->getAt(name);
    if (!id)
        return PvResult::KeyNotFound;
    setPlotStyleNameId(id);
    return PvResult::Ok;
}

void PvDbLayerTableRecord::setLineweight(PvLineWeight weight)
{
    checkWriteAccess();
    m_lineweight = weight;
}

PvCmTransparency PvDbLayerTableRecord::transparency() const
{
    std::uint32_t word = kOpaqueWord;
    if (const PvResBufPtr data = xData(kTransparencyApp)) {
        for (PvResBufPtr item = data->next(); item; item = item->next()) {
            if (item->restype() == 1071) {
                const auto value = static_cast<std::uint32_t>(item->getInt32());
                if ((value >> 24) == 2)
                    word = value;
                break;
            }
        }
    }
    return PvCmTransparency::fromWord(word);
}

void PvDbLayerTableRecord::setDescription(const PvString& text)
{
    checkWriteAccess();
    PvResBufPtr chain = xData(kDescriptionApp);
    if (!chain) {
        if (database())
            pvDbNewRegApp(*database(), PvString(kDescriptionApp));
        chain = PvResBuf::create(1001, kDescriptionApp);
    }
    PvResBufPtr last = chain;
    PvResBufPtr description;
    int strings = 0;
    for (PvResBufPtr item = chain->next(); item; item = item->next()) {
        last = item;
        if (item->restype() == 1000 && ++strings == 2) {
            description = item;
            break;
        }
    }
    while (!description) {
        last = last->setNext(PvResBuf::create(1000, PvStringView()));
        if (++strings == 2)
            description = last;
    }
    description->setString(text);
    setXData(chain);
}

// Viewport overrides

// An override whose value the layer could not hold is no override: the layer's own value holds.

PvCmColor PvDbLayerTableRecord::viewportColorOverride(PvDbObjectId viewportId, bool* isOverridden) const
{
    std::optional<PvCmColor> found;
    if (const std::optional<std::int32_t> value = overrideNumber(findOverride(*this, kColorOverride, viewportId))) {
        const PvCmColor color(PvCmEntityColor::fromRawWord(static_cast<std::uint32_t>(*value)));
        if (isLayerColor(color))
            found = color;
    }
    if (isOverridden)
        *isOverridden = found.has_value();
    return found ? *found : color();
}

PvDbObjectId PvDbLayerTableRecord::viewportLinetypeOverride(PvDbObjectId viewportId, bool* isOverridden) const
{
    const std::optional<PvDbObjectId> found =
        overrideId(findOverride(*this, kLinetypeOverride, viewportId), database());
    if (isOverridden)
        *isOverridden = found.has_value();
    return found ? *found : linetypeObjectId();
}

PvLineWeight PvDbLayerTableRecord::viewportLineweightOverride(PvDbObjectId viewportId, bool* isOverridden) const
{
    std::optional<PvLineWeight> found;
    if (const std::optional<std::int32_t> value = overrideNumber(findOverride(*this, kLineweightOverride, viewportId)))
        found = lineweightOfOverride(*value);
    if (isOverridden)
        *isOverridden = found.has_value();
    return found ? *found : lineweight();
}

PvDbObjectId PvDbLayerTableRecord::viewportPlotStyleOverride(PvDbObjectId viewportId, bool* isOverridden) const
{
    const std::optional<PvDbObjectId> found =
        overrideId(findOverride(*this, kPlotStyleOverride, viewportId), database());
    if (isOverridden)
        *isOverridden = found.has_value();
    return found ? *found : plotStyleNameId();
}

PvCmTransparency PvDbLayerTableRecord::viewportTransparencyOverride(PvDbObjectId viewportId, bool* isOverridden) const
{
    const std::optional<std::int32_t> found = overrideNumber(findOverride(*this, kAlphaOverride, viewportId));
    if (isOverridden)
        *isOverridden = found.has_value();
    return found ? PvCmTransparency::fromWord(static_cast<std::uint32_t>(*found)) : transparency();
}

bool PvDbLayerTableRecord::isOpaqueInEveryViewport() const
{
    return transparency().alpha() == PvCmTransparency::kOpaqueAlpha &&
           !(extensionDictionary() && findXrecord(kAlphaOverride.xrecordName));
}

// Drawing

PvGiAttributes PvDbLayerTableRecord::doSetAttributes(PvGiDrawableTraits* traits) const
{
    PvGiAttributes flags = PvDbSymbolTableRecord::doSetAttributes(traits);
    auto* layerTraits = dynamic_cast<PvGiLayerTraits*>(traits);
    if (!layerTraits)
        return flags;
    flags.set(PvGiAttribute::LayerInherited, getName() == PvDbSymbolName::kLayerZero);
    flags.set(PvGiAttribute::LayerFrozen, isFrozen());
    flags.set(PvGiAttribute::LayerOff, isOff());
    flags.set(PvGiAttribute::LayerPlottable, isPlottable());
    layerTraits->color = m_color.entityColor();
    layerTraits->plotStyleNameType = PvGiPlotStyleNameType::ById;
    layerTraits->plotStyleNameId = plotStyleNameId().stub();
    layerTraits->linetype = linetypeObjectId().stub();
    layerTraits->lineweight = m_lineweight;
    layerTraits->material = materialId().stub();
    layerTraits->transparency = transparency();
    layerTraits->flags = flags;
    return flags;
}

bool PvDbLayerTableRecord::doWorldDraw(PvGiWorldDraw&) const
{
    if (!extensionDictionary())
        return true;
    return std::ranges::none_of(
        kOverrides, [this](const ViewportOverride& kind) { return static_cast<bool>(findXrecord(kind.xrecordName)); });
}

void PvDbLayerTableRecord::doViewportDraw(PvGiViewportDraw& draw) const
{
    const PvDbObjectId viewportId = draw.viewportObjectId();
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    traits.setTrueColor(viewportColorOverride(viewportId).entityColor());
    traits.setPlotStyleName(PvGiPlotStyleNameType::ById, viewportPlotStyleOverride(viewportId).stub());
    traits.setLineType(viewportLinetypeOverride(viewportId).stub());
    traits.setLineWeight(viewportLineweightOverride(viewportId));
    traits.setTransparency(viewportTransparencyOverride(viewportId));
}

// Names and erasure

void PvDbLayerTableRecord::doSetName(const PvString& name)
{
    if (isDBRO() && objectId() == database()->getLayerZeroId() && name != PvDbSymbolName::kLayerZero)
        throw PvError(PvResult::InvalidInput);
    PvDbSymbolTableRecord::doSetName(name);
}

PvResult PvDbLayerTableRecord::doErase(bool erasing)
{
    if (erasing && isDBRO() && (m_name == PvDbSymbolName::kLayerZero || objectId() == database()->header().getCLAYER()))
        return PvResult::ObjectCantBeErased;
    return PvDbSymbolTableRecord::doErase(erasing);
}

void PvDbLayerTableRecord::appendClonedRecord(PvDbIdMapPair& pair, PvDbSymbolTable& table, PvDbIdMapping& mapping)
{
    PvDbDatabase* destination = mapping.destinationDatabase();
    const bool keepsOwn = destination && destination->header().getVISRETAIN();
    const PvScopedValue policy(mapping.settings().duplicateRecordPolicy,
                               keepsOwn ? PvDbMergeStyle::Ignore : PvDbMergeStyle::Replace);
    PvDbSymbolTableRecord::appendClonedRecord(pair, table, mapping);
}

// DWG

void PvDbLayerTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSymbolTableRecord::readDwgFields(filer);
    readDwgState(filer);
    readDwgColor(filer);
    if (filer.version() > DwgVersion::R2004)
        m_materialId = filer.readHardPointerId();
    readDwgLinetype(filer);
    if (filer.version() > DwgVersion::R2010)
        m_spareObjectId = filer.readHardPointerId();
}

void PvDbLayerTableRecord::readDwgState(PvDbDwgFiler& filer)
{
    if (filer.version() < DwgVersion::R2000Beta) {
        m_flags.set(kFrozen, filer.readBool());
        m_isOff = filer.readBool();
        m_flags.set(kFrozenInNewViewports, filer.readBool());
        m_flags.set(kLocked, filer.readBool());
        return;
    }
    const std::uint16_t word = filer.readUInt16();
    m_flags.set(kFrozen, word & kFrozenBit);
    m_isOff = word & kOffBit;
    m_flags.set(kFrozenInNewViewports, word & kFrozenInNewViewportsBit);
    m_flags.set(kLocked, word & kLockedBit);
    m_isPlottable = word & kPlottableBit;
    m_lineweight = pvLineWeightFromIndex((word & kLineweightMask) >> kLineweightShift);
    m_plotStyleNameId = filer.readHardPointerId();
}

void PvDbLayerTableRecord::readDwgColor(PvDbDwgFiler& filer)
{
    m_color.dwgIn(filer);
    if (m_color.isByBlock())
        m_color = PvCmColor::fromIndex(kDefaultColorIndex);
}

void PvDbLayerTableRecord::readDwgLinetype(PvDbDwgFiler& filer)
{
    m_linetypeId = filer.readHardPointerId();
    if (m_linetypeId || !filer.isFileFiler() || !database())
        return;
    const PvDbObjectId byLayer = database()->getLinetypeByLayerId();
    if (PvDbAuditInfo* info = filer.auditInfo())
        info->report(this, pvFormat(u"LineType Id %ls", pvDbObjectIdName(m_linetypeId)),
                     pvMessageText(PvMessage::Invalid),
                     pvFormatMessage(PvMessage::SetToDefaultLineType, PvDbSymbolName::kByLayer));
    else
        database()->warning(PvResult::UndefinedLineType, objectId());
    m_linetypeId = byLayer;
}

void PvDbLayerTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTableRecord::writeDwgFields(filer);
    writeDwgState(filer);
    m_color.dwgOut(filer);
    if (filer.version() > DwgVersion::R2004)
        filer.writeHardPointerId(materialId());
    filer.writeHardPointerId(linetypeObjectId());
    if (filer.version() > DwgVersion::R2010)
        filer.writeHardPointerId(m_spareObjectId);
}

void PvDbLayerTableRecord::writeDwgState(PvDbDwgFiler& filer) const
{
    if (filer.version() < DwgVersion::R2000Beta) {
        filer.writeBool(isFrozen());
        filer.writeBool(m_isOff);
        filer.writeBool(isFrozenInNewViewports());
        filer.writeBool(isLocked());
        return;
    }
    std::uint16_t word = 0;
    word |= isFrozen() ? kFrozenBit : 0;
    word |= m_isOff ? kOffBit : 0;
    word |= isFrozenInNewViewports() ? kFrozenInNewViewportsBit : 0;
    word |= isLocked() ? kLockedBit : 0;
    word |= isPlottable() ? kPlottableBit : 0;
    // A weight without an index sets every bit of its field, and so reads as ByDefault; the bits beyond stay clear.
    word |= static_cast<std::uint16_t>((pvLineWeightToIndex(m_lineweight) << kLineweightShift) & kLineweightMask);
    filer.writeUInt16(word);
    filer.writeHardPointerId(plotStyleNameId());
}

// DXF

void PvDbLayerTableRecord::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbSymbolTableRecord::readDxfFields(filer);
    bool hasTrueColor = false;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 2:
            m_name = filer.readString();
            nameChanged();
            break;
        case 6: readDxfLinetype(filer); break;
        case 62: {
            const int index = filer.readInt16();
            m_isOff = index < 0;
            // Beside a true colour, in whichever order, the index is only its approximation: it is checked alone.
            const PvCmColor trueColor = m_color;
            setColorIndexFromFile(index < 0 ? -index : index, filer);
            if (hasTrueColor)
                m_color = trueColor;
            break;
        }
        case 70: setFlags(filer.readUInt8()); break;
        case 290: m_isPlottable = filer.readBool(); break;
        case 347: m_materialId = filer.readObjectId(); break;
        case 348: m_spareObjectId = filer.readObjectId(); break;
        case 370: m_lineweight = static_cast<PvLineWeight>(filer.readInt16()); break;
        case 390: m_plotStyleNameId = filer.readObjectId(); break;
        // Group by group, as the sign of the index is the layer's own: each colour group may come anywhere.
        case kDxfTrueColorGroup:
            m_color = PvCmEntityColor::fromRgb(filer.readUInt32());
            hasTrueColor = true;
            break;
        case kDxfColorNameGroup: m_color.setNamesFromDictionaryKey(filer.readString()); break;
        }
    }
}

void PvDbLayerTableRecord::readDxfLinetype(PvDbDxfFiler& filer)
{
    const PvString name = filer.readString();
    if (!database())
        return;
    const auto table = database()->getLinetypeTableId().openObject<PvDbSymbolTable>();
    if (table) {
        m_linetypeId = table->getAt(PvStringView(name));
        return;
    }
    // The linetypes come later in this file.
    pvDbAddDxfLoadResolver(filer, *this, [name](PvDbLayerTableRecord& layer) {
        layer.setLinetypeObjectId(pvDbFindSymbol(layer.database()->getLinetypeTableId(), name));
    });
}

void PvDbLayerTableRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFields(filer);
    filer.writeInt16(62, colorIndex(true));
    if (filer.version() > DwgVersion::R2000 && m_color.colorMethod() == PvCmEntityColor::Method::ByColor) {
        filer.writeInt32(420, static_cast<std::int32_t>(m_color.entityColor().rgb()));
        if (const PvString key = m_color.getDictionaryKey(); !key.isEmpty())
            filer.writeString(430, key);
    }
    filer.writeString(6, pvDbGetSymbolName(linetypeObjectId()));
    if (filer.version() <= DwgVersion::R14)
        return;
    if (!isPlottable() || filer.includesDefaultValues() || filer.filerType() == PvDbFiler::kBagFiler)
        filer.writeBool(290, isPlottable());
    filer.writeInt16(370, static_cast<std::int16_t>(m_lineweight));
    filer.writeObjectId(390, plotStyleNameId());
    if (filer.version() <= DwgVersion::R2004)
        return;
    filer.writeObjectId(347, materialId());
    if (filer.version() > DwgVersion::R2010)
        filer.writeObjectId(348, m_spareObjectId);
}

void PvDbLayerTableRecord::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFieldsR12(filer);
    filer.writeInt16(62, colorIndex(true));
    filer.writeString(6, pvDbGetSymbolName(linetypeObjectId()));
}

// Audit

void PvDbLayerTableRecord::doAudit(PvDbAuditInfo& info)
{
    PvDbSymbolTableRecord::doAudit(info);
    auditColor(info);
    auditReferences(info);
}

void PvDbLayerTableRecord::auditColor(PvDbAuditInfo& info)
{
    using Method = PvCmEntityColor::Method;
    const Method method = m_color.colorMethod();
    const int index = m_color.colorIndex();
    PvString value;
    PvString validation;
    if (method == Method::ByAci && (index < 1 || index > 255)) {
        value = pvFormat(u"Color index %d", index);
        validation = u"Not 1..255";
    } else if (method == Method::Foreground && index != kDefaultColorIndex) {
        value = pvFormat(u"Color index %d", index);
        validation = u"kACIforeground";
    } else if (method != Method::ByAci && method != Method::Foreground && method != Method::ByColor) {
        value = pvFormat(u"Color method %d", static_cast<int>(method));
        validation = u"Not ByLayer, ByBlock, ByPen, Foreground, LayerOff, LayerFrozen, None, ByColor, or ByACI";
    } else {
        return;
    }
    const PvString repair = method == Method::ByAci || method == Method::Foreground
                                ? pvFormatMessage(PvMessage::SetToInteger, kDefaultColorIndex)
                                : pvMessageText(PvMessage::SetToByACI);
    if (info.report(this, value, validation, repair)) {
        upgradeToWrite();
        checkWriteAccess();
        m_color = PvCmColor::fromIndex(kDefaultColorIndex);
    }
}

void PvDbLayerTableRecord::auditReferences(PvDbAuditInfo& info)
{
    if (!database())
        return;
    PvDbDatabase& drawing = *database();
    const PvDbObjectId linetype = linetypeObjectId();
    const bool isReserved = linetype == drawing.getLinetypeByLayerId() || linetype == drawing.getLinetypeByBlockId();
    if ((isReserved || !linetype.openObject<PvDbLinetypeTableRecord>()) &&
        info.report(this, pvFormat(u"LineType Id %ls", pvDbObjectIdName(linetype)), pvMessageText(PvMessage::Invalid),
                    pvFormatMessage(PvMessage::SetToDefaultLineType, PvDbSymbolName::kContinuous))) {
        upgradeToWrite();
        checkWriteAccess();
        m_linetypeId = drawing.getLinetypeContinuousId();
    }

    if (const PvDbObjectId plotStyle = plotStyleNameId()) {
        const auto styles = drawing.getPlotStyleNameDictionaryId().openObject<PvDbDictionary>();
        if ((!styles || !styles->has(plotStyle)) &&
            info.report(this, pvFormat(u"PlotStyleName Id %ls", pvDbObjectIdName(plotStyle)),
                        pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::SetToNull))) {
            upgradeToWrite();
            checkWriteAccess();
            m_plotStyleNameId = {};
        }
    }

    if (const PvDbObjectId material = materialId()) {
        const auto materials = drawing.getMaterialDictionaryId().openObject<PvDbDictionary>();
        const bool isListed = material.isErased() || (materials && materials->has(material));
        const PvDbObjectId global = drawing.getMaterialGlobalId();
        const bool hasGlobal = global && !global.isErased();
        if (!isListed && info.report(this, pvFormat(u"Material Id %ls", pvDbObjectIdName(material)),
                                     pvMessageText(PvMessage::Invalid),
                                     pvMessageText(hasGlobal ? PvMessage::SetToGlobal : PvMessage::SetToNull))) {
            upgradeToWrite();
            checkWriteAccess();
            m_materialId = global;
        }
    }
}

// Conversion

void PvDbLayerTableRecord::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R2004 && unhideForSave() == Unhiding::Erased)
        return;
    if (to.format == PvDbFileType::Dwg && isDBRO() && database()->savesRoundTrip())
        saveRoundTrip(to.version);
    PvDbSymbolTableRecord::doDecomposeForSave(to);
    pvDbDropStandardsExemptionForSave(*this, to);
}

/// Old versions have no hidden layers: the name loses its "*". A layer whose name was "*" alone is erased.
PvDbLayerTableRecord::Unhiding PvDbLayerTableRecord::unhideForSave()
{
    if (!isHidden() || !isDBRO())
        return Unhiding::Kept;
    const PvString stripped = m_name.mid(1);
    if (stripped.isEmpty()) {
        erase();
        return Unhiding::Erased;
    }
    if (stripped == u"ADSK_SYSTEM_LIGHTS") {
        setDescription(u"Special layer for Autodesk lights, do not use");
        m_flags.set(kFrozen).set(kLocked);
    }
    const auto table = ownerId().openObject<PvDbSymbolTable>();
    PvString candidate = stripped;
    for (int counter = 1; table && table->has(PvStringView(candidate)); ++counter)
        candidate = pvFormat(u"%ls%d", stripped, counter);
    setNameInternal(candidate);
    return Unhiding::Renamed;
}

/// What the target version cannot hold goes into the round-trip record, as key and value.
void PvDbLayerTableRecord::saveRoundTrip(DwgVersion version)
{
    PvResBufPtr head;
    PvResBufPtr last;
    const auto append = [&](PvStringView key, PvResBufPtr value) {
        PvResBufPtr item = PvResBuf::create(102, key);
        item->setNext(value);
        if (last)
            last->setNext(item);
        else
            head = item;
        last = value;
    };
    if (version <= DwgVersion::R14) {
        if (m_lineweight != PvLineWeight::ByDefault)
            append(u"LINEWEIGHT",
                   PvResBuf::create(280, static_cast<std::int16_t>(pvLineWeightToFiledIndex(m_lineweight))));
        // A layer of a drawing without named plot styles keeps its colour's name ("Color_7"), which a load then
        // finds no style for, and leaves as it is. A layer without a plot style has no name to keep.
        if (const PvString name = plotStyleName(); !name.isEmpty() && !pvEqualsNoCase(name, u"Normal"))
            append(u"PLOTSTYLENAMESTR", PvResBuf::create(1, name.view()));
        if (!isPlottable())
            append(u"PLOTBIT", PvResBuf::create(280, std::int16_t{0}));
    }
    if (version <= DwgVersion::R2000 && m_color.colorMethod() == PvCmEntityColor::Method::ByColor) {
        const PvCmEntityColor color = m_color.entityColor();
        append(u"COLORACI", PvResBuf::create(70, static_cast<std::int16_t>(PvCmEntityColor::rgbToAci(color.rgb()))));
        append(u"COLORTRUE", PvResBuf::create(90, static_cast<std::int32_t>(color.color())));
        if (!m_color.colorName().isEmpty())
            append(u"COLORNAME", PvResBuf::create(1, m_color.colorName().view()));
    }
    if (version <= DwgVersion::R2004 && m_materialId)
        append(u"MATERIAL", PvResBuf::create(340, m_materialId));
    if (head)
        createXrecord(kRoundTripName)->appendResBufChain(head);
}

void PvDbLayerTableRecord::doComposeForLoad(const PvDbConversion& from)
{
    PvDbSymbolTableRecord::doComposeForLoad(from);
    restoreReservedName();
    if (isDBRO() && extensionDictionary()) {
        restoreRoundTrip();
        hideIfMadeForAScale();
    }
}

PvDbObjectId PvDbLayerTableRecord::layerStoodFor() const
{
    const PvDbAnnoScaleInfo info = pvDbReadAnnoScaleInfo(*this);
    return info.scaleId ? info.nextId : PvDbObjectId();
}

/// Older versions keep each scale of an annotative object on a layer of its own, "0 @ 1" for instance, which names
/// the scale and the layer that it stands in for. Such a layer drops out of sight, and is never the current one.
void PvDbLayerTableRecord::hideIfMadeForAScale()
{
    const PvDbAnnoScaleInfo info = pvDbReadAnnoScaleInfo(*this);
    if (!info.scaleId)
        return;
    PvDbDatabase& drawing = *database();
    if (drawing.header().getCLAYER() == objectId()) {
        const PvDbObjectId replacement = info.nextId.isValid() ? info.nextId : drawing.getLayerZeroId();
        drawing.header().setCLAYER(replacement);
    }
    objectId().stub()->set(PvDbStub::Flag::Erased);
}

void PvDbLayerTableRecord::restoreReservedName()
{
    PvString name = m_name;
    if (name == u"*LayerNameForDynamicConstraint") {
        name = u"*ADSK_CONSTRAINTS";
    } else if (name == u"ADSK_SYSTEM_LIGHTS" || name == u"ADSK_CONSTRAINTS") {
        if (xData(kDescriptionApp))
            setDescription({});
        m_flags.clear(kLocked).clear(kFrozen);
        name = u"*" + name;
    } else {
        return;
    }
    try {
        doSetName(name);
    } catch (const PvError_DuplicateRecordName&) {
    }
}

/// Takes back what an older version kept for the layer in its round-trip record. A lineweight, plot style or plot
/// flag whose value has another group stays in the record; a colour or material of the wrong type is an error.
void PvDbLayerTableRecord::restoreRoundTrip()
{
    const auto xrecord = findXrecord(kRoundTripName, PvDbOpenMode::Write);
    if (!xrecord)
        return;
    PvResBufPtr chain = xrecord->resBufChain();
    // The item after the first occurrence of the key, unlinked from the chain with its key when `accepts` takes it.
    const auto take = [&chain](PvStringView key, const auto& accepts) -> PvResBufPtr {
        PvResBufPtr before;
        for (PvResBufPtr item = chain; item; before = item, item = item->next()) {
            if (item->restype() != 102 || item->getString() != key)
                continue;
            const PvResBufPtr value = item->next();
            if (!value || !accepts(*value))
                return nullptr;
            if (before)
                before->setNext(value->next());
            else
                chain = value->next();
            return value;
        }
        return nullptr;
    };
    const auto ofGroup = [](int group) { return [group](const PvResBuf& value) { return value.restype() == group; }; };
    if (const PvResBufPtr value = take(u"LINEWEIGHT", ofGroup(280)))
        m_lineweight = pvLineWeightFromIndex(value->getInt16());
    if (const PvResBufPtr value = take(u"PLOTSTYLENAMESTR", ofGroup(1)))
        setPlotStyleName(value->getString());
    if (const PvResBufPtr value = take(u"PLOTBIT", ofGroup(280)))
        m_isPlottable = value->getInt16() != 0;
    // What is taken so far stays taken, whatever the values below hold.
    xrecord->setFromResBufChain(chain);

    // Each typed read throws InvalidResBuf for an item of another type.
    const auto any = [](const PvResBuf&) { return true; };
    if (const PvResBufPtr value = take(u"COLORACI", any))
        m_color.setColorIndex(value->getInt16());
    if (const PvResBufPtr value = take(u"COLORTRUE", any))
        m_color = PvCmColor(PvCmEntityColor::fromRawWord(static_cast<std::uint32_t>(value->getInt32())));
    if (const PvResBufPtr value = take(u"COLORNAME", any))
        m_color.setNames(value->getString());
    if (const PvResBufPtr value = take(u"MATERIAL", any))
        m_materialId = value->getObjectId(database());

    if (chain) {
        xrecord->setFromResBufChain(chain);
        return;
    }
    xrecord->erase();
    if (const auto dictionary = extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write))
        dictionary->remove(kRoundTripName);
    releaseExtensionDictionary();
}
