#include "kernel/db/objects/PvDbSun.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/filers/PvDbXrecDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

#include <cmath>
#include <numbers>

PV_DEFINE_CLASS(PvDbSun, .name = u"AcDbSun", .dxfName = u"SUN", .appName = u"SCENEOE", .version = DwgVersion::R2007,
                .maintenanceVersion = 1, .proxyFlags = 0x481, .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kSubclass = u"AcDbSun";
/// The version of the class's fields that files hold; one of 0 or less holds none.
constexpr std::int32_t kClassVersion = 1;
/// The light's colour in DXF: 63, 421 and 431.
constexpr int kColorCodeOffset = 1;
constexpr std::uint8_t kWhite = 255;

constexpr double kRadiansPerDegree = std::numbers::pi / 180;
constexpr double kDegreesPerRadian = 180 / std::numbers::pi;
constexpr std::int64_t kMsecPerMinute = 60'000;
constexpr std::int64_t kMsecPerHour = 60 * kMsecPerMinute;
constexpr std::int32_t kZoneHourFactor = 1000;
constexpr double kMinutesPerDay = 1440;

double sinDegrees(double degrees)
{
    return std::sin(degrees * kRadiansPerDegree);
}
double cosDegrees(double degrees)
{
    return std::cos(degrees * kRadiansPerDegree);
}
double tanDegrees(double degrees)
{
    return std::tan(degrees * kRadiansPerDegree);
}

/// The time stamp moved by a signed number of milliseconds, across days.
PvTimeStamp shifted(const PvTimeStamp& time, std::int64_t msec)
{
    const std::int64_t day = PvTimeStamp::kMsecPerDay;
    const std::int64_t total = std::int64_t(time.julianDay()) * day + time.msecPastMidnight() + msec;
    return PvTimeStamp(static_cast<std::uint32_t>(total / day), static_cast<std::uint32_t>(total % day));
}

/// Universal time from the local clock time: the zone's offset, and an hour less in daylight-saving time.
PvTimeStamp universalTime(const PvTimeStamp& local, bool isDaylightSaving, std::int32_t timeZone)
{
    const std::int32_t magnitude = std::abs(timeZone);
    const std::int32_t hours = magnitude / kZoneHourFactor;
    const std::int32_t minutes = magnitude % kZoneHourFactor;
    if (hours > 23 || minutes >= 60)
        throw PvError(PvResult::OutOfRange);
    const std::int64_t offset = hours * kMsecPerHour + minutes * kMsecPerMinute;
    PvTimeStamp universal = shifted(local, timeZone <= 0 ? offset : -offset);
    // Clocks run an hour ahead in daylight-saving time, east of Greenwich as west of it.
    if (isDaylightSaving)
        universal = shifted(universal, -kMsecPerHour);
    return universal;
}

/// The atmosphere lifts what lies near the horizon: degrees, at the apparent altitude a.
double refraction(double a)
{
    if (a > 85)
        return 0.0;
    const double t = tanDegrees(a);
    if (a > 5)
        return (58.1 / t - 0.07 / (t * t * t) + 0.000086 / std::pow(t, 5)) / 3600;
    if (a > -0.575)
        return (1735 + a * (-518.2 + a * (103.4 + a * (-12.79 + 0.711 * a)))) / 3600;
    return (-20.774 / t) / 3600;
}

/// From north, with the altitude, to the direction of the light's source: x east, y north, z up.
PvGeVector3d directionOf(double azimuth, double altitude, double north)
{
    PvGeVector3d direction(0, 1, 0);
    direction.rotateBy(altitude * kRadiansPerDegree, PvGeVector3d::kXAxis);
    direction.rotateBy(azimuth * kRadiansPerDegree, PvGeVector3d::kZAxis);
    direction.rotateBy(north, PvGeVector3d::kZAxis);
    direction.x = -direction.x;
    return direction;
}

} // namespace

