#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/mleaders/PvMLeaderVersions.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbStyleName.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbMLeaderStyle, .name = u"AcDbMLeaderStyle", .dxfName = u"MLEADERSTYLE",
                .appName = u"ACDB_MLEADERSTYLE_CLASS", .version = DwgVersion::R2007, .maintenanceVersion = 25,
                .proxyFlags = 4095, .customFlags = PvRxClassFlag::kStandard);

namespace {

/// Extended data whose 1070 value 2 says that the style files the text angle type and the always-left flag.
constexpr PvStringView kVersionApp = u"ACAD_MLEADERVER";
constexpr std::int16_t kVersionWithOptionalFields = 2;
/// The first maintenance release of the 2007 format whose styles file the optional fields.
constexpr int kFirstReleaseWithOptionalFields = 22;

constexpr PvStringView kRoundTrip2010 = u"ACAD_ROUNDTRIP_2010_MLEADER_STYLE";
constexpr PvStringView kRoundTrip2012 = u"ACAD_ROUNDTRIP_2012_MLEADER_STYLE";

/// Palette indexes, with ByBlock (0) and ByLayer (256).
constexpr int kFirstColorIndex = 0;
constexpr int kLastColorIndex = 256;

bool isInPalette(PvCmEntityColor color)
{
    return !color.isByAci() || (color.colorIndex() >= kFirstColorIndex && color.colorIndex() <= kLastColorIndex);
}

/// DXF keeps a colour as its packed word. Only the methods that a style can hold are taken; others mean ByLayer.
PvCmColor colorFromDxf(std::uint32_t word)
{
    using Method = PvCmEntityColor::Method;
    const auto method = static_cast<std::uint8_t>(word >> 24);
    const bool isStyleMethod =
        method >= static_cast<std::uint8_t>(Method::ByLayer) && method <= static_cast<std::uint8_t>(Method::None) &&
        method != static_cast<std::uint8_t>(Method::ByPen) && method != static_cast<std::uint8_t>(Method::LayerOff) &&
        method != static_cast<std::uint8_t>(Method::ByDgnIndex);
    PvCmColor color(Method::ByLayer);
    if (!isStyleMethod)
        return color;
    // An index outside the palette is kept as it is, for the audit to repair.
    if (const PvCmEntityColor raw = PvCmEntityColor::fromRawWord(word); !isInPalette(raw))
        return PvCmColor(raw);
    color.setColor(word);
    return color;
}

} // namespace

// Properties

PvMLeaderStyleProperties PvMLeaderStyleProperties::defaults(bool isMetric)
{
    PvMLeaderStyleProperties values;
    if (isMetric) {
        values.landingGap = 2.0;
        values.doglegLength = 8.0;
        values.arrowSize = 4.0;
        values.textHeight = 4.0;
        values.alignSpace = 4.0;
        values.breakGapSize = 3.75;
    }
    return values;
}

PvString PvDbMLeaderStyle::name() const
{
    return pvDbStyleName(*this);
}

void PvDbMLeaderStyle::setName(PvStringView name)
{
    if (name.empty() || !PvDbTableStyle::isValidStyleName(name, database()))
        throw PvError(PvResult::InvalidInput);
    pvDbRenameStyle(*this, name);
}

void PvDbMLeaderStyle::setBitFlags(std::int32_t flags)
{
    checkWriteAccess();
    m_bitFlags = flags;
}

void PvDbMLeaderStyle::setDatabaseDefaults(PvDbDatabase* database)
{
    if (!database)
        database = this->database();
    if (!database)
        throw PvError(PvResult::NoDatabase);
    checkWriteAccess();
    const PvDbHeader& header = database->header();
    PvMLeaderStyleProperties values = PvMLeaderStyleProperties::defaults(header.getMEASUREMENT() != 0);
    values.textStyleId = header.getTEXTSTYLE();
    values.leaderLinetypeId = header.getCELTYPE();
    // The default contents stay, as the description does.
    values.defaultText = std::move(m_properties.defaultText);
    m_properties = std::move(values);
    m_bitFlags = 0;
}

