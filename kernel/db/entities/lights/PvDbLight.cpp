#include "kernel/db/entities/lights/PvDbLight.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/filers/PvDbXrecDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbLight, .name = u"AcDbLight", .dxfName = u"LIGHT", .appName = u"SCENEOE",
                .version = DwgVersion::R2007, .maintenanceVersion = 1, .proxyFlags = 0x401,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbLight";
/// The light's colour in DXF: 63, 421 and 431.
constexpr int kColorCodeOffset = 1;
constexpr std::uint8_t kWhite = 255;
constexpr double kLeastAimLength = 1e-10;
/// Before the photometric block of an in-memory DXF filer.
constexpr int kPhotometricBlockCode = 295;
/// Illuminance is given in lux at a distance in millimetres.
constexpr double kSquareMillimetresPerSquareMetre = 1'000'000.0;

struct Rgb {
    double red;
    double green;
    double blue;
};

constexpr Rgb kPresets[] = {
    {1.0, 1.0, 1.0},           {1.0, 0.993047, 0.898936}, {1.0, 0.993043, 0.898932}, {1.0, 0.978353, 0.868331},
    {0.975703, 1.0, 0.975703}, {1.0, 0.957703, 0.841648}, {1.0, 0.989105, 1.0},      {1.0, 0.970823, 0.860656},
    {1.0, 0.970819, 0.860652}, {1.0, 0.982097, 0.882574}, {0.917281, 1.0, 0.917281}, {0.870988, 1.0, 0.870988},
    {1.0, 0.928827, 0.800875}, {1.0, 0.903386, 0.8},
};

constexpr double kLeastKelvin = 1000.0;
constexpr double kMostKelvin = 20000.0;
/// Kelvin, then red, green and blue, every 500 kelvin.
constexpr PvSplineTableRow<3> kTemperatureColors[] = {
    {1000, {1.0, 0.75, 0.75}},          {1500, {1.0, 0.76386, 0.730263}},   {2000, {1.0, 0.787474, 0.710899}},
    {2500, {1.0, 0.812225, 0.709929}},  {3000, {1.0, 0.836764, 0.720981}},  {3500, {1.0, 0.860438, 0.742646}},
    {4000, {1.0, 0.882938, 0.77311}},   {4500, {1.0, 0.904141, 0.81058}},   {5000, {1.0, 0.924027, 0.853459}},
    {5500, {1.0, 0.942648, 0.900401}},  {6000, {1.0, 0.961257, 0.95177}},   {6500, {0.997889, 0.976421, 1.0}},
    {7000, {0.956737, 0.950378, 1.0}},  {7500, {0.926, 0.930236, 1.0}},     {8000, {0.902652, 0.914468, 1.0}},
    {8500, {0.884705, 0.902022, 1.0}},  {9000, {0.870803, 0.892153, 1.0}},  {9500, {0.859997, 0.884317, 1.0}},
    {10000, {0.851603, 0.878113, 1.0}}, {10500, {0.845123, 0.873234, 1.0}}, {11000, {0.840177, 0.869444, 1.0}},
    {11500, {0.836483, 0.86656, 1.0}},  {12000, {0.833817, 0.864435, 1.0}}, {12500, {0.832007, 0.862953, 1.0}},
    {13000, {0.830915, 0.862019, 1.0}}, {13500, {0.830431, 0.861556, 1.0}}, {14000, {0.830465, 0.861499, 1.0}},
    {14500, {0.830944, 0.861797, 1.0}}, {15000, {0.831807, 0.862404, 1.0}}, {15500, {0.833005, 0.863283, 1.0}},
    {16000, {0.834496, 0.864402, 1.0}}, {16500, {0.836243, 0.865733, 1.0}}, {17000, {0.838217, 0.867255, 1.0}},
    {17500, {0.840393, 0.868945, 1.0}}, {18000, {0.842748, 0.870788, 1.0}}, {18500, {0.845262, 0.872768, 1.0}},
    {19000, {0.847921, 0.874872, 1.0}}, {19500, {0.850708, 0.877088, 1.0}}, {20000, {0.853613, 0.879406, 1.0}},
};

