/// The recordings that threads made side by side of the children of one drawable, each of a run of them: played in
/// their order they draw what one recording of the drawable would.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"

class PvGsMetafileSequence final : public PvRxObject
{
public:
    PvArray<PvSmartPtr<PvRxObject>> parts;
};
