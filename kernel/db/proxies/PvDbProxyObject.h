/// The stand-in for an object of a class that this system cannot read.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/proxies/PvDbProxyData.h"

class PvDbProxyObject : public PvDbProxy<PvDbObject>
{
    PV_DECLARE_CLASS(PvDbProxyObject, PvDbObject);

public:
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
};
