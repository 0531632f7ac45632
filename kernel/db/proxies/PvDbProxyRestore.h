/// Turning a proxy back into an object of the class that it stands for, once this system has that class.
#pragma once

#include "kernel/db/PvDbObject.h"

class PvDbAuditInfo;
struct PvDbProxyData;

/// Reads the object of the real class from the proxy's kept data, in DWG or DXF form, and puts it in the proxy's
/// place; an entity then takes the transform that the proxy kept for it. Ok, too, when there is nothing to restore:
/// no such class here, an entity for an object or the reverse, or data of a version this system cannot read.
/// Where the data do not read, the audit if there is one, else the host, hears why and the proxy stays; a scale, a
/// material, or an object of a fixed DWG type, is then marked erased, and the answer is ObjectToBeDeleted.
PvResult pvDbRestoreFromProxy(PvDbObject& proxy, const PvDbProxyData& data, PvDbAuditInfo* audit = nullptr,
                              PvDbObjectPtr* restored = nullptr);
