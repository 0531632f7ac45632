/// The sunlight of a view: a distant light that a viewport or a view record owns.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/traits/PvGiBackgroundTraits.h"
#include "kernel/gi/traits/PvGiLightTraits.h"
#include "kernel/runtime/PvTimeStamp.h"

#include <cstdint>

/// Where the sun stands: degrees, the azimuth clockwise from north in [-180, 180), and the direction of its light.
struct PvSunPosition {
    double azimuth = 0.0;
    double altitude = 0.0;
    PvGeVector3d direction;
};

/// The position of the sun at a local clock time, at a longitude (degrees east) and latitude, in the time zone of the
/// code (hours times 1000 plus minutes, with the offset's sign), for a drawing whose north is turned by `north`
/// (radians). OutOfRange for a code of more than 23 hours or of 60 minutes or more.
PvSunPosition pvSunPosition(const PvTimeStamp& localTime, bool isDaylightSaving, double longitude, double latitude,
                            std::int32_t timeZone, double north);

/// Whether the sun shines, how bright and in what colour, its shadows, and the local date and time at the drawing's
/// place, which say where it stands. The position is worked out when it is asked for, from those and the drawing's
/// LONGITUDE, LATITUDE, TIMEZONE and NORTHDIRECTION, and kept until one of them changes.
class PvDbSun : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbSun, PvDbObject);

public:
    /// 21 September 2011, 15:00.
    static constexpr PvTimeStamp kDefaultDateTime{2455826, 54'000'000};

    PvDbSun();

    bool isOn() const { return checked(m_isOn); }
    void setOn(bool on);
    double intensity() const { return checked(m_intensity); }
    void setIntensity(double intensity);
    const PvCmColor& sunColor() const { return checked(m_color); }
    void setSunColor(const PvCmColor& color);
    /// Set as they are given, unchecked.
    const PvGiShadowSettings& shadowParameters() const { return checked(m_shadows); }
    void setShadowParameters(const PvGiShadowSettings& shadows);
    /// The clock time at the drawing's place.
    const PvTimeStamp& dateTime() const { return checked(m_dateTime); }
    void setDateTime(const PvTimeStamp& time);
    bool isDaylightSaving() const { return checked(m_isDaylightSaving); }
    void setDaylightSaving(bool on);

    // Position: NoDatabase for a sun in no drawing

    double azimuth() const;
    double altitude() const;
    /// Where its light goes.
    const PvGeVector3d& sunDirection() const;
    /// Radians from -pi to pi, stored as they are; InvalidInput, changing nothing, beyond them.
    PvResult setAzimuth(double azimuth);
    /// Radians from -pi/2 to pi/2, stored as they are; InvalidInput beyond them.
    PvResult setAltitude(double altitude);
    /// Also sets the azimuth and altitude that it stands for.
    void setSunDirection(const PvGeVector3d& direction);

    /// The sky of the extension dictionary's record; the defaults without it, and `sky` as it was when the record
    /// breaks off. Its sun direction is the sun's.
    void skyParameters(PvGiSkySettings& sky) const;
    /// Also sets the sun's direction from the record's.
    void setSkyParameters(const PvGiSkySettings& sky);
    /// The sky of a sun without a record of its own.
    static PvGiSkySettings defaultSkySettings();
    static constexpr PvStringView kSkyRecord = u"ADSK_XREC_SKYINFO";

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// A distant light, marked as the sun.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    /// Files before the 2007 format keep the sun in DWG only, stamped with the version that saved it.
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    /// What the position was worked out from.
    struct PositionKey {
        PvTimeStamp dateTime;
        bool isDaylightSaving = false;
        double longitude = 0.0;
        double latitude = 0.0;
        std::int32_t timeZone = 0;
        double north = 0.0;

        bool operator==(const PositionKey&) const = default;
    };

    PositionKey currentKey() const;
    /// Takes the current inputs as the key; true when they differ from those of the position kept.
    bool refreshKey() const;
    /// Works the position out again when the inputs have changed. A time zone code out of range leaves the sun where
    /// it stood, with a warning.
    void updatePosition() const;
    void updateDirection() const;

    bool m_isOn = false;
    double m_intensity = 1.0;
    PvCmColor m_color;
    /// Only the values that every light has are filed.
    PvGiShadowSettings m_shadows{.type = PvGiShadowSettings::Type::AreaSampled};
    PvTimeStamp m_dateTime = kDefaultDateTime;
    bool m_isDaylightSaving = false;
    mutable PvSunPosition m_position;
    mutable PositionKey m_positionKey;
    mutable bool m_isPositionValid = false;
};
