#include "kernel/db/entities/surfaces/PvDbSurface.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/surfaces/PvDbCreationEntity.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvMemoryStream.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

/// The surfaces' classes answer every proxy flag; those made from entities all but the one for erasing.
constexpr std::uint32_t kAllProxyFlags = 0xFFF;
constexpr std::uint32_t kCreatedProxyFlags = 0xFFD;

} // namespace

PV_DEFINE_CLASS(PvDbSurface, .name = u"AcDbSurface", .dxfName = u"SURFACE", .appName = kCoreAppName,
                .version = DwgVersion::R2007Beta, .proxyFlags = kAllProxyFlags,
                .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbSweptSurface, .name = u"AcDbSweptSurface", .dxfName = u"SWEPTSURFACE", .appName = kCoreAppName,
                .version = DwgVersion::R2007Beta, .proxyFlags = kCreatedProxyFlags,
                .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbPlaneSurface, .name = u"AcDbPlaneSurface", .dxfName = u"PLANESURFACE", .appName = kCoreAppName,
                .version = DwgVersion::R2007Beta, .proxyFlags = kAllProxyFlags,
                .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbRevolvedSurface, .name = u"AcDbRevolvedSurface", .dxfName = u"REVOLVEDSURFACE",
                .appName = kCoreAppName, .version = DwgVersion::R2007Beta, .proxyFlags = kCreatedProxyFlags,
                .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbExtrudedSurface, .name = u"AcDbExtrudedSurface", .dxfName = u"EXTRUDEDSURFACE",
                .appName = kCoreAppName, .version = DwgVersion::R2007Beta, .proxyFlags = kCreatedProxyFlags,
                .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbLoftedSurface, .name = u"AcDbLoftedSurface", .dxfName = u"LOFTEDSURFACE", .appName = kCoreAppName,
                .version = DwgVersion::R2007Beta, .proxyFlags = kCreatedProxyFlags,
                .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbNurbSurface, .name = u"AcDbNurbSurface", .dxfName = u"NURBSURFACE", .appName = kCoreAppName,
                .version = DwgVersion::R2010, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSurfaceSubclass = u"AcDbSurface";
constexpr int kMatrixEntries = 16;
/// The fewest isolines a surface draws in each direction.
constexpr int kMinDrawnIsolines = 4;

/// The creation entities' groups: the type code of the first, of the second and of the third kind of entity, and
/// the bit count of their geometry bytes.
constexpr int kFirstEntityGroup = 90;
constexpr int kSecondEntityGroup = 91;
constexpr int kThirdEntityGroup = 92;
constexpr int kEntitySizeGroup = 90;

/// Before the 2007 format, extruded and swept surfaces say in extended data that an older version saved them.
constexpr DwgVersion kFirstMarkedVersion = DwgVersion::R13Beta1;
constexpr DwgVersion kLastMarkedVersion = DwgVersion::R2004;

void writeMatrixDwg(PvDbDwgFiler& filer, const PvGeMatrix3d& matrix)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            filer.writeDouble(matrix(row, column));
    }
}

PvGeMatrix3d readMatrixDwg(PvDbDwgFiler& filer)
{
    PvGeMatrix3d matrix;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            matrix(row, column) = filer.readDouble();
    }
    return matrix;
}

void writeMatrixDxf(PvDbDxfFiler& filer, int code, const PvGeMatrix3d& matrix)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            filer.writeDouble(code, matrix(row, column));
    }
}

/// Sixteen items from the one at hand, row by row. With `strict`, each must have the group of the first; without,
/// whatever group they have gives its value.
PvGeMatrix3d readMatrixDxf(PvDbDxfFiler& filer, bool strict)
{
    const int code = filer.currentCode();
    filer.pushBackItem();
    PvGeMatrix3d matrix;
    for (int entry = 0; entry < kMatrixEntries; ++entry) {
        const int next = filer.nextItem();
        if (next == PvDbDxfFiler::kEndOfItems || (strict && next != code))
            throw PvError(PvResult::BadDxfSequence);
        matrix(entry / 4, entry % 4) = filer.readDouble();
    }
    return matrix;
}

void transformEntity(const PvDbEntityPtr& entity, const PvGeMatrix3d& matrix)
{
    if (entity)
        entity->transformBy(matrix);
}

/// Runs a reading of a kind's own DXF groups, in which any error is a bad sequence.
template <class Reading>
void readDxfGroups(Reading&& reading)
{
    try {
        reading();
    } catch (const PvError& error) {
        if (error.code() == PvResult::BadDxfSequence)
            throw;
        throw PvError(PvResult::BadDxfSequence);
    }
}

