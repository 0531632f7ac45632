/// The stand-in for an entity of a class that this system cannot read, which keeps the entity's common properties.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/proxies/PvDbProxyData.h"

/// It draws the graphics that the entity's application recorded with it.
class PvDbProxyEntity : public PvDbProxy<PvDbEntity>
{
    PV_DECLARE_CLASS(PvDbProxyEntity, PvDbEntity);

public:
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
};
