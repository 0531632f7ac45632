#include "kernel/db/entities/solids/PvDbModelerEntity.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/datastorage/PvDbDataStorage.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/colors/PvDbColor.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/conveyor/PvGiPartNotDrawn.h"
#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"

#include <limits>
#include <optional>

PV_DEFINE_CLASS(PvDbModelerEntity, .name = u"AcDbModelerGeometry", .isAbstract = true);
PV_DEFINE_CLASS(PvDb3dSolid, .name = u"AcDb3dSolid", .dxfName = u"3DSOLID", .appName = kCoreAppName, .dwgType = 38,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbBody, .name = u"AcDbBody", .dxfName = u"BODY", .appName = kCoreAppName, .dwgType = 39,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbRegion, .name = u"AcDbRegion", .dxfName = u"REGION", .appName = kCoreAppName, .dwgType = 37,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kModelerSubclass = u"AcDbModelerGeometry";
constexpr PvStringView kSolidSubclass = u"AcDb3dSolid";

/// The round-trip entries of a solid's history link: the history object, a number that is always 0, and the low
/// half of the solid's handle.
constexpr PvStringView kHistoryEntry = u"ACAD_SOLID_HIST";
constexpr PvStringView kHistoryZeroEntry = u"ACAD_SOLID_HIST1";
constexpr PvStringView kHistoryHandleEntry = u"ACAD_SOLID_HIST2";
constexpr int kHistoryIdCode = 360;
constexpr int kHistoryNumberCode = 90;

/// The extended data in which files from R13 to the 2010 format keep the change GUID: a 1070 flag, the GUID's
/// 32-bit field as 1071, its two 16-bit fields and its eight bytes each as 1070.
constexpr PvStringView kChangeGuidApp = u"ACAD_OBJECT_CHANGE_GUID";
constexpr int kGuidInt16 = 1070;
/// The isolines of each face, in each parameter, that the extents of a model take in at the least.
constexpr int kLeastIsolinesOfExtents = 4;
constexpr int kGuidInt32 = 1071;

bool keepsChangeGuidInXData(DwgVersion version)
{
    return version >= DwgVersion::R13 && version < DwgVersion::R2013Beta;
}

/// The next item's value when it is of the restype; nothing, and the walk ends, otherwise.
std::optional<std::int32_t> takeInteger(const PvResBuf*& item, int restype)
{
    item = item ? item->next().get() : nullptr;
    if (!item || item->restype() != restype)
        return std::nullopt;
    return restype == kGuidInt32 ? item->getInt32() : item->getInt16();
}

} // namespace

PvModelerGeometry* PvDbModelerEntity::modelerGeometry() const
{
    return m_modeler.get();
}

PvModelerGeometryPtr PvDbModelerEntity::modelerGeometryOnDemand() const
{
    const PvDbMtObjectLock lock(&m_modeler, database());
    if (m_modeler)
        return m_modeler;
    return pvCreate<PvModelerGeometryOnDemand>();
}

void PvDbModelerEntity::setModelerGeometry(PvModelerGeometryPtr modeler)
{
    checkWriteAccess();
    m_modeler = std::move(modeler);
    m_reportedBroken = false;
    m_isModelNotStored = false;
    invalidateCache();
    ++m_modificationCount;
}

void PvDbModelerEntity::invalidateCache()
{
    m_isolineCount = -1;
    m_wires.clear();
    m_wireTransform = PvGeMatrix3d();
    m_silhouettes.clear();
    m_edgesCache = nullptr;
    m_point.reset();
}

PvResult PvDbModelerEntity::acisOut(PvStreamBuf& stream, std::uint32_t typeVersion) const
{
    checkReadAccess();
    const PvDbMtObjectLock lock(&m_modeler, database());
    return m_modeler ? m_modeler->out(stream, typeVersion, m_saveFlag) : PvResult::Ok;
}

PvResult PvDbModelerEntity::acisIn(PvStreamBuf& stream, std::uint32_t* typeVersion)
{
    checkWriteAccess();
    if (!m_modeler)
        m_modeler = PvModelerGeometryOnDemand::create(m_modeler);
    invalidateCache();
    m_reportedBroken = false;
    ++m_modificationCount;
    return m_modeler->in(&stream, typeVersion, m_saveFlag);
}