void writeSweepOptionsDwg(PvDbDwgFiler& filer, const SweepOptionsRecord& options)
{
    for (const double value : {options.draftAngle, options.startDraftDistance, options.endDraftDistance,
                               options.twistAngle, options.scale, options.alignAngle})
        filer.writeDouble(value);
    filer.writeBool(options.solid);
    filer.writeInt16(static_cast<std::int16_t>(options.alignment));
    filer.writeInt16(static_cast<std::int16_t>(options.miterOption));
    filer.writeBool(options.alignStart);
    filer.writeBool(options.bank);
    filer.writeBool(options.basePointSet);
    filer.writeVector3d(options.twistRefVector);
    filer.writeBool(options.sweepEntityTransformComputed);
    filer.writeBool(options.pathEntityTransformComputed);
    writeMatrixDwg(filer, options.sweepEntityTransform);
    writeMatrixDwg(filer, options.pathEntityTransform);
}

void readSweepOptionsDwg(PvDbDwgFiler& filer, SweepOptionsRecord& options)
{
    for (double* value : {&options.draftAngle, &options.startDraftDistance, &options.endDraftDistance,
                          &options.twistAngle, &options.scale, &options.alignAngle})
        *value = filer.readDouble();
    options.solid = filer.readBool();
    options.alignment = filer.readInt16();
    options.miterOption = filer.readInt16();
    options.alignStart = filer.readBool();
    options.bank = filer.readBool();
    options.basePointSet = filer.readBool();
    options.twistRefVector = filer.readVector3d();
    options.sweepEntityTransformComputed = filer.readBool();
    options.pathEntityTransformComputed = filer.readBool();
    options.sweepEntityTransform = readMatrixDwg(filer);
    options.pathEntityTransform = readMatrixDwg(filer);
}

void writeSweepOptionsDxf(PvDbDxfFiler& filer, const SweepOptionsRecord& options)
{
    filer.writeDouble(42, options.draftAngle);
    filer.writeDouble(43, options.startDraftDistance);
    filer.writeDouble(44, options.endDraftDistance);
    filer.writeDouble(45, options.twistAngle);
    filer.writeDouble(48, options.scale);
    filer.writeDouble(49, options.alignAngle);
    writeMatrixDxf(filer, 46, options.sweepEntityTransform);
    writeMatrixDxf(filer, 47, options.pathEntityTransform);
    filer.writeBool(290, options.solid);
    filer.writeInt16(70, static_cast<std::int16_t>(options.alignment));
    filer.writeInt16(71, static_cast<std::int16_t>(options.miterOption));
    filer.writeBool(292, options.alignStart);
    filer.writeBool(293, options.bank);
    filer.writeBool(294, options.basePointSet);
    filer.writeBool(295, options.sweepEntityTransformComputed);
    filer.writeBool(296, options.pathEntityTransformComputed);
    filer.writeVector3d(11, options.twistRefVector);
}

/// The groups from the one at hand to the end of the subclass, in any order.
void readSweepOptionsDxf(PvDbDxfFiler& filer, SweepOptionsRecord& options)
{
    for (const int code : filer.groups()) {
        switch (code) {
        case 11: options.twistRefVector = filer.readVector3d(); break;
        case 42: options.draftAngle = filer.readDouble(); break;
        case 43: options.startDraftDistance = filer.readDouble(); break;
        case 44: options.endDraftDistance = filer.readDouble(); break;
        case 45: options.twistAngle = filer.readDouble(); break;
        case 48: options.scale = filer.readDouble(); break;
        case 49: options.alignAngle = filer.readDouble(); break;
        case 46: options.sweepEntityTransform = readMatrixDxf(filer, true); break;
        case 47: options.pathEntityTransform = readMatrixDxf(filer, true); break;
        case 70: options.alignment = filer.readInt16(); break;
        case 71: options.miterOption = filer.readInt16(); break;
        case 290: options.solid = filer.readBool(); break;
        case 292: options.alignStart = filer.readBool(); break;
        case 293: options.bank = filer.readBool(); break;
        case 294: options.basePointSet = filer.readBool(); break;
        case 295: options.sweepEntityTransformComputed = filer.readBool(); break;
        case 296: options.pathEntityTransformComputed = filer.readBool(); break;
        default: break;
        }
    }
}

bool marksSavedVersion(DwgVersion version)
{
    return version >= kFirstMarkedVersion && version <= kLastMarkedVersion;
}

} // namespace

// Surface

void PvDbSurface::setUIsolineCount(std::uint32_t count)
{
    checkWriteAccess();
    m_uIsolineCount = static_cast<std::uint16_t>(count);
}

void PvDbSurface::setVIsolineCount(std::uint32_t count)
{
    checkWriteAccess();
    m_vIsolineCount = static_cast<std::uint16_t>(count);
}

