/// A reading of a file that another program may change while it is read.
#pragma once

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <optional>
#include <type_traits>

enum class PvFileChange;

/// The error that says what another program did to the named file while it was read: UnexpectedEndOfFile for a file
/// cut short, FileAccessError for one written to and FileInternalError for one that the disk failed to give whole.
/// Nothing when the file is unchanged.
std::optional<PvError> pvFileChangeError(PvFileChange change, PvStringView fileName);

/// Whether another program changed the stream's file since it was opened: a reader that gives up on a file tells its
/// host the error of pvReadUnchanged then, as the reading of a drawing does, rather than why the bytes were no file.
bool pvWasChangedSinceOpened(const PvStreamBuf& stream);

/// Opens the file for reading once and copies its bytes into memory of its own, so that what another program does to
/// the file afterwards, touching it or writing to it, does not reach its reader. A file that changes while it is copied
/// throws the error that says what was done to it: reading it again is its reader's call (pvDbReadAgainIfWritten). A
/// file larger than kPvMostCopiedBytes, and a stream that does not lie in memory, are answered as they were opened, for
/// their reader to check.
PvSmartPtr<PvStreamBuf> pvOpenFileCopy(PvStringView path);
inline constexpr std::uint64_t kPvMostCopiedBytes = std::uint64_t(256) << 20;

/// Runs a reading of the stream and answers what it read; when another program changed the file meanwhile, it throws
/// the error that says so, rather than answer what the change made of the reading or report what it did to it.
template <class Read>
std::invoke_result_t<Read> pvReadUnchanged(const PvStreamBuf& stream, Read read)
{
    const auto reading = [&]() -> std::invoke_result_t<Read> {
        try {
            return read();
        } catch (const PvError&) {
            stream.checkUnchangedSinceOpened();
            throw;
        }
    };
    if constexpr (std::is_void_v<std::invoke_result_t<Read>>) {
        reading();
        stream.checkUnchangedSinceOpened();
    } else {
        std::invoke_result_t<Read> result = reading();
        stream.checkUnchangedSinceOpened();
        return result;
    }
}
