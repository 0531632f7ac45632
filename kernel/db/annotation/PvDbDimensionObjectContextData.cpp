#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dxf/DxfBlockNames.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvError.h"

#define PV_DIMENSION_CONTEXT_CLASS(Class, Name, DxfName) \
    PV_DEFINE_CLASS(Class, .name = Name, .dxfName = DxfName, .appName = kCoreAppName, .version = DwgVersion::R2007, \
                    .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning, \
                    .customFlags = PvRxClassFlag::kThreadedLoading)

PV_DIMENSION_CONTEXT_CLASS(PvDbDimensionObjectContextData, u"AcDbDimensionObjectContextData",
                           u"ACDB_DIMENSIONOBJECTCONTEXTDATA_CLASS");
PV_DIMENSION_CONTEXT_CLASS(PvDbAlignedDimensionObjectContextData, u"AcDbAlignedDimensionObjectContextData",
                           u"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS");
PV_DIMENSION_CONTEXT_CLASS(PvDbAngularDimensionObjectContextData, u"AcDbAngularDimensionObjectContextData",
                           u"ACDB_ANGDIMOBJECTCONTEXTDATA_CLASS");
PV_DIMENSION_CONTEXT_CLASS(PvDbDiametricDimensionObjectContextData, u"AcDbDiametricDimensionObjectContextData",
                           u"ACDB_DMDIMOBJECTCONTEXTDATA_CLASS");
PV_DIMENSION_CONTEXT_CLASS(PvDbOrdinateDimensionObjectContextData, u"AcDbOrdinateDimensionObjectContextData",
                           u"ACDB_ORDDIMOBJECTCONTEXTDATA_CLASS");
PV_DIMENSION_CONTEXT_CLASS(PvDbRadialDimensionObjectContextData, u"AcDbRadialDimensionObjectContextData",
                           u"ACDB_RADIMOBJECTCONTEXTDATA_CLASS");
PV_DIMENSION_CONTEXT_CLASS(PvDbRadialDimensionLargeObjectContextData, u"AcDbRadialDimensionLargeObjectContextData",
                           u"ACDB_RADIMLGOBJECTCONTEXTDATA_CLASS");
#undef PV_DIMENSION_CONTEXT_CLASS

namespace {

constexpr PvStringView kSubclass = u"AcDbDimensionObjectContextData";
/// The DXF groups of a kind's points, in its order.
constexpr int kPointGroups[] = {11, 12, 13};

/// The variables that a scale may override, with their bits, in the order in which a dimension hands them over.
constexpr std::pair<PvDbVar, std::uint8_t> kScaleVariables[] = {
    {PvDbVar::Dimtofl, PvDbDimensionObjectContextData::Dimtofl},
    {PvDbVar::Dimsoxd, PvDbDimensionObjectContextData::Dimsoxd},
    {PvDbVar::Dimatfit, PvDbDimensionObjectContextData::Dimatfit},
    {PvDbVar::Dimtix, PvDbDimensionObjectContextData::Dimtix},
    {PvDbVar::Dimtmove, PvDbDimensionObjectContextData::Dimtmove},
};

/// The block's name, for a block that exists.
PvString liveBlockName(PvDbObjectId id)
{
    const auto block = id.openObject<PvDbBlockTableRecord>();
    return block ? block->getName() : PvString();
}

/// A DXF load knows the blocks by the names that the file gave them.
PvDbObjectId blockNamed(const PvDbDxfFiler& filer, const PvString& name)
{
    PvDbDatabase* database = filer.database();
    return database ? pvDbFindFileBlock(*database, name) : PvDbObjectId();
}

} // namespace

void PvDbDimensionObjectContextData::setBlockId(PvDbObjectId id)
{
    checkWriteAccess();
    m_blockId = id;
    if (id)
        m_block = nullptr;
}

void PvDbDimensionObjectContextData::setBlock(PvDbObjectPtr block)
{
    checkWriteAccess();
    m_block = std::move(block);
}

void PvDbDimensionObjectContextData::setOverride(std::uint8_t mask, bool on)
{
    checkWriteAccess();
    m_overrides = on ? (m_overrides | mask) : (m_overrides & ~mask);
}

void PvDbDimensionObjectContextData::setDimatfit(std::int16_t value)
{
    checkWriteAccess();
    m_dimatfit = value;
}

void PvDbDimensionObjectContextData::setDimsoxd(bool value)
{
    checkWriteAccess();
    m_dimsoxd = value;
}

void PvDbDimensionObjectContextData::setDimtix(bool value)
{
    checkWriteAccess();
    m_dimtix = value;
}

void PvDbDimensionObjectContextData::setDimtmove(std::int16_t value)
{
    checkWriteAccess();
    m_dimtmove = value;
}