PvGiRealRgb realRgb(const std::array<double, 3>& values)
{
    return {values[0], values[1], values[2]};
}

bool isWhole(PvStringView name)
{
    return !name.empty();
}

/// The traits of the light's kind, which the graphics system must have given.
template <class Kind>
Kind& requireKind(PvGiLightTraits& traits)
{
    if (auto* kind = dynamic_cast<Kind*>(&traits))
        return *kind;
    throw PvError(PvResult::NotThatKindOfClass);
}

} // namespace

PvGiRealRgb pvLampColorOfTemperature(double kelvin)
{
    return realRgb(
        pvEvaluateSplineTable<3>(std::span(kTemperatureColors), std::clamp(kelvin, kLeastKelvin, kMostKelvin)));
}

PvGiRealRgb pvLampColorOfPreset(std::int32_t preset)
{
    if (preset < 0 || preset >= std::ssize(kPresets))
        return {0.0, 0.0, 0.0};
    const Rgb& rgb = kPresets[preset];
    return {rgb.red, rgb.green, rgb.blue};
}

PvDbLight::PvDbLight() : m_color(PvCmColor::fromRGB(kWhite, kWhite, kWhite)) {}

// Properties

void PvDbLight::setName(PvStringView name)
{
    checkWriteAccess();
    m_name = PvString(name);
}

void PvDbLight::setLightType(Type type)
{
    checkWriteAccess();
    m_type = type;
}

void PvDbLight::setOn(bool on)
{
    checkWriteAccess();
    m_isOn = on;
}

void PvDbLight::setPlottable(bool plottable)
{
    checkWriteAccess();
    m_isPlottable = plottable;
}

void PvDbLight::setLightColor(const PvCmColor& color)
{
    checkWriteAccess();
    m_color = color;
}

void PvDbLight::setIntensity(double intensity)
{
    checkWriteAccess();
    m_intensity = intensity;
}

void PvDbLight::setPosition(const PvGePoint3d& position)
{
    checkWriteAccess();
    m_position = position;
    updateAim();
}

void PvDbLight::setTargetLocation(const PvGePoint3d& target)
{
    checkWriteAccess();
    m_target = target;
    updateAim();
}

void PvDbLight::setAttenuation(const PvGiAttenuationSettings& attenuation)
{
    checkWriteAccess();
    m_attenuation = attenuation;
}

void PvDbLight::setHotspotAndFalloff(double hotspot, double falloff)
{
    checkWriteAccess();
    m_hotspot = hotspot;
    m_falloff = falloff;
}

void PvDbLight::setShadow(const PvGiShadowSettings& shadow)
{
    checkWriteAccess();
    m_shadow = shadow;
}

void PvDbLight::setPhysicalIntensity(IntensityMethod method, double value, double illuminanceDistance)
{
    checkWriteAccess();
    m_hasPhotometricData = true;
    m_intensityMethod = method;
    m_physicalIntensity = value;
    m_illuminanceDistance = illuminanceDistance;
}

void PvDbLight::setLampColor(LampColorType type, double kelvin, std::int32_t preset)
{
    checkWriteAccess();
    m_hasPhotometricData = true;
    m_lampColorType = type;
    m_lampColorTemperature = kelvin;
    m_lampColorPreset = preset;
}

void PvDbLight::setCustomLampColor(const PvGiRealRgb& color)
{
    checkWriteAccess();
    m_customLampColor = color;
}

void PvDbLight::setWebFile(PvStringView file)
{
    checkWriteAccess();
    m_hasPhotometricData = true;
    m_webFile = PvString(file);
    m_webState = WebState::NotTried;
}

void PvDbLight::setWebRotation(const std::array<double, 3>& degrees)
{
    checkWriteAccess();
    m_hasPhotometricData = true;
    m_webRotation = degrees;
}

