#include "kernel/modeler/brep/PvBrException.h"

PvBrException::PvBrException(PvBrResult result)
    : PvError(PvResult::InvalidInput, pvFormat(u"BREP error %d", static_cast<int>(result))), m_result(result)
{}