bool PvDbModelerEntity::skipsModel(const PvDbFiler& filer)
{
    const auto type = filer.filerType();
    return type == PvDbFiler::kIdXlateFiler || type == PvDbFiler::kIdFiler || type == PvDbFiler::kPurgeFiler;
}

bool PvDbModelerEntity::modelIsStored(const PvDbFiler& filer)
{
    return filer.isFileFiler() && filer.version() >= DwgVersion::R2013Beta;
}

void PvDbModelerEntity::loadStoredAcisData()
{
    PvDbDatabase* drawing = database();
    if (!drawing || !isDBRO())
        return;
    const PvSmartPtr<PvStreamBuf> stream = drawing->feature<PvDbDataStorage>().takeStream(handle());
    m_isModelNotStored = !stream;
    if (!stream)
        return;
    stream->rewind();
    pvLoadAcisData(m_modeler, *stream, m_saveFlag);
}

void PvDbModelerEntity::storeAcisData() const
{
    PvDbDatabase* drawing = database();
    const PvDbMtObjectLock lock(&m_modeler, drawing);
    if (!drawing || !m_modeler || m_modeler->isNull())
        return;
    const auto stream = pvCreate<PvMemoryStream>();
    if (m_modeler->out(*stream, ACIS::TypeVersion::kSab, m_saveFlag) != PvResult::Ok) {
        drawing->warning(PvResult::GeneralModelingFailure, objectId());
        return;
    }
    stream->rewind();
    drawing->feature<PvDbDataStorage>().storeStream(handle(), stream);
}

void PvDbModelerEntity::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    if (!skipsModel(filer)) {
        invalidateCache();
        m_isModelNotStored = false;
        if (modelIsStored(filer))
            loadStoredAcisData();
        else
            pvDwgReadAcisData(filer, m_modeler, m_saveFlag);
        m_reportedBroken = false;
    }
    try {
        if (!skipsModel(filer))
            readWireSection(filer);
        m_idTriples.clear();
        if (filer.version() > DwgVersion::R2004) {
            m_idTriples.resize(filer.readCount(3 * PvMinBits::Int));
            for (IdTriple& triple : m_idTriples) {
                triple.first = filer.readInt32();
                triple.second = filer.readInt32();
                triple.id = filer.readHardPointerId();
            }
        }
        if (filer.version() >= DwgVersion::R2013Beta) {
            m_changeGuidFlag = filer.readBool();
            m_changeGuid.data1 = filer.readUInt32();
            m_changeGuid.data2 = filer.readUInt16();
            m_changeGuid.data3 = filer.readUInt16();
            for (std::uint8_t& byte : m_changeGuid.data4)
                byte = filer.readUInt8();
            m_changeGuidTrailer = filer.readInt32();
        } else {
            m_changeGuidFlag = false;
            m_changeGuid = {};
            m_changeGuidTrailer = 0;
        }
    } catch (const PvError& error) {
        // The curves and the GUID are worth less than the model: a record damaged there keeps its model.
        if (error.code() != PvResult::ObjectImproperlyRead)
            throw;
        invalidateCache();
    }
}

void PvDbModelerEntity::readWireSection(PvDbDwgFiler& filer)
{
    if (!filer.readBool())
        return;
    m_point.reset();
    if (filer.readBool())
        m_point = filer.readPoint3d();
    m_isolineCount = filer.readInt32();
    m_wires.clear();
    m_wireTransform = PvGeMatrix3d();
    if (filer.readBool()) {
        m_wires.resize(filer.readCount(PvMinBits::Byte));
        for (PvDbWire& wire : m_wires)
            wire.readDwg(filer);
    }
    m_silhouettes.clear();
    m_silhouettes.resize(filer.readCount(PvMinBits::Bool));
    for (PvDbSilhouette& silhouette : m_silhouettes)
        silhouette.readDwg(filer);
    pvDwgReadAcisData(filer, m_edgesCache, m_saveFlag);
}

