#include "kernel/db/entities/mleaders/PvDbMLeader.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbObjectContextPE.h"
#include "kernel/db/entities/mleaders/PvMLeaderVersions.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbMLeader, .name = u"AcDbMLeader", .dxfName = u"MULTILEADER", .appName = u"ACDB_MLEADER_CLASS",
                .version = DwgVersion::R2007, .maintenanceVersion = 25,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kNoWarning, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbMLeader";

constexpr int kMinArrowheadOverrideBits = PvMinBits::Bool + PvMinBits::Id;
constexpr int kMinBlockAttributeBits = PvMinBits::Id + PvMinBits::String + PvMinBits::Int + PvMinBits::Double;

/// The groups of a block attribute's record after its group 330, in any order.
constexpr int kBlockAttributeGroups = 3;

} // namespace

PvDbMLeader::PvDbMLeader()
{
    createContextDataManager();
}

PvMLeaderProperties& PvDbMLeader::propertiesForWrite()
{
    checkWriteAccess();
    return m_properties;
}

PvDbMLeaderAnnotContext& PvDbMLeader::annotContextForWrite()
{
    checkWriteAccess();
    return m_context;
}

void PvDbMLeader::setBlockAttributes(std::vector<ML_BlockAttribute> attributes)
{
    checkWriteAccess();
    m_blockAttributes = std::move(attributes);
}

void PvDbMLeader::setAnnotativeFlag(bool annotative)
{
    checkWriteAccess();
    if (PvDbContextDataManager* manager = contextDataManager()) {
        PvDbContextDataSubManager& scales = manager->ensureSubManager(kAnnotationScalesCollection);
        if (!annotative) {
            scales.removeAllContextData(true);
        } else if (scales.isEmpty()) {
            if (!database())
                throw PvError(PvResult::NoDatabase);
            if (const PvDbAnnotationScalePtr scale = pvDbModelCannoscale(*database())) {
                if (const PvDbObjectContextDataPtr data =
                        PvDbObjectContextPE::of(*this).newContextData(*this, *scale)) {
                    scales.addContextData(*data);
                    scales.setDefaultContext(*scale);
                }
            }
        }
    }
    m_properties.enableAnnotationScale = annotative;
}

PvDbPlanarity PvDbMLeader::getPlane(PvGePlane& plane) const
{
    checkReadAccess();
    plane = getContextData().contentPlane();
    return PvDbPlanarity::Planar;
}

// DWG

void PvDbMLeader::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    PvMLeaderProperties& p = m_properties;
    const DwgVersion version = filer.version();
    if (pvMLeaderFiles2010Fields(version))
        p.classVersion = filer.readInt16();
    m_context.readDwgFields(filer);
    m_arrowheadOverrides.clear();
    m_blockAttributes.clear();
    p.styleId = filer.readHardPointerId();
    p.overrideFlags = filer.readUInt32();
    p.leaderLineType = filer.readInt16();
    p.leaderLineColor.dwgIn(filer);
    p.leaderLinetypeId = filer.readHardPointerId();
    p.leaderLineWeight = filer.readInt32();
    p.enableLanding = filer.readBool();
    p.enableDogleg = filer.readBool();
    p.doglegLength = filer.readDouble();
    p.arrowheadId = filer.readHardPointerId();
    p.arrowheadSize = filer.readDouble();
    p.contentType = filer.readInt16();
    p.textStyleId = filer.readHardPointerId();
    m_context.textLeftAttachment = filer.readInt16();
    m_context.textRightAttachment = filer.readInt16();
    p.textAngleType = filer.readInt16();
    m_context.blockConnectionType = filer.readInt16();
    p.textColor.dwgIn(filer);
    p.enableFrameText = filer.readBool();
    p.blockContentId = filer.readHardPointerId();
    p.blockContentColor.dwgIn(filer);
    p.blockContentScale = filer.readScale3d();
    p.blockContentRotation = filer.readDouble();
    p.blockConnectionType = filer.readInt16();
    p.enableAnnotationScale = filer.readBool();
    if (!pvMLeaderFiles2010Fields(version)) {
        m_arrowheadOverrides.resize(filer.readCount(kMinArrowheadOverrideBits));
        for (ML_ArrowheadOverride& item : m_arrowheadOverrides) {
            item.isDefault = filer.readBool();
            item.arrowheadId = filer.readHardPointerId();
        }
    }
    m_blockAttributes.resize(filer.readCount(kMinBlockAttributeBits));
    for (ML_BlockAttribute& item : m_blockAttributes) {
        item.attDefId = filer.readSoftPointerId();
        item.text = filer.readString();
        item.index = filer.readInt16();
        item.width = filer.readDouble();
    }
    p.textDirectionNegative = filer.readBool();
    p.ipeAlign = filer.readInt16();
    p.textAttachmentPoint = filer.readInt16();
    p.scaleFactor = filer.readDouble();
    if (pvMLeaderFiles2010Fields(version)) {
        p.textAttachmentDirection = filer.readInt16();
        m_context.textTopAttachment = filer.readInt16();
        m_context.textBottomAttachment = filer.readInt16();
    }
    if (pvMLeaderFiles2013Fields(version))
        p.extendLeaderToText = filer.readBool();
}