namespace {

/// The 1-based number of a face (or, where edges are taken too, an edge) that the path names.
std::optional<int> subentNumber(const PvDbFullSubentPath& path, bool edgesToo)
{
    const PvDbSubentId& id = path.subentId;
    const bool kind = id.type == PvDbSubentType::Face || (edgesToo && id.type == PvDbSubentType::Edge);
    if (!kind || id.index < 0 || id.index > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(id.index);
}

} // namespace

PvResult PvDbSurface::setSubentColor(const PvDbFullSubentPath& path, const PvCmEntityColor& color)
{
    const std::optional<int> number = subentNumber(path, true);
    if (!number)
        return PvResult::InvalidInput;
    return editModel(
        [&](PvModelerGeometry& model) { return model.setSubentColor(path.subentId.type, *number, color); });
}

PvResult PvDbSurface::getSubentColor(const PvDbFullSubentPath& path, PvCmEntityColor& color) const
{
    const std::optional<int> number = subentNumber(path, true);
    if (!number)
        return PvResult::InvalidInput;
    return askModel([&](PvModelerGeometry& model) { return model.getSubentColor(path.subentId.type, *number, color); });
}

PvResult PvDbSurface::setSubentMaterial(const PvDbFullSubentPath& path, const PvDbObjectId& material)
{
    const std::optional<int> number = subentNumber(path, false);
    if (!number)
        return PvResult::InvalidInput;
    const std::uint64_t handle = material.isNull() ? 0 : material.stub()->handle().value();
    return editModel(
        [&](PvModelerGeometry& model) { return model.setSubentMaterial(PvDbSubentType::Face, *number, handle); });
}

PvResult PvDbSurface::getSubentMaterial(const PvDbFullSubentPath& path, PvDbObjectId& material) const
{
    const std::optional<int> number = subentNumber(path, false);
    PvDbDatabase* drawing = database();
    if (!number || !drawing)
        return PvResult::InvalidInput;
    if (const PvDbObjectId dictionary = drawing->getMaterialDictionaryId(); !dictionary.isNull()) {
        if (!dictionary.openObject<PvDbDictionary>())
            throw PvError(PvResult::NotThatKindOfClass);
    }
    std::uint64_t handle = 0;
    const PvResult result = askModel(
        [&](PvModelerGeometry& model) { return model.getSubentMaterial(PvDbSubentType::Face, *number, handle); });
    if (result == PvResult::Ok)
        material = drawing->getObjectId(PvDbHandle(handle));
    return result;
}

PvResult PvDbSurface::setSubentMaterialMapper(const PvDbFullSubentPath& path, const PvGiMapper& mapper)
{
    const std::optional<int> number = subentNumber(path, false);
    if (!number)
        return PvResult::InvalidInput;
    return editModel([&](PvModelerGeometry& model) {
        return model.setSubentMaterialMapper(
            PvDbSubentType::Face, *number, mapper.transform, static_cast<std::uint8_t>(mapper.projection),
            static_cast<std::uint8_t>(mapper.uTiling), static_cast<std::uint8_t>(mapper.autoTransform));
    });
}

PvResult PvDbSurface::getSubentMaterialMapper(const PvDbFullSubentPath& path, PvGiMapper& mapper) const
{
    const std::optional<int> number = subentNumber(path, false);
    if (!number)
        return PvResult::InvalidInput;
    PvGeMatrix3d transform;
    std::uint8_t projection = 0;
    std::uint8_t tiling = 0;
    std::uint8_t autoTransform = 0;
    const PvResult result = askModel([&](PvModelerGeometry& model) {
        return model.getSubentMaterialMapper(PvDbSubentType::Face, *number, transform, projection, tiling,
                                             autoTransform);
    });
    if (result == PvResult::Ok) {
        mapper.transform = transform;
        mapper.projection = static_cast<PvGiMapper::Projection>(projection);
        mapper.uTiling = static_cast<PvGiMapper::Tiling>(tiling);
        mapper.autoTransform = static_cast<PvGiMapper::AutoTransform>(autoTransform);
    }
    return result;
}

const std::array<int, 2>* PvDbSurface::isolineCounts() const
{
    m_drawnIsolines = {std::max<int>(m_uIsolineCount, kMinDrawnIsolines),
                       std::max<int>(m_vIsolineCount, kMinDrawnIsolines)};
    return &m_drawnIsolines;
}

void PvDbSurface::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbModelerEntity::readDwgFields(filer);
    m_uIsolineCount = static_cast<std::uint16_t>(filer.readInt16());
    m_vIsolineCount = static_cast<std::uint16_t>(filer.readInt16());
}

void PvDbSurface::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbModelerEntity::writeDwgFields(filer);
    filer.writeInt16(static_cast<std::int16_t>(m_uIsolineCount));
    filer.writeInt16(static_cast<std::int16_t>(m_vIsolineCount));
}

void PvDbSurface::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbModelerEntity::readDxfFields(filer);
    if (!filer.enterSubclass(kSurfaceSubclass))
        return;
    for (const int code : filer.groups()) {
        if (code == 71)
            m_uIsolineCount = filer.readUInt16();
        else if (code == 72)
            m_vIsolineCount = filer.readUInt16();
    }
}

void PvDbSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbModelerEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSurfaceSubclass);
    filer.writeInt16(71, static_cast<std::int16_t>(m_uIsolineCount));
    filer.writeInt16(72, static_cast<std::int16_t>(m_vIsolineCount));
}

PvResult PvDbSurface::doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    return PvDbModelerEntity::doGetTransformedCopy(matrix, copy);
}

void PvDbSurface::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbModelerEntity::doDecomposeForSave(to);
    if (marksOlderSaves() && marksSavedVersion(to.version) && database())
        pvDbStampSavedByOlderVersion(*this);
}

