#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180;

PvTimeStamp at(int year, int month, int day, int hour, int minute)
{
    PvTimeStamp time;
    time.setDate(month, day, year);
    time.setTime(hour, minute, 0, 0);
    return time;
}

/// The sun's altitude and azimuth by the low-precision formulas of the Astronomical Almanac, good to a hundredth of
/// a degree from 1950 to 2050, and the refraction at that altitude by Bennett's formula.
std::pair<double, double> almanacPosition(const PvTimeStamp& universal, double longitude, double latitude)
{
    const double n = universal.julianDay() - 0.5 + universal.msecPastMidnight() / 86'400'000.0 - 2451545.0;
    const double meanLongitude = 280.460 + 0.9856474 * n;
    const double g = (357.528 + 0.9856003 * n) * kDegree;
    const double lambda = (meanLongitude + 1.915 * std::sin(g) + 0.020 * std::sin(2 * g)) * kDegree;
    const double epsilon = (23.439 - 0.0000004 * n) * kDegree;
    const double rightAscension = std::atan2(std::cos(epsilon) * std::sin(lambda), std::cos(lambda));
    const double declination = std::asin(std::sin(epsilon) * std::sin(lambda));
    const double siderealHours = 18.697374558 + 24.06570982441908 * n;
    const double hourAngle = (siderealHours * 15 + longitude) * kDegree - rightAscension;
    const double phi = latitude * kDegree;
    const double altitude =
        std::asin(std::sin(phi) * std::sin(declination) + std::cos(phi) * std::cos(declination) * std::cos(hourAngle)) /
        kDegree;
    double azimuth =
        std::atan2(-std::sin(hourAngle), std::tan(declination) * std::cos(phi) - std::sin(phi) * std::cos(hourAngle)) /
        kDegree;
    const double bennett = 1.02 / std::tan((altitude + 10.3 / (altitude + 5.11)) * kDegree) / 60;
    return {altitude + bennett, std::remainder(azimuth, 360.0)};
}

TEST(SunPosition, AgreesWithTheAlmanacWithinHalfADegree)
{
    const struct Place {
        const char* name;
        double longitude;
        double latitude;
        std::int32_t timeZone;
    } places[] = {
        {"San Francisco", -122.394, 37.795, -8000},
        {"Graz", 15.43333, 47.06667, 1000},
        {"Singapore", 103.82, 1.35, 8000},
        {"Sydney", 151.21, -33.87, 10000},
        {"Reykjavik", -21.94, 64.15, 0},
        {"Mumbai", 72.88, 19.08, 5030},
        {"Quito", -78.47, -0.18, -5000},
    };
    const PvTimeStamp times[] = {at(2011, 9, 21, 15, 0), at(2024, 6, 21, 10, 30), at(1999, 12, 22, 13, 15),
                                 at(2030, 3, 20, 8, 45), at(2005, 2, 28, 16, 5)};
    int compared = 0;
    for (const Place& place : places) {
        for (const PvTimeStamp& local : times) {
            const PvSunPosition position =
                pvSunPosition(local, false, place.longitude, place.latitude, place.timeZone, 0.0);
            const std::int32_t zone = std::abs(place.timeZone);
            const std::int64_t offset = (zone / 1000 * 60 + zone % 1000) * 60'000LL * (place.timeZone < 0 ? -1 : 1);
            const std::int64_t total =
                std::int64_t(local.julianDay()) * PvTimeStamp::kMsecPerDay + local.msecPastMidnight() - offset;
            const PvTimeStamp universal(std::uint32_t(total / PvTimeStamp::kMsecPerDay),
                                        std::uint32_t(total % PvTimeStamp::kMsecPerDay));
            const auto [altitude, azimuth] = almanacPosition(universal, place.longitude, place.latitude);
            // Below the horizon refraction is a matter of convention, and at the zenith the azimuth is none.
            if (altitude < 5 || altitude > 85)
                continue;
            EXPECT_NEAR(position.altitude, altitude, 0.5) << place.name << " " << local.year();
            EXPECT_NEAR(std::remainder(position.azimuth - azimuth, 360.0), 0.0, 0.5) << place.name;
            EXPECT_GE(position.azimuth, -180.0);
            EXPECT_LT(position.azimuth, 180.0);
            ++compared;
        }
    }
    EXPECT_GT(compared, 20);
}

