#include "kernel/db/objects/rendering/PvDbRenderSettings.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/filers/PvDbOrderedDxf.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/db/values/PvDbUnits.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "kernel/gi/traits/PvGiRenderEnvironmentTraits.h"
#include "kernel/gi/traits/PvGiRenderSettingsTraits.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

namespace {

constexpr auto kCustomFlags = PvRxClassFlag::kThreadedLoading;

} // namespace

PV_DEFINE_CLASS(PvDbRenderSettings, .name = u"AcDbRenderSettings", .dxfName = u"RENDERSETTINGS", .appName = u"SCENEOE",
                .version = DwgVersion::R2007, .maintenanceVersion = 1, .proxyFlags = 0x400,
                .customFlags = kCustomFlags);
PV_DEFINE_CLASS(PvDbMentalRayRenderSettings, .name = u"AcDbMentalRayRenderSettings",
                .dxfName = u"MENTALRAYRENDERSETTINGS", .appName = u"SCENEOE", .version = DwgVersion::R2007,
                .maintenanceVersion = 1, .proxyFlags = 0x400, .customFlags = kCustomFlags);
PV_DEFINE_CLASS(PvDbRenderEnvironment, .name = u"AcDbRenderEnvironment", .dxfName = u"RENDERENVIRONMENT",
                .appName = u"SCENEOE", .version = DwgVersion::R2007, .maintenanceVersion = 1, .proxyFlags = 0x400,
                .customFlags = kCustomFlags);
PV_DEFINE_CLASS(PvDbRenderGlobal, .name = u"AcDbRenderGlobal", .dxfName = u"RENDERGLOBAL", .appName = u"SCENEOE",
                .version = DwgVersion::R2007, .maintenanceVersion = 1, .proxyFlags = 0x400,
                .customFlags = kCustomFlags);
PV_DEFINE_CLASS(PvDbRenderEntry, .name = u"AcDbRenderEntry", .dxfName = u"RENDERENTRY", .appName = u"SCENEOE",
                .version = DwgVersion::R2007, .maintenanceVersion = 1, .proxyFlags = 0x400,
                .customFlags = kCustomFlags);