void PvDbMLeader::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    const PvMLeaderProperties& p = m_properties;
    const DwgVersion version = filer.version();
    if (pvMLeaderFiles2010Fields(version))
        filer.writeInt16(p.classVersion);
    m_context.writeDwgFields(filer);
    filer.writeHardPointerId(p.styleId);
    filer.writeInt32(static_cast<std::int32_t>(p.overrideFlags));
    filer.writeInt16(p.leaderLineType);
    p.leaderLineColor.dwgOut(filer);
    filer.writeHardPointerId(p.leaderLinetypeId);
    filer.writeInt32(p.leaderLineWeight);
    filer.writeBool(p.enableLanding);
    filer.writeBool(p.enableDogleg);
    filer.writeDouble(p.doglegLength);
    filer.writeHardPointerId(p.arrowheadId);
    filer.writeDouble(p.arrowheadSize);
    filer.writeInt16(p.contentType);
    filer.writeHardPointerId(p.textStyleId);
    filer.writeInt16(m_context.textLeftAttachment);
    filer.writeInt16(m_context.textRightAttachment);
    filer.writeInt16(p.textAngleType);
    filer.writeInt16(m_context.blockConnectionType);
    p.textColor.dwgOut(filer);
    filer.writeBool(p.enableFrameText);
    filer.writeHardPointerId(p.blockContentId);
    p.blockContentColor.dwgOut(filer);
    filer.writeScale3d(p.blockContentScale);
    filer.writeDouble(p.blockContentRotation);
    filer.writeInt16(p.blockConnectionType);
    filer.writeBool(p.enableAnnotationScale);
    if (!pvMLeaderFiles2010Fields(version)) {
        filer.writeCount(m_arrowheadOverrides.size());
        for (const ML_ArrowheadOverride& item : m_arrowheadOverrides) {
            filer.writeBool(item.isDefault);
            filer.writeHardPointerId(item.arrowheadId);
        }
    }
    filer.writeCount(m_blockAttributes.size());
    for (const ML_BlockAttribute& item : m_blockAttributes) {
        filer.writeSoftPointerId(item.attDefId);
        filer.writeString(item.text);
        filer.writeInt16(item.index);
        filer.writeDouble(item.width);
    }
    filer.writeBool(p.textDirectionNegative);
    filer.writeInt16(p.ipeAlign);
    filer.writeInt16(p.textAttachmentPoint);
    filer.writeDouble(p.scaleFactor);
    if (pvMLeaderFiles2010Fields(version)) {
        filer.writeInt16(p.textAttachmentDirection);
        filer.writeInt16(m_context.textTopAttachment);
        filer.writeInt16(m_context.textBottomAttachment);
    }
    if (pvMLeaderFiles2013Fields(version))
        filer.writeBool(p.extendLeaderToText);
}

