#include "kernel/db/entities/surfaces/PvDbSurface.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/surfaces/PvDbCreationEntity.h"
#include "kernel/db/entities/surfaces/PvDbSurfaceFields.h"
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
/// The fewest isolines a surface draws in each direction.
constexpr int kMinDrawnIsolines = 4;

/// Before the 2007 format, extruded and swept surfaces say in extended data that an older version saved them.
constexpr DwgVersion kFirstMarkedVersion = DwgVersion::R13Beta1;
constexpr DwgVersion kLastMarkedVersion = DwgVersion::R2004;

void transformEntity(const PvDbEntityPtr& entity, const PvGeMatrix3d& matrix)
{
    if (entity)
        entity->transformBy(matrix);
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

PvResult PvDbSurface::modelerOperation9(PvModelerWord word) const
{
    return askModel([&](PvModelerGeometry& model) { return model.modelerOperation9(word); });
}

PvResult PvDbSurface::modelerOperation10(double value, PvModelerWord first, PvModelerWord second) const
{
    return askModel([&](PvModelerGeometry& model) { return model.modelerOperation10(value, first, second); });
}

std::array<PvModelerWord, 2> PvDbSurface::solidOperation19(PvModelerWord word) const
{
    return modelerGeometryOnDemand()->solidOperation19(word);
}

PvModelerWord PvDbSurface::modelerOperation11(PvModelerWord word) const
{
    return modelerGeometryOnDemand()->modelerOperation11(word);
}

PvResult PvDbSurface::getArea(double& area) const
{
    return askModel([&](PvModelerGeometry& model) { return model.getArea(area); });
}

PvResult PvDbSurface::modelerOperation1(PvSmartPtr<PvRxObject> object)
{
    checkWriteAccess();
    if (!object)
        return PvResult::InvalidInput;
    return editModel([&](PvModelerGeometry& model) { return model.modelerOperation1(object.get()); });
}

PvResult PvDbSurface::modelerOperation13(PvModelerWord first, PvModelerWord second) const
{
    return askModel([&](PvModelerGeometry& model) { return model.modelerOperation13(first, second); });
}

PvModelerWord PvDbSurface::plainSurfaceWord() const
{
    const PvRxClass* kind = rxClass();
    return kind == PvDbSurface::classDescriptor() || kind == PvDbPlaneSurface::classDescriptor() ? 1 : 0;
}

PvResult PvDbSurface::surfaceOperation2(PvModelerWord first, PvModelerWord second, PvModelerWord third)
{
    return editModel(
        [&](PvModelerGeometry& model) { return model.surfaceOperation2(first, second, third, plainSurfaceWord()); },
        Change::Uncounted);
}

PvResult PvDbSurface::surfaceOperation3(PvSmartPtr<PvRxObject> object, PvModelerWord first, PvModelerWord second)
{
    return editModel(
        [&](PvModelerGeometry& model) { return model.surfaceOperation3(object, first, second, plainSurfaceWord()); },
        Change::Uncounted);
}

PvResult PvDbSurface::solidOperation20(PvModelerWord first, PvModelerWord second, double firstValue, double secondValue)
{
    return editModel(
        [&](PvModelerGeometry& model) { return model.solidOperation20(first, second, firstValue, secondValue); });
}

PvResult PvDbSurface::modelerOperation12(PvModelerWord first, PvModelerWord second, PvModelerWord third,
                                         PvModelerWord fourth)
{
    return editModel([&](PvModelerGeometry& model) { return model.modelerOperation12(first, second, third, fourth); });
}

PvResult PvDbSurface::surfaceOperation4(PvModelerWord word)
{
    return editModel([&](PvModelerGeometry& model) { return model.surfaceOperation4(word); });
}

std::optional<std::array<int, 2>> PvDbSurface::isolineCounts() const
{
    return std::array{std::max<int>(m_uIsolineCount, kMinDrawnIsolines),
                      std::max<int>(m_vIsolineCount, kMinDrawnIsolines)};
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

void PvDbSurface::readCreatedDwg(PvDbDwgFiler& filer, std::span<const PvDbSurfaceFields::Field<false>> own)
{
    checkWriteAccess();
    PvDbSurface::readDwgFields(filer);
    PvDbSurfaceFields::readDwg(filer, own);
}

void PvDbSurface::writeCreatedDwg(PvDbDwgFiler& filer, std::span<const PvDbSurfaceFields::Field<true>> own) const
{
    checkReadAccess();
    PvDbSurface::writeDwgFields(filer);
    PvDbSurfaceFields::writeDwg(filer, own);
}

void PvDbSurface::readCreatedDxf(PvDbDxfFiler& filer, PvStringView subclass,
                                 std::span<const PvDbSurfaceFields::Field<false>> own)
{
    checkWriteAccess();
    PvDbSurface::readDxfFields(filer);
    if (filer.enterSubclass(subclass))
        PvDbSurfaceFields::readDxf(filer, own);
}

void PvDbSurface::writeCreatedDxf(PvDbDxfFiler& filer, PvStringView subclass,
                                  std::span<const PvDbSurfaceFields::Field<true>> own,
                                  std::span<const int> dxfOrder) const
{
    checkReadAccess();
    PvDbSurface::writeDxfFields(filer);
    filer.writeSubclassName(subclass);
    PvDbSurfaceFields::writeDxf(filer, own, dxfOrder);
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
constexpr int kLoftedDxfOrder[] = {40, 90, 91, 92, 70, 41, 42, 43, 44, 290, 291, 292, 293, 294, 295, 296, 297};
} // namespace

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

/// The fields in DWG order. The counts of the entities come before the options, the entities after them; the
/// solid flag stands among the option flags in both formats after the flag of closed surfaces, as the DWG and DXF
/// twins of one drawing show.
template <class Self>
auto PvDbLoftedSurface::filedFields(Self& self)
{
    using namespace PvDbSurfaceFields;
    auto& options = self.m_options;
    return std::array{
        field(40, self.m_loftTransform),
        count(self.m_crossSections),
        count(self.m_guides),
        count(self.m_path),
        field(41, options.firstAngle),
        field(42, options.secondAngle),
        field(43, options.firstMagnitude),
        field(44, options.secondMagnitude),
        field(290, options.arcLengthParam),
        field(291, options.noTwist),
        field(292, options.alignDirection),
        field(293, options.simplifySurfaces),
        field(294, options.closed),
        field(295, self.m_solid),
        field(296, options.ruled),
        field(297, options.virtualGuide),
        field(70, options.normalOption),
        field(90, self.m_crossSections),
        field(91, self.m_guides),
        optionalEntity(92, self.m_path),
    };
}

void PvDbLoftedSurface::readDwgFields(PvDbDwgFiler& filer)
{
    readCreatedDwg(filer, filedFields(*this));
}

void PvDbLoftedSurface::writeDwgFields(PvDbDwgFiler& filer) const
{
    writeCreatedDwg(filer, filedFields(*this));
}

void PvDbLoftedSurface::readDxfFields(PvDbDxfFiler& filer)
{
    readCreatedDxf(filer, kLoftedSubclass, filedFields(*this));
}

void PvDbLoftedSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    writeCreatedDxf(filer, kLoftedSubclass, filedFields(*this), kLoftedDxfOrder);
}

// Extruded surface

namespace {
constexpr PvStringView kExtrudedSubclass = u"AcDbExtrudedSurface";
constexpr PvStringView kSweptSubclass = u"AcDbSweptSurface";
/// The sweep options come last, from their group 42 on.
constexpr int kExtrudedDxfOrder[] = {90, 10, 40, 42};
constexpr int kSweptDxfOrder[] = {90, 91, 40, 41, 42};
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

template <class Self>
auto PvDbExtrudedSurface::filedFields(Self& self)
{
    using namespace PvDbSurfaceFields;
    return std::array{
        field(42, self.m_options),
        field(10, self.m_sweepVector),
        field(40, self.m_entityTransform),
        field(90, self.m_sweepEntity),
    };
}

void PvDbExtrudedSurface::readDwgFields(PvDbDwgFiler& filer)
{
    readCreatedDwg(filer, filedFields(*this));
}

void PvDbExtrudedSurface::writeDwgFields(PvDbDwgFiler& filer) const
{
    writeCreatedDwg(filer, filedFields(*this));
}

void PvDbExtrudedSurface::readDxfFields(PvDbDxfFiler& filer)
{
    readCreatedDxf(filer, kExtrudedSubclass, filedFields(*this));
}

void PvDbExtrudedSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    writeCreatedDxf(filer, kExtrudedSubclass, filedFields(*this), kExtrudedDxfOrder);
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

template <class Self>
auto PvDbSweptSurface::filedFields(Self& self)
{
    using namespace PvDbSurfaceFields;
    return std::array{
        field(42, self.m_options),     field(40, self.m_sweepTransform), field(41, self.m_pathTransform),
        field(90, self.m_sweepEntity), field(91, self.m_pathEntity),
    };
}

void PvDbSweptSurface::readDwgFields(PvDbDwgFiler& filer)
{
    readCreatedDwg(filer, filedFields(*this));
}

void PvDbSweptSurface::writeDwgFields(PvDbDwgFiler& filer) const
{
    writeCreatedDwg(filer, filedFields(*this));
}

void PvDbSweptSurface::readDxfFields(PvDbDxfFiler& filer)
{
    readCreatedDxf(filer, kSweptSubclass, filedFields(*this));
}

void PvDbSweptSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    writeCreatedDxf(filer, kSweptSubclass, filedFields(*this), kSweptDxfOrder);
}

// Revolved surface

namespace {
constexpr PvStringView kRevolvedSubclass = u"AcDbRevolvedSurface";
constexpr int kRevolvedDxfOrder[] = {90, 10, 11, 40, 41, 42, 43, 44, 45, 46, 290, 291};
} // namespace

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

/// The fields in DWG order. The matrix is read from DXF whatever the groups of its entries after the first.
template <class Self>
auto PvDbRevolvedSurface::filedFields(Self& self)
{
    using namespace PvDbSurfaceFields;
    auto& options = self.m_options;
    return std::array{
        field(43, options.draftAngle),
        field(44, self.m_startDraftDistance),
        field(45, self.m_endDraftDistance),
        field(46, options.twistAngle),
        field(290, self.m_solid),
        field(291, options.closeToAxis),
        field(10, self.m_axisPoint),
        field(11, self.m_axisVector),
        field(40, self.m_revolveAngle),
        field(41, self.m_startAngle),
        anyGroupMatrix(42, self.m_entityTransform),
        field(90, self.m_revolveEntity),
    };
}

void PvDbRevolvedSurface::readDwgFields(PvDbDwgFiler& filer)
{
    readCreatedDwg(filer, filedFields(*this));
}

void PvDbRevolvedSurface::writeDwgFields(PvDbDwgFiler& filer) const
{
    writeCreatedDwg(filer, filedFields(*this));
}

void PvDbRevolvedSurface::readDxfFields(PvDbDxfFiler& filer)
{
    readCreatedDxf(filer, kRevolvedSubclass, filedFields(*this));
}

void PvDbRevolvedSurface::writeDxfFields(PvDbDxfFiler& filer) const
{
    writeCreatedDxf(filer, kRevolvedSubclass, filedFields(*this), kRevolvedDxfOrder);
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