namespace {

// Every field's type gives its DXF group: 32-bit 90, 16-bit 70, bool 290, double 40, string 1, a byte 280. A float
// is filed as a double, a colour as its red, green and blue bytes, a time stamp as seven 16-bit values.

constexpr int kInt32Code = 90;
constexpr int kInt16Code = 70;
constexpr int kBoolCode = 290;
constexpr int kRealCode = 40;
constexpr int kStringCode = 1;
constexpr int kByteCode = 280;

template <class Fields, class Visit>
auto visitFields(Fields& f, Visit&& visit)
{
    if constexpr (std::is_same_v<std::remove_const_t<Fields>, PvDbRenderSettings::Fields>) {
        return visit(f.classVersion, f.name, f.materialsEnabled, f.textureSampling, f.backFacesEnabled,
                     f.shadowsEnabled, f.previewImageFileName, f.description, f.displayIndex);
    } else if constexpr (std::is_same_v<std::remove_const_t<Fields>, PvDbMentalRayRenderSettings::Fields>) {
        return visit(f.classVersion, f.samplingMin, f.samplingMax, f.samplingFilterType, f.filterWidth, f.filterHeight,
                     f.contrastColor[0], f.contrastColor[1], f.contrastColor[2], f.contrastColor[3], f.shadowMode,
                     f.shadowMapsEnabled, f.rayTracingEnabled, f.traceDepth[0], f.traceDepth[1], f.traceDepth[2],
                     f.globalIllumination, f.giSampleCount, f.giSampleRadiusEnabled, f.giSampleRadius,
                     f.photonsPerLight, f.photonDepth[0], f.photonDepth[1], f.photonDepth[2], f.finalGathering,
                     f.fgRayCount, f.fgRadiusFlags[0], f.fgRadiusFlags[1], f.fgRadiusFlags[2], f.fgSampleRadiusMin,
                     f.fgSampleRadiusMax, f.luminanceScale, f.diagnosticMode, f.diagnosticGridMode,
                     f.diagnosticGridSize, f.diagnosticPhotonMode, f.diagnosticBspMode, f.exportMIEnabled,
                     f.exportMIFileName, f.tileSize, f.tileOrder, f.memoryLimit, f.diagnosticSamplesMode,
                     f.energyMultiplier);
    } else if constexpr (std::is_same_v<std::remove_const_t<Fields>, PvDbRenderEnvironment::Fields>) {
        return visit(f.classVersion, f.fogEnabled, f.fogBackgroundEnabled, f.fogColor, f.fogDensityNear,
                     f.fogDensityFar, f.distanceNear, f.distanceFar, f.environmentImageEnabled,
                     f.environmentImageFileName);
    } else if constexpr (std::is_same_v<std::remove_const_t<Fields>, PvDbRenderGlobal::Fields>) {
        return visit(f.classVersion, f.procedure, f.destination, f.saveEnabled, f.saveFileName, f.imageWidth,
                     f.imageHeight, f.presetsFirst, f.highInfoLevel);
    } else {
        return visit(f.classVersion, f.imageFileName, f.presetName, f.viewName, f.dimensionX, f.dimensionY, f.startTime,
                     f.endTime, f.renderTime, f.memoryAmount, f.materialCount, f.lightCount, f.triangleCount,
                     f.displayIndex);
    }
}

/// Only the colour's bytes: its method stays.
void setRgbBytes(PvCmEntityColor& color, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    constexpr std::uint32_t kMethodMask = 0xFF00'0000;
    color = PvCmEntityColor::fromRawWord((color.color() & kMethodMask) | std::uint32_t(red) << 16 |
                                         std::uint32_t(green) << 8 | blue);
}

/// Year, month, day, hour, minute, second and millisecond.
using CalendarForm = std::array<std::int16_t, 7>;

CalendarForm calendarOf(const PvTimeStamp& time)
{
    const PvTimeStamp::Date date = time.getDate();
    return {std::int16_t(date.year),         std::int16_t(date.month),    std::int16_t(date.day),
            std::int16_t(time.hour()),       std::int16_t(time.minute()), std::int16_t(time.second()),
            std::int16_t(time.millisecond())};
}

/// A date or time out of range leaves the time stamp as it was, and the filer reports it.
void takeCalendar(PvTimeStamp& time, const CalendarForm& form, const PvDbFiler& filer)
{
    try {
        PvTimeStamp taken;
        taken.setDate(form[1], form[2], form[0]);
        taken.setTime(form[3], form[4], form[5], form[6]);
        time = taken;
    } catch (const PvError& error) {
        if (error.code() != PvResult::OutOfRange)
            throw;
        filer.reportRepair(
            pvFormat(u"%d-%d-%d %d:%d:%d.%d", form[0], form[1], form[2], form[3], form[4], form[5], form[6]),
            pvMessageText(PvResult::OutOfRange), {});
    }
}

struct DwgReader {
    PvDbDwgFiler& filer;

    void operator()(std::int32_t& value) const { value = filer.readInt32(); }
    void operator()(std::int16_t& value) const { value = filer.readInt16(); }
    void operator()(bool& value) const { value = filer.readBool(); }
    void operator()(double& value) const { value = filer.readDouble(); }
    void operator()(float& value) const { value = static_cast<float>(filer.readDouble()); }
    void operator()(PvString& value) const { value = filer.readString(); }
    void operator()(PvCmEntityColor& color) const
    {
        const std::uint8_t red = filer.readUInt8();
        const std::uint8_t green = filer.readUInt8();
        setRgbBytes(color, red, green, filer.readUInt8());
    }
    void operator()(PvTimeStamp& time) const
    {
        CalendarForm form;
        for (std::int16_t& value : form)
            value = filer.readInt16();
        takeCalendar(time, form, filer);
    }
    template <class... Fields>
    void operator()(Fields&... fields) const requires(sizeof...(Fields) > 1)
    {
        ((*this)(fields), ...);
    }
};

struct DwgWriter {
    PvDbDwgFiler& filer;

