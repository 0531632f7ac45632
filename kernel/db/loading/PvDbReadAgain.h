/// Reading a drawing whose file another program may write to while it is read.
#pragma once

#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/runtime/PvError.h"

#include <type_traits>

/// Runs the reading, and once more when the file was written to while it was read or copied (FileAccessError): the
/// second reading of a file that was only touched, or that another program finished writing meanwhile, is sound, and
/// one that is still written to fails again. This is the only place where a file is read again, so that a drawing is
/// opened at most twice. The host is told the warnings of the reading that answers, not those of both.
template <class Read>
std::invoke_result_t<Read> pvDbReadAgainIfWritten(PvDbHostAppServices& host, Read read)
{
    PvDbHostAppServices::WarningHold hold(host);
    try {
        return read();
    } catch (const PvError& error) {
        if (error.code() != PvResult::FileAccessError)
            throw;
    }
    hold.drop();
    return read();
}
