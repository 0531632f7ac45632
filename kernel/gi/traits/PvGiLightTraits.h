/// What a light of the drawing, or the sun, says of itself to the graphics system.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvString.h"

#include <array>
#include <cstdint>

struct PvGiShadowSettings {
    /// The numbers are those in drawing files.
    enum class Type : std::int32_t {
        RayTraced = 0,
        ShadowMaps = 1,
    };

    bool shadowsOn = true;
    Type type = Type::RayTraced;
    std::uint16_t mapSize = 256;
    std::uint8_t softness = 1;
    // What the second version of a light carries further, for the renderer: the traits give it no meaning.
    std::uint16_t extendedCount = 16;
    bool extendedFlag = false;
    std::int32_t extendedCode = 4;
    std::array<double, 3> extendedValues{};

    /// The four values that every version of a light has.
    void setBasicFrom(const PvGiShadowSettings& source)
    {
        shadowsOn = source.shadowsOn;
        type = source.type;
        mapSize = source.mapSize;
        softness = source.softness;
    }

    bool operator==(const PvGiShadowSettings&) const = default;
};

struct PvGiAttenuationSettings {
    /// The numbers are those in drawing files.
    enum class Type : std::int32_t {
        None = 0,
        InverseLinear = 1,
        InverseSquare = 2,
    };

    Type type = Type::None;
    bool useLimits = false;
    double startLimit = 1.0; ///< Where attenuation starts.
    double endLimit = 10.0;  ///< Where the light ends.

    bool operator==(const PvGiAttenuationSettings&) const = default;
};

struct PvGiRealRgb {
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;

    bool operator==(const PvGiRealRgb&) const = default;
};

/// What every light has. A first-version light leaves the fields of the second version at their defaults.
struct PvGiLightTraitsData {
    bool on = false;
    double intensity = 0.0;
    PvCmEntityColor color{0, 0, 0};
    PvGiShadowSettings shadow;
    PvGiDrawableType lightType;

    explicit PvGiLightTraitsData(PvGiDrawableType type) : lightType(type) {}
};

/// Lighting as photometric units measure it, which the drawable works out.
struct PvGiPhotometry {
    double intensity = 1500.0;
    PvGiRealRgb color;
};

struct PvGiPointLightTraitsData : PvGiLightTraitsData {
    PvGePoint3d position;
    PvGiAttenuationSettings attenuation;
    PvGiPhotometry photometry;
    bool hasTarget = false; ///< Whether `target` applies.
    PvGePoint3d target;

    PvGiPointLightTraitsData() : PvGiLightTraitsData(PvGiDrawableType::PointLight) {}

protected:
    explicit PvGiPointLightTraitsData(PvGiDrawableType type) : PvGiLightTraitsData(type) {}
};

struct PvGiSpotLightTraitsData : PvGiLightTraitsData {
    PvGePoint3d position;
    PvGePoint3d target;
    PvGiAttenuationSettings attenuation;
    double hotspot = 0.0; ///< Radians.
    double falloff = 0.0; ///< Radians.
    PvGiPhotometry photometry;

    PvGiSpotLightTraitsData() : PvGiLightTraitsData(PvGiDrawableType::SpotLight) {}
};

struct PvGiDistantLightTraitsData : PvGiLightTraitsData {
    PvGeVector3d direction; ///< From the light's position to its target.
    bool isSunlight = false;
    PvGiPhotometry photometry;

    PvGiDistantLightTraitsData() : PvGiLightTraitsData(PvGiDrawableType::DistantLight) {}
};

/// A point light whose distribution comes from a photometric web file.
struct PvGiWebLightTraitsData : PvGiPointLightTraitsData {
    PvString webFile;
    // Values of the light's web data that the drawable copies in: the traits give them no meaning.
    std::array<double, 3> webVector{};
    double webValue = 0.0;
    std::int32_t webCode = 3;
    std::int32_t webKind = 0;
    bool webFlag = false;

    PvGiWebLightTraitsData() : PvGiPointLightTraitsData(PvGiDrawableType::WebLight) {}
};

/// The light node makes the traits of its drawable's kind, of the second version when the device asks for it, and
/// keeps a copy of their data.
class PvGiLightTraits : public PvGiDrawableTraits
{
public:
    void setOn(bool on) { light().on = on; }
    bool isOn() const { return light().on; }
    void setIntensity(double intensity) { light().intensity = intensity; }
    double intensity() const { return light().intensity; }
    void setColor(PvCmEntityColor color) { light().color = color; }
    PvCmEntityColor color() const { return light().color; }
    /// Only the values that every version has; the others stay as they are, here and in `settings`.
    void setShadowSettings(const PvGiShadowSettings& settings) { light().shadow.setBasicFrom(settings); }
    void shadowSettings(PvGiShadowSettings& settings) const { settings.setBasicFrom(light().shadow); }

    bool isSecondVersion() const { return m_isSecondVersion; }
    PvGiDrawableType lightType() const { return light().lightType; }

protected:
    explicit PvGiLightTraits(bool secondVersion) : m_isSecondVersion(secondVersion) {}

    virtual PvGiLightTraitsData& light() = 0;
    const PvGiLightTraitsData& light() const { return const_cast<PvGiLightTraits*>(this)->light(); }

private:
    bool m_isSecondVersion;
};

/// The traits of one kind of light over its record.
template <class Data>
class PvGiLightTraitsOf : public PvGiLightTraits
{
public:
    const Data& data() const { return m_data; }

protected:
    using PvGiLightTraits::PvGiLightTraits;
    PvGiLightTraitsData& light() override { return m_data; }