    void operator()(std::int32_t value) const { filer.writeInt32(value); }
    void operator()(std::int16_t value) const { filer.writeInt16(value); }
    void operator()(bool value) const { filer.writeBool(value); }
    void operator()(double value) const { filer.writeDouble(value); }
    void operator()(float value) const { filer.writeDouble(value); }
    void operator()(const PvString& value) const { filer.writeString(value); }
    void operator()(const PvCmEntityColor& color) const
    {
        filer.writeUInt8(color.red());
        filer.writeUInt8(color.green());
        filer.writeUInt8(color.blue());
    }
    void operator()(const PvTimeStamp& time) const
    {
        for (const std::int16_t value : calendarOf(time))
            filer.writeInt16(value);
    }
    template <class... Fields>
    void operator()(const Fields&... fields) const requires(sizeof...(Fields) > 1)
    {
        ((*this)(fields), ...);
    }
};

/// Takes the groups strictly in the order of the fields: the first out of its place throws BadDxfSequence.
struct DxfReader {
    PvDbDxfFiler& filer;

    void expect(int code) const { PvDbOrderedDxfGroups(filer).next(code); }
    void operator()(std::int32_t& value) const
    {
        expect(kInt32Code);
        value = filer.readInt32();
    }
    void operator()(std::int16_t& value) const
    {
        expect(kInt16Code);
        value = filer.readInt16();
    }
    void operator()(bool& value) const
    {
        expect(kBoolCode);
        value = filer.readBool();
    }
    void operator()(double& value) const
    {
        expect(kRealCode);
        value = filer.readDouble();
    }
    void operator()(float& value) const
    {
        expect(kRealCode);
        value = static_cast<float>(filer.readDouble());
    }
    void operator()(PvString& value) const
    {
        expect(kStringCode);
        value = filer.readString();
    }
    void operator()(PvCmEntityColor& color) const
    {
        std::array<std::uint8_t, 3> bytes{};
        for (std::uint8_t& byte : bytes) {
            expect(kByteCode);
            byte = filer.readUInt8();
        }
        setRgbBytes(color, bytes[0], bytes[1], bytes[2]);
    }
    void operator()(PvTimeStamp& time) const
    {
        CalendarForm form;
        for (std::int16_t& value : form)
            (*this)(value);
        takeCalendar(time, form, filer);
    }
    template <class... Fields>
    void operator()(Fields&... fields) const requires(sizeof...(Fields) > 1)
    {
        ((*this)(fields), ...);
    }
};

struct DxfWriter {
    PvDbDxfFiler& filer;

    void operator()(std::int32_t value) const { filer.writeInt32(kInt32Code, value); }
    void operator()(std::int16_t value) const { filer.writeInt16(kInt16Code, value); }
    void operator()(bool value) const { filer.writeBool(kBoolCode, value); }
    void operator()(double value) const { filer.writeDouble(kRealCode, value); }
    void operator()(float value) const { filer.writeDouble(kRealCode, value); }
    void operator()(const PvString& value) const { filer.writeString(kStringCode, value); }
    void operator()(const PvCmEntityColor& color) const
    {
        filer.writeUInt8(kByteCode, color.red());
        filer.writeUInt8(kByteCode, color.green());
        filer.writeUInt8(kByteCode, color.blue());
    }
    void operator()(const PvTimeStamp& time) const
    {
        for (const std::int16_t value : calendarOf(time))
            (*this)(value);
    }
    template <class... Fields>
    void operator()(const Fields&... fields) const requires(sizeof...(Fields) > 1)
    {
        ((*this)(fields), ...);
    }
};

/// Groups out of their order keep what was read before them, and are reported: the rest stays as new.
template <class Fields>
void readDxfSubclass(PvDbObject& object, PvDbDxfFiler& filer, PvStringView subclass, Fields& fields)
{
    if (!filer.enterSubclass(subclass))
        return;
    pvDbReadOrderedDxf(object, filer, [&](PvDbOrderedDxfGroups&) { visitFields(fields, DxfReader{filer}); });
}

template <class Fields>
void writeDxfSubclass(PvDbDxfFiler& filer, PvStringView subclass, const Fields& fields)
{
    filer.writeSubclassName(subclass);
    visitFields(fields, DxfWriter{filer});
}

constexpr PvStringView kRenderGlobalKey = u"ACAD_RENDER_GLOBAL";
constexpr PvStringView kRenderEnvironmentKey = u"ACAD_RENDER_ENVIRONMENT";
constexpr PvStringView kActiveRenderSettingsKey = u"ACAD_RENDER_ACTIVE_SETTINGS";

constexpr PvDbRenderSettingsXdicHelper kMentalRayRecord{PvDbMentalRayRenderSettings::kRecordKey};
constexpr PvDbRenderSettingsXdicHelper kRenderGlobalRecord{PvDbRenderGlobal::kRecordKey};
constexpr std::int16_t kDefaultValue70 = 2;
constexpr std::int16_t kDefaultValue71 = 4;
constexpr std::int16_t kDefaultValue72 = 0;

PvDbObjectId activeObjectId(PvDbDatabase* database, PvStringView key, const PvRxClass* rxClass, bool create)
{
    if (!database)
        return {};
    const auto dictionary = database->getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    if (!dictionary)
        return {};
    const PvDbObjectId id = dictionary->getAt(key);
    if (!id.isNull() || !create)
        return id;
    dictionary->upgradeToWrite();
    return dictionary->setAt(key, pvCast<PvDbObject>(rxClass->create()).get());
}

} // namespace

