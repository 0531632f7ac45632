/// The recordings of one drawable in parts: those that threads made side by side, each of a run of its children, or
/// the pieces that one thread made in turn. Played in their order they draw what one recording of it would.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"

class PvGsMetafileSequence final : public PvRxObject
{
public:
    PvArray<PvSmartPtr<PvRxObject>> parts;
};
