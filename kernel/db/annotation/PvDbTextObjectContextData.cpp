#include "kernel/db/annotation/PvDbTextObjectContextData.h"

#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbTextObjectContextData, .name = u"AcDbTextObjectContextData",
                .dxfName = u"ACDB_TEXTOBJECTCONTEXTDATA_CLASS", .appName = kCoreAppName, .version = DwgVersion::R2007,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);
PV_DEFINE_CLASS(PvDbMTextAttributeObjectContextData, .name = u"AcDbMTextAttributeObjectContextData",
                .dxfName = u"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS", .appName = kCoreAppName,
                .version = DwgVersion::R2007,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

/// What DXF writes after group 101, before the embedded data's groups.
constexpr PvStringView kEmbeddedObjectMarker = u"Embedded Object";

} // namespace

// Single-line text

void PvDbTextObjectContextData::setPosition(const PvGePoint2d& position)
{
    checkWriteAccess();
    m_position = position;
}

void PvDbTextObjectContextData::setAlignmentPoint(const PvGePoint2d& point)
{
    checkWriteAccess();
    m_alignment = point;
}

void PvDbTextObjectContextData::setHorizontalMode(std::int16_t mode)
{
    checkWriteAccess();
    m_horizontalMode = mode;
}

void PvDbTextObjectContextData::setRotation(double rotation)
{
    checkWriteAccess();
    m_rotation = rotation;
}

void PvDbTextObjectContextData::copyFrom(const PvRxObject& source)
{
    if (source.rxClass() == rxClass())
        return PvDbAnnotScaleObjectContextData::copyFrom(source);
    if (const auto* text = pvCast<PvDbText>(&source))
        copyFromText(*text);
}

void PvDbTextObjectContextData::copyFromText(const PvDbText& text)
{
    checkWriteAccess();
    m_horizontalMode = static_cast<std::int16_t>(text.horizontalMode());
    m_rotation = text.rotation();
    m_alignment = text.alignmentPointInPlane();
    m_position = text.positionInPlane();
}

void PvDbTextObjectContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readContextDwgFields(filer);
    m_horizontalMode = filer.readInt16();
    m_rotation = filer.readDouble();
    m_position = filer.readPoint2d();
    m_alignment = filer.readPoint2d();
}

void PvDbTextObjectContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeContextDwgFields(filer);
    filer.writeInt16(m_horizontalMode);
    filer.writeDouble(m_rotation);
    filer.writePoint2d(m_position);
    filer.writePoint2d(m_alignment);
}

bool PvDbTextObjectContextData::readTextGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 70: m_horizontalMode = filer.readInt16(); return true;
    case 50: m_rotation = filer.readAngle(); return true;
    case 10: m_position = filer.readPoint2d(); return true;
    case 11: m_alignment = filer.readPoint2d(); return true;
    default: return false;
    }
}

void PvDbTextObjectContextData::writeTextGroups(PvDbDxfFiler& filer) const
{
    filer.writeInt16(70, m_horizontalMode);
    filer.writeAngle(50, m_rotation);
    filer.writePoint2d(10, m_position);
    filer.writePoint2d(11, m_alignment);
}

void PvDbTextObjectContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readDxfFields(filer);
    for (const int code : filer.groups())
        readTextGroup(filer, code);
}

void PvDbTextObjectContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeDxfFields(filer);
    writeTextGroups(filer);
}

// Attributes

void PvDbMTextAttributeObjectContextData::setMTextContextData(PvDbMTextObjectContextDataPtr data)
{
    checkWriteAccess();
    m_mtext = std::move(data);
}

PvDbMTextObjectContextDataPtr PvDbMTextAttributeObjectContextData::makeEmbedded() const
{
    auto data = pvStrictCast<PvDbMTextObjectContextData>(PvDbMTextObjectContextData::classDescriptor()->create());
    if (data->scaleId().isNull())
        data->setScaleIdFromFile(scaleId());
    return data;
}

void PvDbMTextAttributeObjectContextData::copyFrom(const PvRxObject& source)
{
    if (source.rxClass() == rxClass())
        return PvDbTextObjectContextData::copyFrom(source);
    const auto* attribute = pvCast<PvDbAttribute>(&source);
    if (!attribute)
        return;
    copyFromText(*attribute);
    if (!attribute->isMultiline())
        return;
    if (!m_mtext)
        m_mtext = makeEmbedded();
    m_mtext->copyFromText(*attribute->multilineText());
}

/// The embedded data travels only when it has a context to be tied to again.
void PvDbMTextAttributeObjectContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    PvDbTextObjectContextData::readContextDwgFields(filer);
    m_mtext = nullptr;
    if (!filer.readBool())
        return;
    auto embedded = pvStrictCast<PvDbMTextObjectContextData>(PvDbMTextObjectContextData::classDescriptor()->create());
    embedded->readDwgFields(filer);
    if (embedded->scaleId().isNull())
        embedded->setScaleIdFromFile(scaleId());
    m_mtext = std::move(embedded);
}

void PvDbMTextAttributeObjectContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    PvDbTextObjectContextData::writeContextDwgFields(filer);
    const bool writesEmbedded = m_mtext && m_mtext->context();
    filer.writeBool(writesEmbedded);
    if (writesEmbedded)
        m_mtext->writeDwgFields(filer);
}

/// The embedded data's groups follow group 101 to the end of this subclass, without markers of their own; its
/// common fields are this object's.
void PvDbMTextAttributeObjectContextData::readDxfFields(PvDbDxfFiler& filer)
{
    m_mtext = nullptr;
    PvDbAnnotScaleObjectContextData::readDxfFields(filer);
    for (const int code : filer.groups()) {
        if (code == 101) {
            filer.readString();
            m_mtext = makeEmbedded();
            m_mtext->readTextDxfGroups(filer);
            break;
        }
        readTextGroup(filer, code);
    }
}

void PvDbMTextAttributeObjectContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeDxfFields(filer);
    writeTextGroups(filer);
    filer.writeBool(290, m_mtext != nullptr);
    if (!m_mtext)
        return;
    filer.writeString(101, kEmbeddedObjectMarker);
    m_mtext->writeTextDxfGroups(filer);
}