void PvDbModelerEntity::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    if (!skipsModel(filer)) {
        const bool stored = modelIsStored(filer);
        if (stored)
            storeAcisData();
        const bool written = stored || pvDwgWriteAcisData(filer, m_modeler.get(), m_saveFlag);
        writeWireSection(filer, written);
    }
    if (filer.version() > DwgVersion::R2004) {
        filer.writeInt32(static_cast<std::int32_t>(m_idTriples.size()));
        for (const IdTriple& triple : m_idTriples) {
            filer.writeInt32(triple.first);
            filer.writeInt32(triple.second);
            filer.writeHardPointerId(triple.id);
        }
    }
    if (filer.version() >= DwgVersion::R2013Beta) {
        filer.writeBool(m_changeGuidFlag);
        filer.writeUInt32(m_changeGuid.data1);
        filer.writeUInt16(m_changeGuid.data2);
        filer.writeUInt16(m_changeGuid.data3);
        for (const std::uint8_t byte : m_changeGuid.data4)
            filer.writeUInt8(byte);
        filer.writeInt32(m_changeGuidTrailer);
    }
}

void PvDbModelerEntity::writeWireSection(PvDbDwgFiler& filer, bool modelWritten) const
{
    const std::size_t wireCount = modelWritten ? m_wires.size() : 0;
    const std::size_t silhouetteCount = modelWritten ? m_silhouettes.size() : 0;
    const bool hasWireData = m_point || wireCount > 0 || silhouetteCount > 0;
    filer.writeBool(hasWireData);
    if (!hasWireData)
        return;
    filer.writeBool(m_point.has_value());
    if (m_point)
        filer.writePoint3d(*m_point);
    filer.writeInt32(m_isolineCount);
    filer.writeBool(wireCount > 0);
    if (wireCount > 0) {
        filer.writeInt32(static_cast<std::int32_t>(wireCount));
        const bool moved = !m_wireTransform.isIdentity();
        for (const PvDbWire& wire : m_wires)
            wire.writeDwg(filer, moved ? &m_wireTransform : nullptr);
    }
    filer.writeInt32(static_cast<std::int32_t>(silhouetteCount));
    for (std::size_t i = 0; i < silhouetteCount; ++i)
        m_silhouettes[i].writeDwg(filer);
    pvDwgWriteAcisData(filer, m_edgesCache.get(), m_saveFlag);
}

void PvDbModelerEntity::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    if (!filer.atSubclassData(kModelerSubclass))
        return;
    invalidateCache();
    m_changeGuid = {};
    m_changeGuidFlag = false;
    m_changeGuidTrailer = 0;
    m_reportedBroken = false;
    if (filer.version() < DwgVersion::R2013Beta || filer.filerType() == PvDbFiler::kBagFiler) {
        PvFlatMemStream text(pvDxfReadAcisData(filer));
        pvLoadAcisData(m_modeler, text, true);
    }
    while (!filer.atEndOfSubclass()) {
        const int code = filer.nextItem();
        if (code == 2) {
            try {
                m_changeGuid = pvGuidFromString(filer.readString());
            } catch (const PvError&) {
                m_changeGuidFlag = false;
            }
        } else if (code == 290) {
            m_changeGuidFlag = filer.readBool();
        } else {
            filer.pushBackItem();
            break;
        }
    }
}

void PvDbModelerEntity::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kModelerSubclass);
    if (filer.version() < DwgVersion::R2013Beta || filer.filerType() == PvDbFiler::kBagFiler) {
        pvDxfWriteAcisData(filer, m_modeler.get());
        return;
    }
    if (modelIsStored(filer))
        storeAcisData();
    filer.writeBool(290, m_changeGuidFlag);
    filer.writeString(2, pvGuidToString(m_changeGuid));
}

void PvDbModelerEntity::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbEntity::doDecomposeForSave(to);
    PvDbDatabase* drawing = database();
    if (!keepsChangeGuidInXData(to.version) || !drawing)
        return;
    pvDbNewRegApp(*drawing, PvString(kChangeGuidApp));
    PvResBufPtr chain = xData(kChangeGuidApp);
    if (!chain)
        chain = PvResBuf::create(1001, PvString(kChangeGuidApp));
    PvResBufChain items;
    items.append(kGuidInt16, static_cast<std::int16_t>(m_changeGuidFlag));
    items.append(kGuidInt32, static_cast<std::int32_t>(m_changeGuid.data1));
    items.append(kGuidInt16, static_cast<std::int16_t>(m_changeGuid.data2));
    items.append(kGuidInt16, static_cast<std::int16_t>(m_changeGuid.data3));
    for (const std::uint8_t byte : m_changeGuid.data4)
        items.append(kGuidInt16, static_cast<std::int16_t>(byte));
    PvResBuf* last = chain.get();
    while (last->next())
        last = last->next().get();
    last->setNext(items.head());
    setXData(chain);
}

