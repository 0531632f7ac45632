// The DWG and DXF forms of PvDbViewport.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/layout/viewports/PvDbViewport.h"

namespace {

PvDbReferenceType frozenLayerReference(const PvDbFiler& filer)
{
    return filer.version() <= DwgVersion::R2000 ? PvDbReferenceType::HardPointer : PvDbReferenceType::SoftPointer;
}

} // namespace

bool PvDbViewport::isInActivePaperSpace() const
{
    // The records of old DXF files name no owner; theirs is the only paper space there is.
    if (!ownerId())
        return isFiledInPaperSpace();
    const PvDbDatabase* drawing = database();
    return drawing && ownerId() == drawing->getPaperSpaceId();
}

// DWG

void PvDbViewport::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_centerPoint = filer.readPoint3d();
    m_width = filer.readDouble();
    m_height = filer.readDouble();
    m_frozenLayers.clear();
    if (filer.version() <= DwgVersion::R14) {
        m_vxTableRecordId = filer.readHardPointerId();
        return readDwgGsView(filer);
    }

    readDwgView(filer);
    readDwgFrozenLayers(filer);
    m_clipEntityId = filer.readHardPointerId();
    if (filer.version() <= DwgVersion::R2000)
        m_vxTableRecordId = filer.readHardPointerId();
    m_status = PvFlags<Status>::fromBits(filer.readUInt32());
    m_plotStyleSheet = filer.readString();
    m_view.setRenderMode(filer.readUInt8());
    m_ucsIconFlag = filer.readBool();
    m_ucsPerViewport = filer.readBool();
    m_view.ucs.readDwgFields(filer);
    if (filer.version() > DwgVersion::R2000)
        m_shadePlotMode = filer.readInt16();
    if (filer.version() > DwgVersion::R2004) {
        m_view.backgroundId = filer.readSoftPointerId();
        m_view.visualStyleId = filer.readHardPointerId();
        m_shadePlotId = filer.readSoftPointerId();
    }
    m_view.readDwgLighting(filer);
    readDwgGsView(filer);
}

void PvDbViewport::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writePoint3d(m_centerPoint);
    filer.writeDouble(m_width);
    filer.writeDouble(m_height);
    if (filer.version() > DwgVersion::R14) {
        writeDwgView(filer);
        writeDwgFrozenLayers(filer);
        filer.writeHardPointerId(m_clipEntityId);
    }
    if (filer.version() <= DwgVersion::R2000)
        filer.writeHardPointerId(isInActivePaperSpace() ? m_vxTableRecordId : PvDbObjectId());
    if (filer.version() > DwgVersion::R14) {
        filer.writeUInt32(m_status.bits());
        filer.writeString(m_plotStyleSheet);
        filer.writeUInt8(static_cast<std::uint8_t>(m_view.renderMode));
        filer.writeBool(m_ucsIconFlag);
        filer.writeBool(m_ucsPerViewport);
        m_view.ucs.writeDwgFields(filer);
    }
    if (filer.version() > DwgVersion::R2000)
        filer.writeInt16(m_shadePlotMode);
    if (filer.version() > DwgVersion::R2004) {
        filer.writeSoftPointerId(m_view.backgroundId);
        filer.writeHardPointerId(m_view.visualStyleId);
        filer.writeSoftPointerId(m_shadePlotId);
    }
    m_view.writeDwgLighting(filer);
    if (filer.filerType() == PvDbFiler::kPageFiler)
        filer.writeInMemoryPointer(m_gsView);
}

/// A viewport that is paged out and back in is shown by the view that showed it.
void PvDbViewport::readDwgGsView(PvDbDwgFiler& filer)
{
    if (filer.filerType() == PvDbFiler::kPageFiler)
        m_gsView = static_cast<PvGsView*>(filer.readInMemoryPointer());
}

