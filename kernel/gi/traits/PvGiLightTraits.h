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
        AreaSampled = 2, ///< Soft shadows cast from the light's shape.
    };
    /// The shape of a light that casts area-sampled shadows. The numbers are those in drawing files.
    enum class Shape : std::int32_t {
        Linear = 0,
        Rectangle = 1,
        Disk = 2,
        Cylinder = 3,
        Sphere = 4,
    };
    static constexpr std::uint16_t kLeastMapSize = 64;
    static constexpr std::uint16_t kLargestMapSize = 4096;

    bool shadowsOn = true;
    Type type = Type::RayTraced;
    /// Pixels a side: a power of two from 64 to 4096 when it comes from a file.
    std::uint16_t mapSize = 256;
    std::uint8_t softness = 1;
    // What the second version of a light carries further, for the renderer.
    std::uint16_t samples = 16;
    bool shapeVisible = false; ///< The shape shows in renderings.
    Shape shape = Shape::Sphere;
    double shapeLength = 0.0; ///< Of a linear, rectangular or cylindrical shape.
    double shapeWidth = 0.0;  ///< Of a rectangular shape.
    double shapeRadius = 0.0; ///< Of a disk, cylinder or sphere.

    static bool isMapSize(std::int64_t size)
    {
        return size >= kLeastMapSize && size <= kLargestMapSize && (size & (size - 1)) == 0;
    }
    /// Refuses, keeping the size there is, one that `isMapSize` refuses.
    bool setMapSize(std::int64_t size)
    {
        if (!isMapSize(size))
            return false;
        mapSize = static_cast<std::uint16_t>(size);
        return true;
    }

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
    /// Degrees about the glyph's X, Y and Z axes.
    std::array<double, 3> webRotation{};
    // What the light's web file says of its distribution.
    double webMaxCandela = 0.0;
    std::int32_t webPhotometricType = 3;
    std::int32_t webSymmetry = 0;
    bool webHorizontal90To270 = false; ///< The horizontal angles run from 90 to 270 degrees.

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
    void setWebRotation(const std::array<double, 3>& degrees) { m_data.webRotation = degrees; }
    std::array<double, 3> webRotation() const { return m_data.webRotation; }
    void setWebMaxCandela(double candela) { m_data.webMaxCandela = candela; }
    double webMaxCandela() const { return m_data.webMaxCandela; }
    void setWebPhotometricType(std::int32_t type) { m_data.webPhotometricType = type; }
    std::int32_t webPhotometricType() const { return m_data.webPhotometricType; }
    void setWebSymmetry(std::int32_t symmetry) { m_data.webSymmetry = symmetry; }
    std::int32_t webSymmetry() const { return m_data.webSymmetry; }
    void setWebHorizontal90To270(bool is) { m_data.webHorizontal90To270 = is; }
    bool webHorizontal90To270() const { return m_data.webHorizontal90To270; }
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
