/// How the geometry library reports a failure.
#pragma once

#include "kernel/runtime/PvResult.h"

namespace PvGeGlobals {

/// Receives every failure. The default throws PvError; if another one returns, the operation carries on with the
/// values it has.
extern void (*errorCallback)(PvResult code);

} // namespace PvGeGlobals

inline void pvgeReportError(PvResult code)
{
    PvGeGlobals::errorCallback(code);
}