PvDbObjectId PvDbMLeaderStyle::addToDatabase(PvDbDatabase& database, PvStringView name)
{
    return pvDbAddStyle(*this, database.getMLeaderStyleDictionaryId(true), name);
}

void PvDbMLeaderStyle::setDescription(const PvString& text)
{
    checkWriteAccess();
    m_description = text;
}

std::int16_t& PvDbMLeaderStyle::attachmentFrom(LeaderDirection direction)
{
    switch (direction) {
    case LeaderDirection::Left: return m_properties.leftTextAttachment;
    case LeaderDirection::Right: return m_properties.rightTextAttachment;
    case LeaderDirection::Top: return m_properties.topTextAttachment;
    case LeaderDirection::Bottom: return m_properties.bottomTextAttachment;
    }
    throw PvError(PvResult::InvalidInput);
}

std::int16_t PvDbMLeaderStyle::textAttachment(LeaderDirection direction) const
{
    checkReadAccess();
    return const_cast<PvDbMLeaderStyle*>(this)->attachmentFrom(direction);
}

void PvDbMLeaderStyle::setTextAttachment(std::int16_t attachment, LeaderDirection direction)
{
    checkWriteAccess();
    attachmentFrom(direction) = attachment;
}

void PvDbMLeaderStyle::setProperties(const PvMLeaderStyleProperties& properties)
{
    checkWriteAccess();
    m_properties = properties;
}

// DWG

bool PvDbMLeaderStyle::hasOptionalDwgFields(const PvDbDwgFiler& filer) const
{
    if (pvMLeaderFiles2010Fields(filer.version()))
        return true;
    if (filer.version() == DwgVersion::R2007 && filer.maintenanceRelease() >= kFirstReleaseWithOptionalFields)
        return true;
    return static_cast<bool>(xData(kVersionApp));
}

void PvDbMLeaderStyle::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    PvMLeaderStyleProperties& p = m_properties;
    const DwgVersion version = filer.version();
    if (pvMLeaderFiles2010Fields(version))
        m_headerValue = filer.readInt16();
    const bool hasOptional = hasOptionalDwgFields(filer);
    p.contentType = filer.readInt16();
    p.leaderDrawOrder = filer.readInt16();
    p.leaderLineDrawOrder = filer.readInt16();
    p.maxLeaderPoints = filer.readInt32();
    p.firstSegmentAngle = filer.readDouble();
    p.secondSegmentAngle = filer.readDouble();
    p.leaderLineType = filer.readInt16();
    p.leaderLineColor.dwgIn(filer);
    p.leaderLinetypeId = filer.readHardPointerId();
    p.leaderLineweight = filer.readInt32();
    p.landingEnabled = filer.readBool();
    p.landingGap = filer.readDouble();
    p.doglegEnabled = filer.readBool();
    p.doglegLength = filer.readDouble();
    m_description = filer.readString();
    p.arrowSymbolId = filer.readHardPointerId();
    p.arrowSize = filer.readDouble();
    p.defaultText = filer.readString();
    p.textStyleId = filer.readHardPointerId();
    p.leftTextAttachment = filer.readInt16();
    p.rightTextAttachment = filer.readInt16();
    if (hasOptional)
        p.textAngleType = filer.readInt16();
    p.textAlignmentType = filer.readInt16();
    p.textColor.dwgIn(filer);
    p.textHeight = filer.readDouble();
    p.frameText = filer.readBool();
    if (hasOptional)
        p.textAlignAlwaysLeft = filer.readBool();
    p.alignSpace = filer.readDouble();
    p.blockId = filer.readHardPointerId();
    p.blockColor.dwgIn(filer);
    p.blockScale.sx = filer.readDouble();
    p.blockScale.sy = filer.readDouble();
    p.blockScale.sz = filer.readDouble();
    p.blockScaleEnabled = filer.readBool();
    p.blockRotation = filer.readDouble();
    p.blockRotationEnabled = filer.readBool();
    p.blockConnectionType = filer.readInt16();
    p.scale = filer.readDouble();
    // DWG files the annotative flag first, as the DXF twins of real drawings show.
    p.annotative = filer.readBool();
    p.overwritePropertyValue = filer.readBool();
    p.breakGapSize = filer.readDouble();
    if (pvMLeaderFiles2010Fields(version)) {
        p.textAttachmentDirection = filer.readInt16();
        p.topTextAttachment = filer.readInt16();
        p.bottomTextAttachment = filer.readInt16();
    }
    if (pvMLeaderFiles2013Fields(version))
        p.flag298 = filer.readBool();
}

