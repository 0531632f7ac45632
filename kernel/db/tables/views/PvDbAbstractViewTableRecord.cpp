#include "kernel/db/tables/views/PvDbAbstractViewTableRecord.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/gi/traits/PvGiViewportTraits.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbAbstractViewTableRecord, .name = u"AcDbAbstractViewTableRecord", .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kThreadedLoading);
PV_DEFINE_CLASS(PvDbAbstractViewTable, .name = u"AcDbAbstractViewTable", .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

using ViewMode = PvDbAbstractViewTableRecord::ViewMode;

constexpr ViewMode kModesInDwg[] = {ViewMode::Perspective, ViewMode::FrontClip, ViewMode::BackClip,
                                    ViewMode::FrontClipAtEye};
constexpr auto kKnownModes = PvFlags<ViewMode>::fromBits(0x1F);

} // namespace

void PvDbAbstractViewTableRecord::setHeight(double height)
{
    const double size = PvViInfo::checkedSize(height);
    editViewInfo().viewHeight = size;
}

void PvDbAbstractViewTableRecord::setWidth(double width)
{
    const double size = PvViInfo::checkedSize(width);
    checkWriteAccess();
    m_viewWidth = size;
}

void PvDbAbstractViewTableRecord::setMode(ViewMode mode, bool on)
{
    checkWriteAccess();
    m_viewMode.set(mode, on);
}

void PvDbAbstractViewTableRecord::setViewModeFromFile(std::uint16_t bits)
{
    checkWriteAccess();
    m_viewMode = PvFlags<ViewMode>::fromBits(static_cast<std::uint8_t>(bits)) ^ ViewMode::FrontClipAtEye;
}

PvGiAttributes PvDbAbstractViewTableRecord::doSetAttributes(PvGiDrawableTraits* traits) const
{
    if (auto* viewport = pvGiTraitsCast<PvGiViewportTraits>(traits))
        pvDbReportViewScene(*this, viewInfo(), {}, viewport->data);
    return {};
}

// Filing

void PvDbAbstractViewTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSymbolTableRecord::readDwgFields(filer);
    m_view.viewHeight = filer.readDouble();
    m_viewWidth = filer.readDouble();
    m_view.viewCenter = filer.readPoint2d();
    m_view.viewTarget = filer.readPoint3d();
    m_view.viewDirection = filer.readVector3d();
    m_view.twistAngle = filer.readDouble();
    m_view.lensLength = filer.readDouble();
    m_view.frontClipDistance = filer.readDouble();
    m_view.backClipDistance = filer.readDouble();
    for (const ViewMode mode : kModesInDwg)
        m_viewMode.set(mode, filer.readBool());

    // A mode out of range is left for the audit to report.
    m_view.renderMode = static_cast<PvGiRenderMode>(filer.version() > DwgVersion::R14 ? filer.readUInt8() : 0);
    if (filer.version() > DwgVersion::R2004) {
        m_view.backgroundId = filer.readSoftPointerId();
        m_view.visualStyleId = filer.readHardPointerId();
    }
    m_view.readDwgLighting(filer);
}

void PvDbAbstractViewTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTableRecord::writeDwgFields(filer);
    filer.writeDouble(m_view.viewHeight);
    filer.writeDouble(m_viewWidth);
    filer.writePoint2d(m_view.viewCenter);
    filer.writePoint3d(m_view.viewTarget);
    filer.writeVector3d(m_view.viewDirection);
    filer.writeDouble(m_view.twistAngle);
    filer.writeDouble(m_view.lensLength);
    filer.writeDouble(m_view.frontClipDistance);
    filer.writeDouble(m_view.backClipDistance);
    for (const ViewMode mode : kModesInDwg)
        filer.writeBool(m_viewMode.has(mode));

    if (filer.version() > DwgVersion::R14)
        filer.writeUInt8(static_cast<std::uint8_t>(m_view.renderMode));
    if (filer.version() > DwgVersion::R2004) {
        filer.writeSoftPointerId(m_view.backgroundId);
        filer.writeHardPointerId(m_view.visualStyleId);
    }
    m_view.writeDwgLighting(filer);
}

bool PvDbAbstractViewTableRecord::readCommonDxfGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 40: m_view.viewHeight = filer.readDouble(); return true;
    case 70: setFlags(filer.readUInt8()); return true;
    case 71: setViewModeFromFile(filer.readUInt8()); return true;
    default: return m_view.readDxfGroup(filer, code);
    }
}

void PvDbAbstractViewTableRecord::writeDxfViewMode(PvDbDxfFiler& filer) const
{
    filer.writeInt16(71, (m_viewMode ^ ViewMode::FrontClipAtEye).bits());
}

// Conversion and audit

void PvDbAbstractViewTableRecord::doComposeForLoad(const PvDbConversion& from)
{
    PvDbSymbolTableRecord::doComposeForLoad(from);
    m_view.composeSun(from);
}

void PvDbAbstractViewTableRecord::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbSymbolTableRecord::doDecomposeForSave(to);
    m_view.decomposeSun(to);
}

void PvDbAbstractViewTableRecord::doAudit(PvDbAuditInfo& info)
{
    PvDbSymbolTableRecord::doAudit(info);
    m_view.auditSizesAndDirection(info, *this);
    const PvFlags<ViewMode> known = m_viewMode & kKnownModes;
    if (m_viewMode != known &&
        info.report(this, pvFormatMessage(PvMessage::ViewMode, m_viewMode.bits()), pvMessageText(PvMessage::Invalid),
                    pvFormatMessage(PvMessage::SetToHexadecimal, known.bits())))
        m_viewMode = known;
    m_view.auditRenderModeAndTwist(info, *this);

    PvViInfo::auditSize(m_viewWidth, PvMessage::ViewWidth, 1, info, *this);
}