void PvDbViewport::readDwgView(PvDbDwgFiler& filer)
{
    const bool hasSnapPlacement = filer.version() != DwgVersion::R2007Beta;
    m_view.viewTarget = filer.readPoint3d();
    m_view.viewDirection = filer.readVector3d();
    m_view.twistAngle = filer.readDouble();
    m_view.viewHeight = filer.readDouble();
    m_view.lensLength = filer.readDouble();
    m_view.frontClipDistance = filer.readDouble();
    m_view.backClipDistance = filer.readDouble();
    if (hasSnapPlacement)
        m_aids.snapAngle = filer.readDouble();
    m_view.viewCenter = filer.readPoint2d();
    if (hasSnapPlacement)
        m_aids.snapBase = filer.readPoint2d();
    m_aids.snapIncrement = filer.readVector2d();
    m_aids.gridIncrement = filer.readVector2d();
    m_aids.circleSides = filer.readInt16();
    if (filer.version() > DwgVersion::R2004)
        m_view.gridMajor = filer.readInt16();
}

void PvDbViewport::writeDwgView(PvDbDwgFiler& filer) const
{
    const bool hasSnapPlacement = filer.version() != DwgVersion::R2007Beta;
    filer.writePoint3d(m_view.viewTarget);
    filer.writeVector3d(m_view.viewDirection);
    filer.writeDouble(m_view.twistAngle);
    filer.writeDouble(m_view.viewHeight);
    filer.writeDouble(m_view.lensLength);
    filer.writeDouble(m_view.frontClipDistance);
    filer.writeDouble(m_view.backClipDistance);
    if (hasSnapPlacement)
        filer.writeDouble(m_aids.snapAngle);
    filer.writePoint2d(m_view.viewCenter);
    if (hasSnapPlacement)
        filer.writePoint2d(m_aids.snapBase);
    filer.writeVector2d(m_aids.snapIncrement);
    filer.writeVector2d(m_aids.gridIncrement);
    filer.writeInt16(m_aids.circleSides);
    if (filer.version() > DwgVersion::R2004)
        filer.writeInt16(m_view.gridMajor);
}

void PvDbViewport::readDwgFrozenLayers(PvDbDwgFiler& filer)
{
    for (std::size_t count = filer.readCount(PvMinBits::Id); count > 0; --count) {
        if (const PvDbObjectId id = filer.readId(frozenLayerReference(filer)); id || !filer.isFileFiler())
            m_frozenLayers.push_back(id);
    }
}

void PvDbViewport::writeDwgFrozenLayers(PvDbDwgFiler& filer) const
{
    const PvDbObjectIdArray ids = filer.isFileFiler() ? getFrozenLayerList() : m_frozenLayers;
    filer.writeCount(ids.size());
    for (const PvDbObjectId id : ids)
        filer.writeId(frozenLayerReference(filer), id);
}

// DXF

void PvDbViewport::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    m_frozenLayers.clear();
    m_dxfNumbers = {.isIdMissing = true};
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 1: m_plotStyleSheet = filer.readString(); break;
        case 10: m_centerPoint = filer.readPoint3d(); break;
        case 40: m_width = filer.readDouble(); break;
        case 41: m_height = filer.readDouble(); break;
        case 45: m_view.viewHeight = filer.readDouble(); break;
        case 68: m_dxfNumbers.status = filer.readInt16(); break;
        case 69:
            m_dxfNumbers.id = filer.readInt16();
            m_dxfNumbers.isIdMissing = false;
            break;
        case 71: m_ucsPerViewport = filer.readBool(); break;
        case 74: m_ucsIconFlag = filer.readBool(); break;
        case 90: m_status = PvFlags<Status>::fromBits(filer.readUInt32()); break;
        case 170: m_shadePlotMode = filer.readInt16(); break;
        case 333: m_shadePlotId = filer.readObjectId(); break;
        case 340: m_clipEntityId = filer.readObjectId(); break;
        case 331:
        case 341:
            if (const PvDbObjectId id = filer.readObjectId())
                m_frozenLayers.push_back(id);
            break;
        default:
            if (!m_view.readViewportDxfGroup(filer, code) && !m_aids.readDxfGroup(filer, code))
                readCommonDxfGroup(filer, code);
        }
    }
    // The viewports of the other layouts all have 0, whether they are on or not.
    if (filer.isFileFiler() && m_dxfNumbers.status == 0 && isInActivePaperSpace())
        m_status.set(Status::Off);
}

void PvDbViewport::readDxfFieldsR12(PvDbDxfFiler& filer)
{
    if (filer.isFileFiler())
        setUcsPerViewport(false);
    readDxfFields(filer);
}

