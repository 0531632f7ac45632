#include "kernel/db/tables/views/PvDbViewportTableRecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvViewRoundTrip.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbViewportTableRecord, .name = u"AcDbViewportTableRecord", .dxfName = u"VPORT",
                .appName = kCoreAppName, .dwgType = 65, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

struct DefaultView {
    PvGePoint2d center;
    double height;
};

constexpr DefaultView kImperialView{{10.4299065421, 4.5}, 9};
constexpr DefaultView kMetricView{{344.186915887850, 148.5}, 297};
constexpr double kDefaultHeightPerWidth = 0.5068493151;
constexpr int kDefaultAmbientColor = 250;

bool isOnScreen(const PvGePoint2d& corner)
{
    return corner.x >= 0 && corner.x <= 1 && corner.y >= 0 && corner.y <= 1;
}

const PvGePoint2d& checkedCorner(const PvGePoint2d& corner)
{
    if (!isOnScreen(corner))
        throw PvError(PvResult::InvalidInput);
    return corner;
}

/// The switches of a tiled viewport are on for 1 only.
bool readSwitch(PvDbDxfFiler& filer)
{
    return filer.readInt16() == 1;
}

void auditGridIncrement(double& increment, PvMessage what, PvDbAuditInfo& info, const PvDbObject& owner)
{
    if (increment < 0 && info.report(&owner, pvFormatMessage(what, increment), pvMessageText(PvMessage::NotNonNegative),
                                     pvFormatMessage(PvMessage::SetToReal, 0.0)))
        increment = 0;
}

/// Shows the whole of model space, with a margin.
void zoomToExtents(PvDbViewportTableRecord& record)
{
    PvDbAbstractViewportData::of(record).zoomExtents(record, nullptr, kPvZoomExtentsMargin);
}

void auditUcsAxis(PvGeVector3d& axis, const PvGeVector3d& worldAxis, PvMessage what, PvDbAuditInfo& info,
                  const PvDbObject& owner)
{
    if (axis.isUnitLength() || !info.report(&owner, pvMessageText(what), {}, pvMessageText(PvMessage::Resized)))
        return;
    if (!axis.tryNormalize())
        axis = worldAxis;
}

} // namespace

PvDbViewportTableRecord::PvDbViewportTableRecord()
{
    resetView(false);
}

void PvDbViewportTableRecord::resetView(bool isMetric)
{
    const DefaultView& view = isMetric ? kMetricView : kImperialView;
    m_view.viewCenter = view.center;
    m_view.viewHeight = view.height;
    m_viewWidth = view.height / kDefaultHeightPerWidth;
    m_view.viewDirection = PvGeVector3d::kZAxis;
    m_view.lensLength = PvViInfo::kDefaultLensLength;
    m_view.ucs.axes = {.origin = m_view.ucs.axes.origin};
    m_ucsAssociated = true;
    m_aids = {.snapBase = m_aids.snapBase};
    m_aids.setDefaultIncrements(isMetric);
}

void PvDbViewportTableRecord::setDefaults(bool isMetric)
{
    checkWriteAccess();
    resetView(isMetric);
    m_view.ambientLightColor = PvCmColor::fromIndex(kDefaultAmbientColor);
    m_upperRight = {1, 1};
    m_ucsIcon = {UcsIcon::Visible, UcsIcon::AtOrigin};
    m_fastZoom = true;
    m_gridEnabled = m_snapEnabled = m_isometricSnap = false;
}

void PvDbViewportTableRecord::setLowerLeftCorner(const PvGePoint2d& corner)
{
    change(m_lowerLeft, checkedCorner(corner));
}

void PvDbViewportTableRecord::setUpperRightCorner(const PvGePoint2d& corner)
{
    change(m_upperRight, checkedCorner(corner));
}

void PvDbViewportTableRecord::setGsView(PvGsView* view) const
{
    checkReadAccess();
    m_gsView = view;
}

// The current UCS