void PvDbLight::setHasTarget(bool has)
{
    checkWriteAccess();
    m_hasPhotometricData = true;
    m_hasTarget = has;
}

void PvDbLight::setGlyphDisplay(GlyphDisplay display)
{
    checkWriteAccess();
    m_hasPhotometricData = true;
    m_glyphDisplay = display;
}

// Photometry

double PvDbLight::fluxConeAngle() const
{
    switch (m_type) {
    case Type::Distant: return std::numbers::pi;
    case Type::Spot: return m_hotspot + (m_falloff - m_hotspot) * 0.5;
    case Type::Web:
        // The web spreads its light as a full sphere does; its shape changes where the light goes, not how much
        // there is.
        return 2 * std::numbers::pi;
    default: return 2 * std::numbers::pi;
    }
}

double PvDbLight::candelaIntensity() const
{
    checkReadAccess();
    switch (m_intensityMethod) {
    case IntensityMethod::Lumen:
        return m_physicalIntensity / ((1 - std::cos(fluxConeAngle() * 0.5)) * 2 * std::numbers::pi);
    case IntensityMethod::Illuminance:
        return m_illuminanceDistance * m_illuminanceDistance * m_physicalIntensity / kSquareMillimetresPerSquareMetre;
    default: return m_physicalIntensity;
    }
}

PvGiRealRgb PvDbLight::lampColorRgb() const
{
    checkReadAccess();
    switch (m_lampColorType) {
    case LampColorType::Temperature: return pvLampColorOfTemperature(m_lampColorTemperature);
    case LampColorType::Preset:
        return m_lampColorPreset == kCustomPreset ? m_customLampColor : pvLampColorOfPreset(m_lampColorPreset);
    default: return m_customLampColor;
    }
}

/// A light outside a database tries again once it is in one; the outcome then holds for the light's life.
const PvDbPhotometricWeb* PvDbLight::webData() const
{
    checkReadAccess();
    if (m_webState == WebState::NotTried) {
        const PvDbDatabase* drawing = database();
        if (m_webFile.isEmpty())
            m_webState = WebState::None;
        else if (drawing)
            m_webState = m_web.load(m_webFile, *drawing) ? WebState::Loaded : WebState::None;
    }
    return m_webState == WebState::Loaded ? &m_web : nullptr;
}

// Drawing

PvGiAttributes PvDbLight::doSetAttributes(PvGiDrawableTraits* traits) const
{
    const PvGiAttributes flags = PvDbEntity::doSetAttributes(traits);
    auto* light = dynamic_cast<PvGiLightTraits*>(traits);
    if (!light)
        return flags;
    light->setOn(m_isOn);
    light->setColor(m_color.entityColor());
    light->setIntensity(m_intensity);
    light->setShadowSettings(m_shadow);

    const auto setPhotometry = [this](auto& photometric) {
        photometric.setPhotometricIntensity(candelaIntensity());
        photometric.setPhotometricColor(lampColorRgb());
        photometric.setShadowSettings2(m_shadow);
    };
    const auto setTargeted = [&](auto& targeted) {
        setPhotometry(targeted);
        targeted.setHasTarget(m_hasTarget);
        if (m_hasTarget)
            targeted.setTarget(m_target);
    };
    switch (m_type) {
    case Type::Distant: {
        auto& distant = requireKind<PvGiDistantLightTraits>(*light);
        distant.setDirection(m_target - m_position);
        distant.setSunlight(false);
        if (auto* second = dynamic_cast<PvGiDistantLightTraits2*>(light); second && m_hasPhotometricData)
            setPhotometry(*second);
        break;
    }
    case Type::Point:
    case Type::Web: {
        if (auto* point = dynamic_cast<PvGiPointLightTraitsOf<PvGiPointLightTraitsData>*>(light)) {
            point->setPosition(m_position);
            point->setAttenuation(m_attenuation);
        } else if (auto* web = dynamic_cast<PvGiPointLightTraitsOf<PvGiWebLightTraitsData>*>(light)) {
            web->setPosition(m_position);
            web->setAttenuation(m_attenuation);
        } else {
            throw PvError(PvResult::NotThatKindOfClass);
        }
        if (!m_hasPhotometricData)
            break;
        if (auto* second = dynamic_cast<PvGiPointLightTraits2*>(light); second && m_type == Type::Point)
            setTargeted(*second);
        if (auto* web = dynamic_cast<PvGiWebLightTraits*>(light); web && m_type == Type::Web) {
            setTargeted(*web);
            web->setWebFile(m_webFile);
            web->setWebRotation(m_webRotation);
            if (const PvDbPhotometricWeb* data = webData()) {
                web->setWebPhotometricType(data->photometricType());
                web->setWebMaxCandela(data->maxCandela());
                web->setWebSymmetry(static_cast<std::int32_t>(data->symmetry()));
                web->setWebHorizontal90To270(data->isHorizontal90To270());
            }
        }
        break;
    }
    case Type::Spot: {
        auto& spot = requireKind<PvGiSpotLightTraits>(*light);
        spot.setPosition(m_position);
        spot.setTarget(m_target);
        spot.setAttenuation(m_attenuation);
        spot.setHotspotAndFalloff(m_hotspot, m_falloff);
        if (auto* second = dynamic_cast<PvGiSpotLightTraits2*>(light); second && m_hasPhotometricData)
            setPhotometry(*second);
        break;
    }
    }
    return flags | PvGiAttribute::RegenTypeDependent | PvGiAttribute::RegenDraw;
}