void PvDbMLeaderStyle::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    const PvMLeaderStyleProperties& p = m_properties;
    const DwgVersion version = filer.version();
    if (pvMLeaderFiles2010Fields(version))
        filer.writeInt16(m_headerValue);
    // The record that a reader of this version expects: without the optional fields, where it reads none.
    const bool hasOptional = hasOptionalDwgFields(filer);
    filer.writeInt16(p.contentType);
    filer.writeInt16(p.leaderDrawOrder);
    filer.writeInt16(p.leaderLineDrawOrder);
    filer.writeInt32(p.maxLeaderPoints);
    filer.writeDouble(p.firstSegmentAngle);
    filer.writeDouble(p.secondSegmentAngle);
    filer.writeInt16(p.leaderLineType);
    p.leaderLineColor.dwgOut(filer);
    filer.writeHardPointerId(p.leaderLinetypeId);
    filer.writeInt32(p.leaderLineweight);
    filer.writeBool(p.landingEnabled);
    filer.writeDouble(p.landingGap);
    filer.writeBool(p.doglegEnabled);
    filer.writeDouble(p.doglegLength);
    filer.writeString(m_description);
    filer.writeHardPointerId(p.arrowSymbolId);
    filer.writeDouble(p.arrowSize);
    filer.writeString(p.defaultText);
    filer.writeHardPointerId(p.textStyleId);
    filer.writeInt16(p.leftTextAttachment);
    filer.writeInt16(p.rightTextAttachment);
    if (hasOptional)
        filer.writeInt16(p.textAngleType);
    filer.writeInt16(p.textAlignmentType);
    p.textColor.dwgOut(filer);
    filer.writeDouble(p.textHeight);
    filer.writeBool(p.frameText);
    if (hasOptional)
        filer.writeBool(p.textAlignAlwaysLeft);
    filer.writeDouble(p.alignSpace);
    filer.writeHardPointerId(p.blockId);
    p.blockColor.dwgOut(filer);
    filer.writeDouble(p.blockScale.sx);
    filer.writeDouble(p.blockScale.sy);
    filer.writeDouble(p.blockScale.sz);
    filer.writeBool(p.blockScaleEnabled);
    filer.writeDouble(p.blockRotation);
    filer.writeBool(p.blockRotationEnabled);
    filer.writeInt16(p.blockConnectionType);
    filer.writeDouble(p.scale);
    filer.writeBool(p.annotative);
    filer.writeBool(p.overwritePropertyValue);
    filer.writeDouble(p.breakGapSize);
    if (pvMLeaderFiles2010Fields(version)) {
        filer.writeInt16(p.textAttachmentDirection);
        filer.writeInt16(p.topTextAttachment);
        filer.writeInt16(p.bottomTextAttachment);
    }
    if (pvMLeaderFiles2013Fields(version))
        filer.writeBool(p.flag298);
}

// DXF

