/// What the kernel asks of the operating system. A host derives from it to change an answer.
#pragma once

#include "kernel/runtime/streams/PvStreamBuf.h"
#include "kernel/runtime/text/PvCodePageIndex.h"
#include "platform/PvFileMode.h"

/// A path may be written as drawings write them: with backslashes, a drive letter and any letter case. Only regular
/// files count; a folder, pipe or device is as good as missing. Any thread may call.
class PvRxSystemServices
{
public:
    virtual ~PvRxSystemServices() = default;

    /// Never null: throws NoFilename for an empty path, and CantOpenFile. A file that may be created or truncated
    /// is taken at exactly the given path.
    virtual PvSmartPtr<PvStreamBuf> createFile(PvStringView path, PvFileAccess access = PvFileAccess::Read,
                                               PvFileCreation creation = PvFileCreation::OpenExisting);
    virtual bool accessFile(PvStringView path, PvFileAccess access = PvFileAccess::Read);

    /// The path of an existing file as this system spells it.
    std::optional<PvString> resolveFile(PvStringView path) const;

    /// Seconds since 1970, and bytes; nothing when there is no such file.
    std::optional<std::int64_t> getFileCTime(PvStringView path) const;
    std::optional<std::int64_t> getFileMTime(PvStringView path) const;
    std::optional<std::int64_t> getFileSize(PvStringView path) const;

    /// The code page of narrow text that comes without one.
    virtual PvCodePageIndex systemCodePage() const { return PvCodePageIndex::Ansi1252; }

    /// A new random GUID, as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    virtual PvString createGuid();

    /// Receives what the kernel has to say where it has no host to tell. Goes to the standard error stream, with its
    /// control characters as escapes.
    virtual void warning(PvStringView text);
};

/// The services that the runtime was initialised with; plain ones before and after.
PvRxSystemServices& pvSystemServices();
