#include "kernel/db/entities/sections/PvDbSectionSettings.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbIdBuffer.h"
#include "kernel/runtime/PvError.h"

#include <optional>

PV_DEFINE_CLASS(PvDbSectionSettings, .name = u"AcDbSectionSettings", .dxfName = u"SECTION_SETTINGS",
                .appName = u"ObjectDBX Classes", .version = DwgVersion::R2007Beta, .proxyFlags = 1024,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbSectionSettings";
constexpr PvStringView kTypeBlock = u"SectionTypeSettings";
constexpr PvStringView kTypeBlockEnd = u"SectionTypeSettingsEnd";
constexpr PvStringView kGeometryBlock = u"SectionGeometrySettings";
constexpr PvStringView kGeometryBlockEnd = u"SectionGeometrySettingsEnd";
constexpr const char16_t* kSolid = u"SOLID";

/// The fewest bits of the records in any filer, to bound their counts by the data left.
constexpr int kMinTypeRecordBits = 5 * PvMinBits::Int + PvMinBits::Id + PvMinBits::String;
constexpr int kMinGeometryRecordBits = 9 * PvMinBits::Int + 4 * PvMinBits::String + 4 * PvMinBits::Double;

/// The lineweight group first came with the 2000 format.
constexpr DwgVersion kLastVersionWithoutLineWeight = DwgVersion::R14;

using Geometry = PvDbSectionSettings::SectionGeometrySettings;

/// The built-in values of one kind of one section type. Every such record has its fourth switch clear, so its flags
/// are given whole; null texts and empty optionals leave a new record's value.
struct GeometryDefaults {
    std::int32_t sectionType;
    std::int32_t kind;
    std::int32_t flags;
    std::int16_t colorIndex;
    const char16_t* layer = nullptr;
    const char16_t* linetype = nullptr;
    const char16_t* patternName = nullptr;
    std::optional<std::int32_t> patternType;
    std::optional<std::int32_t> lineWeight;
    std::optional<std::int32_t> transparency;
};

constexpr std::int32_t kLive = PvDbSectionSettings::kLiveSection;
constexpr std::int32_t k2d = PvDbSectionSettings::k2dSection;
constexpr std::int32_t k3d = PvDbSectionSettings::k3dSection;
constexpr std::int32_t kBoundary = PvDbSectionSettings::kIntersectionBoundary;
constexpr std::int32_t kFill = PvDbSectionSettings::kIntersectionFill;
constexpr std::int32_t kBackground = PvDbSectionSettings::kBackground;
constexpr std::int32_t kForeground = PvDbSectionSettings::kForeground;
constexpr std::int32_t kTangency = PvDbSectionSettings::kTangencyLines;
constexpr std::int32_t kShown = Geometry::kVisible;
constexpr std::int32_t kFilled = Geometry::kVisible | Geometry::kHatchVisible;
constexpr std::int16_t kGrey = 8;
constexpr std::int16_t kRed = 1;
constexpr std::int16_t kUnchanged = -1;
constexpr std::int32_t kLineWeightByDefault = -3;
constexpr std::int32_t kForegroundTransparency = 50;

const GeometryDefaults kGeometryDefaults[] = {
    {.sectionType = kLive,
     .kind = kBoundary,
     .flags = 0,
     .colorIndex = kGrey,
     .layer = u"",
     .lineWeight = kLineWeightByDefault},
    {.sectionType = kLive,
     .kind = kFill,
     .flags = kFilled,
     .colorIndex = kGrey,
     .layer = u"",
     .patternName = kSolid,
     .patternType = Geometry::kPredefinedPattern,
     .lineWeight = kLineWeightByDefault},
    {.sectionType = kLive, .kind = kBackground, .flags = 0, .colorIndex = kGrey, .patternName = kSolid},
    {.sectionType = kLive,
     .kind = kForeground,
     .flags = 0,
     .colorIndex = kRed,
     .layer = u"",
     .linetype = u"DASHED",
     .lineWeight = kLineWeightByDefault,
     .transparency = kForegroundTransparency},
    {.sectionType = kLive, .kind = kTangency, .flags = 0, .colorIndex = kGrey, .patternName = kSolid},
    {.sectionType = k2d,
     .kind = kFill,
     .flags = kFilled,
     .colorIndex = kGrey,
     .patternName = kSolid,
     .patternType = Geometry::kPredefinedPattern},
    {.sectionType = k2d, .kind = kBackground, .flags = kShown | Geometry::kThirdSwitch, .colorIndex = kUnchanged},
    {.sectionType = k2d,
     .kind = kForeground,
     .flags = Geometry::kThirdSwitch,
     .colorIndex = kRed,
     .linetype = u"DASHED"},
    {.sectionType = k2d, .kind = kTangency, .flags = kShown, .colorIndex = kRed, .linetype = u"DASHED"},
    {.sectionType = k3d, .kind = kBoundary, .flags = kShown, .colorIndex = kUnchanged},
    {.sectionType = k3d,
     .kind = kFill,
     .flags = kFilled,
     .colorIndex = kGrey,
     .patternName = kSolid,
     .patternType = Geometry::kPredefinedPattern},
    {.sectionType = k3d, .kind = kBackground, .flags = 0, .colorIndex = kUnchanged},
    {.sectionType = k3d, .kind = kForeground, .flags = 0, .colorIndex = kRed, .linetype = u"DASHED"},
    {.sectionType = k3d, .kind = kTangency, .flags = 0, .colorIndex = kUnchanged},
};

/// The types that a new object holds, in the order in which their defaults are filled.
constexpr std::int32_t kBuiltInTypes[] = {k2d, k3d, kLive};

} // namespace

