/// The marker after a block's entities: ENDBLK.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"

class PvDbBlockEnd : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbBlockEnd, PvDbEntity);

    PvDbEntityRole role() const override { return PvDbEntityRole::Marker; }
    void writeDxfFields(PvDbDxfFiler& filer) const override;
};
