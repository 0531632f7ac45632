#include "kernel/db/tables/views/PvDbViewTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/PvDbCamera.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/views/PvViewRoundTrip.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbViewTable, .name = u"AcDbViewTable", .dxfName = u"TABLE", .appName = kCoreAppName, .dwgType = 60,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbViewTableRecord, .name = u"AcDbViewTableRecord", .dxfName = u"VIEW", .appName = kCoreAppName,
                .dwgType = 61, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kViewInfoKey = u"ADSK_XREC_VTRVIEWINFO";

constexpr PvStringView kCameraPlottable = u"CAMERAPLOTTABLE";
constexpr PvStringView kLiveSection = u"LIVESECTIONID";

// The group code of each round-trip entry's value. A value of another code is left where it is.
constexpr int kCameraPlottableCode = 70;
constexpr int kLiveSectionCode = 330;
constexpr int kBackgroundCode = 330;
constexpr int kVisualStyleCode = 340;
constexpr int kSunCode = 360;
constexpr int kRenderModeCode = 281;

} // namespace

void PvDbViewTableRecord::setIsPaperspaceView(bool isPaperSpace)
{
    checkWriteAccess();
    m_flags.set(kPaperSpace, isPaperSpace);
}

void PvDbViewTableRecord::storeUcs(const PvUCSInfo& ucs)
{
    PvDbAbstractViewTableRecord::storeUcs(ucs);
    m_ucsAssociated = true;
}

void PvDbViewTableRecord::disassociateUcsFromView()
{
    checkWriteAccess();
    m_ucsAssociated = false;
}

/// A camera reads its view as it draws, so only the coming and going of views concerns it.
void PvDbViewTableRecord::doClose()
{
    PvDbAbstractViewTableRecord::doClose();
    if (isDBRO() && (isNewObject() || isEraseStatusToggled()) && !isUndoing() && !database()->isDatabaseLoading() &&
        !database()->isDatabaseConverting())
        pvUpdateViewCameras(*database());
}

PvDbObjectId PvDbViewTableRecord::layoutId() const
{
    const PvDbXrecordPtr info = findXrecord(kViewInfoKey);
    for (const PvResBuf& item : PvResBufChain(info ? info->resBufChain() : nullptr)) {
        if (item.restype() == 330)
            return item.getObjectId(database());
        if (item.restype() == 293)
            break;
    }
    return {};
}

PvDbXrecordPtr pvDbViewInfoXrecord(PvDbViewTableRecord& view, bool create)
{
    PvDbXrecordPtr info = pvDbXrecordAtPath(view, kViewInfoKey, create);
    if (create && info && info->newIterator().done()) {
        PvResBufChain switches;
        for (const int code : {290, 292, 293, 294})
            switches.append(code, false);
        info->setFromResBufChain(switches.head());
    }
    return info;
}

// DWG

void PvDbViewTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbAbstractViewTableRecord::readDwgFields(filer);
    m_flags.set(kPaperSpace, filer.readBool());
    if (filer.version() > DwgVersion::R14) {
        m_ucsAssociated = filer.readBool();
        if (m_ucsAssociated)
            m_view.ucs.readDwgFields(filer);
    }
    if (filer.version() > DwgVersion::R2004) {
        m_cameraPlottable = filer.readBool();
        m_liveSectionId = filer.readSoftPointerId();
    }
}

void PvDbViewTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAbstractViewTableRecord::writeDwgFields(filer);
    filer.writeBool(isPaperspaceView());
    if (filer.version() > DwgVersion::R14) {
        filer.writeBool(m_ucsAssociated);
        if (m_ucsAssociated)
            m_view.ucs.writeDwgFields(filer);
    }
    if (filer.version() > DwgVersion::R2004) {
        filer.writeBool(m_cameraPlottable);
        filer.writeSoftPointerId(m_liveSectionId);
    }
}

// DXF

void PvDbViewTableRecord::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbSymbolTableRecord::readDxfFields(filer);
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 10: m_view.viewCenter = filer.readPoint2d(); break;
        case 11: m_view.viewDirection = filer.readVector3d(); break;
        case 12: m_view.viewTarget = filer.readPoint3d(); break;
        case 41: m_viewWidth = filer.readDouble(); break;
        case 50: m_view.twistAngle = filer.readAngle(); break;
        case 72: m_ucsAssociated = filer.readBool(); break;
        case 73: m_cameraPlottable = filer.readBool(); break;
        case 334: m_liveSectionId = filer.readObjectId(); break;
        default: readCommonDxfGroup(filer, code);
        }
    }
}

void PvDbViewTableRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFields(filer);
    writeDxfField(filer);
    if (filer.version() <= DwgVersion::R9)
        return;
    writeDxfProjection(filer);
    if (filer.version() <= DwgVersion::R14)
        return;

    filer.writeUInt8(281, static_cast<std::uint8_t>(m_view.renderMode));
    filer.writeInt16(72, m_ucsAssociated);
    if (filer.version() > DwgVersion::R2004) {
        filer.writeInt16(73, m_cameraPlottable);
        filer.writeObjectIdOpt(332, m_view.backgroundId);
        filer.writeObjectIdOpt(334, m_liveSectionId);
        filer.writeObjectIdOpt(348, m_view.visualStyleId);
    }
    if (m_ucsAssociated)
        writeDxfUcs(filer);
}

void PvDbViewTableRecord::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFieldsR12(filer);
    writeDxfField(filer);
    writeDxfProjection(filer);
}

void PvDbViewTableRecord::writeDxfField(PvDbDxfFiler& filer) const
{
    filer.writeDouble(40, m_view.viewHeight);
    filer.writePoint2d(10, m_view.viewCenter);
    filer.writeDouble(41, m_viewWidth);
    filer.writeVector3d(11, m_view.viewDirection);
}