// Geometry records

void Geometry::setPatternName(PvString name)
{
    hatchPatternName = name.isEmpty() && hatchPatternType == kPredefinedPattern ? PvString(kSolid) : std::move(name);
}

void Geometry::readDwg(PvDbDwgFiler& filer)
{
    filer.readInt32(); // The section type, which the caller knows.
    kind = filer.readInt32();
    flags = filer.readInt32() & kAllFlags;
    color.dwgIn(filer);
    layer = filer.readString();
    linetype = filer.readString();
    linetypeScale = filer.readDouble();
    plotStyleName = filer.readString();
    lineWeight = filer.readInt32();
    faceTransparency = filer.readInt16();
    edgeTransparency = filer.readInt16();
    hatchPatternType = filer.readInt16();
    setPatternName(filer.readString());
    hatchAngle = filer.readDouble();
    hatchScale = filer.readDouble();
    hatchSpacing = filer.readDouble();
}

void Geometry::writeDwg(PvDbDwgFiler& filer, std::int32_t sectionType) const
{
    filer.writeInt32(sectionType);
    filer.writeInt32(kind);
    filer.writeInt32(flags);
    color.dwgOut(filer);
    filer.writeString(layer);
    filer.writeString(linetype);
    filer.writeDouble(linetypeScale);
    filer.writeString(plotStyleName);
    filer.writeInt32(lineWeight);
    filer.writeInt16(static_cast<std::int16_t>(faceTransparency));
    filer.writeInt16(static_cast<std::int16_t>(edgeTransparency));
    filer.writeInt16(static_cast<std::int16_t>(hatchPatternType));
    filer.writeString(hatchPatternName);
    filer.writeDouble(hatchAngle);
    filer.writeDouble(hatchScale);
    filer.writeDouble(hatchSpacing);
}

void Geometry::readDxf(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups()) {
        switch (pvDbDxfColorIndexGroup(code)) {
        case 1: plotStyleName = filer.readString(); break;
        case 2: setPatternName(filer.readString()); break;
        case 3: return;
        case 6: linetype = filer.readString(); break;
        case 8: layer = filer.readString(); break;
        case 40: linetypeScale = filer.readDouble(); break;
        case 41: hatchAngle = filer.readDouble(); break;
        case 42: hatchScale = filer.readDouble(); break;
        case 43: hatchSpacing = filer.readDouble(); break;
        case 62:
            filer.pushBackItem();
            color.dxfIn(filer);
            break;
        case 70: faceTransparency = filer.readInt16(); break;
        case 71: edgeTransparency = filer.readInt16(); break;
        case 72: hatchPatternType = filer.readInt16(); break;
        case 91: kind = filer.readInt32(); break;
        case 92: flags = filer.readInt32() & kAllFlags; break;
        case 370: lineWeight = filer.readInt16(); break;
        default: break; // 90, the section type, among them.
        }
    }
}