void PvDbSurface::doComposeForLoad(const PvDbConversion& from)
{
    PvDbModelerEntity::doComposeForLoad(from);
    if (marksOlderSaves() && from.version <= kLastMarkedVersion)
        pvDbRemoveSavedByOlderVersionStamp(*this);
    if (rxClass() != PvDbSurface::classDescriptor() || !isDBRO() || !extensionDictionary())
        return;
    if (const auto nurbs = PvDbNurbSurface::restoreFrom(*this, from.version))
        transferIdentityTo(*nurbs, false, false);
}

// Plane surface

PvResult PvDbPlaneSurface::createPlaneSurface(const PvDbRegion& region)
{
    PvMemoryStream stream;
    if (const PvResult result = region.acisOut(stream, 0); result != PvResult::Ok)
        return result;
    stream.rewind();
    return acisIn(stream);
}

PvResult PvDbPlaneSurface::doExplode(PvDbEntityPtrArray& pieces) const
{
    PvMemoryStream stream;
    if (const PvResult result = acisOut(stream, 0); result != PvResult::Ok)
        return result;
    stream.rewind();
    auto region = pvCreate<PvDbRegion>();
    if (const PvResult result = region->acisIn(stream); result != PvResult::Ok)
        return result;
    pieces.push_back(std::move(region));
    return PvResult::Ok;
}

// Lofted surface

namespace {
constexpr PvStringView kLoftedSubclass = u"AcDbLoftedSurface";
}

PvResult PvDbLoftedSurface::createLoftedSurface(const PvDbEntityPtrArray& crossSections,
                                                const PvDbEntityPtrArray& guides, const PvDbEntity* path,
                                                const LoftOptionsRecord& options, PvStreamBuf* stream)
{
    checkWriteAccess();
    if (!stream)
        return PvResult::NotImplementedYet;
    if (const PvResult result = acisIn(*stream); result != PvResult::Ok)
        return result;
    m_crossSections = convertProfileEntities(crossSections);
    m_guides = convertProfileEntities(guides);
    m_loftTransform = PvGeMatrix3d();
    m_solid = false;
    m_path = convertProfileEntity(path);
    m_options = options;
    return PvResult::Ok;
}

PvResult PvDbLoftedSurface::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (const PvResult result = PvDbSurface::doTransformBy(matrix); result != PvResult::Ok)
        return result;
    m_loftTransform = m_loftTransform * matrix;
    for (const PvDbEntityPtr& entity : m_crossSections)
        transformEntity(entity, matrix);
    for (const PvDbEntityPtr& entity : m_guides)
        transformEntity(entity, matrix);
    transformEntity(m_path, matrix);
    return PvResult::Ok;
}

void PvDbLoftedSurface::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbSurface::readDwgFields(filer);
    m_loftTransform = readMatrixDwg(filer);
    // Each entity takes at least its 32-bit type code.
    const std::size_t crossSectionCount = filer.readCount(PvMinBits::Int);
    const std::size_t guideCount = filer.readCount(PvMinBits::Int);
    const bool hasPath = filer.readBool();
    m_options.firstAngle = filer.readDouble();
    m_options.secondAngle = filer.readDouble();
    m_options.firstMagnitude = filer.readDouble();
    m_options.secondMagnitude = filer.readDouble();
    m_options.arcLengthParam = filer.readBool();
    m_options.noTwist = filer.readBool();
    m_options.alignDirection = filer.readBool();
    m_solid = filer.readBool();
    m_options.simplifySurfaces = filer.readBool();
    m_options.closed = filer.readBool();
    m_options.ruled = filer.readBool();
    m_options.virtualGuide = filer.readBool();
    m_options.normalOption = filer.readInt16();
    m_crossSections.clear();
    m_guides.clear();
    m_path = nullptr;
    for (std::size_t i = 0; i < crossSectionCount; ++i)
        m_crossSections.push_back(readCreationEntity(filer));
    for (std::size_t i = 0; i < guideCount; ++i)
        m_guides.push_back(readCreationEntity(filer));
    if (hasPath)
        m_path = readCreationEntity(filer);
}

void PvDbLoftedSurface::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbSurface::writeDwgFields(filer);
    writeMatrixDwg(filer, m_loftTransform);
    filer.writeInt32(static_cast<std::int32_t>(m_crossSections.size()));
    filer.writeInt32(static_cast<std::int32_t>(m_guides.size()));
    filer.writeBool(m_path != nullptr);
    filer.writeDouble(m_options.firstAngle);
    filer.writeDouble(m_options.secondAngle);
    filer.writeDouble(m_options.firstMagnitude);
    filer.writeDouble(m_options.secondMagnitude);
    filer.writeBool(m_options.arcLengthParam);
    filer.writeBool(m_options.noTwist);
    filer.writeBool(m_options.alignDirection);
    filer.writeBool(m_solid);
    filer.writeBool(m_options.simplifySurfaces);
    filer.writeBool(m_options.closed);
    filer.writeBool(m_options.ruled);
    filer.writeBool(m_options.virtualGuide);
    filer.writeInt16(static_cast<std::int16_t>(m_options.normalOption));
    for (const PvDbEntityPtr& entity : m_crossSections)
        writeCreationEntity(filer, entity.get());
    for (const PvDbEntityPtr& entity : m_guides)
        writeCreationEntity(filer, entity.get());
    if (m_path)
        writeCreationEntity(filer, m_path.get());
}