    Data m_data;
};

/// What the second version of each kind adds.
template <class Base>
class PvGiPhotometricLightTraits : public Base
{
public:
    void setPhotometricIntensity(double intensity) { this->m_data.photometry.intensity = intensity; }
    double photometricIntensity() const { return this->m_data.photometry.intensity; }
    void setPhotometricColor(const PvGiRealRgb& color) { this->m_data.photometry.color = color; }
    PvGiRealRgb photometricColor() const { return this->m_data.photometry.color; }
    /// All the values, those of the second version too.
    void setShadowSettings2(const PvGiShadowSettings& settings) { this->m_data.shadow = settings; }
    PvGiShadowSettings shadowSettings2() const { return this->m_data.shadow; }

protected:
    PvGiPhotometricLightTraits() : Base(true) {}
};

template <class Data>
class PvGiPointLightTraitsOf : public PvGiLightTraitsOf<Data>
{
public:
    void setPosition(const PvGePoint3d& position) { this->m_data.position = position; }
    PvGePoint3d position() const { return this->m_data.position; }
    PvGiAttenuationSettings attenuation() const { return this->m_data.attenuation; }
    void setAttenuation(const PvGiAttenuationSettings& attenuation) { this->m_data.attenuation = attenuation; }

protected:
    explicit PvGiPointLightTraitsOf(bool secondVersion) : PvGiLightTraitsOf<Data>(secondVersion) {}
};

class PvGiPointLightTraits : public PvGiPointLightTraitsOf<PvGiPointLightTraitsData>
{
public:
    PvGiPointLightTraits() : PvGiPointLightTraitsOf(false) {}

protected:
    explicit PvGiPointLightTraits(bool secondVersion) : PvGiPointLightTraitsOf(secondVersion) {}
};

template <class Data>
class PvGiTargetedPointLightTraits : public PvGiPhotometricLightTraits<PvGiPointLightTraitsOf<Data>>
{
public:
    void setHasTarget(bool has) { this->m_data.hasTarget = has; }
    bool hasTarget() const { return this->m_data.hasTarget; }
    void setTarget(const PvGePoint3d& target) { this->m_data.target = target; }
    PvGePoint3d target() const { return this->m_data.target; }
};

class PvGiPointLightTraits2 final : public PvGiTargetedPointLightTraits<PvGiPointLightTraitsData>
{};

/// Only of the second version.
class PvGiWebLightTraits final : public PvGiTargetedPointLightTraits<PvGiWebLightTraitsData>
{
public:
    void setWebFile(PvString file) { m_data.webFile = std::move(file); }
    const PvString& webFile() const { return m_data.webFile; }
    void setWebVector(const std::array<double, 3>& values) { m_data.webVector = values; }
    std::array<double, 3> webVector() const { return m_data.webVector; }
    void setWebValue(double value) { m_data.webValue = value; }
    double webValue() const { return m_data.webValue; }
    void setWebCode(std::int32_t code) { m_data.webCode = code; }
    std::int32_t webCode() const { return m_data.webCode; }
    void setWebKind(std::int32_t kind) { m_data.webKind = kind; }
    std::int32_t webKind() const { return m_data.webKind; }
    void setWebFlag(bool flag) { m_data.webFlag = flag; }
    bool webFlag() const { return m_data.webFlag; }
};

class PvGiSpotLightTraits : public PvGiLightTraitsOf<PvGiSpotLightTraitsData>
{
public:
    /// The widest cone that a spot light may have, in degrees.
    static constexpr double kMostConeDegrees = 160.0;

    PvGiSpotLightTraits() : PvGiLightTraitsOf(false) {}

    void setPosition(const PvGePoint3d& position) { m_data.position = position; }
    PvGePoint3d position() const { return m_data.position; }
    void setTarget(const PvGePoint3d& target) { m_data.target = target; }
    PvGePoint3d target() const { return m_data.target; }
    /// Refuses, and changes nothing, unless 0 <= hotspot <= falloff <= 160 degrees. Both are in radians, and compared
    /// in degrees.
    bool setHotspotAndFalloff(double hotspot, double falloff);
    double hotspot() const { return m_data.hotspot; }
    double falloff() const { return m_data.falloff; }
    PvGiAttenuationSettings attenuation() const { return m_data.attenuation; }
    void setAttenuation(const PvGiAttenuationSettings& attenuation) { m_data.attenuation = attenuation; }

protected:
    explicit PvGiSpotLightTraits(bool secondVersion) : PvGiLightTraitsOf(secondVersion) {}
};

class PvGiSpotLightTraits2 final : public PvGiPhotometricLightTraits<PvGiSpotLightTraits>
{};

class PvGiDistantLightTraits : public PvGiLightTraitsOf<PvGiDistantLightTraitsData>
{
public:
    PvGiDistantLightTraits() : PvGiLightTraitsOf(false) {}

    void setDirection(const PvGeVector3d& direction) { m_data.direction = direction; }
    PvGeVector3d direction() const { return m_data.direction; }
    void setSunlight(bool isSun) { m_data.isSunlight = isSun; }
    bool isSunlight() const { return m_data.isSunlight; }

protected:
    explicit PvGiDistantLightTraits(bool secondVersion) : PvGiLightTraitsOf(secondVersion) {}
};

class PvGiDistantLightTraits2 final : public PvGiPhotometricLightTraits<PvGiDistantLightTraits>
{};