void Geometry::writeDxf(PvDbDxfFiler& filer) const
{
    filer.writeInt32(92, flags);
    color.dxfOut(filer);
    filer.writeString(8, layer);
    filer.writeString(6, linetype);
    filer.writeDouble(40, linetypeScale);
    filer.writeString(1, plotStyleName);
    if (filer.version() > kLastVersionWithoutLineWeight)
        filer.writeInt16(370, static_cast<std::int16_t>(lineWeight));
    filer.writeInt16(70, static_cast<std::int16_t>(faceTransparency));
    filer.writeInt16(71, static_cast<std::int16_t>(edgeTransparency));
    filer.writeInt16(72, static_cast<std::int16_t>(hatchPatternType));
    filer.writeString(2, hatchPatternName);
    filer.writeDouble(41, hatchAngle);
    filer.writeDouble(42, hatchScale);
    filer.writeDouble(43, hatchSpacing);
}

// Type records

void PvDbSectionSettings::SectionTypeSettings::readDwg(PvDbDwgFiler& filer)
{
    sectionType = filer.readInt32();
    generationFlags = filer.readInt32();
    sources = pvDbDwgReadIds(filer);
    destinationBlock = filer.readSoftPointerId();
    destinationFile = filer.readString();
    const std::size_t count = filer.readCount(kMinGeometryRecordBits);
    for (std::size_t i = 0; i < count; ++i) {
        Geometry record;
        record.readDwg(filer);
        geometry.insert_or_assign(record.kind, std::move(record));
    }
}

void PvDbSectionSettings::SectionTypeSettings::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writeInt32(sectionType);
    filer.writeInt32(generationFlags);
    pvDbDwgWriteIds(filer, sources);
    filer.writeSoftPointerId(destinationBlock);
    filer.writeString(destinationFile);
    filer.writeCount(geometry.size());
    for (const auto& [kind, record] : geometry)
        record.writeDwg(filer, sectionType);
}

void PvDbSectionSettings::SectionTypeSettings::readDxf(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups()) {
        switch (code) {
        case 1: destinationFile = filer.readString(); break;
        case 3:
            if (filer.readStringIsNoCase(kTypeBlockEnd))
                return;
            break;
        case 90: sectionType = filer.readInt32(); break;
        case 91: generationFlags = filer.readInt32(); break;
        case 92: // A count that the ids themselves tell better.
            while (filer.nextIs(330))
                sources.push_back(filer.readObjectId());
            break;
        case 93: {
            const std::size_t count = filer.readCount();
            for (std::size_t i = 0; i < count && !filer.atEndOfSubclass(); ++i) {
                // A count beyond the blocks that the type block holds ends at its end marker.
                if (filer.peekItem() == 3)
                    break;
                if (filer.nextItem() != 2)
                    throw PvError(PvResult::BadDxfSequence);
                if (!filer.readStringIsNoCase(kGeometryBlock))
                    continue;
                Geometry record;
                record.readDxf(filer);
                geometry.insert_or_assign(record.kind, std::move(record));
            }
            break;
        }
        case 331: destinationBlock = filer.readObjectId(); break;
        default: break;
        }
    }
}

void PvDbSectionSettings::SectionTypeSettings::writeDxf(PvDbDxfFiler& filer) const
{
    filer.writeInt32(90, sectionType);
    filer.writeInt32(91, generationFlags);
    filer.writeInt32(92, static_cast<std::int32_t>(sources.size()));
    for (const PvDbObjectId id : sources)
        filer.writeObjectId(330, id);
    filer.writeObjectId(331, destinationBlock);
    filer.writeString(1, destinationFile);
    filer.writeInt32(93, static_cast<std::int32_t>(geometry.size()));
    for (const auto& [kind, record] : geometry) {
        filer.writeString(2, kGeometryBlock);
        filer.writeInt32(90, sectionType);
        filer.writeInt32(91, kind);
        record.writeDxf(filer);
        filer.writeString(3, kGeometryBlockEnd);
    }
}

// The object

PvDbSectionSettings::PvDbSectionSettings()
{
    for (const std::int32_t type : kBuiltInTypes)
        setTypeDefaults(type);
}

const PvDbSectionSettings::SectionTypeSettings* PvDbSectionSettings::typeSettings(std::int32_t sectionType) const
{
    checkReadAccess();
    const auto found = m_types.find(sectionType);
    return found == m_types.end() ? nullptr : &found->second;
}

PvDbSectionSettings::SectionTypeSettings& PvDbSectionSettings::typeRecord(std::int32_t sectionType) const
{
    const auto [found, isNew] = m_types.try_emplace(sectionType);
    if (isNew)
        found->second.sectionType = sectionType;
    return found->second;
}

