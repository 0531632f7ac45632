/// While it lives, the machine's processors are all free for work that takes threads only where they are, whatever
/// else runs meanwhile: a test of that work's threads takes them on a busy machine too.
#pragma once

#include "platform/PvPlatformProcessors.h"

class FreeProcessors : public PvProcessorLoadStandIn
{
public:
    static constexpr int kProcessors = 8;
    FreeProcessors() : PvProcessorLoadStandIn({.processors = kProcessors, .runnable = 1, .lastMinute = 0}) {}
};
