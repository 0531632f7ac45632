/// The transform that a proxy entity has been given and could not apply to what it stands for.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/geometry/PvGeMatrix3d.h"

class PvDbEntity;

/// Kept under "ACAD_PROXY_DATA" in the proxy's extension dictionary, until an entity of the real class takes the
/// proxy's place and the transform is applied to it.
class PvDbProxyEntityData : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbProxyEntityData, PvDbObject);

    static constexpr PvStringView kEntryName = u"ACAD_PROXY_DATA";

    const PvGeMatrix3d& transform() const { return checked(m_transform); }
    void setTransform(const PvGeMatrix3d& matrix);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvGeMatrix3d m_transform;
};

/// For an entity that has just taken a proxy's place: applies the transform that the proxy kept, and erases the
/// record. Proxies themselves keep theirs.
void pvDbApplyProxyEntityData(PvDbEntity& entity);