void PvDbDimensionObjectContextData::setDimtofl(bool value)
{
    checkWriteAccess();
    m_dimtofl = value;
    m_overrides = value ? (m_overrides | Dimtofl) : (m_overrides & ~Dimtofl);
}

void PvDbDimensionObjectContextData::setDefaultTextPosition(bool isDefault)
{
    checkWriteAccess();
    m_isDefaultTextPosition = isDefault;
}

void PvDbDimensionObjectContextData::setTextLocation(const PvGePoint2d& location)
{
    checkWriteAccess();
    m_textLocation = location;
}

void PvDbDimensionObjectContextData::setTextRotation(double rotation)
{
    checkWriteAccess();
    m_textRotation = rotation;
}

void PvDbDimensionObjectContextData::setArrow1Flipped(bool isFlipped)
{
    checkWriteAccess();
    m_isArrow1Flipped = isFlipped;
}

void PvDbDimensionObjectContextData::setArrow2Flipped(bool isFlipped)
{
    checkWriteAccess();
    m_isArrow2Flipped = isFlipped;
}

// The points of the kinds

std::size_t PvDbDimensionObjectContextData::kindPointCount() const
{
    const std::span<const PointSection> sections = pointSections();
    return sections.empty() ? 0 : sections.back().end;
}

PvGePoint3d PvDbDimensionObjectContextData::kindPoint(std::size_t index) const
{
    checkReadAccess();
    if (index >= kindPointCount())
        throw PvError(PvResult::NotApplicable);
    return m_points[index];
}

void PvDbDimensionObjectContextData::setKindPoint(std::size_t index, const PvGePoint3d& point)
{
    checkWriteAccess();
    if (index >= kindPointCount())
        throw PvError(PvResult::NotApplicable);
    m_points[index] = point;
}

std::optional<std::size_t> PvDbDimensionObjectContextData::indexOfGroup(const PvDbDimension& dimension, int group) const
{
    const std::span<const PointSource> sources = pointSources();
    const auto kind = std::find_if(sources.begin(), sources.end(),
                                   [&](const PointSource& source) { return source.dimension == dimension.rxClass(); });
    if (kind == sources.end())
        return std::nullopt;
    const auto end = kind->groups.begin() + static_cast<std::ptrdiff_t>(kindPointCount());
    const auto found = std::find(kind->groups.begin(), end, group);
    return found == end ? std::nullopt : std::optional<std::size_t>(found - kind->groups.begin());
}

std::optional<PvGePoint3d> PvDbDimensionObjectContextData::pointOfGroup(const PvDbDimension& dimension, int group) const
{
    const std::optional<std::size_t> index = indexOfGroup(dimension, group);
    return index ? std::optional<PvGePoint3d>(kindPoint(*index)) : std::nullopt;
}

bool PvDbDimensionObjectContextData::setPointOfGroup(const PvDbDimension& dimension, int group,
                                                     const PvGePoint3d& point)
{
    const std::optional<std::size_t> index = indexOfGroup(dimension, group);
    if (index)
        setKindPoint(*index, point);
    return index.has_value();
}

void PvDbDimensionObjectContextData::transformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    if (movesTextLocation()) {
        const PvGePoint3d location = matrix * PvGePoint3d(m_textLocation.x, m_textLocation.y, 0.0);
        m_textLocation = location.convert2d();
    }
    for (std::size_t i = 0; i < kindPointCount(); ++i)
        m_points[i].transformBy(matrix);
}

// Copying

void PvDbDimensionObjectContextData::copyFrom(const PvRxObject& source)
{
    if (source.rxClass() == rxClass())
        return PvDbAnnotScaleObjectContextData::copyFrom(source);
    const auto* dimension = pvCast<PvDbDimension>(&source);
    if (!dimension)
        return;
    const std::span<const PointSource> sources = pointSources();
    const auto found = std::find_if(sources.begin(), sources.end(),
                                    [&](const PointSource& kind) { return kind.dimension == source.rxClass(); });
    if (!sources.empty() && found == sources.end())
        return;

    copyFromDimension(*dimension);
    if (found == sources.end())
        return;
    for (std::size_t i = 0; i < kindPointCount(); ++i) {
        if (const PvGePoint3d* point = dimension->dxfPoint(found->groups[i]))
            m_points[i] = *point;
    }
}

