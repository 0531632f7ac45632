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

    /// As the proxied class allows: replace, else mangle, else ignore.
    PvDbMergeStyle mergeStyle() const override;

protected:
    /// NotAllowedForThisProxy unless the proxied class allows cloning.
    PvDbObjectPtr doDeepClone(PvDbIdMapping& mapping, PvDbObject* owner) const override;
};