// Render settings

void PvDbRenderSettings::setSettings(const Fields& fields)
{
    checkWriteAccess();
    m_fields = fields;
}

void PvDbRenderSettings::setDiagnosticBackgroundEnabled(bool enabled)
{
    checkWriteAccess();
    m_diagnosticBackground = enabled;
}

bool PvDbRenderSettings::equals(const PvDbRenderSettings& other) const
{
    checkReadAccess();
    const auto compared = [](const PvDbRenderSettings& settings) {
        const Fields& f = settings.settings();
        return std::tie(f.name, f.description, f.displayIndex, f.materialsEnabled, f.textureSampling,
                        f.backFacesEnabled, f.shadowsEnabled, f.previewImageFileName, settings.m_diagnosticBackground);
    };
    return compared(*this) == compared(other);
}

void PvDbRenderSettings::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    visitFields(m_fields, DwgReader{filer});
}

void PvDbRenderSettings::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    visitFields(m_fields, DwgWriter{filer});
}

void PvDbRenderSettings::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    readDxfSubclass(*this, filer, s_class.name(), m_fields);
}

void PvDbRenderSettings::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    writeDxfSubclass(filer, s_class.name(), m_fields);
}

PvGiAttributes PvDbRenderSettings::doSetAttributes(PvGiDrawableTraits* traits) const
{
    const PvGiAttributes flags = PvDbObject::doSetAttributes(traits);
    auto* render = dynamic_cast<PvGiRenderSettingsTraits*>(traits);
    if (!render)
        return flags;
    PvGiRenderSettingsTraitsData& data = render->settings();
    data.materialsEnabled = m_fields.materialsEnabled;
    data.textureSamplingEnabled = m_fields.textureSampling;
    data.backFacesEnabled = m_fields.backFacesEnabled;
    data.shadowsEnabled = m_fields.shadowsEnabled;
    data.diagnosticBackground = m_diagnosticBackground;
    const PvDbDatabase* drawing = database();
    data.modelScaleFactor =
        drawing ? pvDbUnitsConversionFactor(drawing->header().getINSUNITS(), PvDbUnits::Meters) : 1.0;
    return flags;
}

// Mental-ray settings

void PvDbMentalRayRenderSettings::setRayTracing(const Fields& fields)
{
    checkWriteAccess();
    m_fields = fields;
}

bool PvDbMentalRayRenderSettings::equals(const PvDbMentalRayRenderSettings& other) const
{
    if (!PvDbRenderSettings::equals(other))
        return false;
    Fields mine = m_fields;
    Fields theirs = other.rayTracing();
    mine.classVersion = theirs.classVersion = 0;
    const auto asTuple = [](const auto&... fields) { return std::tuple(fields...); };
    bool same = visitFields(mine, asTuple) == visitFields(theirs, asTuple);
    for (const auto& [code, defaultValue] :
         {std::pair{70, kDefaultValue70}, std::pair{71, kDefaultValue71}, std::pair{72, kDefaultValue72}})
        same = same &&
               kMentalRayRecord.value(*this, code, defaultValue) == kMentalRayRecord.value(other, code, defaultValue);
    return same;
}