void PvDbLoftedSurface::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbSurface::readDxfFields(filer);
    if (!filer.enterSubclass(kLoftedSubclass))
        return;
    m_crossSections.clear();
    m_guides.clear();
    readDxfGroups([&] {
        for (const int code : filer.groups()) {
            switch (code) {
            case 40: m_loftTransform = readMatrixDxf(filer, true); break;
            case 41: m_options.firstAngle = filer.readDouble(); break;
            case 42: m_options.secondAngle = filer.readDouble(); break;
            case 43: m_options.firstMagnitude = filer.readDouble(); break;
            case 44: m_options.secondMagnitude = filer.readDouble(); break;
            case 70: m_options.normalOption = filer.readInt16(); break;
            case 290: m_options.arcLengthParam = filer.readBool(); break;
            case 291: m_options.noTwist = filer.readBool(); break;
            case 292: m_options.alignDirection = filer.readBool(); break;
            case 293: m_options.simplifySurfaces = filer.readBool(); break;
            case 294: m_options.closed = filer.readBool(); break;
            case 295: m_solid = filer.readBool(); break;
            case 296: m_options.ruled = filer.readBool(); break;
            case 297: m_options.virtualGuide = filer.readBool(); break;
            case kFirstEntityGroup: m_crossSections.push_back(readCreationEntityDxf(filer, kEntitySizeGroup)); break;
            case kSecondEntityGroup: m_guides.push_back(readCreationEntityDxf(filer, kEntitySizeGroup)); break;
            case kThirdEntityGroup: m_path = readCreationEntityDxf(filer, kEntitySizeGroup); break;
            default: break;
            }
        }
    });
}

void PvDbLoftedSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbSurface::writeDxfFields(filer);
    filer.writeSubclassName(kLoftedSubclass);
    writeMatrixDxf(filer, 40, m_loftTransform);
    for (const PvDbEntityPtr& entity : m_crossSections)
        writeCreationEntityDxf(filer, kFirstEntityGroup, entity.get(), kEntitySizeGroup);
    for (const PvDbEntityPtr& entity : m_guides)
        writeCreationEntityDxf(filer, kSecondEntityGroup, entity.get(), kEntitySizeGroup);
    if (m_path)
        writeCreationEntityDxf(filer, kThirdEntityGroup, m_path.get(), kEntitySizeGroup);
    filer.writeInt16(70, static_cast<std::int16_t>(m_options.normalOption));
    filer.writeDouble(41, m_options.firstAngle);
    filer.writeDouble(42, m_options.secondAngle);
    filer.writeDouble(43, m_options.firstMagnitude);
    filer.writeDouble(44, m_options.secondMagnitude);
    filer.writeBool(290, m_options.arcLengthParam);
    filer.writeBool(291, m_options.noTwist);
    filer.writeBool(292, m_options.alignDirection);
    filer.writeBool(293, m_options.simplifySurfaces);
    filer.writeBool(294, m_options.closed);
    filer.writeBool(295, m_solid);
    filer.writeBool(296, m_options.ruled);
    filer.writeBool(297, m_options.virtualGuide);
}

// Extruded surface

namespace {
constexpr PvStringView kExtrudedSubclass = u"AcDbExtrudedSurface";
constexpr PvStringView kSweptSubclass = u"AcDbSweptSurface";
} // namespace

PvResult PvDbExtrudedSurface::createExtrudedSurface(const PvDbEntity* profile, const PvGeVector3d& sweepVector,
                                                    const SweepOptionsRecord& options, PvStreamBuf* stream)
{
    checkWriteAccess();
    if (!stream)
        return PvResult::NotImplementedYet;
    if (const PvResult result = acisIn(*stream); result != PvResult::Ok)
        return result;
    m_sweepEntity = convertProfileEntity(profile);
    m_sweepVector = sweepVector;
    m_options = options;
    m_entityTransform = PvGeMatrix3d();
    return PvResult::Ok;
}

PvResult PvDbExtrudedSurface::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (const PvResult result = PvDbSurface::doTransformBy(matrix); result != PvResult::Ok)
        return result;
    transformEntity(m_sweepEntity, matrix);
    m_sweepVector.transformBy(matrix);
    m_entityTransform = m_entityTransform * matrix;
    return PvResult::Ok;
}

void PvDbExtrudedSurface::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbSurface::readDwgFields(filer);
    readSweepOptionsDwg(filer, m_options);
    m_sweepVector = filer.readVector3d();
    m_entityTransform = readMatrixDwg(filer);
    m_sweepEntity = readCreationEntity(filer);
}