void PvDbMLeaderStyle::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    PvMLeaderStyleProperties& p = m_properties;
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 179: m_headerValue = filer.readInt16(); break;
        case 170: p.contentType = static_cast<std::int16_t>(filer.readUInt16()); break;
        case 171: p.leaderDrawOrder = filer.readInt16(); break;
        case 172: p.leaderLineDrawOrder = filer.readInt16(); break;
        case 90: p.maxLeaderPoints = filer.readInt32(); break;
        case 40: p.firstSegmentAngle = filer.readDouble(); break;
        case 41: p.secondSegmentAngle = filer.readDouble(); break;
        case 173: p.leaderLineType = filer.readInt16(); break;
        case 91: p.leaderLineColor = colorFromDxf(filer.readUInt32()); break;
        case 340: p.leaderLinetypeId = filer.readObjectId(); break;
        case 92: p.leaderLineweight = filer.readInt32(); break;
        case 290: p.landingEnabled = filer.readInt16() != 0; break;
        case 42: p.landingGap = filer.readDouble(); break;
        case 291: p.doglegEnabled = filer.readInt16() != 0; break;
        case 43: p.doglegLength = filer.readDouble(); break;
        case 3: m_description = filer.readString(); break;
        case 341: p.arrowSymbolId = filer.readObjectId(); break;
        case 44: p.arrowSize = filer.readDouble(); break;
        case 300: p.defaultText = filer.readString(); break;
        case 342: p.textStyleId = filer.readObjectId(); break;
        case 174: p.leftTextAttachment = static_cast<std::int16_t>(filer.readUInt16()); break;
        case 178: p.rightTextAttachment = static_cast<std::int16_t>(filer.readUInt16()); break;
        case 175: p.textAngleType = static_cast<std::int16_t>(filer.readUInt16()); break;
        case 176: p.textAlignmentType = filer.readInt16(); break;
        case 93: p.textColor = colorFromDxf(filer.readUInt32()); break;
        case 45: p.textHeight = filer.readDouble(); break;
        case 292: p.frameText = filer.readInt16() != 0; break;
        case 297: p.textAlignAlwaysLeft = filer.readInt16() != 0; break;
        case 46: p.alignSpace = filer.readDouble(); break;
        case 343: p.blockId = filer.readObjectId(); break;
        case 94: p.blockColor = colorFromDxf(filer.readUInt32()); break;
        case 47: p.blockScale.sx = filer.readDouble(); break;
        case 49: p.blockScale.sy = filer.readDouble(); break;
        case 140: p.blockScale.sz = filer.readDouble(); break;
        case 293: p.blockScaleEnabled = filer.readInt16() != 0; break;
        case 141: p.blockRotation = filer.readDouble(); break;
        case 294: p.blockRotationEnabled = filer.readInt16() != 0; break;
        case 177: p.blockConnectionType = filer.readInt16(); break;
        case 142: p.scale = filer.readDouble(); break;
        case 295: p.overwritePropertyValue = filer.readInt16() != 0; break;
        case 296: p.annotative = filer.readInt16() != 0; break;
        case 143: p.breakGapSize = filer.readDouble(); break;
        case 271: p.textAttachmentDirection = filer.readInt16(); break;
        case 272: p.bottomTextAttachment = filer.readInt16(); break;
        case 273: p.topTextAttachment = filer.readInt16(); break;
        case 298: p.flag298 = filer.readInt16() != 0; break;
        default: break;
        }
    }
}

void PvDbMLeaderStyle::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    const PvMLeaderStyleProperties& p = m_properties;
    const DwgVersion version = filer.version();
    filer.writeSubclassName(s_class.name());
    if (pvMLeaderFiles2010Fields(version))
        filer.writeInt16(179, m_headerValue);
    filer.writeUInt16(170, static_cast<std::uint16_t>(p.contentType));
    filer.writeInt16(171, p.leaderDrawOrder);
    filer.writeInt16(172, p.leaderLineDrawOrder);
    filer.writeInt32(90, p.maxLeaderPoints);
    filer.writeDouble(40, p.firstSegmentAngle);
    filer.writeDouble(41, p.secondSegmentAngle);
    filer.writeInt16(173, p.leaderLineType);
    filer.writeUInt32(91, p.leaderLineColor.color());
    filer.writeObjectId(340, p.leaderLinetypeId);
    filer.writeInt32(92, p.leaderLineweight);
    filer.writeBool(290, p.landingEnabled);
    filer.writeDouble(42, p.landingGap);
    filer.writeBool(291, p.doglegEnabled);
    filer.writeDouble(43, p.doglegLength);
    filer.writeString(3, m_description);
    filer.writeObjectId(341, p.arrowSymbolId);
    filer.writeDouble(44, p.arrowSize);
    filer.writeString(300, p.defaultText);
    filer.writeObjectId(342, p.textStyleId);
    filer.writeInt16(174, p.leftTextAttachment);
    filer.writeInt16(178, p.rightTextAttachment);
    filer.writeInt16(175, p.textAngleType);
    filer.writeInt16(176, p.textAlignmentType);
    filer.writeUInt32(93, p.textColor.color());
    filer.writeDouble(45, p.textHeight);
    filer.writeBool(292, p.frameText);
    filer.writeBool(297, p.textAlignAlwaysLeft);
    filer.writeDouble(46, p.alignSpace);
    filer.writeObjectId(343, p.blockId);
    filer.writeUInt32(94, p.blockColor.color());
    filer.writeDouble(47, p.blockScale.sx);
    filer.writeDouble(49, p.blockScale.sy);
    filer.writeDouble(140, p.blockScale.sz);
    filer.writeBool(293, p.blockScaleEnabled);
    filer.writeDouble(141, p.blockRotation);
    filer.writeBool(294, p.blockRotationEnabled);
    filer.writeInt16(177, p.blockConnectionType);
    filer.writeDouble(142, p.scale);
    filer.writeBool(295, p.overwritePropertyValue);
    filer.writeBool(296, p.annotative);
    filer.writeDouble(143, p.breakGapSize);
    if (pvMLeaderFiles2010Fields(version)) {
        filer.writeInt16(271, p.textAttachmentDirection);
        filer.writeInt16(272, p.bottomTextAttachment);
        filer.writeInt16(273, p.topTextAttachment);
    }
    if (pvMLeaderFiles2013Fields(version))
        filer.writeBool(298, p.flag298);
}

