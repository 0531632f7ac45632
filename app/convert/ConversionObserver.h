/// How a batch talks to whoever started it.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvString.h"

#include <filesystem>
#include <optional>

class PvDbDatabase;

/// What the user chose for one drawing, just before it is converted.
struct DrawingChoice {
    /// False skips the drawing.
    bool converts = false;
    /// In tab order; none writes no file.
    PvDbObjectIdArray layouts;
    /// The rest of the batch is converted as the options say, without asking.
    bool stopsAsking = false;
};

/// Called on the thread that runs the batch.
class ConversionObserver
{
public:
    virtual ~ConversionObserver() = default;

    virtual void appendLog(const PvString& line) = 0;
    /// Why the run, or one drawing whose layouts were chosen, fails, just before the log's "Error occurred!".
    virtual void reportFailure(const PvString& reason) = 0;
    /// Something that the conversion went on without.
    virtual void reportWarning(const PvString& message) = 0;
    /// Nothing to give up on the drawing.
    virtual std::optional<PvString> askPassword(const PvString& fileName) = 0;
    /// Asked for each drawing when the options say so. The observer may switch the drawing's layers on and off, and
    /// leaves the layout that was current when it chose current.
    virtual DrawingChoice chooseLayouts(PvDbDatabase& drawing, const std::filesystem::path& file) = 0;
};