void PvDbExtrudedSurface::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbSurface::writeDwgFields(filer);
    writeSweepOptionsDwg(filer, m_options);
    filer.writeVector3d(m_sweepVector);
    writeMatrixDwg(filer, m_entityTransform);
    writeCreationEntity(filer, m_sweepEntity.get());
}

void PvDbExtrudedSurface::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbSurface::readDxfFields(filer);
    if (!filer.enterSubclass(kExtrudedSubclass))
        return;
    readDxfGroups([&] {
        for (const int code : filer.groups()) {
            switch (code) {
            case 10: m_sweepVector = filer.readVector3d(); break;
            case 40: m_entityTransform = readMatrixDxf(filer, true); break;
            case 42:
                filer.pushBackItem();
                readSweepOptionsDxf(filer, m_options);
                break;
            case kFirstEntityGroup: m_sweepEntity = readCreationEntityDxf(filer, kEntitySizeGroup); break;
            default: break;
            }
        }
    });
}

void PvDbExtrudedSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbSurface::writeDxfFields(filer);
    filer.writeSubclassName(kExtrudedSubclass);
    writeCreationEntityDxf(filer, kFirstEntityGroup, m_sweepEntity.get(), kEntitySizeGroup);
    filer.writeVector3d(10, m_sweepVector);
    writeMatrixDxf(filer, 40, m_entityTransform);
    writeSweepOptionsDxf(filer, m_options);
}

// Swept surface

PvResult PvDbSweptSurface::createSweptSurface(const PvDbEntity* sweepEntity, const PvDbEntity* pathEntity,
                                              const SweepOptionsRecord& options, PvStreamBuf* stream)
{
    checkWriteAccess();
    if (!stream)
        return PvResult::NotImplementedYet;
    if (const PvResult result = acisIn(*stream); result != PvResult::Ok)
        return result;
    m_options = options;
    m_sweepEntity = convertProfileEntity(sweepEntity);
    m_pathEntity = convertProfileEntity(pathEntity);
    m_sweepTransform = PvGeMatrix3d();
    m_pathTransform = PvGeMatrix3d();
    return PvResult::Ok;
}

PvResult PvDbSweptSurface::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (const PvResult result = PvDbSurface::doTransformBy(matrix); result != PvResult::Ok)
        return result;
    transformEntity(m_sweepEntity, matrix);
    transformEntity(m_pathEntity, matrix);
    m_sweepTransform = m_sweepTransform * matrix;
    m_pathTransform = m_pathTransform * matrix;
    return PvResult::Ok;
}

void PvDbSweptSurface::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbSurface::readDwgFields(filer);
    readSweepOptionsDwg(filer, m_options);
    m_sweepTransform = readMatrixDwg(filer);
    m_pathTransform = readMatrixDwg(filer);
    m_sweepEntity = readCreationEntity(filer);
    m_pathEntity = readCreationEntity(filer);
}

void PvDbSweptSurface::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbSurface::writeDwgFields(filer);
    writeSweepOptionsDwg(filer, m_options);
    writeMatrixDwg(filer, m_sweepTransform);
    writeMatrixDwg(filer, m_pathTransform);
    writeCreationEntity(filer, m_sweepEntity.get());
    writeCreationEntity(filer, m_pathEntity.get());
}

void PvDbSweptSurface::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbSurface::readDxfFields(filer);
    if (!filer.enterSubclass(kSweptSubclass))
        return;
    readDxfGroups([&] {
        for (const int code : filer.groups()) {
            switch (code) {
            case 40: m_sweepTransform = readMatrixDxf(filer, true); break;
            case 41: m_pathTransform = readMatrixDxf(filer, true); break;
            case 42:
                filer.pushBackItem();
                readSweepOptionsDxf(filer, m_options);
                break;
            case kFirstEntityGroup: m_sweepEntity = readCreationEntityDxf(filer, kEntitySizeGroup); break;
            case kSecondEntityGroup: m_pathEntity = readCreationEntityDxf(filer, kEntitySizeGroup); break;
            default: break;
            }
        }
    });
}

void PvDbSweptSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbSurface::writeDxfFields(filer);
    filer.writeSubclassName(kSweptSubclass);
    writeCreationEntityDxf(filer, kFirstEntityGroup, m_sweepEntity.get(), kEntitySizeGroup);
    writeCreationEntityDxf(filer, kSecondEntityGroup, m_pathEntity.get(), kEntitySizeGroup);
    writeMatrixDxf(filer, 40, m_sweepTransform);
    writeMatrixDxf(filer, 41, m_pathTransform);
    writeSweepOptionsDxf(filer, m_options);
}

// Revolved surface

namespace {
constexpr PvStringView kRevolvedSubclass = u"AcDbRevolvedSurface";
}