// DXF

/// From the 2010 format on the subclass opens with the record's version; the context block follows, then the
/// entity's own values in any order. InvalidInput for a 2010 subclass without its version or a context block that
/// opens with anything but 300 or 40.
void PvDbMLeader::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        return;
    if (pvMLeaderFiles2010Fields(filer.version())) {
        if (filer.atEndOfSubclass() || filer.nextItem() != 270)
            throw PvError(PvResult::InvalidInput);
        m_properties.classVersion = filer.readInt16();
    }
    m_context.readDxfFields(filer, false);
    m_arrowheadOverrides.clear();
    m_blockAttributes.clear();
    for (const int code : filer.groups())
        readDxfGroup(filer, code);
}

void PvDbMLeader::readDxfGroup(PvDbDxfFiler& filer, int code)
{
    PvMLeaderProperties& p = m_properties;
    switch (code) {
    case 340: p.styleId = filer.readObjectId(); break;
    case 90: p.overrideFlags = filer.readUInt32(); break;
    case 170: p.leaderLineType = static_cast<std::int16_t>(filer.readUInt16()); break;
    case 91: p.leaderLineColor = PvCmEntityColor::fromRawWord(filer.readUInt32()); break;
    case 341: p.leaderLinetypeId = filer.readObjectId(); break;
    case 171: p.leaderLineWeight = filer.readInt16(); break;
    case 290: p.enableLanding = filer.readBool(); break;
    case 291: p.enableDogleg = filer.readBool(); break;
    case 41: p.doglegLength = filer.readDouble(); break;
    case 342: p.arrowheadId = filer.readObjectId(); break;
    case 42: p.arrowheadSize = filer.readDouble(); break;
    case 172: p.contentType = static_cast<std::int16_t>(filer.readUInt16()); break;
    case 343: p.textStyleId = filer.readObjectId(); break;
    case 173: m_context.textLeftAttachment = static_cast<std::int16_t>(filer.readUInt16()); break;
    case 95: m_context.textRightAttachment = static_cast<std::int16_t>(filer.readUInt32()); break;
    case 174: p.textAngleType = static_cast<std::int16_t>(filer.readUInt16()); break;
    case 175: m_context.blockConnectionType = static_cast<std::int16_t>(filer.readUInt16()); break;
    case 92: p.textColor = PvCmEntityColor::fromRawWord(filer.readUInt32()); break;
    case 292: p.enableFrameText = filer.readBool(); break;
    case 344: p.blockContentId = filer.readObjectId(); break;
    case 93: p.blockContentColor = PvCmEntityColor::fromRawWord(filer.readUInt32()); break;
    case 10: p.blockContentScale = filer.readScale3d(); break;
    case 43: p.blockContentRotation = filer.readDouble(); break;
    case 176: p.blockConnectionType = static_cast<std::int16_t>(filer.readUInt16()); break;
    case 293: p.enableAnnotationScale = filer.readBool(); break;
    case 94: m_arrowheadOverrides.push_back({.isDefault = filer.readBool()}); break;
    case 345:
        // An id before any flag has no override to go to.
        if (m_arrowheadOverrides.empty())
            filer.readObjectId();
        else
            m_arrowheadOverrides.back().arrowheadId = filer.readObjectId();
        break;
    case 330: readDxfBlockAttribute(filer); break;
    case 294: p.textDirectionNegative = filer.readBool(); break;
    case 178: p.ipeAlign = static_cast<std::int16_t>(filer.readUInt16()); break;
    case 179: p.textAttachmentPoint = static_cast<std::int16_t>(filer.readUInt16()); break;
    case 45: p.scaleFactor = filer.readDouble(); break;
    case 271: p.textAttachmentDirection = filer.readInt16(); break;
    case 272: m_context.textBottomAttachment = filer.readInt16(); break;
    case 273: m_context.textTopAttachment = filer.readInt16(); break;
    case 295: p.extendLeaderToText = filer.readBool(); break;
    default: break;
    }
}