void PvDbViewportTableRecord::applyViewportUcs(bool keepViews)
{
    if (!isUcsSavedWithViewport() || !database() || !m_view.ucs.makeCurrent(*database(), PvDbSpace::Model) || keepViews)
        return;

    const PvGeVector3d xAxis = m_view.ucs.axes.xAxis;
    const PvGeVector3d normal = xAxis.crossProduct(m_view.ucs.axes.yAxis);
    const auto table = ownerId().openObject<PvDbSymbolTable>();
    if (!table || normal.isZeroLength())
        return;
    for (const PvDbObjectId id : table->recordIds()) {
        const auto follower = id.openObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
        if (!follower || !follower->ucsFollowMode())
            continue;
        follower->setTarget({});
        follower->setCenterPoint({});
        follower->setViewDirection(normal);
        follower->setViewTwist(xAxis.angleTo(normal.perpVector(), normal));
        zoomToExtents(*follower);
    }
}

void PvDbViewportTableRecord::doClose()
{
    PvDbAbstractViewTableRecord::doClose();
    if (!pvDbChangesModelView(*this))
        return;
    const auto table = ownerId().openObject<PvDbViewportTable>();
    if (table && table->getActiveViewportId() == objectId())
        applyViewportUcs();
}

// DWG

void PvDbViewportTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbAbstractViewTableRecord::readDwgFields(filer);
    m_lowerLeft = filer.readPoint2d();
    m_upperRight = filer.readPoint2d();
    setUcsFollowMode(filer.readBool());
    m_aids.circleSides = filer.readInt16();
    m_fastZoom = filer.readBool();
    m_ucsIcon.set(UcsIcon::Visible, filer.readBool());
    m_ucsIcon.set(UcsIcon::AtOrigin, filer.readBool());
    m_gridEnabled = filer.readBool();
    m_aids.gridIncrement = filer.readVector2d();
    m_snapEnabled = filer.readBool();
    m_isometricSnap = filer.readBool();
    m_aids.snapIsoPair = filer.readInt16();
    if (filer.version() != DwgVersion::R2007Beta) {
        m_aids.snapAngle = filer.readDouble();
        m_aids.snapBase = filer.readPoint2d();
    }
    m_aids.snapIncrement = filer.readVector2d();
    if (filer.version() > DwgVersion::R14) {
        m_ucsIcon.set(UcsIcon::Extra, filer.readBool());
        m_ucsAssociated = filer.readBool();
        m_view.ucs.readDwgFields(filer);
    }
    if (filer.version() > DwgVersion::R2004) {
        m_gridFlags = PvFlags<Grid>::fromBits(filer.readUInt16());
        m_view.gridMajor = filer.readInt16();
    }
    checkCorners(filer);
}

void PvDbViewportTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAbstractViewTableRecord::writeDwgFields(filer);
    filer.writePoint2d(m_lowerLeft);
    filer.writePoint2d(m_upperRight);
    filer.writeBool(ucsFollowMode());
    filer.writeInt16(m_aids.circleSides);
    filer.writeBool(m_fastZoom);
    filer.writeBool(m_ucsIcon.has(UcsIcon::Visible));
    filer.writeBool(m_ucsIcon.has(UcsIcon::AtOrigin));
    filer.writeBool(m_gridEnabled);
    filer.writeVector2d(m_aids.gridIncrement);
    filer.writeBool(m_snapEnabled);
    filer.writeBool(m_isometricSnap);
    filer.writeInt16(m_aids.snapIsoPair);
    if (filer.version() != DwgVersion::R2007Beta) {
        filer.writeDouble(m_aids.snapAngle);
        filer.writePoint2d(m_aids.snapBase);
    }
    filer.writeVector2d(m_aids.snapIncrement);
    if (filer.version() > DwgVersion::R14) {
        filer.writeBool(m_ucsIcon.has(UcsIcon::Extra));
        filer.writeBool(m_ucsAssociated);
        m_view.ucs.writeDwgFields(filer);
    }
    if (filer.version() > DwgVersion::R2004) {
        filer.writeUInt16(m_gridFlags.bits());
        filer.writeInt16(m_view.gridMajor);
    }
}