PvResult PvDbRevolvedSurface::createRevolvedSurface(const PvDbEntity* profile, const PvGePoint3d& axisPoint,
                                                    const PvGeVector3d& axisVector, double revolveAngle,
                                                    double startAngle, const RevolveOptionsRecord& options,
                                                    PvStreamBuf* stream)
{
    checkWriteAccess();
    if (!profile || axisVector.isZeroLength())
        throw PvError(PvResult::InvalidInput);
    if (!stream)
        return PvResult::NotImplementedYet;
    if (const PvResult result = acisIn(*stream); result != PvResult::Ok)
        return result;
    m_revolveEntity = convertProfileEntity(profile);
    m_axisPoint = axisPoint;
    m_axisVector = axisVector;
    m_revolveAngle = revolveAngle;
    m_startAngle = startAngle;
    m_entityTransform = PvGeMatrix3d();
    m_options = options;
    m_startDraftDistance = 0.0;
    m_endDraftDistance = 0.0;
    m_solid = false;
    return PvResult::Ok;
}

PvResult PvDbRevolvedSurface::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (const PvResult result = PvDbSurface::doTransformBy(matrix); result != PvResult::Ok)
        return result;
    m_axisPoint.transformBy(matrix);
    m_axisVector.transformBy(matrix);
    transformEntity(m_revolveEntity, matrix);
    m_entityTransform = m_entityTransform * matrix;
    return PvResult::Ok;
}

void PvDbRevolvedSurface::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbSurface::readDwgFields(filer);
    m_options.draftAngle = filer.readDouble();
    m_startDraftDistance = filer.readDouble();
    m_endDraftDistance = filer.readDouble();
    m_options.twistAngle = filer.readDouble();
    m_solid = filer.readBool();
    m_options.closeToAxis = filer.readBool();
    m_axisPoint = filer.readPoint3d();
    m_axisVector = filer.readVector3d();
    m_revolveAngle = filer.readDouble();
    m_startAngle = filer.readDouble();
    m_entityTransform = readMatrixDwg(filer);
    m_revolveEntity = readCreationEntity(filer);
}

void PvDbRevolvedSurface::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbSurface::writeDwgFields(filer);
    filer.writeDouble(m_options.draftAngle);
    filer.writeDouble(m_startDraftDistance);
    filer.writeDouble(m_endDraftDistance);
    filer.writeDouble(m_options.twistAngle);
    filer.writeBool(m_solid);
    filer.writeBool(m_options.closeToAxis);
    filer.writePoint3d(m_axisPoint);
    filer.writeVector3d(m_axisVector);
    filer.writeDouble(m_revolveAngle);
    filer.writeDouble(m_startAngle);
    writeMatrixDwg(filer, m_entityTransform);
    writeCreationEntity(filer, m_revolveEntity.get());
}

void PvDbRevolvedSurface::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbSurface::readDxfFields(filer);
    if (!filer.enterSubclass(kRevolvedSubclass))
        return;
    readDxfGroups([&] {
        for (const int code : filer.groups()) {
            switch (code) {
            case 10: m_axisPoint = filer.readPoint3d(); break;
            case 11: m_axisVector = filer.readVector3d(); break;
            case 40: m_revolveAngle = filer.readDouble(); break;
            case 41: m_startAngle = filer.readDouble(); break;
            case 42: m_entityTransform = readMatrixDxf(filer, false); break;
            case 43: m_options.draftAngle = filer.readDouble(); break;
            case 44: m_startDraftDistance = filer.readDouble(); break;
            case 45: m_endDraftDistance = filer.readDouble(); break;
            case 46: m_options.twistAngle = filer.readDouble(); break;
            case 290: m_solid = filer.readBool(); break;
            case 291: m_options.closeToAxis = filer.readBool(); break;
            case kFirstEntityGroup: m_revolveEntity = readCreationEntityDxf(filer, kEntitySizeGroup); break;
            default: break;
            }
        }
    });
}

void PvDbRevolvedSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbSurface::writeDxfFields(filer);
    filer.writeSubclassName(kRevolvedSubclass);
    writeCreationEntityDxf(filer, kFirstEntityGroup, m_revolveEntity.get(), kEntitySizeGroup);
    filer.writePoint3d(10, m_axisPoint);
    filer.writeVector3d(11, m_axisVector);
    filer.writeDouble(40, m_revolveAngle);
    filer.writeDouble(41, m_startAngle);
    writeMatrixDxf(filer, 42, m_entityTransform);
    filer.writeDouble(43, m_options.draftAngle);
    filer.writeDouble(44, m_startDraftDistance);
    filer.writeDouble(45, m_endDraftDistance);
    filer.writeDouble(46, m_options.twistAngle);
    filer.writeBool(290, m_solid);
    filer.writeBool(291, m_options.closeToAxis);
}

// NURBS surface

namespace {
constexpr PvStringView kNurbSubclass = u"AcDbNurbSurface";
constexpr DwgVersion kFirstNurbVersion = DwgVersion::R2013Beta;
} // namespace

void PvDbNurbSurface::setFiledValues(const FiledValues& values)
{
    checkWriteAccess();
    m_filed = values;
}

void PvDbNurbSurface::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbSurface::readDwgFields(filer);
    m_filed = {};
    if (filer.version() < kFirstNurbVersion)
        return;
    m_filed.value = filer.readUInt16();
    m_filed.flag = filer.readBool();
    for (PvGeVector3d& vector : m_filed.vectors)
        vector = filer.readVector3d();
}

