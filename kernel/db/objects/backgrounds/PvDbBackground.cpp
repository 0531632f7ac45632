#include "kernel/db/objects/backgrounds/PvDbBackground.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/filers/PvDbOrderedDxf.h"
#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <array>

PV_DEFINE_CLASS(PvDbBackground, .name = u"AcDbBackground", .isAbstract = true);

namespace {

constexpr std::uint32_t kProxyFlags = 4095;
constexpr auto kCustomFlags = PvRxClassFlag::kThreadedLoading;

} // namespace

PV_DEFINE_CLASS(PvDbSolidBackground, .name = u"AcDbSolidBackground", .dxfName = u"SOLID_BACKGROUND",
                .appName = u"SCENEOE", .version = DwgVersion::R2004, .proxyFlags = kProxyFlags,
                .customFlags = kCustomFlags);
PV_DEFINE_CLASS(PvDbGradientBackground, .name = u"AcDbGradientBackground", .dxfName = u"GRADIENT_BACKGROUND",
                .appName = u"SCENEOE", .version = DwgVersion::R2004, .proxyFlags = kProxyFlags,
                .customFlags = kCustomFlags);
PV_DEFINE_CLASS(PvDbImageBackground, .name = u"AcDbImageBackground", .dxfName = u"IMAGE_BACKGROUND",
                .appName = u"SCENEOE", .version = DwgVersion::R2004, .proxyFlags = kProxyFlags,
                .customFlags = kCustomFlags);
// Files give the ground plane the gradient's DXF name: a record becomes the class that its CLASSES entry names.
PV_DEFINE_CLASS(PvDbGroundPlaneBackground, .name = u"AcDbGroundPlaneBackground", .dxfName = u"GRADIENT_BACKGROUND",
                .appName = u"SCENEOE", .version = DwgVersion::R2004, .proxyFlags = kProxyFlags,
                .customFlags = kCustomFlags);
PV_DEFINE_CLASS(PvDbSkyBackground, .name = u"AcDbSkyBackground", .dxfName = u"SKYLIGHT_BACKGROUND",
                .appName = u"SCENEOE", .version = DwgVersion::R2007, .maintenanceVersion = 25,
                .proxyFlags = kProxyFlags, .customFlags = kCustomFlags);

namespace {

constexpr std::int32_t kClassVersion = 1;

/// A word of a colour method that no colour has leaves the colour as it was, and is reported.
void takeColorWord(PvCmEntityColor& color, std::uint32_t word, const PvDbFiler& filer)
{
    PvCmColor taken;
    taken.setColor(color.color());
    pvDbTakeColorWord(taken, word, filer);
    color = taken.entityColor();
}

std::uint32_t wordOf(const PvCmEntityColor& color)
{
    return color.color();
}

} // namespace

void PvDbBackground::readDwgVersion(PvDbDwgFiler& filer)
{
    if (filer.readInt32() > kClassVersion)
        throw PvError(PvResult::MakeMeProxy);
}

void PvDbBackground::writeDwgVersion(PvDbDwgFiler& filer)
{
    filer.writeInt32(kClassVersion);
}

/// Data without the class's subclass is not a background of the class: it stays a proxy of what it holds.
void PvDbBackground::enterDxfSubclass(PvDbDxfFiler& filer) const
{
    if (!filer.enterSubclass(rxClass()->name()))
        throw PvError(PvResult::MakeMeProxy);
}

// Solid

void PvDbSolidBackground::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    readDwgVersion(filer);
    takeColorWord(m_data.color, filer.readUInt32(), filer);
}

void PvDbSolidBackground::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    writeDwgVersion(filer);
    filer.writeUInt32(wordOf(m_data.color));
}

void PvDbSolidBackground::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    enterDxfSubclass(filer);
    pvDbReadOrderedDxf(*this, filer, [&](PvDbOrderedDxfGroups& groups) {
        takeColorWord(m_data.color, groups.next(90).readUInt32(), filer);
    });
}