PvSunPosition pvSunPosition(const PvTimeStamp& localTime, bool isDaylightSaving, double longitude, double latitude,
                            std::int32_t timeZone, double north)
{
    const PvTimeStamp universal = universalTime(localTime, isDaylightSaving, timeZone);
    const double h = universal.hour();
    const double m = universal.minute();
    const double s = universal.second();
    const PvTimeStamp::Date date = universal.getDate();
    double year = std::int16_t(date.year);
    double month = std::int16_t(date.month);
    const double day = std::int16_t(date.day);
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    const double a = std::floor(year / 100);
    const double julianDay0 = std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day +
                              (2 - a + std::floor(a / 4)) - 1524.5;
    const double t = (julianDay0 + (h + m / 60 + s / 3600) / 24 - 2451545) / 36525;

    double meanLongitude = 280.46646 + t * (36000.76983 + 0.0003032 * t);
    while (meanLongitude > 360)
        meanLongitude -= 360;
    while (meanLongitude < 0)
        meanLongitude += 360;
    const double meanAnomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double centre = sinDegrees(meanAnomaly) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                          sinDegrees(2 * meanAnomaly) * (0.019993 - 0.000101 * t) +
                          sinDegrees(3 * meanAnomaly) * 0.000289;
    const double omega = 125.04 - 1934.136 * t;
    const double obliquity =
        23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - 0.001813 * t))) / 60) / 60 + 0.00256 * cosDegrees(omega);
    const double apparentLongitude = meanLongitude + centre - 0.00569 - 0.00478 * sinDegrees(omega);
    const double declination = std::asin(sinDegrees(obliquity) * sinDegrees(apparentLongitude)) * kDegreesPerRadian;

    const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double y = std::pow(tanDegrees(obliquity / 2), 2);
    const double equationOfTime = 4 * kDegreesPerRadian *
                                  (y * sinDegrees(2 * meanLongitude) - 2 * eccentricity * sinDegrees(meanAnomaly) +
                                   4 * eccentricity * y * sinDegrees(meanAnomaly) * cosDegrees(2 * meanLongitude) -
                                   0.5 * y * y * sinDegrees(4 * meanLongitude) -
                                   1.25 * eccentricity * eccentricity * sinDegrees(2 * meanAnomaly));

    double solarTime = 60 * h + m + s / 60 + equationOfTime + 4 * longitude;
    while (solarTime > kMinutesPerDay)
        solarTime -= kMinutesPerDay;
    double hourAngle = solarTime / 4 - 180;
    if (hourAngle < -180)
        hourAngle += 360;

    const double cosZenith = std::clamp(sinDegrees(latitude) * sinDegrees(declination) +
                                            cosDegrees(latitude) * cosDegrees(declination) * cosDegrees(hourAngle),
                                        -1.0, 1.0);
    const double zenith = std::acos(cosZenith) * kDegreesPerRadian;

    PvSunPosition position;
    position.altitude = 90 - (zenith - refraction(90 - zenith));
    double azimuth = 0.0;
    const double d = cosDegrees(latitude) * sinDegrees(zenith);
    if (std::abs(d) <= 0.001) {
        azimuth = latitude > 0 ? 180 : 0;
    } else {
        const double w =
            std::clamp((sinDegrees(latitude) * cosDegrees(zenith) - sinDegrees(declination)) / d, -1.0, 1.0);
        azimuth = 180 - std::acos(w) * kDegreesPerRadian;
        if (hourAngle > 0)
            azimuth = -azimuth;
        if (azimuth < 0)
            azimuth += 360;
    }
    position.azimuth = azimuth - 360;
    if (position.azimuth < -180)
        position.azimuth += 360;
    position.direction = directionOf(position.azimuth, position.altitude, north);
    return position;
}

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
        case kDxfTrueColorGroup + kColorCodeOffset:
        case kDxfColorNameGroup + kColorCodeOffset:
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

// Position

PvDbSun::PositionKey PvDbSun::currentKey() const
{
    const PvDbDatabase* drawing = database();
    if (!drawing)
        throw PvError(PvResult::NoDatabase);
    const PvDbHeader& header = drawing->header();
    return {.dateTime = m_dateTime,
            .isDaylightSaving = m_isDaylightSaving,
            .longitude = header.getLONGITUDE(),
            .latitude = header.getLATITUDE(),
            .timeZone = header.getTIMEZONE(),
            .north = header.getNORTHDIRECTION()};
}