void PvDbModelerEntity::takeChangeGuidFromXData()
{
    const PvResBufPtr chain = xData(kChangeGuidApp);
    if (!chain) {
        m_changeGuid = {};
        m_changeGuidFlag = false;
        return;
    }
    const PvResBuf* item = chain.get();
    PvGUID guid;
    const std::optional<std::int32_t> flag = takeInteger(item, kGuidInt16);
    const std::optional<std::int32_t> data1 = takeInteger(item, kGuidInt32);
    const std::optional<std::int32_t> data2 = takeInteger(item, kGuidInt16);
    const std::optional<std::int32_t> data3 = takeInteger(item, kGuidInt16);
    bool whole = flag && data1 && data2 && data3;
    for (std::uint8_t& byte : guid.data4) {
        const std::optional<std::int32_t> value = takeInteger(item, kGuidInt16);
        whole = whole && value;
        byte = static_cast<std::uint8_t>(value.value_or(0));
    }
    if (whole) {
        guid.data1 = static_cast<std::uint32_t>(*data1);
        guid.data2 = static_cast<std::uint16_t>(*data2);
        guid.data3 = static_cast<std::uint16_t>(*data3);
        m_changeGuid = guid;
        m_changeGuidFlag = *flag != 0;
    } else {
        m_changeGuid = {};
        m_changeGuidFlag = false;
    }
    // The application's name alone: the entity holds the GUID now.
    chain->setNext(nullptr);
    setXData(chain);
}

void PvDbModelerEntity::doComposeForLoad(const PvDbConversion& from)
{
    PvDbEntity::doComposeForLoad(from);
    if (from.version < DwgVersion::R2013Beta)
        takeChangeGuidFromXData();
    // A DXF file keeps its data storage after the entities.
    if (from.version >= DwgVersion::R2013Beta && from.format == PvDbFileType::Dxf)
        loadStoredAcisData();
}

void PvDbModelerEntity::drawModel(PvGiWorldDraw& draw, std::uint32_t mode) const
{
    const std::optional<std::array<int, 2>> isolines =
        (mode & PvModelerDrawMode::kIsolines) ? isolineCounts() : std::nullopt;
    drawModel(draw, mode, isolines ? &*isolines : nullptr);
}

void PvDbModelerEntity::drawModel(PvGiWorldDraw& draw, std::uint32_t mode, const std::array<int, 2>* isolines) const
{
    // Views drawn at once share the entity: the first to draw builds the model in place of its placeholder.
    const PvDbMtObjectLock lock(&m_modeler, database());
    if (isolines)
        mode |= PvModelerDrawMode::kIsolinesGiven;
    if (!m_modeler) {
        if (m_isModelNotStored)
            pvGiReportPartNotDrawn(draw, PvError(PvResult::GeneralModelingFailure,
                                                 pvFormat(u"%ls: the data that its file stores hold no model of it",
                                                          pvMessageText(PvResult::GeneralModelingFailure))));
        return;
    }
    if (m_modeler->worldDraw(draw, mode, isolines) || m_reportedBroken)
        return;
    m_reportedBroken = true;
    if (const PvDbDatabase* drawing = database())
        drawing->warning(PvResult::GeneralModelingFailure, objectId());
}

PvResult PvDbModelerEntity::modelPlane(PvGePlane& plane) const
{
    checkReadAccess();
    const PvDbMtObjectLock lock(&m_modeler, database());
    if (!m_modeler) {
        plane = PvGePlane();
        return PvResult::GeneralModelingFailure;
    }
    return m_modeler->getPlane(plane);
}

PvResult PvDbModelerEntity::modelPerimeter(double& length) const
{
    checkReadAccess();
    const PvDbMtObjectLock lock(&m_modeler, database());
    length = 0;
    return m_modeler ? m_modeler->getPerimeter(length) : PvResult::InvalidInput;
}