void PvDbSolidBackground::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeUInt32(90, wordOf(m_data.color));
}

// Gradient

void PvDbGradientBackground::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    readDwgVersion(filer);
    for (PvCmEntityColor* color : {&m_data.colorTop, &m_data.colorMiddle, &m_data.colorBottom})
        takeColorWord(*color, filer.readUInt32(), filer);
    m_data.horizon = filer.readDouble();
    m_data.height = filer.readDouble();
    m_data.rotation = filer.readDouble();
}

void PvDbGradientBackground::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    writeDwgVersion(filer);
    for (const PvCmEntityColor* color : {&m_data.colorTop, &m_data.colorMiddle, &m_data.colorBottom})
        filer.writeUInt32(wordOf(*color));
    filer.writeDouble(m_data.horizon);
    filer.writeDouble(m_data.height);
    filer.writeDouble(m_data.rotation);
}

void PvDbGradientBackground::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    enterDxfSubclass(filer);
    pvDbReadOrderedDxf(*this, filer, [&](PvDbOrderedDxfGroups& groups) {
        int code = 90;
        for (PvCmEntityColor* color : {&m_data.colorTop, &m_data.colorMiddle, &m_data.colorBottom})
            takeColorWord(*color, groups.next(code++).readUInt32(), filer);
        m_data.horizon = groups.next(140).readDouble();
        m_data.height = groups.next(141).readDouble();
        m_data.rotation = groups.next(142).readDouble();
    });
}

void PvDbGradientBackground::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeUInt32(90, wordOf(m_data.colorTop));
    filer.writeUInt32(91, wordOf(m_data.colorMiddle));
    filer.writeUInt32(92, wordOf(m_data.colorBottom));
    filer.writeDouble(140, m_data.horizon);
    filer.writeDouble(141, m_data.height);
    filer.writeDouble(142, m_data.rotation);
}

// Image

PvDbImageBackground::PvDbImageBackground()
{
    m_data.xScale = 1.0;
    m_data.yScale = 1.0;
}

void PvDbImageBackground::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    readDwgVersion(filer);
    m_data.imageFileName = filer.readString();
    m_data.fitToScreen = filer.readBool();
    m_data.maintainAspectRatio = filer.readBool();
    m_data.useTiling = filer.readBool();
    m_data.xOffset = filer.readDouble();
    m_data.yOffset = filer.readDouble();
    m_data.xScale = filer.readDouble();
    m_data.yScale = filer.readDouble();
}

void PvDbImageBackground::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    writeDwgVersion(filer);
    filer.writeString(m_data.imageFileName);
    filer.writeBool(m_data.fitToScreen);
    filer.writeBool(m_data.maintainAspectRatio);
    filer.writeBool(m_data.useTiling);
    filer.writeDouble(m_data.xOffset);
    filer.writeDouble(m_data.yOffset);
    filer.writeDouble(m_data.xScale);
    filer.writeDouble(m_data.yScale);
}

void PvDbImageBackground::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    enterDxfSubclass(filer);
    pvDbReadOrderedDxf(*this, filer, [&](PvDbOrderedDxfGroups& groups) {
        m_data.imageFileName = groups.next(300).readString();
        m_data.fitToScreen = groups.next(290).readBool();
        m_data.maintainAspectRatio = groups.next(291).readBool();
        m_data.useTiling = groups.next(292).readBool();
        m_data.xOffset = groups.next(140).readDouble();
        m_data.yOffset = groups.next(141).readDouble();
        m_data.xScale = groups.next(142).readDouble();
        m_data.yScale = groups.next(143).readDouble();
    });
}

void PvDbImageBackground::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeString(300, m_data.imageFileName);
    filer.writeBool(290, m_data.fitToScreen);
    filer.writeBool(291, m_data.maintainAspectRatio);
    filer.writeBool(292, m_data.useTiling);
    filer.writeDouble(140, m_data.xOffset);
    filer.writeDouble(141, m_data.yOffset);
    filer.writeDouble(142, m_data.xScale);
    filer.writeDouble(143, m_data.yScale);
}