void PvDbViewport::writeDxfFields(PvDbDxfFiler& filer) const
{
    const DwgVersion version = filer.version();
    if (version <= DwgVersion::R10)
        return;

    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    if (version <= DwgVersion::R13)
        filer.writeInt16(68, stackNumber());
    filer.writePoint3d(10, m_centerPoint);
    filer.writeDouble(40, m_width);
    filer.writeDouble(41, m_height);
    if (version > DwgVersion::R14)
        filer.writeInt16Opt(68, stackNumber());
    else if (version > DwgVersion::R12)
        filer.writeInt16(68, stackNumber());
    filer.writeInt16(69, number());

    if (version > DwgVersion::R14)
        writeDxfView(filer);
    if (version > DwgVersion::R2000)
        filer.writeInt16(170, m_shadePlotMode);
    if (version > DwgVersion::R2004) {
        filer.writeInt16(61, m_view.gridMajor);
        filer.writeObjectIdOpt(332, m_view.backgroundId);
        filer.writeObjectIdOpt(333, m_shadePlotId);
        filer.writeObjectIdOpt(348, m_view.visualStyleId);
        m_view.writeDxfLighting(filer);
    }
}

void PvDbViewport::writeDxfView(PvDbDxfFiler& filer) const
{
    filer.writePoint2d(12, m_view.viewCenter);
    m_aids.writeDxfSpacing(filer);
    filer.writeVector3d(16, m_view.viewDirection);
    filer.writePoint3d(17, m_view.viewTarget);
    m_view.writeDxfLensAndClipping(filer);
    filer.writeDouble(45, m_view.viewHeight);
    filer.writeAngle(50, m_aids.snapAngle);
    filer.writeAngle(51, m_view.twistAngle);
    filer.writeInt16(72, m_aids.circleSides);
    for (const PvDbObjectId id : getFrozenLayerList())
        filer.writeObjectId(filer.version() <= DwgVersion::R2000 ? 341 : 331, id);
    filer.writeUInt32(90, m_status.bits());
    filer.writeObjectIdOpt(340, m_clipEntityId);
    filer.writeString(1, m_plotStyleSheet);
    filer.writeUInt8(281, static_cast<std::uint8_t>(m_view.renderMode));

    const PvUCSInfo& ucs = m_view.ucs;
    filer.writeInt16(71, m_ucsPerViewport);
    filer.writeInt16(74, m_ucsIconFlag);
    ucs.writeDxfAxes(filer);
    filer.writeObjectIdOpt(345, ucs.namedUcsId);
    filer.writeObjectIdOpt(346, ucs.baseUcsId);
    filer.writeInt16(79, static_cast<std::int16_t>(ucs.orthoUcsType));
    filer.writeDouble(146, ucs.elevation, PvUCSInfo::kDxfPrecision);
}

void PvDbViewport::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    if (filer.version() <= DwgVersion::R9)
        filer.writePoint2d(10, {m_centerPoint.x, m_centerPoint.y});
    else
        filer.writePoint3d(10, m_centerPoint);
    filer.writeDouble(40, m_width);
    filer.writeDouble(41, m_height);
    if (filer.version() > DwgVersion::R10)
        filer.writeInt16(68, stackNumber());
    filer.writeInt16(69, number());
}

void PvDbViewport::dxfOut(PvDbDxfFiler& filer) const
{
    if (filer.filerType() != PvDbFiler::kBagFiler) {
        PvDbEntity::dxfOut(filer);
        return;
    }
    filer.writeString(0, s_class.dxfName());
    if (filer.version() <= DwgVersion::R12)
        writeDxfFieldsR12(filer);
    else
        writeDxfFields(filer);
    filer.writeXDataStart();
    for (const PvResBuf& item : PvResBufChain(xData()))
        filer.writeResBuf(item);
}

void PvDbViewport::dxfIn(PvDbDxfFiler& filer)
{
    PvDbEntity::dxfIn(filer);
    // The block that a file has waits for the end of the load, when its layers are known.
    if (filer.filerType() == PvDbFiler::kBagFiler && hasXData())
        setXData(PvDbEntity::xData());
}
