/// How a batch talks to whoever started it.
#pragma once

#include "kernel/runtime/PvString.h"

#include <optional>

/// Called on the thread that runs the batch.
class ConversionObserver
{
public:
    virtual ~ConversionObserver() = default;

    virtual void appendLog(const PvString& line) = 0;
    /// Why the run fails, just before the log's "Error occurred!".
    virtual void reportFailure(const PvString& reason) = 0;
    /// Something that the conversion went on without.
    virtual void reportWarning(const PvString& message) = 0;
    /// Nothing to give up on the drawing.
    virtual std::optional<PvString> askPassword(const PvString& fileName) = 0;
};
