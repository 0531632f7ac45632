/// Turning a proxy back into an object of the class that it stands for, once this system has that class.
#pragma once

#include "kernel/db/PvDbObject.h"

struct PvDbProxyData;

/// Reads the object of the real class from the proxy's kept DWG data and puts it in the proxy's place. Ok, too,
/// when there is nothing to restore: no such class here, data in DXF form or of a version this system cannot read,
/// or an entity. Where the data do not read, the host hears why and the proxy stays; a scale, or an object of a
/// fixed DWG type, is then marked erased, and the answer is ObjectToBeDeleted.
PvResult pvDbRestoreFromProxy(PvDbObject& proxy, const PvDbProxyData& data, PvDbObjectPtr* restored = nullptr);