void PvDbViewportTableRecord::setCornersFromFile(const PvGePoint2d& lowerLeft, const PvGePoint2d& upperRight,
                                                 const PvDbFiler& filer)
{
    checkWriteAccess();
    m_lowerLeft = lowerLeft;
    m_upperRight = upperRight;
    checkCorners(filer);
}

void PvDbViewportTableRecord::checkCorners(const PvDbFiler& filer)
{
    const PvGePoint2d low = m_lowerLeft;
    const PvGePoint2d high = m_upperRight;
    if (isOnScreen(low) && isOnScreen(high) && low.x < high.x && low.y < high.y)
        return;
    if (filer.auditInfo()) {
        filer.reportRepair(pvFormatMessage(PvMessage::TilemodeViewportCorners, low.x, low.y, high.x, high.y),
                           pvMessageText(PvMessage::NotWithinUnitSquare), pvMessageText(PvMessage::SetToUnitSquare));
    }
    m_lowerLeft = {0, 0};
    m_upperRight = {1, 1};
}

// DXF

void PvDbViewportTableRecord::readDxfFields(PvDbDxfFiler& filer)
{
    constexpr PvFlags<UcsIcon> kIconBits{UcsIcon::Visible, UcsIcon::AtOrigin, UcsIcon::Extra};

    PvDbSymbolTableRecord::readDxfFields(filer);
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 10: m_lowerLeft = filer.readPoint2d(); break;
        case 11: m_upperRight = filer.readPoint2d(); break;
        case 41: m_viewWidth = filer.readDouble() * m_view.viewHeight; break;
        case 60: m_gridFlags = PvFlags<Grid>::fromBits(filer.readUInt16()); break;
        case 65: m_ucsAssociated = readSwitch(filer); break;
        case 73: m_fastZoom = readSwitch(filer); break;
        case 74: m_ucsIcon = PvFlags<UcsIcon>::fromBits(filer.readUInt16()) & kIconBits; break;
        case 75: m_snapEnabled = readSwitch(filer); break;
        case 76: m_gridEnabled = readSwitch(filer); break;
        case 77: m_isometricSnap = readSwitch(filer); break;
        case 78: m_aids.snapIsoPair = filer.readInt16(); break;
        default:
            if (!readCommonDxfGroup(filer, code) && !m_view.readViewportDxfGroup(filer, code))
                m_aids.readDxfGroup(filer, code);
        }
    }
    checkCorners(filer);
}

void PvDbViewportTableRecord::readDxfFieldsR12(PvDbDxfFiler& filer)
{
    setUcsPerViewport(false);
    readDxfFields(filer);
}

void PvDbViewportTableRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFields(filer);
    writeDxfTile(filer, m_ucsIcon);
    if (filer.version() > DwgVersion::R14) {
        const PvUCSInfo& ucs = m_view.ucs;
        filer.writeUInt8(281, static_cast<std::uint8_t>(m_view.renderMode));
        filer.writeInt16(65, m_ucsAssociated);
        ucs.writeDxfAxes(filer);
        filer.writeObjectIdOpt(345, ucs.namedUcsId);
        if (ucs.orthoUcsType != PvDbOrthographicView::None && ucs.baseUcsId)
            filer.writeObjectId(346, ucs.baseUcsId);
        filer.writeInt16(79, static_cast<std::int16_t>(ucs.orthoUcsType));
        filer.writeDouble(146, ucs.elevation);
    }
    if (filer.version() > DwgVersion::R2004) {
        filer.writeObjectIdOpt(332, m_view.backgroundId);
        filer.writeObjectIdOpt(348, m_view.visualStyleId);
        filer.writeUInt16(60, m_gridFlags.bits());
        filer.writeInt16(61, m_view.gridMajor);
        m_view.writeDxfLighting(filer);
    }
}

void PvDbViewportTableRecord::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFieldsR12(filer);
    writeDxfTile(filer, m_ucsIcon.without(UcsIcon::Extra));
}