void PvDbViewTableRecord::writeDxfProjection(PvDbDxfFiler& filer) const
{
    PvViInfo filed = m_view;
    if (hasForbiddenLens()) {
        if (const PvDbDatabase* drawing = database() ? database() : filer.database())
            drawing->warning(pvFormatMessage(PvMessage::PaperSpaceLensLength, pvDbObjectName(this), filed.lensLength));
        filed.lensLength = PvViInfo::kDefaultLensLength;
    }
    filer.writePoint3d(12, filed.viewTarget);
    filed.writeDxfLensAndClipping(filer);
    filer.writeAngle(50, filed.twistAngle);
    if (filer.version() > DwgVersion::R2007)
        filer.writeObjectIdOpt(361, filed.sunId);
    writeDxfViewMode(filer);
}

void PvDbViewTableRecord::writeDxfUcs(PvDbDxfFiler& filer) const
{
    const PvUCSInfo& ucs = m_view.ucs;
    if (filer.filerType() == PvDbFiler::kBagFiler) {
        ucs.writeDxfAxes(filer);
    } else {
        if (ucs.axes.origin != PvGePoint3d::kOrigin || filer.includesDefaultValues())
            filer.writePoint3d(110, ucs.axes.origin, PvUCSInfo::kDxfPrecision);
        filer.writeVector3dOpt(111, ucs.axes.xAxis, PvGeVector3d::kZero);
        filer.writeVector3dOpt(112, ucs.axes.yAxis, PvGeVector3d::kZero);
    }
    filer.writeInt16(79, static_cast<std::int16_t>(ucs.orthoUcsType));
    filer.writeDouble(146, ucs.elevation);
    filer.writeObjectIdOpt(345, ucs.namedUcsId);
    filer.writeObjectIdOpt(346, ucs.baseUcsId);
}

// Conversion and audit

void PvDbViewTableRecord::doComposeForLoad(const PvDbConversion& from)
{
    PvDbAbstractViewTableRecord::doComposeForLoad(from);
    if (PvDbRoundTripReader reader{*this}) {
        reader.readValue(kCameraPlottable, kCameraPlottableCode, m_cameraPlottable);
        reader.readValue(kLiveSection, kLiveSectionCode, m_liveSectionId);
        reader.readValue(PvViewKey::kBackground, kBackgroundCode, m_view.backgroundId);
        reader.readValue(PvViewKey::kVisualStyle, kVisualStyleCode, m_view.visualStyleId);
        if (reader.readValue(PvViewKey::kSun, kSunCode, m_view.sunId))
            pvSetOwnerOfSun(m_view, *this);
        reader.read(PvViewKey::kUcs, [&](PvResBufCursor& items) {
            m_ucsAssociated = items.take(72).getInteger() != 0;
            pvReadUcsPlacement(items, m_view.ucs);
            if (const PvResBuf* base = items.takeIf(340))
                m_view.ucs.baseUcsId = reader.idOf(*base);
            m_view.ucs.orthoUcsType = static_cast<PvDbOrthographicView>(items.take(79).getInt16());
        });
        if (int mode = 0; reader.readValue(PvViewKey::kView, kRenderModeCode, mode))
            m_view.setRenderMode(mode);
        reader.finish();
    }
    m_view.chooseVisualStyle(*this, from.version);
}

void PvDbViewTableRecord::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbAbstractViewTableRecord::doDecomposeForSave(to);
    if (to.format != PvDbFileType::Dwg || to.version > DwgVersion::R2004 || !database()->savesRoundTrip())
        return;

    PvResBufChain chain;
    chain.append(102, kCameraPlottable).append(kCameraPlottableCode, m_cameraPlottable);
    if (m_liveSectionId)
        chain.append(102, kLiveSection).append(kLiveSectionCode, m_liveSectionId);
    if (m_view.backgroundId)
        chain.append(102, PvViewKey::kBackground).append(kBackgroundCode, m_view.backgroundId);
    if (m_view.visualStyleId)
        chain.append(102, PvViewKey::kVisualStyle).append(kVisualStyleCode, m_view.visualStyleId);
    if (!m_view.sunId.isErased())
        chain.append(102, PvViewKey::kSun).append(kSunCode, m_view.sunId);
    if (to.version <= DwgVersion::R14) {
        chain.append(102, PvViewKey::kUcs).append(72, m_ucsAssociated);
        pvWriteUcsPlacement(chain, m_view.ucs);
        if (m_view.ucs.baseUcsId)
            chain.append(340, m_view.ucs.baseUcsId);
        chain.append(79, static_cast<int>(m_view.ucs.orthoUcsType));
        pvWriteRenderModeEntry(chain, m_view);
    }
    pvSetOwnerOfSun(m_view, *pvDbAppendRoundTrip(*this, chain.head()));
}

/// Other programs cannot load a view of paper space whose lens is not the standard one.
bool PvDbViewTableRecord::hasForbiddenLens() const
{
    return isPaperspaceView() && m_view.lensLength != PvViInfo::kDefaultLensLength;
}

void PvDbViewTableRecord::doAudit(PvDbAuditInfo& info)
{
    PvDbAbstractViewTableRecord::doAudit(info);
    if (hasForbiddenLens() && info.report(this, pvFormatMessage(PvMessage::LensLength, m_view.lensLength),
                                          pvFormatMessage(PvMessage::NotReal, PvViInfo::kDefaultLensLength),
                                          pvFormatMessage(PvMessage::SetToReal, PvViInfo::kDefaultLensLength)))
        setLensLength(PvViInfo::kDefaultLensLength);
}
