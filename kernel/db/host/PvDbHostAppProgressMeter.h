/// How a long operation tells its host how far it has come.
#pragma once

#include "kernel/runtime/PvString.h"

/// This base shows nothing.
class PvDbHostAppProgressMeter
{
public:
    virtual ~PvDbHostAppProgressMeter() = default;

    virtual void start(PvStringView /*message*/) {}
    /// The number of steps to come.
    virtual void setLimit(std::size_t /*steps*/) {}
    /// One step is done.
    virtual void meterProgress() {}
    virtual void stop() {}
};