/// Facts that solar tables state outright. At solar noon the sun stands at 90 - |latitude - declination|, due south
/// of a place north of the tropic and due north of one south of it; at the equinoxes the declination is 0 and the sun
/// rises due east and sets due west, six hours either side of noon; at the solstices it is +-23.44. On the meridian of
/// its time zone solar noon falls at 12:00 less the equation of time: 12:07 on 20 March 2024, 12:02 on 20 June, 11:53
/// on 22 September, 11:58 on 21 December. The altitudes include the refraction of the air, 0.57 degree at the horizon.
TEST(SunPosition, StandsWhereSolarTablesSayAtNoonSunriseAndSunset)
{
    constexpr double kSolstice = 23.44;
    constexpr double kHorizonRefraction = 0.57;
    const auto noonAltitude = [](double latitude, double declination) { return 90 - std::abs(latitude - declination); };
    const struct Case {
        const char* what;
        PvTimeStamp local;
        double longitude;
        double latitude;
        std::int32_t timeZone;
        double altitude;
        double azimuth; ///< Clockwise from north.
    } cases[] = {
        {"London, March equinox noon", at(2024, 3, 20, 12, 7), 0, 51.5, 0, noonAltitude(51.5, 0), 180},
        {"London, June solstice noon", at(2024, 6, 20, 12, 2), 0, 51.5, 0, noonAltitude(51.5, kSolstice), 180},
        {"London, December solstice noon", at(2024, 12, 21, 11, 58), 0, 51.5, 0, noonAltitude(51.5, -kSolstice), 180},
        {"New York meridian, September equinox noon", at(2024, 9, 22, 11, 53), -75, 40, -5000, noonAltitude(40, 0),
         180},
        {"New York meridian, December solstice noon", at(2024, 12, 21, 11, 58), -75, 40, -5000,
         noonAltitude(40, -kSolstice), 180},
        {"Helsinki meridian, June solstice noon", at(2024, 6, 20, 12, 2), 30, 60, 2000, noonAltitude(60, kSolstice),
         180},
        {"Cape Town meridian, March equinox noon", at(2024, 3, 20, 12, 7), 15, -34, 1000, noonAltitude(-34, 0), 0},
        {"Cape Town meridian, June solstice noon", at(2024, 6, 20, 12, 2), 15, -34, 1000, noonAltitude(-34, kSolstice),
         0},
        {"Tokyo meridian, December solstice noon", at(2024, 12, 21, 11, 58), 135, 35, 9000,
         noonAltitude(35, -kSolstice), 180},
        {"London, March equinox sunrise", at(2024, 3, 20, 6, 7), 0, 51.5, 0, kHorizonRefraction, 90},
        {"London, March equinox sunset", at(2024, 3, 20, 18, 7), 0, 51.5, 0, kHorizonRefraction, 270},
        {"New York meridian, September equinox sunrise", at(2024, 9, 22, 5, 53), -75, 40, -5000, kHorizonRefraction,
         90},
        {"Cape Town meridian, March equinox sunset", at(2024, 3, 20, 18, 7), 15, -34, 1000, kHorizonRefraction, 270},
    };
    for (const Case& c : cases) {
        const PvSunPosition position = pvSunPosition(c.local, false, c.longitude, c.latitude, c.timeZone, 0.0);
        EXPECT_NEAR(position.altitude, c.altitude, 0.5) << c.what;
        EXPECT_NEAR(std::remainder(position.azimuth - c.azimuth, 360.0), 0.0, 0.5) << c.what;
    }
}

TEST(SunPosition, TheZoneAndDaylightSavingGiveUniversalTime)
{
    const auto same = [](const PvSunPosition& a, const PvSunPosition& b) {
        return a.altitude == b.altitude && a.azimuth == b.azimuth;
    };
    const PvTimeStamp local = at(2011, 9, 21, 15, 0);
    EXPECT_TRUE(same(pvSunPosition(local, false, -122, 38, -8000, 0),
                     pvSunPosition(at(2011, 9, 21, 23, 0), false, -122, 38, 0, 0)));
    EXPECT_TRUE(same(pvSunPosition(local, true, -122, 38, -8000, 0),
                     pvSunPosition(at(2011, 9, 21, 22, 0), false, -122, 38, 0, 0)));
    EXPECT_TRUE(
        same(pvSunPosition(local, false, 72, 19, 5030, 0), pvSunPosition(at(2011, 9, 21, 9, 30), false, 72, 19, 0, 0)));
    EXPECT_TRUE(same(pvSunPosition(at(2011, 9, 21, 20, 0), false, -122, 38, -8000, 0),
                     pvSunPosition(at(2011, 9, 22, 4, 0), false, -122, 38, 0, 0)))
        << "across midnight";
    EXPECT_EQ(errorOf([&] { pvSunPosition(local, false, 0, 0, 5075, 0); }), PvResult::OutOfRange);
}