// Ground plane

namespace {

std::array<PvCmEntityColor*, 6> colorsOf(PvGiGroundPlaneBackgroundTraitsData& data)
{
    return {&data.colorSkyZenith,          &data.colorSkyHorizon,      &data.colorUndergroundHorizon,
            &data.colorUndergroundAzimuth, &data.colorGroundPlaneNear, &data.colorGroundPlaneFar};
}

std::array<const PvCmEntityColor*, 6> colorsOf(const PvGiGroundPlaneBackgroundTraitsData& data)
{
    return {&data.colorSkyZenith,          &data.colorSkyHorizon,      &data.colorUndergroundHorizon,
            &data.colorUndergroundAzimuth, &data.colorGroundPlaneNear, &data.colorGroundPlaneFar};
}

constexpr int kFirstGroundPlaneCode = 90;

} // namespace

void PvDbGroundPlaneBackground::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    readDwgVersion(filer);
    for (PvCmEntityColor* color : colorsOf(m_data))
        takeColorWord(*color, filer.readUInt32(), filer);
}

void PvDbGroundPlaneBackground::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    writeDwgVersion(filer);
    for (const PvCmEntityColor* color : colorsOf(m_data))
        filer.writeUInt32(wordOf(*color));
}

void PvDbGroundPlaneBackground::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    enterDxfSubclass(filer);
    pvDbReadOrderedDxf(*this, filer, [&](PvDbOrderedDxfGroups& groups) {
        int code = kFirstGroundPlaneCode;
        for (PvCmEntityColor* color : colorsOf(m_data))
            takeColorWord(*color, groups.next(code++).readUInt32(), filer);
    });
}

void PvDbGroundPlaneBackground::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    int code = kFirstGroundPlaneCode;
    for (const PvCmEntityColor* color : colorsOf(m_data))
        filer.writeUInt32(code++, wordOf(*color));
}

// Sky

void PvDbSkyBackground::setSunId(PvDbObjectId id)
{
    checkWriteAccess();
    m_sunId = id;
}

PvGiDrawableType PvDbSkyBackground::drawableType() const
{
    checkReadAccess();
    return PvGiSkyBackgroundTraitsData::kType;
}

void PvDbSkyBackground::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    readDwgVersion(filer);
    m_sunId = filer.readHardPointerId();
}

void PvDbSkyBackground::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    writeDwgVersion(filer);
    filer.writeHardPointerId(m_sunId);
}

void PvDbSkyBackground::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    enterDxfSubclass(filer);
    pvDbReadOrderedDxf(*this, filer, [&](PvDbOrderedDxfGroups& groups) {
        const PvDbObjectId id = groups.next(340).readObjectId();
        m_sunId = id.isErased() ? PvDbObjectId() : id;
    });
}

void PvDbSkyBackground::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeObjectId(340, m_sunId);
}

PvGiAttributes PvDbSkyBackground::doSetAttributes(PvGiDrawableTraits* traits) const
{
    checkReadAccess();
    const PvGiAttributes flags = PvDbObject::doSetAttributes(traits);
    auto* background = dynamic_cast<PvGiSkyBackgroundTraits*>(traits);
    const auto sun = background ? m_sunId.openObject<PvDbSun>() : nullptr;
    if (sun) {
        PvGiSkySettings sky = PvDbSun::defaultSkySettings();
        sun->skyParameters(sky);
        background->data.skySettings = sky;
    }
    return flags;
}

/// A sky without a sun has nothing to show.
void PvDbSkyBackground::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    if (m_sunId.isNull() && info.report(this, pvMessageText(PvMessage::ObjectId), pvMessageText(PvMessage::Invalid),
                                        pvMessageText(PvMessage::Removed)))
        erase();
}
