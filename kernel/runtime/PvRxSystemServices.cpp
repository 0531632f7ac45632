#include "kernel/runtime/PvRxSystemServices.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvRdFileBuf.h"
#include "kernel/runtime/streams/PvWrFileBuf.h"
#include "platform/PvPathResolver.h"
#include "platform/PvPlatformUnicode.h"

#include <iostream>
#include <random>

namespace {

std::optional<std::int64_t> statusField(PvStringView path, std::int64_t PvFileStatus::*field)
{
    const std::optional<std::string> file = pvPathResolver().resolve(path);
    const std::optional<PvFileStatus> status = file ? pvRegularFileStatus(*file) : std::nullopt;
    return status ? std::optional((*status).*field) : std::nullopt;
}

PvPlatformFile openFile(const PvString& path, PvFileAccess access, PvFileCreation creation)
{
    const bool isExisting = creation == PvFileCreation::OpenExisting;
    const std::optional<std::string> native = isExisting ? pvPathResolver().resolve(path) : pvNativeName(path.view());
    std::optional<PvPlatformFile> file = native ? PvPlatformFile::open(*native, access, creation) : std::nullopt;
    if (!file)
        throw PvError_FileException(PvResult::CantOpenFile, path);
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
    if (!contents)
        throw PvError_FileException(PvResult::FileInternalError, path);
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