/// A wireframe view shows the edges and the isolines of the faces, and where the drawing asks for them the outlines
/// that the view sees; a hidden-line or shaded view the shaded faces, whose shells carry the edges.
PvGiAttributes PvDbModelerEntity::doSetAttributes(PvGiDrawableTraits* drawableTraits) const
{
    const PvGiAttributes attributes = PvDbEntity::doSetAttributes(drawableTraits);
    if (auto* traits = pvGiTraitsCast<PvGiSubEntityTraits>(drawableTraits))
        traits->setSectionable(true);
    return attributes;
}

bool PvDbModelerEntity::doWorldDraw(PvGiWorldDraw& draw) const
{
    switch (draw.regenType()) {
    case PvGiRegenType::StandardDisplay:
        drawModel(draw, PvModelerDrawMode::kEdges);
        drawModel(draw, PvModelerDrawMode::kIsolines);
        return !draw.context().displaySilhouettes();
    case PvGiRegenType::Extents: {
        // The faces count through their isolines, as many as a view draws but never fewer than a few: a solid
        // without edges, a sphere, takes room where the drawing asks for none.
        const int least = std::max(draw.numberOfIsolines(), kLeastIsolinesOfExtents);
        const std::array<int, 2> counts = isolineCounts().value_or(std::array{least, least});
        drawModel(draw, PvModelerDrawMode::kIsolines, &counts);
        drawModel(draw, PvModelerDrawMode::kEdges);
        break;
    }
    case PvGiRegenType::Explode:
    case PvGiRegenType::ProxyGraphics: drawModel(draw, PvModelerDrawMode::kFaceEdges); break;
    case PvGiRegenType::Render:
    case PvGiRegenType::HideOrShade: drawModel(draw, PvModelerDrawMode::kShaded); break;
    }
    return true;
}

void PvDbModelerEntity::doViewportDraw(PvGiViewportDraw& draw) const
{
    if (draw.regenType() != PvGiRegenType::StandardDisplay)
        return;
    const PvDbMtObjectLock lock(&m_modeler, database());
    if (m_modeler)
        m_modeler->drawSilhouettes(draw);
}

PvResult PvDbModelerEntity::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    if (matrix.isSingular())
        return PvResult::DegenerateGeometry;
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    if (m_modeler)
        m_modeler->transformBy(matrix);
    if (m_edgesCache)
        m_edgesCache->transformBy(matrix);
    m_wireTransform = matrix * m_wireTransform;
    for (PvDbSilhouette& silhouette : m_silhouettes)
        silhouette.matrix = matrix * silhouette.matrix;
    ++m_modificationCount;
    return PvResult::Ok;
}

bool PvDbRegion::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (draw.regenType() != PvGiRegenType::StandardDisplay)
        return PvDbModelerEntity::doWorldDraw(draw);
    drawModel(draw, PvModelerDrawMode::kFaceEdges);
    return true;
}

PvDbPlanarity PvDbRegion::getPlane(PvGePlane& plane) const
{
    return modelPlane(plane) == PvResult::Ok ? PvDbPlanarity::Planar : PvDbPlanarity::NonPlanar;
}

PvResult PvDbModelerEntity::editModel(const std::function<PvResult(PvModelerGeometry&)>& edit, Change change)
{
    checkWriteAccess();
    const PvModelerGeometryPtr model = modelerGeometryOnDemand();
    const PvDbMtObjectLock lock(&m_modeler, database());
    invalidateCache();
    const PvResult result = edit(*model);
    if (result == PvResult::Ok && change == Change::Counted)
        ++m_modificationCount;
    return result;
}

PvResult PvDbModelerEntity::askModel(const std::function<PvResult(PvModelerGeometry&)>& question) const
{
    checkReadAccess();
    const PvModelerGeometryPtr model = modelerGeometryOnDemand();
    const PvDbMtObjectLock lock(&m_modeler, database());
    return question(*model);
}