/// Only the position: the glyph is a matter of pixels, which the viewport draw knows.
std::optional<PvGeExtents3d> PvDbLight::doGetGeomExtents() const
{
    checkReadAccess();
    return PvGeExtents3d(m_position, m_position);
}

PvResult PvDbLight::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    m_target.transformBy(matrix);
    m_position.transformBy(matrix);
    updateAim();
    if (m_type != Type::Distant) {
        const double scale = matrix.scale();
        m_attenuation.startLimit *= scale;
        m_attenuation.endLimit *= scale;
        m_shadow.shapeLength *= scale;
        m_shadow.shapeRadius *= scale;
        m_shadow.shapeWidth *= scale;
    }
    return PvResult::Ok;
}

void PvDbLight::updateAim()
{
    const PvGeVector3d aim = m_target - m_position;
    const PvGeVector2d plan(aim.x, aim.y);
    m_aimCosine = 1.0;
    m_aimSine = 0.0;
    if (plan.length() > kLeastAimLength) {
        const PvGeVector2d unit = plan.normal();
        m_aimCosine = unit.dotProduct(PvGeVector2d(0, 1));
        m_aimSine = -unit.dotProduct(PvGeVector2d(1, 0));
    }
}

// DWG

void PvDbLight::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_classVersion = filer.readInt32();
    m_name = filer.readString();
    m_type = static_cast<Type>(filer.readInt32());
    m_isOn = filer.readBool();
    m_color.dwgIn(filer);
    m_isPlottable = filer.readBool();
    m_intensity = filer.readDouble();
    m_position = filer.readPoint3d();
    m_target = filer.readPoint3d();
    m_attenuation.type = static_cast<PvGiAttenuationSettings::Type>(filer.readInt32());
    m_attenuation.useLimits = filer.readBool();
    m_attenuation.startLimit = filer.readDouble();
    m_attenuation.endLimit = filer.readDouble();
    m_hotspot = filer.readDouble();
    m_falloff = filer.readDouble();
    m_shadow.shadowsOn = filer.readBool();
    m_shadow.type = static_cast<PvGiShadowSettings::Type>(filer.readInt32());
    m_shadow.setMapSize(filer.readUInt16());
    m_shadow.softness = filer.readUInt8();
    if (!filer.isFileFiler())
        readPhotometricDwg(filer);
}

