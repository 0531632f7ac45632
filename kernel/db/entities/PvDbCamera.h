/// The entity that shows, in model space, from where a named view looks.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"

class PvDbViewTableRecord;

/// Drawn as a small pyramid that opens towards the target, while CAMERADISPLAY is on.
class PvDbCamera : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbCamera, PvDbEntity);

    PvDbObjectId view() const { return checked(m_viewId); }
    void setView(PvDbObjectId id);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;

private:
    PvDbObjectId m_viewId;
};

/// While CAMERADISPLAY is on, gives each model-space view a camera, on a hidden layer. Erases those of views that
/// are gone.
void pvUpdateViewCameras(PvDbDatabase& database);