void PvDbMentalRayRenderSettings::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbRenderSettings::readDwgFields(filer);
    visitFields(m_fields, DwgReader{filer});
}

void PvDbMentalRayRenderSettings::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbRenderSettings::writeDwgFields(filer);
    visitFields(m_fields, DwgWriter{filer});
}

void PvDbMentalRayRenderSettings::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbRenderSettings::readDxfFields(filer);
    readDxfSubclass(*this, filer, s_class.name(), m_fields);
}

void PvDbMentalRayRenderSettings::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbRenderSettings::writeDxfFields(filer);
    writeDxfSubclass(filer, s_class.name(), m_fields);
}

PvGiAttributes PvDbMentalRayRenderSettings::doSetAttributes(PvGiDrawableTraits* traits) const
{
    const PvGiAttributes flags = PvDbRenderSettings::doSetAttributes(traits);
    auto* render = dynamic_cast<PvGiMentalRayRenderSettingsTraits*>(traits);
    if (!render)
        return flags;
    const Fields& f = m_fields;
    PvGiMentalRayRenderSettingsTraitsData& data = render->data;
    data.samplingMin = f.samplingMin;
    data.samplingMax = f.samplingMax;
    data.samplingFilterType = f.samplingFilterType;
    data.samplingFilterWidth = f.filterWidth;
    data.samplingFilterHeight = f.filterHeight;
    data.contrastColor = f.contrastColor;
    data.shadowMode = f.shadowMode;
    data.shadowMapsEnabled = f.shadowMapsEnabled;
    data.rayTracingEnabled = f.rayTracingEnabled;
    data.rayTraceDepth = {f.traceDepth[0], f.traceDepth[1], f.traceDepth[2]};
    data.globalIlluminationEnabled = f.globalIllumination;
    data.giSampleCount = f.giSampleCount;
    data.giSampleRadiusEnabled = f.giSampleRadiusEnabled;
    data.giSampleRadius = f.giSampleRadius;
    data.giPhotonsPerLight = f.photonsPerLight;
    data.photonTraceDepth = {f.photonDepth[0], f.photonDepth[1], f.photonDepth[2]};
    data.finalGatheringEnabled = f.finalGathering;
    data.fgRayCount = f.fgRayCount;
    data.fgRadiusState = {f.fgRadiusFlags[0], f.fgRadiusFlags[1], f.fgRadiusFlags[2]};
    data.fgSampleRadiusMin = f.fgSampleRadiusMin;
    data.fgSampleRadiusMax = f.fgSampleRadiusMax;
    data.lightLuminanceScale = f.luminanceScale;
    data.diagnosticMode = f.diagnosticMode;
    data.diagnosticGridMode = f.diagnosticGridMode;
    data.diagnosticGridSize = f.diagnosticGridSize;
    data.diagnosticPhotonMode = f.diagnosticPhotonMode;
    data.diagnosticBspMode = f.diagnosticBspMode;
    data.exportStatisticsEnabled = f.exportMIEnabled;
    data.statisticsFileName = f.exportMIFileName;
    data.tileSize = f.tileSize;
    data.tileOrder = f.tileOrder;
    data.memoryLimit = f.memoryLimit;
    data.multiplier = f.energyMultiplier;
    // The first extended value is the caller's: the drawing keeps nothing for it.
    const auto global = pvDbRenderGlobal(database(), PvDbOpenMode::Read, false);
    data.extendedValue2 = global ? kRenderGlobalRecord.value(*global, 70, 0) : 0;
    data.extendedValue3 = kMentalRayRecord.value(*this, 70, kDefaultValue70);
    if (const std::optional<double> multiplier =
            pvGiExtendedMultiplierOfCode(kMentalRayRecord.value(*this, 71, kDefaultValue71)))
        data.extendedMultiplier = *multiplier;
    data.extendedValue4 = kMentalRayRecord.value(*this, 72, kDefaultValue72);
    return flags;
}

// Render environment

void PvDbRenderEnvironment::setEnvironment(const Fields& fields)
{
    checkWriteAccess();
    m_fields = fields;
}

void PvDbRenderEnvironment::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    visitFields(m_fields, DwgReader{filer});
}

void PvDbRenderEnvironment::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    visitFields(m_fields, DwgWriter{filer});
}