const Geometry& PvDbSectionSettings::geometryRecord(std::int32_t sectionType, std::int32_t kind) const
{
    checkReadAccess();
    const auto [found, isNew] = typeRecord(sectionType).geometry.try_emplace(kind);
    if (isNew)
        found->second.kind = kind;
    return found->second;
}

void PvDbSectionSettings::setTypeDefaults(std::int32_t sectionType)
{
    SectionTypeSettings& type = typeRecord(sectionType);
    for (const GeometryDefaults& defaults : kGeometryDefaults) {
        if (defaults.sectionType != sectionType)
            continue;
        Geometry& record = type.geometry[defaults.kind];
        record.kind = defaults.kind;
        record.flags = defaults.flags;
        if (defaults.colorIndex != kUnchanged)
            record.color.setColorIndex(defaults.colorIndex);
        if (defaults.layer)
            record.layer = defaults.layer;
        if (defaults.linetype)
            record.linetype = defaults.linetype;
        if (defaults.patternName)
            record.hatchPatternName = defaults.patternName;
        record.hatchPatternType = defaults.patternType.value_or(record.hatchPatternType);
        record.lineWeight = defaults.lineWeight.value_or(record.lineWeight);
        record.faceTransparency = defaults.transparency.value_or(record.faceTransparency);
        record.edgeTransparency = defaults.transparency.value_or(record.edgeTransparency);
    }
}

PvCmColor PvDbSectionSettings::geometryColor(std::int32_t sectionType, std::int32_t kind) const
{
    return geometryRecord(sectionType, kind).color;
}

double PvDbSectionSettings::geometryLinetypeScale(std::int32_t sectionType, std::int32_t kind) const
{
    return geometryRecord(sectionType, kind).linetypeScale;
}

PvString PvDbSectionSettings::geometryPlotStyleName(std::int32_t sectionType, std::int32_t kind) const
{
    return geometryRecord(sectionType, kind).plotStyleName;
}

PvString PvDbSectionSettings::geometryLayer(std::int32_t sectionType, std::int32_t kind) const
{
    return geometryRecord(sectionType, kind).layer;
}

PvString PvDbSectionSettings::geometryLinetype(std::int32_t sectionType, std::int32_t kind) const
{
    return geometryRecord(sectionType, kind).linetype;
}

std::int32_t PvDbSectionSettings::geometryLineWeight(std::int32_t sectionType, std::int32_t kind) const
{
    return geometryRecord(sectionType, kind).lineWeight;
}

std::int32_t PvDbSectionSettings::geometryFaceTransparency(std::int32_t sectionType, std::int32_t kind) const
{
    return geometryRecord(sectionType, kind).faceTransparency;
}

std::int32_t PvDbSectionSettings::geometryEdgeTransparency(std::int32_t sectionType, std::int32_t kind) const
{
    return geometryRecord(sectionType, kind).edgeTransparency;
}

// Filing

void PvDbSectionSettings::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_currentSectionType = filer.readInt32();
    const std::size_t count = filer.readCount(kMinTypeRecordBits);
    for (std::size_t i = 0; i < count; ++i) {
        SectionTypeSettings record;
        record.readDwg(filer);
        m_types.insert_or_assign(record.sectionType, std::move(record));
    }
}

void PvDbSectionSettings::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(m_currentSectionType);
    filer.writeCount(m_types.size());
    for (const auto& [type, record] : m_types)
        record.writeDwg(filer);
}

void PvDbSectionSettings::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        return;
    for (const int code : filer.groups()) {
        if (code == 90) {
            m_currentSectionType = filer.readInt32();
        } else if (code == 91) {
            const std::size_t count = filer.readCount();
            for (std::size_t i = 0; i < count && !filer.atEndOfSubclass(); ++i) {
                if (filer.nextItem() != 1)
                    throw PvError(PvResult::BadDxfSequence);
                if (!filer.readStringIsNoCase(kTypeBlock))
                    continue;
                SectionTypeSettings record;
                record.readDxf(filer);
                m_types.insert_or_assign(record.sectionType, std::move(record));
            }
        }
    }
}

void PvDbSectionSettings::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt32(90, m_currentSectionType);
    filer.writeInt32(91, static_cast<std::int32_t>(m_types.size()));
    for (const auto& [type, record] : m_types) {
        filer.writeString(1, kTypeBlock);
        record.writeDxf(filer);
        filer.writeString(3, kTypeBlockEnd);
    }
}