void PvDbNurbSurface::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbSurface::writeDwgFields(filer);
    if (filer.version() < kFirstNurbVersion)
        return;
    filer.writeInt16(static_cast<std::int16_t>(m_filed.value));
    filer.writeBool(m_filed.flag);
    for (const PvGeVector3d& vector : m_filed.vectors)
        filer.writeVector3d(vector);
}

void PvDbNurbSurface::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbSurface::readDxfFields(filer);
    if (!filer.enterSubclass(kNurbSubclass))
        return;
    m_filed = {};
    if (filer.version() < kFirstNurbVersion)
        return;
    for (const int code : filer.groups()) {
        if (code >= 10 && code <= 13)
            m_filed.vectors[code - 10] = filer.readVector3d();
        else if (code == 170)
            m_filed.value = filer.readUInt16();
        else if (code == 290)
            m_filed.flag = filer.readBool();
    }
}

void PvDbNurbSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbSurface::writeDxfFields(filer);
    if (filer.version() < kFirstNurbVersion)
        return;
    filer.writeSubclassName(kNurbSubclass);
    filer.writeBool(290, m_filed.flag);
    filer.writeInt16(170, static_cast<std::int16_t>(m_filed.value));
    for (std::size_t i = 0; i < m_filed.vectors.size(); ++i)
        filer.writeVector3d(10 + static_cast<int>(i), m_filed.vectors[i]);
}

namespace {
constexpr PvStringView kRoundTripRecord = u"ACAD_XREC_ROUNDTRIP";
constexpr PvStringView kNurbDataTag = u"AcadNurbSurfaceData";
constexpr PvStringView kDecomposedTypeTag = u"AcadModlrDecomposedType";
constexpr PvStringView kChecksumTag = u"AcadModlrDecomposedChecksum";
/// The type value that marks a NURBS surface.
constexpr std::int32_t kNurbDecomposedType = 1;
constexpr std::size_t kRoundTripPageSize = 2048;
} // namespace

/// Formats before 2013 keep a plain surface with the NURBS surface's round-trip data in an xrecord.
PvDbObject::Replacement PvDbNurbSurface::replacementForSave(const PvDbConversion& to)
{
    if (to.version >= kFirstNurbVersion || !database())
        return {};
    PvMemoryStream stream(kRoundTripPageSize);
    if (acisOut(stream, 0) != PvResult::Ok)
        return {};
    stream.rewind();
    auto plain = pvCreate<PvDbSurface>();
    if (stream.length() > 0 && plain->acisIn(stream) != PvResult::Ok)
        return {};
    plain->setUIsolineCount(uIsolineCount());
    plain->setVIsolineCount(vIsolineCount());
    PvResBufChain items;
    items.append(102, PvString(kNurbDataTag));
    items.append(90, static_cast<std::int32_t>(m_roundTripData.size()));
    items.append(310, std::span<const std::uint8_t>(m_roundTripData));
    items.append(102, PvString(kDecomposedTypeTag));
    items.append(90, kNurbDecomposedType);
    if (!m_checksumText.isEmpty()) {
        items.append(102, PvString(kChecksumTag));
        items.append(1, m_checksumText);
    }
    createXrecord(kRoundTripRecord)->setFromResBufChain(items.head());
    return {.object = plain, .exchangeXData = true};
}

PvSmartPtr<PvDbNurbSurface> PvDbNurbSurface::restoreFrom(const PvDbSurface& surface, DwgVersion version)
{
    const auto xrecord = surface.findXrecord(kRoundTripRecord);
    if (!xrecord)
        return nullptr;
    const PvResBufPtr chain = xrecord->resBufChain();
    if (!chain || chain->restype() != 102 || chain->getString() != kNurbDataTag || !chain->next())
        return nullptr;
    bool typeFlag = false;
    bool checksumFlag = false;
    std::int32_t type = 0;
    PvBinaryData data;
    PvString checksum;
    for (const PvResBuf* item = chain->next().get(); item; item = item->next().get()) {
        switch (item->restype()) {
        case 1: checksum = item->getString(); break;
        case 310: data = item->getBinaryChunk(); break;
        case 102:
            typeFlag = typeFlag || item->getString() == kDecomposedTypeTag;
            checksumFlag = checksumFlag || item->getString() == kChecksumTag;
            break;
        case 90:
            if (typeFlag)
                type = item->getInt32();
            break;
        default: break;
        }
    }
    if (!typeFlag || type != kNurbDecomposedType)
        return nullptr;
    auto nurbs = pvCreate<PvDbNurbSurface>();
    // The old version's layout carries the entity, its model and its isolines, and none of the NURBS fields.
    PvDbDwgCopyFiler filer(surface.database());
    filer.setVersion(version);
    surface.writeDwgFields(filer);
    filer.seek(0);
    nurbs->readDwgFields(filer);
    nurbs->m_decomposedTypeFlag = true;
    nurbs->m_checksumFlag = checksumFlag;
    nurbs->m_roundTripData = std::move(data);
    nurbs->m_checksumText = std::move(checksum);
    return nurbs;
}
