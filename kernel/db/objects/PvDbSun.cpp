#include "kernel/db/objects/PvDbSun.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbRegAppTable.h"

PV_DEFINE_CLASS(PvDbSun, .name = u"AcDbSun", .dxfName = u"SUN", .appName = u"SCENEOE", .version = DwgVersion::R2007,
                .maintenanceVersion = 1, .proxyFlags = 0x481, .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kSubclass = u"AcDbSun";
/// The version of the class's fields that files hold; one of 0 or less holds none.
constexpr std::int32_t kClassVersion = 1;
/// The light's colour in DXF: 63, 421 and 431.
constexpr int kColorCodeOffset = 1;
constexpr std::uint8_t kWhite = 255;

} // namespace

PvDbSun::PvDbSun() : m_color(PvCmColor::fromRGB(kWhite, kWhite, kWhite)) {}

void PvDbSun::setOn(bool on)
{
    checkWriteAccess();
    m_isOn = on;
}

void PvDbSun::setIntensity(double intensity)
{
    checkWriteAccess();
    m_intensity = intensity;
}

void PvDbSun::setSunColor(const PvCmColor& color)
{
    checkWriteAccess();
    m_color = color;
}

void PvDbSun::setShadowParameters(const PvGiShadowSettings& shadows)
{
    checkWriteAccess();
    m_shadows = shadows;
}

void PvDbSun::setDateTime(const PvTimeStamp& time)
{
    checkWriteAccess();
    m_dateTime = time;
}

void PvDbSun::setDaylightSaving(bool on)
{
    checkWriteAccess();
    m_isDaylightSaving = on;
}

void PvDbSun::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    if (filer.readInt32() <= 0)
        return;
    m_isOn = filer.readBool();
    m_color.dwgIn(filer);
    m_intensity = filer.readDouble();
    m_shadows.shadowsOn = filer.readBool();
    const std::uint32_t julianDay = filer.readUInt32();
    m_dateTime = PvTimeStamp(julianDay, filer.readUInt32());
    m_isDaylightSaving = filer.readBool();
    m_shadows.type = PvGiShadowSettings::Type(filer.readInt32());
    m_shadows.setMapSize(filer.readUInt16());
    m_shadows.softness = filer.readUInt8();
}

void PvDbSun::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(kClassVersion);
    filer.writeBool(m_isOn);
    m_color.dwgOut(filer);
    filer.writeDouble(m_intensity);
    filer.writeBool(m_shadows.shadowsOn);
    filer.writeUInt32(m_dateTime.julianDay());
    filer.writeUInt32(m_dateTime.msecPastMidnight());
    filer.writeBool(m_isDaylightSaving);
    filer.writeInt32(static_cast<std::int32_t>(m_shadows.type));
    filer.writeUInt16(m_shadows.mapSize);
    filer.writeUInt8(m_shadows.softness);
}

void PvDbSun::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        return;
    for (const int code : filer.groups()) {
        switch (code) {
        case 40: m_intensity = filer.readDouble(); break;
        case 63:
            filer.pushBackItem();
            m_color.dxfIn(filer, kColorCodeOffset);
            break;
        case 70: m_shadows.type = PvGiShadowSettings::Type(filer.readInt16()); break;
        case 71: m_shadows.setMapSize(filer.readInt16()); break;
        case 91: m_dateTime = PvTimeStamp(filer.readUInt32(), m_dateTime.msecPastMidnight()); break;
        case 92: m_dateTime = PvTimeStamp(m_dateTime.julianDay(), filer.readUInt32()); break;
        case 280: m_shadows.softness = filer.readUInt8(); break;
        case 290: m_isOn = filer.readBool(); break;
        case 291: m_shadows.shadowsOn = filer.readBool(); break;
        case 292: m_isDaylightSaving = filer.readBool(); break;
        }
    }
}

void PvDbSun::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt32(90, kClassVersion);
    filer.writeBool(290, m_isOn);
    m_color.dxfOut(filer, kColorCodeOffset);
    filer.writeDouble(40, m_intensity);
    filer.writeBool(291, m_shadows.shadowsOn);
    filer.writeUInt32(91, m_dateTime.julianDay());
    filer.writeUInt32(92, m_dateTime.msecPastMidnight());
    filer.writeBool(292, m_isDaylightSaving);
    filer.writeInt16(70, static_cast<std::int16_t>(m_shadows.type));
    filer.writeUInt16(71, m_shadows.mapSize);
    filer.writeUInt8(280, m_shadows.softness);
}

void PvDbSun::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    if (from.version <= DwgVersion::R2004)
        pvDbRemoveSavedByOlderVersionStamp(*this);
}

/// The 2000 and 2004 formats keep the sun in DWG files only; older formats do not know it.
void PvDbSun::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    if (to.version > DwgVersion::R2004)
        return;
    if (to.version < DwgVersion::R13Beta1 || to.format == PvDbFileType::Dxf)
        erase();
    else
        pvDbStampSavedByOlderVersion(*this);
}