void PvDbLight::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeInt32(m_classVersion);
    filer.writeString(m_name);
    filer.writeInt32(static_cast<std::int32_t>(m_type));
    filer.writeBool(m_isOn);
    m_color.dwgOut(filer);
    filer.writeBool(m_isPlottable);
    filer.writeDouble(m_intensity);
    filer.writePoint3d(m_position);
    filer.writePoint3d(m_target);
    filer.writeInt32(static_cast<std::int32_t>(m_attenuation.type));
    filer.writeBool(m_attenuation.useLimits);
    filer.writeDouble(m_attenuation.startLimit);
    filer.writeDouble(m_attenuation.endLimit);
    filer.writeDouble(m_hotspot);
    filer.writeDouble(m_falloff);
    filer.writeBool(m_shadow.shadowsOn);
    filer.writeInt32(static_cast<std::int32_t>(m_shadow.type));
    filer.writeInt16(static_cast<std::int16_t>(m_shadow.mapSize));
    filer.writeUInt8(m_shadow.softness);
    if (!filer.isFileFiler())
        writePhotometricDwg(filer);
}

/// Files keep these in the photometric record; copies and undo keep them here.
void PvDbLight::readPhotometricDwg(PvDbDwgFiler& filer)
{
    if (!filer.readBool())
        return;
    m_hasPhotometricData = true;
    m_webFile = filer.readBool() ? filer.readString() : PvString();
    m_webState = WebState::NotTried;
    m_intensityMethod = static_cast<IntensityMethod>(filer.readInt16());
    m_physicalIntensity = filer.readDouble();
    m_illuminanceDistance = filer.readDouble();
    m_lampColorType = static_cast<LampColorType>(filer.readInt16());
    m_lampColorTemperature = filer.readDouble();
    m_lampColorPreset = filer.readInt16();
    for (double& degrees : m_webRotation)
        degrees = filer.readDouble();
    m_shadow.shape = static_cast<PvGiShadowSettings::Shape>(filer.readInt16());
    m_shadow.shapeLength = filer.readDouble();
    m_shadow.shapeWidth = filer.readDouble();
    m_shadow.shapeRadius = filer.readDouble();
    m_shadow.samples = filer.readUInt16();
    m_shadow.shapeVisible = filer.readInt16() != 0;
    m_hasTarget = filer.readInt16() != 0;
    m_photometricValue49 = filer.readDouble();
    m_photometricAngle50 = filer.readDouble();
    m_photometricAngle51 = filer.readDouble();
    m_aimCosine = filer.readDouble();
    m_aimSine = filer.readDouble();
    m_photometricAngle55 = filer.readDouble();
    m_glyphDisplay = static_cast<GlyphDisplay>(filer.readInt16());
}

void PvDbLight::writePhotometricDwg(PvDbDwgFiler& filer) const
{
    filer.writeBool(m_hasPhotometricData);
    if (!m_hasPhotometricData)
        return;
    filer.writeBool(isWhole(m_webFile));
    if (isWhole(m_webFile))
        filer.writeString(m_webFile);
    filer.writeInt16(static_cast<std::int16_t>(m_intensityMethod));
    filer.writeDouble(m_physicalIntensity);
    filer.writeDouble(m_illuminanceDistance);
    filer.writeInt16(static_cast<std::int16_t>(m_lampColorType));
    filer.writeDouble(m_lampColorTemperature);
    filer.writeInt16(static_cast<std::int16_t>(m_lampColorPreset));
    for (const double degrees : m_webRotation)
        filer.writeDouble(degrees);
    filer.writeInt16(static_cast<std::int16_t>(m_shadow.shape));
    filer.writeDouble(m_shadow.shapeLength);
    filer.writeDouble(m_shadow.shapeWidth);
    filer.writeDouble(m_shadow.shapeRadius);
    filer.writeInt16(static_cast<std::int16_t>(m_shadow.samples));
    filer.writeInt16(m_shadow.shapeVisible ? 1 : 0);
    filer.writeInt16(m_hasTarget ? 1 : 0);
    filer.writeDouble(m_photometricValue49);
    filer.writeDouble(m_photometricAngle50);
    filer.writeDouble(m_photometricAngle51);
    filer.writeDouble(m_aimCosine);
    filer.writeDouble(m_aimSine);
    filer.writeDouble(m_photometricAngle55);
    filer.writeInt16(static_cast<std::int16_t>(m_glyphDisplay));
}