/// The definition's id, then its index, width and text in any order; other groups among them count for nothing.
void PvDbMLeader::readDxfBlockAttribute(PvDbDxfFiler& filer)
{
    ML_BlockAttribute& item = m_blockAttributes.emplace_back();
    item.attDefId = filer.readObjectId();
    int met = 0;
    while (met < kBlockAttributeGroups && !filer.atEndOfSubclass()) {
        switch (filer.nextItem()) {
        case 44:
            item.width = filer.readDouble();
            ++met;
            break;
        case 177:
            item.index = filer.readInt16();
            ++met;
            break;
        case 302:
            item.text = filer.readString();
            ++met;
            break;
        default: break;
        }
    }
}

void PvDbMLeader::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    const PvMLeaderProperties& p = m_properties;
    const DwgVersion version = filer.version();
    if (pvMLeaderFiles2010Fields(version))
        filer.writeInt16(270, p.classVersion);
    m_context.writeDxfFields(filer, false);
    filer.writeObjectId(340, p.styleId);
    filer.writeUInt32(90, p.overrideFlags);
    filer.writeInt16(170, p.leaderLineType);
    filer.writeUInt32(91, p.leaderLineColor.color());
    filer.writeObjectId(341, p.leaderLinetypeId);
    filer.writeInt16(171, static_cast<std::int16_t>(p.leaderLineWeight));
    filer.writeBool(290, p.enableLanding);
    filer.writeBool(291, p.enableDogleg);
    filer.writeDouble(41, p.doglegLength);
    filer.writeObjectIdOpt(342, p.arrowheadId);
    filer.writeDoubleOpt(42, p.arrowheadSize);
    filer.writeInt16(172, p.contentType);
    filer.writeObjectId(343, p.textStyleId);
    filer.writeInt16(173, m_context.textLeftAttachment);
    filer.writeInt32(95, m_context.textRightAttachment);
    filer.writeInt16(174, p.textAngleType);
    filer.writeInt16(175, m_context.blockConnectionType);
    filer.writeUInt32(92, p.textColor.color());
    filer.writeBool(292, p.enableFrameText);
    filer.writeObjectIdOpt(344, p.blockContentId);
    filer.writeUInt32(93, p.blockContentColor.color());
    filer.writeScale3d(10, p.blockContentScale);
    filer.writeDouble(43, p.blockContentRotation);
    filer.writeInt16(176, p.blockConnectionType);
    filer.writeBool(293, p.enableAnnotationScale);
    for (const ML_ArrowheadOverride& item : m_arrowheadOverrides) {
        filer.writeBool(94, item.isDefault);
        filer.writeObjectId(345, item.arrowheadId);
    }
    for (const ML_BlockAttribute& item : m_blockAttributes) {
        filer.writeObjectId(330, item.attDefId);
        filer.writeInt16(177, item.index);
        filer.writeDouble(44, item.width);
        filer.writeString(302, item.text);
    }
    filer.writeBool(294, p.textDirectionNegative);
    filer.writeInt16(178, p.ipeAlign);
    filer.writeInt16(179, p.textAttachmentPoint);
    filer.writeDouble(45, p.scaleFactor);
    if (pvMLeaderFiles2010Fields(version)) {
        filer.writeInt16(271, p.textAttachmentDirection);
        filer.writeInt16(272, m_context.textBottomAttachment);
        filer.writeInt16(273, m_context.textTopAttachment);
    }
    if (pvMLeaderFiles2013Fields(version))
        filer.writeBool(295, p.extendLeaderToText);
}
