/// The ways to open a file.
#pragma once

enum class PvFileAccess {
    /// Only for asking whether a file exists.
    None,
    Read,
    Write,
    ReadWrite,
    /// Read and write a file that leaves nothing behind.
    DeleteOnClose,
};

enum class PvFileCreation {
    /// Fails if the file exists.
    CreateNew,
    CreateAlways,
    OpenExisting,
    /// Creates the file if it is missing.
    OpenAlways,
    TruncateExisting,
};

constexpr bool pvIsWritable(PvFileAccess access)
{
    return access != PvFileAccess::None && access != PvFileAccess::Read;
}
