// The part of PvDbBlockReference that reads and writes its fields.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dxf/DxfBlockNames.h"
#include "kernel/db/io/dxf/DxfLoadResolver.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/geometry/PvGeAccurateSum.h"
#include "kernel/runtime/PvMessage.h"

namespace {

/// How files from R2000 on shorten the scale factors.
enum class ScaleForm : std::uint8_t { General, XIsOne, Uniform, AllOne };

PvGeScale3d readScale(PvDbDwgFiler& filer)
{
    if (filer.version() <= DwgVersion::R14)
        return filer.readScale3d();
    const ScaleForm form{filer.readBB()};
    PvGeScale3d scale(form == ScaleForm::General || form == ScaleForm::Uniform ? filer.readRawDouble() : 1.0);
    if (form == ScaleForm::General || form == ScaleForm::XIsOne) {
        scale.sy = filer.readDoubleWithDefault(scale.sx);
        scale.sz = filer.readDoubleWithDefault(scale.sx);
    }
    return scale;
}

void writeScale(PvDbDwgFiler& filer, const PvGeScale3d& scale)
{
    if (filer.version() <= DwgVersion::R14)
        return filer.writeScale3d(scale);
    const bool isUniform = scale.sx == scale.sy && scale.sx == scale.sz;
    const ScaleForm form = scale.sx == 1 ? (isUniform ? ScaleForm::AllOne : ScaleForm::XIsOne)
                                         : (isUniform ? ScaleForm::Uniform : ScaleForm::General);
    filer.writeBB(static_cast<std::uint8_t>(form));
    if (scale.sx != 1)
        filer.writeRawDouble(scale.sx);
    if (!isUniform) {
        filer.writeDoubleWithDefault(scale.sy, scale.sx);
        filer.writeDoubleWithDefault(scale.sz, scale.sx);
    }
}

PvDbObjectId addMissingBlock(const PvDbBlockReference& reference, const PvString& name, PvDbAuditInfo* info)
{
    PvDbDatabase& database = *reference.database();
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setNameInternal(name.startsWith(u"*") ? name.left(2) : name);
    const auto table = database.getBlockTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    const PvDbObjectId id = table->add(block.get());

    const PvString problem = pvFormatMessage(PvMessage::BlockTableRecordIsMissing, name);
    const PvString repair = pvMessageText(PvMessage::Created);
    if (info) {
        info->reportRepaired(pvDbObjectName(&reference), problem, pvMessageText(PvMessage::Invalid), repair);
    } else {
        database.warning(pvDbObjectName(&reference) + u": " + problem + u" - " + repair);
    }
    return id;
}

} // namespace

void PvDbBlockReference::setPlacementFromFile(const PvDbBlockPlacement& inOcs, const PvDbFiler& filer)
{
    m_placement = inOcs;
    m_placement.normal = pvDbValidateNormal(inOcs.normal, filer);
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(m_placement.normal);
    m_placement.position = toWorld * inOcs.position;
    m_filedPositionInPlane.reset();
    // The axes of a normal along Z are the world's, or those turned over, whose products are exact.
    if (m_placement.normal.x != 0 || m_placement.normal.y != 0) {
        const PvGeVector3d lost = pvGeAccurateOffset(toWorld, inOcs.position, m_placement.position);
        if (lost.x != 0 || lost.y != 0 || lost.z != 0)
            m_filedPositionInPlane = inOcs.position;
    }

    bool isMended = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isnormal(m_placement.scale[axis])) {
            m_placement.scale[axis] = 1;
            isMended = true;
        }
    }
    if (isMended) {
        const PvGeScale3d& scale = inOcs.scale;
        filer.reportRepair(pvFormatMessage(PvMessage::ScaleHasZeroComponent, scale.sx, scale.sy, scale.sz),
                           pvMessageText(PvMessage::ScaleMustHaveNoZeroComponents),
                           pvFormatMessage(PvMessage::SetToInteger, 1));
    }
}