// DXF

/// Data without the light's subclass is not a light's: it stays a proxy of what it holds.
void PvDbLight::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    if (!filer.hasSubclass(kSubclass))
        throw PvError(PvResult::MakeMeProxy);
    std::optional<double> startLimit;
    std::optional<double> endLimit;
    bool hasClassVersion = false;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 1: m_name = filer.readString(); break;
        case 10: m_position = filer.readPoint3d(); break;
        case 11: m_target = filer.readPoint3d(); break;
        case 40: m_intensity = filer.readDouble(); break;
        case 41: startLimit = filer.readDouble(); break;
        case 42: endLimit = filer.readDouble(); break;
        case 50: m_hotspot = filer.readAngle(); break;
        case 51: m_falloff = filer.readAngle(); break;
        case kDxfTrueColorGroup + kColorCodeOffset:
        case kDxfColorNameGroup + kColorCodeOffset:
        case 63:
            filer.pushBackItem();
            m_color.dxfIn(filer, kColorCodeOffset);
            break;
        case 70: m_type = static_cast<Type>(filer.readInt16()); break;
        case 72: m_attenuation.type = static_cast<PvGiAttenuationSettings::Type>(filer.readInt16()); break;
        case 73: m_shadow.type = static_cast<PvGiShadowSettings::Type>(filer.readInt16()); break;
        case 90:
            // The 2000 format gives the colour as a word, after the class version.
            if (hasClassVersion)
                pvDbTakeColorWord(m_color, filer.readUInt32(), filer);
            else
                m_classVersion = filer.readInt32();
            hasClassVersion = true;
            break;
        case 91: m_shadow.setMapSize(filer.readInt32()); break;
        case 280: m_shadow.softness = filer.readUInt8(); break;
        case 290: m_isOn = filer.readBool(); break;
        case 291: m_isPlottable = filer.readBool(); break;
        case 292: m_attenuation.useLimits = filer.readBool(); break;
        case 293: m_shadow.shadowsOn = filer.readBool(); break;
        case kPhotometricBlockCode:
            filer.readBool();
            readPhotometricDxf(filer);
            break;
        default: break;
        }
    }
    m_attenuation.startLimit = startLimit.value_or(PvGiAttenuationSettings().startLimit);
    m_attenuation.endLimit = endLimit.value_or(PvGiAttenuationSettings().endLimit);
}

/// One group for each field, in the order written, whatever their codes. A block cut short is not a light's: it
/// stays a proxy of its groups.
void PvDbLight::readPhotometricDxf(PvDbDxfFiler& filer)
{
    const auto next = [&filer] {
        if (filer.atEndOfSubclass())
            throw PvError(PvResult::MakeMeProxy);
        filer.nextItem();
        return &filer;
    };
    m_hasPhotometricData = true;
    m_webState = WebState::NotTried;
    if (next()->currentCode() == 290) {
        filer.readBool();
        m_webFile.clear();
    } else {
        m_webFile = filer.readString();
    }
    m_intensityMethod = static_cast<IntensityMethod>(next()->readInt16());
    m_physicalIntensity = next()->readDouble();
    m_illuminanceDistance = next()->readDouble();
    m_lampColorType = static_cast<LampColorType>(next()->readInt16());
    m_lampColorTemperature = next()->readDouble();
    m_lampColorPreset = next()->readInt16();
    for (double& degrees : m_webRotation)
        degrees = next()->readDouble();
    m_shadow.shape = static_cast<PvGiShadowSettings::Shape>(next()->readInt16());
    m_shadow.shapeLength = next()->readDouble();
    m_shadow.shapeWidth = next()->readDouble();
    m_shadow.shapeRadius = next()->readDouble();
    m_shadow.samples = next()->readUInt16();
    m_shadow.shapeVisible = next()->readInt16() != 0;
    m_hasTarget = next()->readInt16() != 0;
    m_photometricValue49 = next()->readDouble();
    m_photometricAngle50 = next()->readAngle();
    m_photometricAngle51 = next()->readAngle();
    m_aimCosine = next()->readAngle();
    m_aimSine = next()->readAngle();
    m_photometricAngle55 = next()->readAngle();
    m_glyphDisplay = static_cast<GlyphDisplay>(next()->readInt16());
}