void PvDbViewportTableRecord::writeDxfTile(PvDbDxfFiler& filer, PvFlags<UcsIcon> icon) const
{
    filer.writePoint2d(10, m_lowerLeft);
    filer.writePoint2d(11, m_upperRight);
    filer.writePoint2d(12, m_view.viewCenter);
    m_aids.writeDxfSpacing(filer);
    filer.writeVector3d(16, m_view.viewDirection);
    filer.writePoint3d(17, m_view.viewTarget);
    filer.writeDouble(40, m_view.viewHeight);
    filer.writeDouble(41, m_view.viewHeight != 0 ? m_viewWidth / m_view.viewHeight : 0);
    m_view.writeDxfLensAndClipping(filer);
    filer.writeAngle(50, m_aids.snapAngle);
    filer.writeAngle(51, m_view.twistAngle);
    writeDxfViewMode(filer);
    filer.writeInt16(72, m_aids.circleSides);
    filer.writeInt16(73, m_fastZoom);
    filer.writeUInt16(74, icon.bits());
    filer.writeInt16(75, m_snapEnabled);
    filer.writeInt16(76, m_gridEnabled);
    filer.writeInt16(77, m_isometricSnap);
    filer.writeInt16(78, m_aids.snapIsoPair);
}

// Conversion and audit

void PvDbViewportTableRecord::doComposeForLoad(const PvDbConversion& from)
{
    PvDbAbstractViewTableRecord::doComposeForLoad(from);
    if (PvDbRoundTripReader reader{*this}) {
        bool iconFlag = m_ucsIcon.has(UcsIcon::Extra);
        pvReadViewportUcsEntry(reader, m_view, m_ucsAssociated, iconFlag);
        m_ucsIcon.set(UcsIcon::Extra, iconFlag);
        reader.finish();
    }
    m_view.chooseVisualStyle(*this, from.version);
}

void PvDbViewportTableRecord::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbAbstractViewTableRecord::doDecomposeForSave(to);
    if (to.format == PvDbFileType::Dwg && to.version > DwgVersion::R12 && to.version <= DwgVersion::R14 &&
        database()->savesRoundTrip()) {
        PvUCSInfo ucs = m_view.ucs;
        ucs.namedUcsId = ucs.baseUcsId = {};
        PvResBufChain chain;
        pvWriteViewportUcsEntry(chain, ucs, m_ucsAssociated, m_ucsIcon.has(UcsIcon::Extra));
        pvWriteRenderModeEntry(chain, m_view);
        pvDbAppendRoundTrip(*this, chain.head());
    }
    if (database()->originalFileVersion() < DwgVersion::R2007 && to.version == DwgVersion::R2007)
        setAmbientLightColor(PvCmColor::fromIndex(kDefaultAmbientColor));
}

void PvDbViewportTableRecord::doAudit(PvDbAuditInfo& info)
{
    PvDbAbstractViewTableRecord::doAudit(info);
    m_aids.auditSnapIncrement(info, *this);
    auditGridIncrement(m_aids.gridIncrement.x, PvMessage::GridXIncrement, info, *this);
    auditGridIncrement(m_aids.gridIncrement.y, PvMessage::GridYIncrement, info, *this);
    auditUcsAxis(m_view.ucs.axes.xAxis, PvGeVector3d::kXAxis, PvMessage::UcsXAxisNonUnitLength, info, *this);
    auditUcsAxis(m_view.ucs.axes.yAxis, PvGeVector3d::kYAxis, PvMessage::UcsYAxisNonUnitLength, info, *this);

    const PvGePoint2d center = m_view.viewCenter;
    if ((!PvViInfo::isInRange(center.x) || !PvViInfo::isInRange(center.y)) &&
        info.report(this, pvFormatMessage(PvMessage::ViewportCenter, center.x, center.y),
                    pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::SetToOrigin))) {
        setCenterPoint({});
        info.setViewFixed();
        zoomToExtents(*this);
    }
}