void PvDbBlockReference::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    const PvDbBlockPlacement filed{.position = filer.readPoint3d(),
                                   .scale = readScale(filer),
                                   .rotation = filer.readDouble(),
                                   .normal = filer.readVector3d()};
    if (filer.isFileFiler()) {
        setPlacementFromFile(filed, filer);
    } else {
        m_placement = filed;
        // A copy, a clone and an undo keep what the file gave, and draw where the original draws.
        m_filedPositionInPlane.reset();
        if (filer.readBool())
            m_filedPositionInPlane = filer.readPoint3d();
    }

    const bool hasList = !filer.isFileFiler() || filer.readBool();
    storeBlock(filer.readHardPointerId());
    if (hasList)
        m_entities.dwgInEntities(filer);
    else
        m_entities.reset();
}

void PvDbBlockReference::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writePoint3d(filer.isFileFiler() ? positionInOcs() : position());
    writeScale(filer, m_placement.scale);
    filer.writeDouble(m_placement.rotation);
    filer.writeVector3d(m_placement.normal);
    if (!filer.isFileFiler()) {
        filer.writeBool(m_filedPositionInPlane.has_value());
        if (m_filedPositionInPlane)
            filer.writePoint3d(*m_filedPositionInPlane);
    }

    const bool hasList = !filer.isFileFiler() || m_entities.hasEntities();
    if (filer.isFileFiler())
        filer.writeBool(hasList);
    filer.writeHardPointerId(m_blockId);
    if (hasList)
        m_entities.dwgOutEntities(filer);
}

void PvDbBlockReference::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    m_attributesFollow = false;

    // Exporters put the groups of a multiple insert under either marker.
    PvDbBlockPlacement filed;
    double elevation = 0;
    const bool hasOwnMarker = filer.hasSubclass(dxfSubclassName());
    for (const int code : hasOwnMarker ? filer.groups(dxfSubclassName()) : filer.groups(u"AcDbBlockReference")) {
        switch (code) {
        case 2: readDxfBlockName(filer); break;
        case 10: filed.position = filer.readPoint3d(); break;
        case 38: elevation = filer.readDouble(); break;
        case 41: filed.scale.sx = filer.readDouble(); break;
        case 42: filed.scale.sy = filer.readDouble(); break;
        case 43: filed.scale.sz = filer.readDouble(); break;
        case 50: filed.rotation = filer.readAngle(); break;
        case 66: m_attributesFollow = filer.readBool(); break;
        case 210: filed.normal = filer.readVector3d(); break;
        default: readDxfGroup(filer, code); break;
        }
    }
    if (filed.position.z == 0)
        filed.position.z = elevation;
    setPlacementFromFile(filed, filer);
}

void PvDbBlockReference::readDxfBlockName(PvDbDxfFiler& filer)
{
    const PvString name = filer.readString();
    storeBlock(database() ? pvDbFindFileBlock(*database(), name) : PvDbObjectId());
    if (m_blockId || name.isEmpty())
        return;
    pvDbAddDxfLoadResolver(filer, *this, [name, info = filer.auditInfo()](PvDbBlockReference& reference) {
        const PvDbObjectId block = pvDbFindFileBlock(*reference.database(), name);
        reference.setBlockTableRecord(block ? block : addMissingBlock(reference, name, info));
    });
}

void PvDbBlockReference::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(dxfSubclassName());
    writeDxfGroups(filer);
}

void PvDbBlockReference::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeDxfGroups(filer);
}

void PvDbBlockReference::writeDxfGroups(PvDbDxfFiler& filer) const
{
    filer.writeInt16Opt(66, m_entities.hasEntities());
    filer.writeString(2, pvDbGetSymbolName(m_blockId));
    filer.writePoint3d(10, positionInOcs());
    filer.writeDoubleOpt(41, m_placement.scale.sx, 1.0);
    filer.writeDoubleOpt(42, m_placement.scale.sy, 1.0);
    filer.writeDoubleOpt(43, m_placement.scale.sz, 1.0);
    filer.writeAngleOpt(50, m_placement.rotation);
    filer.writeVector3dOpt(210, m_placement.normal, PvGeVector3d::kZAxis);
}