// Text content

void PvDbMLeaderStyle::takeDefaultsFromMText(const PvDbMText& text)
{
    checkWriteAccess();
    m_properties.leftTextAttachment = static_cast<std::int16_t>(text.attachment());
    m_properties.textStyleId = text.textStyle();
    m_properties.textColor = text.color();
    m_properties.textHeight = text.textHeight();
    m_properties.defaultText = text.contents();
}

PvSmartPtr<PvDbMText> PvDbMLeaderStyle::makeDefaultMText() const
{
    const PvMLeaderStyleProperties& p = properties();
    const auto text = pvCreate<PvDbMText>();
    // A style read from a file may hold what a text cannot take: the text keeps its own value then.
    if (p.leftTextAttachment >= 1 && p.leftTextAttachment <= 9)
        text->setAttachment(static_cast<PvDbMText::Attachment>(p.leftTextAttachment));
    text->setTextStyle(p.textStyleId);
    text->setColor(p.textColor);
    if (p.textHeight > 0.0)
        text->setTextHeight(p.textHeight);
    text->setContents(p.defaultText);
    return text;
}

// Saving to older versions

PvDbObject::Replacement PvDbMLeaderStyle::replacementForSave(const PvDbConversion& to)
{
    const bool keepsProxy = to.format == PvDbFileType::Dxf && to.version > DwgVersion::R12 &&
                            to.version <= DwgVersion::R14 && database()->savesRoundTrip();
    if (!keepsProxy)
        return {};
    return {.object = pvCreateProxyReplacement(*this, to.version)};
}

void PvDbMLeaderStyle::doDecomposeForSave(const PvDbConversion& to)
{
    const bool savesRoundTrip = database()->savesRoundTrip();
    if (to.version <= DwgVersion::R12 || (to.version <= DwgVersion::R14 && !savesRoundTrip)) {
        erase();
        return;
    }
    if (to.version > DwgVersion::R14 && savesRoundTrip)
        writeRoundTripRecord(to.version);
}

/// Only what differs from a new style's values goes into the record; nothing at all leaves no record.
void PvDbMLeaderStyle::writeRoundTripRecord(DwgVersion version)
{
    const PvMLeaderStyleProperties& p = m_properties;
    const PvMLeaderStyleProperties defaults;
    PvResBufChain chain;
    if (!pvMLeaderFiles2013Fields(version) && p.flag298)
        chain.append(102, PvString(kRoundTrip2012)).append(298, true);
    if (!pvMLeaderFiles2010Fields(version)) {
        PvResBufChain section;
        if (p.textAttachmentDirection != defaults.textAttachmentDirection)
            section.append(272, p.textAttachmentDirection);
        if (p.bottomTextAttachment != defaults.bottomTextAttachment)
            section.append(273, p.bottomTextAttachment);
        if (p.topTextAttachment != defaults.topTextAttachment)
            section.append(274, p.topTextAttachment);
        if (section.head())
            chain.append(102, PvString(kRoundTrip2010)).append(section.head());
    }
    if (chain.head())
        createXrecord(kRoundTripRecordKey)->setFromResBufChain(chain.head());
}