void PvDbRenderEnvironment::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    readDxfSubclass(*this, filer, s_class.name(), m_fields);
}

void PvDbRenderEnvironment::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    writeDxfSubclass(filer, s_class.name(), m_fields);
}

PvGiAttributes PvDbRenderEnvironment::doSetAttributes(PvGiDrawableTraits* traits) const
{
    const PvGiAttributes flags = PvDbObject::doSetAttributes(traits);
    auto* environment = dynamic_cast<PvGiRenderEnvironmentTraits*>(traits);
    if (!environment)
        return flags;
    PvGiRenderEnvironmentTraitsData& data = environment->data();
    data.fogEnabled = m_fields.fogEnabled;
    data.fogBackgroundEnabled = m_fields.fogBackgroundEnabled;
    data.fogColor = m_fields.fogColor;
    data.fogDensityNear = m_fields.fogDensityNear;
    data.fogDensityFar = m_fields.fogDensityFar;
    data.nearDistance = m_fields.distanceNear;
    data.farDistance = m_fields.distanceFar;
    if (m_fields.environmentImageEnabled) {
        const auto texture = pvCreate<PvGiImageFileTexture>();
        texture->setSourceFileName(m_fields.environmentImageFileName);
        environment->setEnvironment(texture.get());
    } else {
        environment->setEnvironment(nullptr);
    }
    return flags;
}

// Render global

void PvDbRenderGlobal::setOutput(const Fields& fields)
{
    checkWriteAccess();
    m_fields = fields;
}

void PvDbRenderGlobal::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    visitFields(m_fields, DwgReader{filer});
}

void PvDbRenderGlobal::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    visitFields(m_fields, DwgWriter{filer});
}

void PvDbRenderGlobal::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    readDxfSubclass(*this, filer, s_class.name(), m_fields);
}

void PvDbRenderGlobal::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    writeDxfSubclass(filer, s_class.name(), m_fields);
}

// Render entry

void PvDbRenderEntry::setEntry(const Fields& fields)
{
    checkWriteAccess();
    m_fields = fields;
}

void PvDbRenderEntry::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    visitFields(m_fields, DwgReader{filer});
}

void PvDbRenderEntry::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    visitFields(m_fields, DwgWriter{filer});
}

void PvDbRenderEntry::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    readDxfSubclass(*this, filer, s_class.name(), m_fields);
}

void PvDbRenderEntry::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    writeDxfSubclass(filer, s_class.name(), m_fields);
}

// The active objects

std::int16_t PvDbRenderSettingsXdicHelper::value(const PvDbObject& owner, int code, std::int16_t defaultValue) const
{
    const auto record = owner.extensionDictionary() ? owner.findXrecord(key) : nullptr;
    if (!record)
        return defaultValue;
    const PvResBufPtr chain = record->resBufChain();
    for (const PvResBuf* item = chain.get(); item; item = item->next().get()) {
        if (item->restype() == code)
            return static_cast<std::int16_t>(item->getInteger());
    }
    return defaultValue;
}

PvDbObjectId pvDbRenderGlobalId(PvDbDatabase* database, bool create)
{
    return activeObjectId(database, kRenderGlobalKey, PvDbRenderGlobal::classDescriptor(), create);
}

PvDbObjectId pvDbRenderEnvironmentId(PvDbDatabase* database, bool create)
{
    return activeObjectId(database, kRenderEnvironmentKey, PvDbRenderEnvironment::classDescriptor(), create);
}

PvDbObjectId pvDbActiveRenderSettingsId(PvDbDatabase* database, bool create)
{
    return activeObjectId(database, kActiveRenderSettingsKey, PvDbMentalRayRenderSettings::classDescriptor(), create);
}

PvSmartPtr<PvDbRenderGlobal> pvDbRenderGlobal(PvDbDatabase* database, PvDbOpenMode mode, bool create)
{
    return pvDbRenderGlobalId(database, create).openObject<PvDbRenderGlobal>(mode);
}

// Saving to older versions

void PvDbRenderSettings::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    if (pvDbIsLostInOlderSave(*this, to))
        erase();
}

PvDbObject::Replacement PvDbRenderSettings::replacementForSave(const PvDbConversion& to)
{
    return pvDbProxyForOlderSave(*this, to);
}
