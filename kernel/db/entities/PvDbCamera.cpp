#include "kernel/db/entities/PvDbCamera.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiWorldDraw.h"

PV_DEFINE_CLASS(PvDbCamera, .name = u"AcDbCamera", .dxfName = u"CAMERA", .appName = u"SCENEOE",
                .version = DwgVersion::R2007);

namespace {

constexpr PvStringView kCameraLayer = u"*temporary_system_cameras_layer";
/// Of the view's field, and of the way to its target.
constexpr double kGlyphShare = 0.1;

} // namespace

void PvDbCamera::setView(PvDbObjectId id)
{
    checkWriteAccess();
    m_viewId = id;
}

bool PvDbCamera::doWorldDraw(PvGiWorldDraw& draw) const
{
    const auto record = view().openObject<PvDbViewTableRecord>();
    if (!record || !record->database()->header().getCAMERADISPLAY() || record->viewDirection().isZeroLength() ||
        (draw.context().isPlotGeneration() && !record->isCameraPlottable()))
        return true;

    const PvGeVector3d toEye = record->viewDirection();
    const PvGeVector3d axis = toEye.normal();
    const PvGeVector3d right = axis.perpVector().rotateBy(-record->viewTwist(), axis);
    const PvGeVector3d across = right * (record->width() / 2 * kGlyphShare);
    const PvGeVector3d up = axis.crossProduct(right) * (record->height() / 2 * kGlyphShare);
    const PvGePoint3d eye = record->target() + toEye;
    const PvGePoint3d middle = eye - toEye * kGlyphShare;

    const PvGePoint3d corners[] = {middle - across - up, middle + across - up, middle + across + up,
                                   middle - across + up};
    draw.geometry().polygon(corners);
    draw.geometry().polyline(std::array{corners[0], eye, corners[2]});
    draw.geometry().polyline(std::array{corners[1], eye, corners[3]});
    return true;
}

void PvDbCamera::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_viewId = filer.readSoftPointerId();
}

void PvDbCamera::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeSoftPointerId(m_viewId);
}

void PvDbCamera::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    for (const int code : filer.groups(u"AcDbCamera")) {
        if (code == 340)
            m_viewId = filer.readObjectId();
    }
}

void PvDbCamera::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(u"AcDbCamera");
    filer.writeObjectId(340, m_viewId);
}

void pvUpdateViewCameras(PvDbDatabase& database)
{
    const auto views = database.getViewTableId().openObject<PvDbSymbolTable>();
    const auto modelSpace = database.getModelSpaceId().openObject<PvDbBlockTableRecord>();
    if (!views || !modelSpace || !database.header().getCAMERADISPLAY())
        return;

    PvDbIdList shown;
    for (const auto& camera : modelSpace->entities<PvDbCamera>()) {
        if (!camera->view().isErased())
            shown.append(camera->view());
        else if (camera->upgradeToWrite() == PvResult::Ok)
            camera->erase();
    }

    for (const PvDbObjectId id : views->recordIds()) {
        const auto record = id.openObject<PvDbViewTableRecord>();
        if (!record || record->isPaperspaceView() || shown.contains(id))
            continue;
        const auto camera = pvCreate<PvDbCamera>();
        camera->setView(id);
        camera->setLayer(pvDbFindOrAddLayer(database, kCameraLayer), false, true);
        modelSpace->upgradeToWrite();
        modelSpace->appendEntity(camera);
    }
}