// After a load

void PvDbMLeaderStyle::doClose()
{
    if (isDBRO() && isNewObject() && !isErased() && !database()->isDatabaseLoading())
        pvMLeaderVersionXData(*this);
    PvDbObject::doClose();
}

void pvMLeaderVersionXData(PvDbObject& object)
{
    if (const PvResBufPtr stamp = object.xData(kVersionApp)) {
        const PvResBufPtr& value = stamp->next();
        if (value && value->restype() == 1070 && value->getInt16() == 1) {
            value->setInt16(kVersionWithOptionalFields);
            object.setXData(stamp);
        }
        return;
    }
    PvDbDatabase* db = object.database();
    if (!db)
        return;
    pvDbNewRegApp(*db, PvString(kVersionApp));
    const PvResBufPtr stamp = PvResBuf::create(1001, PvString(kVersionApp));
    stamp->setNext(PvResBuf::create(1070, kVersionWithOptionalFields));
    object.setXData(stamp);
}

PvDbObjectId pvDbCurrentMLeaderStyle(PvDbDatabase& database)
{
    PvDbHeader& header = database.header();
    if (const PvDbObjectId current = header.getCMLEADERSTYLE(); !current.isNull())
        return current;
    const auto styles = database.getMLeaderStyleDictionaryId(true).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    PvDbObjectId chosen;
    if (styles->numEntries() == 0) {
        const auto style = pvCreate<PvDbMLeaderStyle>();
        style->setDatabaseDefaults(&database);
        chosen = style->addToDatabase(database, PvDbSymbolName::kStandard);
    } else {
        chosen = styles->entries(PvDbDictionary::Order::ByInsertion).front().id;
    }
    header.setCMLEADERSTYLE(chosen);
    return chosen;
}

void PvDbMLeaderStyle::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    pvMLeaderVersionXData(*this);
    PvDbRoundTripReader reader{*this};
    if (!reader)
        return;
    PvMLeaderStyleProperties& p = m_properties;
    reader.read(kRoundTrip2010, [&](PvResBufCursor& items) {
        while (items.peek() && !items.nextIs(102)) {
            const PvResBuf& item = items.take();
            switch (item.restype()) {
            case 272: p.textAttachmentDirection = item.getInt16(); break;
            case 273: p.bottomTextAttachment = item.getInt16(); break;
            case 274: p.topTextAttachment = item.getInt16(); break;
            default: throw PvError(PvResult::InvalidResBuf);
            }
        }
    });
    reader.readValue(kRoundTrip2012, p.flag298);
    reader.finish();
}

// Audit

/// Colour indexes outside the palette are errors; a new style's ByBlock replaces them.
void PvDbMLeaderStyle::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    const PvString name = pvDbObjectName(this);
    const bool fixes = info.fixErrors();
    int errors = 0;
    PvMLeaderStyleProperties& p = m_properties;
    for (PvCmColor* color : {&p.textColor, &p.leaderLineColor, &p.blockColor}) {
        if (isInPalette(color->entityColor()))
            continue;
        info.printError(name, u"Color value", {}, {});
        ++errors;
        if (fixes) {
            checkWriteAccess();
            *color = PvCmColor(PvCmEntityColor::Method::ByBlock);
        }
    }
    constexpr std::int32_t kRepairedLeaderPoints = 2;
    if (p.maxLeaderPoints < 0 || p.maxLeaderPoints > kMaxLeaderPoints) {
        info.printError(name, pvFormat(u"Segments amount %d", p.maxLeaderPoints),
                        pvFormat(u"Not %d..%d", 0, kMaxLeaderPoints), pvFormat(u"Set to %d", kRepairedLeaderPoints));
        ++errors;
        if (fixes) {
            checkWriteAccess();
            p.maxLeaderPoints = kRepairedLeaderPoints;
        }
    }
    if (errors == 0)
        return;
    info.errorsFound(errors);
    if (fixes)
        info.errorsFixed(errors);
}