bool PvDbSun::refreshKey() const
{
    const PositionKey key = currentKey();
    if (m_isPositionValid && key == m_positionKey)
        return false;
    m_positionKey = key;
    m_isPositionValid = true;
    return true;
}

void PvDbSun::updatePosition() const
{
    if (!refreshKey())
        return;
    const PositionKey& key = m_positionKey;
    try {
        m_position =
            pvSunPosition(key.dateTime, key.isDaylightSaving, key.longitude, key.latitude, key.timeZone, key.north);
    } catch (const PvError& error) {
        if (error.code() != PvResult::OutOfRange)
            throw;
        database()->warning(pvDbObjectIdName(objectId()) + pvFormat(u" TIMEZONE %d: ", key.timeZone) +
                            error.description());
    }
}

void PvDbSun::updateDirection() const
{
    m_position.direction = directionOf(m_position.azimuth, m_position.altitude, m_positionKey.north);
}

double PvDbSun::azimuth() const
{
    checkReadAccess();
    updatePosition();
    return m_position.azimuth;
}

double PvDbSun::altitude() const
{
    checkReadAccess();
    updatePosition();
    return m_position.altitude;
}

const PvGeVector3d& PvDbSun::sunDirection() const
{
    checkReadAccess();
    updatePosition();
    return m_position.direction;
}

/// The set values are radians; the sun keeps, and answers, degrees.
PvResult PvDbSun::setAzimuth(double azimuth)
{
    if (azimuth < -std::numbers::pi || azimuth > std::numbers::pi)
        return PvResult::InvalidInput;
    checkWriteAccess();
    refreshKey();
    m_position.azimuth = azimuth * kDegreesPerRadian;
    updateDirection();
    return PvResult::Ok;
}

PvResult PvDbSun::setAltitude(double altitude)
{
    if (altitude < -std::numbers::pi / 2 || altitude > std::numbers::pi / 2)
        return PvResult::InvalidInput;
    checkWriteAccess();
    refreshKey();
    m_position.altitude = altitude * kDegreesPerRadian;
    updateDirection();
    return PvResult::Ok;
}

void PvDbSun::setSunDirection(const PvGeVector3d& direction)
{
    checkWriteAccess();
    refreshKey();
    PvGeVector3d v(-direction.x, direction.y, direction.z);
    v.rotateBy(-m_positionKey.north, PvGeVector3d::kZAxis);
    m_position.azimuth = -std::atan2(v.x, v.y) * kDegreesPerRadian;
    v.rotateBy(-m_position.azimuth * kRadiansPerDegree, PvGeVector3d::kZAxis);
    m_position.altitude = std::atan2(v.z, v.y) * kDegreesPerRadian;
    m_position.direction = direction;
}

PvGiAttributes PvDbSun::doSetAttributes(PvGiDrawableTraits* traits) const
{
    const PvGiAttributes flags = PvDbObject::doSetAttributes(traits);
    auto* light = dynamic_cast<PvGiLightTraits*>(traits);
    if (!light)
        return flags;
    light->setOn(m_isOn);
    light->setColor(m_color.entityColor());
    light->setIntensity(m_intensity);
    light->setShadowSettings(m_shadows);
    auto* distant = dynamic_cast<PvGiDistantLightTraits*>(light);
    if (!distant)
        throw PvError(PvResult::NotThatKindOfClass);
    distant->setSunlight(true);
    distant->setDirection(sunDirection());
    return flags;
}

// Sky

PvGiSkySettings PvDbSun::defaultSkySettings()
{
    return {.illumination = false,
            .intensityFactor = 1.0,
            .haze = 0.0,
            .horizonHeight = 0.0,
            .horizonBlur = 0.1,
            .groundColor = PvCmEntityColor(128, 128, 128),
            .nightColor = PvCmEntityColor(1, 2, 5),
            .aerialPerspective = false,
            .visibilityDistance = 10000.0,
            .diskScale = 4.0,
            .glowIntensity = 1.0,
            .diskIntensity = 1.0,
            .diskSamples = 8,
            .sunDirection = PvGeVector3d(0.35, 1.0, -0.25),
            .redBlueShift = 0.0,
            .saturation = 1.0};
}