bool PvDbModelerEntity::attachPropertiesToFaces() const
{
    const PvDbMtObjectLock lock(&m_modeler, database());
    PvCmEntityColor color = entityColor();
    if (const auto colorObject = colorId().openObject<PvDbColor>())
        color = colorObject->entityColor();
    if (m_modeler->setColor(color) != PvResult::Ok)
        return false;
    if (const PvDbObjectId material = materialId();
        material && m_modeler->setMaterial(material.getHandle().value()) != PvResult::Ok)
        return false;
    // Its first tiling stands for both.
    const PvGiMapper* mapper = materialMapper();
    return !mapper || m_modeler->setMaterialMapper(mapper->transform, static_cast<std::uint8_t>(mapper->projection),
                                                   static_cast<std::uint8_t>(mapper->uTiling),
                                                   static_cast<std::uint8_t>(mapper->autoTransform)) == PvResult::Ok;
}

PvResult PvDbModelerEntity::booleanOperWith(PvDbBoolOperType type, PvDbModelerEntity& other)
{
    checkWriteAccess();
    other.checkWriteAccess();
    if (!pvIsBoolOperType(type))
        return PvResult::InvalidInput;
    if (!other.m_modeler) {
        if (type == PvDbBoolOperType::Intersect)
            setModelerGeometry(nullptr);
        return PvResult::Ok;
    }
    if (!m_modeler) {
        if (type == PvDbBoolOperType::Unite)
            setModelerGeometry(other.m_modeler);
        other.setModelerGeometry(nullptr);
        return PvResult::Ok;
    }
    if (!attachPropertiesToFaces() || !other.attachPropertiesToFaces())
        return PvResult::InvalidInput;
    // The faces carry them now; the other entity keeps its own.
    PvDbEntity::setColor(PvCmColor(), true);
    if (materialId()) {
        const PvDbDatabase* drawing = database();
        PvDbEntity::setMaterial(drawing ? drawing->getMaterialByLayerId() : PvDbObjectId(), true);
    }
    if (materialMapper())
        PvDbEntity::setMaterialMapper(nullptr, true);
    const PvResult result = modelerBooleanOper(type, other.m_modeler, nullptr);
    if (result == PvResult::Ok)
        other.setModelerGeometry(nullptr);
    return result;
}

PvResult PvDbModelerEntity::modelerBooleanOper(PvDbBoolOperType type, PvModelerGeometryPtr other,
                                               PvDbEntityPtrArray* made)
{
    if (!pvIsBoolOperType(type) || !other)
        return PvResult::InvalidInput;
    const PvModelerGeometryPtr model = modelerGeometryOnDemand();
    const PvDbMtObjectLock lock(&m_modeler, database());
    invalidateCache();
    const PvResult result =
        made ? model->booleanOper(type, std::move(other), *made) : model->booleanOper(type, std::move(other));
    if (result == PvResult::Ok)
        ++m_modificationCount;
    return result;
}

PvResult PvDb3dSolid::booleanOper(PvDbBoolOperType type, PvDb3dSolid* other)
{
    return other ? booleanOperWith(type, *other) : PvResult::InvalidInput;
}

PvResult PvDbRegion::booleanOper(PvDbBoolOperType type, PvDbRegion* other)
{
    return other ? booleanOperWith(type, *other) : PvResult::InvalidInput;
}

PvResult PvDbModelerEntity::doGetSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d&,
                                                       const PvGeMatrix3d&, PvArray<PvDbFullSubentPath>& paths) const
{
    const PvDbMtObjectLock lock(&m_modeler, database());
    if (!m_modeler || m_modeler->isNull())
        return PvResult::NotApplicable;
    return m_modeler->getSubentPathsAtGsMarker(type, marker, {objectId()}, paths);
}

PvResult PvDbModelerEntity::doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& path,
                                                       PvArray<PvGiMarker>& markers) const
{
    const PvDbMtObjectLock lock(&m_modeler, database());
    if (!m_modeler || m_modeler->isNull())
        return PvResult::NotApplicable;
    return m_modeler->getGsMarkersAtSubentPath(path, markers);
}

PvDbEntityPtr PvDbModelerEntity::doSubentPtr(const PvDbFullSubentPath& path) const
{
    const PvDbMtObjectLock lock(&m_modeler, database());
    PvDbEntityPtr part;
    if (!m_modeler || m_modeler->convertSubentToEntity(path.subentId, part) != PvResult::Ok || !part)
        return nullptr;
    part->copyPropertiesFrom(*this);
    return part;
}