void PvDbLight::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt32(90, m_classVersion);
    filer.writeString(1, m_name);
    filer.writeInt16(70, static_cast<std::int16_t>(m_type));
    filer.writeBool(290, m_isOn);
    m_color.dxfOut(filer, kColorCodeOffset);
    filer.writeBool(291, m_isPlottable);
    filer.writeDouble(40, m_intensity);
    filer.writePoint3d(10, m_position);
    filer.writePoint3d(11, m_target);
    filer.writeInt16(72, static_cast<std::int16_t>(m_attenuation.type));
    filer.writeBool(292, m_attenuation.useLimits);
    filer.writeDouble(41, m_attenuation.startLimit);
    filer.writeDouble(42, m_attenuation.endLimit);
    filer.writeAngle(50, m_hotspot);
    filer.writeAngle(51, m_falloff);
    filer.writeBool(293, m_shadow.shadowsOn);
    filer.writeInt16(73, static_cast<std::int16_t>(m_shadow.type));
    filer.writeInt32(91, m_shadow.mapSize);
    filer.writeUInt8(280, m_shadow.softness);
    if (!filer.isFileFiler() && m_hasPhotometricData) {
        filer.writeBool(kPhotometricBlockCode, false);
        writePhotometricDxf(filer);
        filer.writeInt16(77, static_cast<std::int16_t>(m_glyphDisplay));
    }
}

/// The block of an in-memory filer and the record of a file hold the same groups.
void PvDbLight::writePhotometricDxf(PvDbDxfFiler& filer) const
{
    if (isWhole(m_webFile))
        filer.writeString(300, m_webFile);
    else
        filer.writeBool(290, false);
    filer.writeInt16(70, static_cast<std::int16_t>(m_intensityMethod));
    filer.writeDouble(40, m_physicalIntensity);
    filer.writeDouble(41, m_illuminanceDistance);
    filer.writeInt16(71, static_cast<std::int16_t>(m_lampColorType));
    filer.writeDouble(42, m_lampColorTemperature);
    filer.writeInt16(72, static_cast<std::int16_t>(m_lampColorPreset));
    filer.writeDouble(43, m_webRotation[0]);
    filer.writeDouble(44, m_webRotation[1]);
    filer.writeDouble(45, m_webRotation[2]);
    filer.writeInt16(73, static_cast<std::int16_t>(m_shadow.shape));
    filer.writeDouble(46, m_shadow.shapeLength);
    filer.writeDouble(47, m_shadow.shapeWidth);
    filer.writeDouble(48, m_shadow.shapeRadius);
    filer.writeInt16(74, static_cast<std::int16_t>(m_shadow.samples));
    filer.writeInt16(75, m_shadow.shapeVisible ? 1 : 0);
    filer.writeInt16(76, m_hasTarget ? 1 : 0);
    filer.writeDouble(49, m_photometricValue49);
    filer.writeAngle(50, m_photometricAngle50);
    filer.writeAngle(51, m_photometricAngle51);
    filer.writeAngle(53, m_aimCosine);
    filer.writeAngle(54, m_aimSine);
    filer.writeAngle(55, m_photometricAngle55);
}

// Files of older versions, and the photometric record