namespace {

/// The record's items from its first 70, each where the order says; false where they break off.
bool readSkyRecord(PvDbXrecDxfFiler& filer, PvGiSkySettings& sky)
{
    while (!filer.atEndOfSubclass() && filer.peekItem() != 70)
        filer.nextItem();
    const auto next = [&filer](int code) { return !filer.atEndOfSubclass() && filer.nextItem() == code; };
    const auto color = [&filer](int offset, PvCmEntityColor& target) {
        if (filer.atEndOfSubclass() || pvDbDxfColorIndexGroup(filer.peekItem(), offset) != kDxfColorIndexGroup + offset)
            return false;
        PvCmColor read;
        read.dxfIn(filer, offset);
        target = read.entityColor();
        return true;
    };
    if (!next(70))
        return false;
    sky.illumination = filer.readInt16() != 0;
    for (const auto& [code, field] : {std::pair{40, &sky.intensityFactor}, std::pair{41, &sky.haze},
                                      std::pair{42, &sky.horizonHeight}, std::pair{43, &sky.horizonBlur}}) {
        if (!next(code))
            return false;
        *field = filer.readDouble();
    }
    if (!color(0, sky.groundColor) || !next(291))
        return false;
    filer.readBool();
    if (!color(1, sky.nightColor) || !next(293))
        return false;
    filer.readBool();
    if (!next(71))
        return false;
    sky.aerialPerspective = filer.readInt16() != 0;
    for (const auto& [code, field] : {std::pair{44, &sky.visibilityDistance}, std::pair{45, &sky.diskScale},
                                      std::pair{46, &sky.glowIntensity}, std::pair{47, &sky.diskIntensity}}) {
        if (!next(code))
            return false;
        *field = filer.readDouble();
    }
    if (!next(72))
        return false;
    sky.diskSamples = filer.readInt16();
    return true;
}

} // namespace

void PvDbSun::skyParameters(PvGiSkySettings& sky) const
{
    checkReadAccess();
    PvGiSkySettings read = defaultSkySettings();
    read.sunDirection = sunDirection();
    const auto record = extensionDictionary() ? findXrecord(kSkyRecord) : nullptr;
    if (!record) {
        sky = read;
        return;
    }
    PvDbXrecDxfFiler filer(*record, database());
    if (filer.atEndOfSubclass()) {
        sky = read;
        return;
    }
    // An xrecord without a 70 gives the defaults; one that breaks off after it, nothing.
    PvDbXrecDxfFiler probe(*record, database());
    bool hasFlag = false;
    while (!hasFlag && !probe.atEndOfSubclass())
        hasFlag = probe.nextItem() == 70;
    if (!hasFlag) {
        sky = read;
        return;
    }
    if (readSkyRecord(filer, read))
        sky = read;
}

void PvDbSun::setSkyParameters(const PvGiSkySettings& sky)
{
    checkWriteAccess();
    setSunDirection(sky.sunDirection);
    if (extensionDictionary()) {
        if (const auto record = findXrecord(kSkyRecord, PvDbOpenMode::Write))
            record->erase();
        extensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->remove(kSkyRecord);
        releaseExtensionDictionary();
    }
    PvDbXrecDxfFiler filer(*createXrecord(kSkyRecord), database());
    filer.writeInt16(70, sky.illumination ? 1 : 0);
    filer.writeDouble(40, sky.intensityFactor);
    filer.writeDouble(41, sky.haze);
    filer.writeDouble(42, sky.horizonHeight);
    filer.writeDouble(43, sky.horizonBlur);
    PvCmColor color;
    color.setColor(sky.groundColor.color());
    color.dxfOut(filer, 0);
    filer.writeBool(291, false);
    color.setColor(sky.nightColor.color());
    color.dxfOut(filer, 1);
    filer.writeBool(293, false);
    filer.writeInt16(71, sky.aerialPerspective ? 1 : 0);
    filer.writeDouble(44, sky.visibilityDistance);
    filer.writeDouble(45, sky.diskScale);
    filer.writeDouble(46, sky.glowIntensity);
    filer.writeDouble(47, sky.diskIntensity);
    filer.writeInt16(72, sky.diskSamples);
}