TEST(SunPosition, TheDirectionPointsAtTheSunAndTurnsWithTheNorth)
{
    const PvSunPosition position = pvSunPosition(at(2011, 9, 21, 15, 0), false, -122.394, 37.795, -8000, 0);
    const double altitude = position.altitude * kDegree;
    const double azimuth = position.azimuth * kDegree;
    EXPECT_NEAR(position.direction.x, std::cos(altitude) * std::sin(azimuth), 1e-12) << "east";
    EXPECT_NEAR(position.direction.y, std::cos(altitude) * std::cos(azimuth), 1e-12) << "north";
    EXPECT_NEAR(position.direction.z, std::sin(altitude), 1e-12);
    const PvSunPosition turned =
        pvSunPosition(at(2011, 9, 21, 15, 0), false, -122.394, 37.795, -8000, std::numbers::pi / 2);
    EXPECT_NEAR(turned.direction.z, position.direction.z, 1e-12);
    EXPECT_NEAR(turned.direction.angleTo(position.direction), std::acos(position.direction.z * position.direction.z),
                1e-9);
}

class SunInDrawing : public testing::Test, public TestDatabase
{
protected:
    PvSmartPtr<PvDbSun> sun = add<PvDbSun>().safeOpenObject<PvDbSun>(PvDbOpenMode::Write);
};

TEST_F(SunInDrawing, FollowsTheDrawingsPlaceAndKeepsWhereItStoodForAZoneOutOfRange)
{
    const double first = sun->altitude();
    EXPECT_EQ(sun->altitude(), first);
    database->header().setLATITUDE(-37.795);
    const double south = sun->altitude();
    EXPECT_NE(south, first);
    database->header().setTIMEZONE(-8075);
    EXPECT_EQ(sun->altitude(), south) << "the sun stays where it stood";
    EXPECT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(sun->azimuth(), sun->azimuth());
    EXPECT_EQ(host.warnings.size(), 1u) << "once";

    const auto loose = pvCreate<PvDbSun>();
    EXPECT_EQ(errorOf([&] { loose->azimuth(); }), PvResult::NoDatabase);
}

TEST_F(SunInDrawing, SetAnglesAreRadiansWithinTheirLimits)
{
    EXPECT_EQ(sun->setAltitude(2.0), PvResult::InvalidInput);
    EXPECT_EQ(sun->setAltitude(1.0), PvResult::Ok);
    EXPECT_DOUBLE_EQ(sun->altitude(), 1.0 / kDegree);
    EXPECT_EQ(sun->setAzimuth(-4.0), PvResult::InvalidInput);
    EXPECT_EQ(sun->setAzimuth(0.5), PvResult::Ok);
    const PvGeVector3d direction = sun->sunDirection();
    sun->setSunDirection(direction);
    EXPECT_NEAR(sun->azimuth(), 0.5 / kDegree, 1e-9);
    EXPECT_NEAR(sun->altitude(), 1.0 / kDegree, 1e-9);
}

TEST_F(SunInDrawing, ItsSkyComesBackFromItsRecordAndARecordCutShortGivesNothing)
{
    PvGiSkySettings defaults;
    sun->skyParameters(defaults);
    EXPECT_EQ(defaults.horizonBlur, 0.1);
    EXPECT_EQ(defaults.diskSamples, 8);
    EXPECT_EQ(defaults.nightColor, PvCmEntityColor(1, 2, 5));

    PvGiSkySettings sky = PvDbSun::defaultSkySettings();
    sky.illumination = true;
    sky.haze = 3.5;
    sky.groundColor = PvCmEntityColor(10, 20, 30);
    sky.diskSamples = 16;
    sky.sunDirection = sun->sunDirection();
    sun->setSkyParameters(sky);
    PvGiSkySettings read;
    sun->skyParameters(read);
    EXPECT_EQ(read, sky);

    sun->findXrecord(PvDbSun::kSkyRecord, PvDbOpenMode::Write)
        ->setFromResBufChain(PvResBufChain()
                                 .append(70, std::int16_t(1))
                                 .append(40, 1.0)
                                 .append(41, 2.0)
                                 .append(42, 3.0)
                                 .append(43, 4.0)
                                 .append(62, std::int16_t(1))
                                 .append(291, true)
                                 .append(63, std::int16_t(2))
                                 .append(293, true)
                                 .append(71, std::int16_t(0))
                                 .append(44, 5.0)
                                 .append(45, 6.0)
                                 .head());
    PvGiSkySettings untouched;
    untouched.haze = 99;
    sun->skyParameters(untouched);
    EXPECT_EQ(untouched.haze, 99.0);
}

TEST_F(SunInDrawing, LightsTheViewAsADistantSunlight)
{
    sun->setOn(true);
    PvGiDistantLightTraits distant;
    sun->setAttributes(&distant);
    EXPECT_TRUE(distant.isOn());
    EXPECT_TRUE(distant.isSunlight());
    EXPECT_EQ(distant.direction(), sun->sunDirection());
    PvGiPointLightTraits point;
    EXPECT_EQ(errorOf([&] { sun->setAttributes(&point); }), PvResult::NotThatKindOfClass);
}

} // namespace