PvResult PvDbModelerEntity::doExplode(PvDbEntityPtrArray& pieces) const
{
    checkReadAccess();
    const PvDbMtObjectLock lock(&m_modeler, database());
    if (!m_modeler || m_modeler->isNull())
        return PvResult::NotApplicable;
    PvDbEntityPtrArray made;
    if (!m_modeler->explode(made))
        return PvResult::CanNotExplodeEntity;
    pieces.reserve(pieces.size() + made.size());
    for (PvDbEntityPtr& piece : made) {
        piece->copyPropertiesFrom(*this);
        pieces.push_back(std::move(piece));
    }
    return PvResult::Ok;
}

PvResult PvDbRegion::getPerimeter(double& length) const
{
    return modelPerimeter(length);
}

PvResult PvDbRegion::getAreaProperties(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d&,
                                       PvDbRegionAreaProperties&) const
{
    checkReadAccess();
    return PvResult::NotImplementedYet;
}

PvResult PvDbRegion::getNormal(PvGeVector3d& normal) const
{
    PvGePlane plane;
    const PvResult result = modelPlane(plane);
    normal = result == PvResult::Ok ? plane.normal() : PvGeVector3d::kZero;
    return result;
}

void PvDb3dSolid::invalidateCache()
{
    PvDbModelerEntity::invalidateCache();
    m_historyId = {};
}

PvResult PvDb3dSolid::doTransformBy(const PvGeMatrix3d& matrix)
{
    const PvResult result = PvDbModelerEntity::doTransformBy(matrix);
    m_historyId = {};
    return result;
}

namespace {

/// The number with which the round-trip record names its solid; none for a handle beyond 32 bits.
std::optional<std::int32_t> handleNumber(const PvDbObject& solid)
{
    const std::uint64_t handle = solid.objectId().getHandle().value();
    if (handle > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(handle));
}

} // namespace

void PvDb3dSolid::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbModelerEntity::doDecomposeForSave(to);
    PvDbDatabase* drawing = database();
    if (!drawing || to.version < DwgVersion::R13Beta1 || to.version > DwgVersion::R2004 || !drawing->savesRoundTrip())
        return;
    if (!m_historyId.openObject(PvDbOpenMode::Read))
        return;
    PvResBufChain chain;
    chain.append(102, kHistoryEntry).append(kHistoryIdCode, m_historyId);
    chain.append(102, kHistoryZeroEntry).append(kHistoryNumberCode, std::int32_t{0});
    chain.append(102, kHistoryHandleEntry).append(kHistoryNumberCode, handleNumber(*this).value_or(0));
    pvDbAppendRoundTrip(*this, chain.head());
}

/// The record goes whether or not it names this solid: a copy of a solid keeps no history.
void PvDb3dSolid::doComposeForLoad(const PvDbConversion& from)
{
    PvDbModelerEntity::doComposeForLoad(from);
    PvDbRoundTripReader reader{*this};
    if (!reader)
        return;
    PvDbObjectId history;
    std::int32_t zero = 0;
    std::int32_t named = 0;
    // Each entry is read, so that none stays behind.
    const bool hasHistory = reader.readValue(kHistoryEntry, kHistoryIdCode, history);
    const bool hasZero = reader.readValue(kHistoryZeroEntry, kHistoryNumberCode, zero);
    const bool hasHandle = reader.readValue(kHistoryHandleEntry, kHistoryNumberCode, named);
    if (hasHistory && hasZero && hasHandle && handleNumber(*this) == named)
        m_historyId = history;
    reader.finish();
}

void PvDb3dSolid::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbModelerEntity::readDwgFields(filer);
    if (filer.version() > DwgVersion::R2004)
        m_historyId = filer.readHardOwnershipId();
}

void PvDb3dSolid::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbModelerEntity::writeDwgFields(filer);
    if (filer.version() > DwgVersion::R2004)
        filer.writeHardOwnershipId(m_historyId);
}

void PvDb3dSolid::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbModelerEntity::readDxfFields(filer);
    for (const int code : filer.groups(kSolidSubclass)) {
        if (code == 350)
            m_historyId = filer.readObjectId();
    }
}

void PvDb3dSolid::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbModelerEntity::writeDxfFields(filer);
    if (filer.version() <= DwgVersion::R2004)
        return;
    filer.writeSubclassName(kSolidSubclass);
    filer.writeObjectId(350, m_historyId);
}
