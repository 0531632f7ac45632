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
    /// Whether what the meter does when told a step may look at the drawing that the operation builds. An operation
    /// that builds on threads of its own then tells each step only once the drawing holds what was built up to it,
    /// and waits for those threads to catch up; one that only shows its steps, or nothing, answers false and is told
    /// each step as it comes.
    virtual bool looksAtDrawing() const { return true; }
};

/// Shows nothing, and so looks at nothing.
class PvDbSilentProgressMeter final : public PvDbHostAppProgressMeter
{
public:
    bool looksAtDrawing() const override { return false; }
};