void PvDbLight::doComposeForLoad(const PvDbConversion& from)
{
    PvDbEntity::doComposeForLoad(from);
    if (from.version <= DwgVersion::R2004)
        pvDbRemoveSavedByOlderVersionStamp(*this);
    takePhotometricRecord();
}

/// Moves the record's values into the light; a dictionary that held only the record goes with it.
void PvDbLight::takePhotometricRecord()
{
    if (!extensionDictionary())
        return;
    const auto dictionary = extensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (const auto record = findXrecord(kPhotometricRecord, PvDbOpenMode::Write)) {
        checkWriteAccess();
        m_hasPhotometricData = true;
        m_webState = WebState::NotTried;
        const PvResBufPtr chain = record->resBufChain();
        for (const PvResBuf* item = chain.get(); item; item = item->next().get()) {
            const auto integer = [item] { return static_cast<std::int16_t>(item->getInteger()); };
            switch (item->restype()) {
            case 40: m_physicalIntensity = item->getDouble(); break;
            case 41: m_illuminanceDistance = item->getDouble(); break;
            case 42: m_lampColorTemperature = item->getDouble(); break;
            case 43: m_webRotation[0] = item->getDouble(); break;
            case 44: m_webRotation[1] = item->getDouble(); break;
            case 45: m_webRotation[2] = item->getDouble(); break;
            case 46: m_shadow.shapeLength = item->getDouble(); break;
            case 47: m_shadow.shapeWidth = item->getDouble(); break;
            case 48: m_shadow.shapeRadius = item->getDouble(); break;
            case 49: m_photometricValue49 = item->getDouble(); break;
            case 50: m_photometricAngle50 = item->getDouble(); break;
            case 51: m_photometricAngle51 = item->getDouble(); break;
            case 53: m_aimCosine = item->getDouble(); break;
            case 54: m_aimSine = item->getDouble(); break;
            case 55: m_photometricAngle55 = item->getDouble(); break;
            case 70: m_intensityMethod = static_cast<IntensityMethod>(integer()); break;
            case 71: m_lampColorType = static_cast<LampColorType>(integer()); break;
            case 72: m_lampColorPreset = integer(); break;
            case 73: m_shadow.shape = static_cast<PvGiShadowSettings::Shape>(integer()); break;
            case 74: m_shadow.samples = static_cast<std::uint16_t>(integer()); break;
            case 75: m_shadow.shapeVisible = integer() != 0; break;
            case 76: m_hasTarget = integer() != 0; break;
            case 77: m_glyphDisplay = static_cast<GlyphDisplay>(integer()); break;
            case 290: m_webFile.clear(); break;
            case 300: m_webFile = item->getString(); break;
            default: break;
            }
        }
        record->erase();
        dictionary->remove(kPhotometricRecord);
    }
    releaseExtensionDictionary();
}

void PvDbLight::writePhotometricRecord()
{
    if (extensionDictionary()) {
        if (const auto record = findXrecord(kPhotometricRecord, PvDbOpenMode::Write))
            record->erase();
        extensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->remove(kPhotometricRecord);
        releaseExtensionDictionary();
    }
    if (!m_hasPhotometricData)
        return;
    PvDbXrecDxfFiler filer(*createXrecord(kPhotometricRecord), database());
    writePhotometricDxf(filer);
    if (m_glyphDisplay != GlyphDisplay::FollowDrawing)
        filer.writeInt16(77, static_cast<std::int16_t>(m_glyphDisplay));
}

/// Formats before 2007 keep the light in DWG only, from R13 on, stamped with the version that saved it.
void PvDbLight::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.version > DwgVersion::R12)
        writePhotometricRecord();
    PvDbEntity::doDecomposeForSave(to);
    if (to.version <= DwgVersion::R12 || (to.version <= DwgVersion::R14 && to.format == PvDbFileType::Dxf))
        erase();
    else if (to.version <= DwgVersion::R2004)
        pvDbStampSavedByOlderVersion(*this);
}