/// A dimension shares its block with the data of its scales, and what it overrides of the five variables.
void PvDbDimensionObjectContextData::copyFromDimension(const PvDbDimension& dimension)
{
    checkWriteAccess();
    // The source shares its block from now on. A dimension gains data only while it is open for write.
    if (dimension.isWriteEnabled())
        const_cast<PvDbDimension&>(dimension).shareBlock();
    setBlock(dimension.looseBlock());
    m_blockId = dimension.dimBlockId();
    m_isDefaultTextPosition = dimension.isUsingDefaultTextPosition();
    m_isArrow1Flipped = dimension.flipArrow1();
    m_isArrow2Flipped = dimension.flipArrow2();
    m_textLocation = dimension.textPositionInPlane().convert2d();
    m_textRotation = dimension.textRotation();
    m_dimtofl = m_dimsoxd = m_dimtix = false;
    m_dimatfit = m_dimtmove = 0;
    m_overrides = 0;

    const PvDbObjectId style = dimension.dimensionStyle();
    for (const auto& [var, bit] : kScaleVariables) {
        if (!pvHasDimOverride(dimension, var))
            continue;
        m_overrides |= bit;
        const PvDbVarValue value = pvGetDimVar(style, dimension, var);
        switch (var) {
        case PvDbVar::Dimtofl: m_dimtofl = value.as<bool>(); break;
        case PvDbVar::Dimsoxd: m_dimsoxd = value.as<bool>(); break;
        case PvDbVar::Dimatfit: m_dimatfit = value.as<std::int16_t>(); break;
        case PvDbVar::Dimtix: m_dimtix = value.as<bool>(); break;
        default: m_dimtmove = value.as<std::int16_t>(); break;
        }
    }
}

// DWG

void PvDbDimensionObjectContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readContextDwgFields(filer);
    m_textLocation = filer.readPoint2d();
    m_isDefaultTextPosition = filer.readBool();
    m_textRotation = filer.readDouble();
    m_blockId = filer.readHardPointerId();
    m_flag293 = filer.readBool();
    m_dimtofl = filer.readBool();
    m_dimsoxd = filer.readBool();
    // Files keep the two enumerations in one bit each.
    m_dimatfit = filer.readBool() ? 1 : 0;
    m_dimtix = filer.readBool();
    m_dimtmove = filer.readBool() ? 1 : 0;
    m_overrides = filer.readUInt8();
    m_flag295 = filer.readBool();
    m_isArrow2Flipped = filer.readBool();
    m_isArrow1Flipped = filer.readBool();
    for (std::size_t i = 0; i < kindPointCount(); ++i)
        m_points[i] = filer.readPoint3d();
}

void PvDbDimensionObjectContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeContextDwgFields(filer);
    filer.writePoint2d(m_textLocation);
    filer.writeBool(m_isDefaultTextPosition);
    filer.writeDouble(m_textRotation);
    filer.writeHardPointerId(m_blockId);
    filer.writeBool(m_flag293);
    filer.writeBool(m_dimtofl);
    filer.writeBool(m_dimsoxd);
    filer.writeBool(m_dimatfit != 0);
    filer.writeBool(m_dimtix);
    filer.writeBool(m_dimtmove != 0);
    filer.writeUInt8(m_overrides);
    filer.writeBool(m_flag295);
    filer.writeBool(m_isArrow2Flipped);
    filer.writeBool(m_isArrow1Flipped);
    for (std::size_t i = 0; i < kindPointCount(); ++i)
        filer.writePoint3d(m_points[i]);
}

// DXF

void PvDbDimensionObjectContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readDxfFields(filer);
    if (!filer.hasSubclass(kSubclass))
        return;
    readDxfDimensionFields(filer);
    for (const PointSection& section : pointSections()) {
        if (!filer.hasSubclass(section.marker))
            return;
        for (const int code : filer.groups(section.marker)) {
            const auto* group = std::find(std::begin(kPointGroups), std::end(kPointGroups), code);
            const auto index = static_cast<std::size_t>(group - std::begin(kPointGroups));
            if (index >= section.first && index < section.end)
                m_points[index] = filer.readPoint3d();
        }
    }
}

void PvDbDimensionObjectContextData::readDxfDimensionFields(PvDbDxfFiler& filer)
{
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 2: m_blockId = blockNamed(filer, filer.readString()); break;
        case 10: m_textLocation = filer.readPoint2d(); break;
        case 70: m_dimatfit = filer.readInt16(); break;
        case 71: m_dimtmove = filer.readInt16(); break;
        case 140: m_textRotation = filer.readDouble(); break;
        case 280: m_overrides = filer.readUInt8(); break;
        case 291: m_dimsoxd = filer.readBool(); break;
        case 292: m_dimtix = filer.readBool(); break;
        case 293: m_flag293 = filer.readBool(); break;
        case 294: m_isDefaultTextPosition = filer.readBool(); break;
        case 295: m_flag295 = filer.readBool(); break;
        case 296: m_isArrow2Flipped = filer.readBool(); break;
        case 297: m_isArrow1Flipped = filer.readBool(); break;
        case 298: m_dimtofl = filer.readBool(); break;
        default: break;
        }
    }
}

void PvDbDimensionObjectContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    if (const PvString name = liveBlockName(m_blockId); !name.isEmpty())
        filer.writeString(2, name);
    filer.writeBool(293, m_flag293);
    filer.writePoint2d(10, m_textLocation);
    filer.writeBool(294, m_isDefaultTextPosition);
    filer.writeDouble(140, m_textRotation);
    filer.writeBool(298, m_dimtofl);
    filer.writeBool(291, m_dimsoxd);
    filer.writeInt16(70, m_dimatfit);
    filer.writeBool(292, m_dimtix);
    filer.writeInt16(71, m_dimtmove);
    filer.writeUInt8(280, m_overrides);
    filer.writeBool(295, m_flag295);
    filer.writeBool(296, m_isArrow2Flipped);
    filer.writeBool(297, m_isArrow1Flipped);
    for (const PointSection& section : pointSections()) {
        filer.writeSubclassName(section.marker);
        for (std::size_t i = section.first; i < section.end; ++i)
            filer.writePoint3d(kPointGroups[i], m_points[i]);
    }
}

// The kinds

std::span<const PvDbDimensionObjectContextData::PointSection>
PvDbAlignedDimensionObjectContextData::pointSections() const
{
    static constexpr PointSection kSections[] = {{u"AcDbAlignedDimensionObjectContextData", 0, 1}};
    return kSections;
}

std::span<const PvDbDimensionObjectContextData::PointSource> PvDbAlignedDimensionObjectContextData::pointSources() const
{
    static constexpr PointSource kSources[] = {{PvDbAlignedDimension::classDescriptor(), {10}},
                                               {PvDbRotatedDimension::classDescriptor(), {10}}};
    return kSources;
}

std::span<const PvDbDimensionObjectContextData::PointSection>
PvDbAngularDimensionObjectContextData::pointSections() const
{
    static constexpr PointSection kSections[] = {{u"AcDbAngularDimensionObjectContextData", 0, 1}};
    return kSections;
}

/// A point on the dimension's arc.
std::span<const PvDbDimensionObjectContextData::PointSource> PvDbAngularDimensionObjectContextData::pointSources() const
{
    static constexpr PointSource kSources[] = {{PvDb2LineAngularDimension::classDescriptor(), {16}},
                                               {PvDbArcDimension::classDescriptor(), {10}},
                                               {PvDb3PointAngularDimension::classDescriptor(), {10}}};
    return kSources;
}

std::span<const PvDbDimensionObjectContextData::PointSection>
PvDbDiametricDimensionObjectContextData::pointSections() const
{
    static constexpr PointSection kSections[] = {{u"AcDbDiametricDimensionObjectContextData", 0, 2}};
    return kSections;
}

/// The far chord point and the chord point.
std::span<const PvDbDimensionObjectContextData::PointSource>
PvDbDiametricDimensionObjectContextData::pointSources() const
{
    static constexpr PointSource kSources[] = {{PvDbDiametricDimension::classDescriptor(), {10, 15}}};
    return kSources;
}

std::span<const PvDbDimensionObjectContextData::PointSection>
PvDbOrdinateDimensionObjectContextData::pointSections() const
{
    static constexpr PointSection kSections[] = {{u"AcDbOrdinateDimensionObjectContextData", 0, 2}};
    return kSections;
}

/// The definition point and the leader's end.
std::span<const PvDbDimensionObjectContextData::PointSource>
PvDbOrdinateDimensionObjectContextData::pointSources() const
{
    static constexpr PointSource kSources[] = {{PvDbOrdinateDimension::classDescriptor(), {10, 14}}};
    return kSources;
}

std::span<const PvDbDimensionObjectContextData::PointSection>
PvDbRadialDimensionObjectContextData::pointSections() const
{
    static constexpr PointSection kSections[] = {{u"AcDbRadialDimensionObjectContextData", 0, 1}};
    return kSections;
}

std::span<const PvDbDimensionObjectContextData::PointSource> PvDbRadialDimensionObjectContextData::pointSources() const
{
    static constexpr PointSource kSources[] = {{PvDbRadialDimension::classDescriptor(), {15}}};
    return kSources;
}

std::span<const PvDbDimensionObjectContextData::PointSection>
PvDbRadialDimensionLargeObjectContextData::pointSections() const
{
    static constexpr PointSection kSections[] = {{u"AcDbRadialDimensionObjectContextData", 0, 1},
                                                 {u"AcDbRadialDimensionLargeObjectContextData", 1, 3}};
    return kSections;
}

/// The chord point, the override centre and the jog point.
std::span<const PvDbDimensionObjectContextData::PointSource>
PvDbRadialDimensionLargeObjectContextData::pointSources() const
{
    static constexpr PointSource kSources[] = {{PvDbRadialDimensionLarge::classDescriptor(), {15, 13, 14}}};
    return kSources;
}
