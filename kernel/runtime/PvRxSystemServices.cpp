#include "kernel/runtime/PvRxSystemServices.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvRdFileBuf.h"
#include "kernel/runtime/streams/PvWrFileBuf.h"
#include "platform/PvPathResolver.h"
#include "platform/PvPlatformUnicode.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <random>
#include <system_error>

namespace {

std::optional<std::int64_t> statusField(PvStringView path, std::int64_t PvFileStatus::*field)
{
    const std::optional<std::string> file = pvPathResolver().resolve(path);
    const std::optional<PvFileStatus> status = file ? pvRegularFileStatus(*file) : std::nullopt;
    return status ? std::optional((*status).*field) : std::nullopt;
}

/// The codes of the system's errors that the kernel has codes of its own for.
struct SystemErrorCode {
    int error;
    PvResult code;
};
constexpr SystemErrorCode kSystemErrorCodes[] = {
    {ENOENT, PvResult::FileNotFound},          {ENOTDIR, PvResult::FileNotFound},
    {EACCES, PvResult::FileAccessDenied},      {EPERM, PvResult::FileAccessDenied},
    {EMFILE, PvResult::TooManyOpenFiles},      {ENFILE, PvResult::TooManyOpenFiles},
    {ETXTBSY, PvResult::FileSharingViolation},
};

/// The system's error in its own words, such as "File name too long".
PvError systemError(int error)
{
    if (error == kPvNotRegularFile)
        return PvError(PvResult::FileSystemError, u"It is a pipe or device, not a file");
    const auto known = std::ranges::find(kSystemErrorCodes, error, &SystemErrorCode::error);
    const PvResult code = known == std::end(kSystemErrorCodes) ? PvResult::FileSystemError : known->code;
    return PvError(code, PvString::fromUtf8(std::generic_category().message(error)));
}

/// Why a file that opened could not be read into memory.
PvError unreadableContents(int error, std::optional<std::uint64_t> size)
{
    if (error == ENOMEM && size)
        return PvError(PvResult::OutOfMemory,
                       pvFormat(u"The file cannot be mapped, and its %llu bytes are more than half the memory that the "
                                u"system can still give",
                                *size));
    return systemError(error);
}

/// A path that the resolver finds no file for is opened as it stands, for the system to say why there is none.
PvPlatformFile openFile(const PvString& path, PvFileAccess access, PvFileCreation creation)
{
    const bool isExisting = creation == PvFileCreation::OpenExisting;
    const std::optional<std::string> native = isExisting ? pvPathResolver().resolve(path) : std::nullopt;
    std::optional<PvPlatformFile> file =
        PvPlatformFile::open(native ? *native : pvNativeName(path.view()), access, creation);
    if (!file) {
        const int error = errno;
        throw PvError_FileException(PvResult::CantOpenFile, path, systemError(error));
    }
    return std::move(*file);
}

} // namespace

PvSmartPtr<PvStreamBuf> PvRxSystemServices::createFile(PvStringView path, PvFileAccess access, PvFileCreation creation)
{
    if (path.empty())
        throw PvError(PvResult::NoFilename);

    PvPlatformFile file = openFile(path, access, creation);
    if (pvIsWritable(access))
        return pvCreate<PvWrFileBuf>(path, std::move(file));

    std::optional<PvFileContents> contents = file.contents();
    if (!contents) {
        const int error = errno;
        throw PvError_FileException(PvResult::FileInternalError, path, unreadableContents(error, file.size()));
    }
    return pvCreate<PvRdFileBuf>(path, std::move(*contents));
}

bool PvRxSystemServices::accessFile(PvStringView path, PvFileAccess access)
{
    const std::optional<std::string> file = pvPathResolver().resolve(path);
    return file && pvCanAccessFile(*file, access);
}

std::optional<PvString> PvRxSystemServices::resolveFile(PvStringView path) const
{
    const std::optional<std::string> file = pvPathResolver().resolve(path);
    return file ? std::optional(PvString(pvTextOfNativeName(*file))) : std::nullopt;
}

std::optional<std::int64_t> PvRxSystemServices::getFileCTime(PvStringView path) const
{
    return statusField(path, &PvFileStatus::created);
}

std::optional<std::int64_t> PvRxSystemServices::getFileMTime(PvStringView path) const
{
    return statusField(path, &PvFileStatus::modified);
}

std::optional<std::int64_t> PvRxSystemServices::getFileSize(PvStringView path) const
{
    return statusField(path, &PvFileStatus::size);
}

PvString PvRxSystemServices::createGuid()
{
    // RFC 4122, version 4: each x is any digit, and y one of those that name the variant.
    constexpr PvStringView kPattern = u"{xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx}";
    // Seeding costs more than many GUIDs; each thread seeds its generator once.
    thread_local std::mt19937 random = [] {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
        return std::mt19937(seed);
    }();
    const auto anyOf = [&](PvStringView digits) { return digits[random() % digits.size()]; };

    PvString guid;
    for (const PvChar place : kPattern)
        guid += place == u'x' ? anyOf(u"0123456789ABCDEF") : place == u'y' ? anyOf(u"89AB") : place;
    return guid;
}

void PvRxSystemServices::warning(PvStringView text)
{
    std::cerr << pvTerminalText(PvString(text).toUtf8()) << '\n';
}
