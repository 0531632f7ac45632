/// The sunlight of a view: a distant light that a viewport or a view record owns.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/gi/traits/PvGiLightTraits.h"
#include "kernel/runtime/PvTimeStamp.h"

#include <cstdint>

/// Whether the sun shines, how bright and in what colour, its shadows, and the local date and time at the drawing's
/// place, which say where it stands.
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

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// Files before the 2007 format keep the sun in DWG only, stamped with the version that saved it.
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    bool m_isOn = false;
    double m_intensity = 1.0;
    PvCmColor m_color;
    /// Only the values that every light has are filed.
    PvGiShadowSettings m_shadows{.type = PvGiShadowSettings::Type::AreaSampled};
    PvTimeStamp m_dateTime = kDefaultDateTime;
    bool m_isDaylightSaving = false;
};
