#include "platform/PvPlatformReplaceFile.h"

#include "platform/PvPlatformFile.h"

#include <algorithm>
#include <cerrno>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

/// Puts the folder's entries on the disk, so that a file renamed into it stays there after a crash. A file system
/// that keeps no such record of a folder refuses the request with EINVAL, and a folder that the user may write to but
/// not read cannot be opened to ask: neither is a failure.
std::error_code syncFolder(const std::filesystem::path& folder)
{
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL;
    const std::error_code error = synced ? std::error_code() : std::error_code(errno, std::generic_category());
    ::close(descriptor);
    return error;
}

} // namespace

std::error_code pvReplaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    return pvReplaceFile(path, std::span(&bytes, 1));
}

std::error_code pvReplaceFile(const std::filesystem::path& path, std::span<const std::span<const std::uint8_t>> pieces)
{
    const std::filesystem::path draft = path.parent_path() / (".plotvane-" + std::to_string(std::random_device()()));
    auto file = PvPlatformFile::open(draft, PvFileAccess::Write, PvFileCreation::CreateNew);
    if (!file)
        return {errno, std::generic_category()};

    std::error_code error;
    std::uint64_t offset = 0;
    const auto writeNext = [&](std::span<const std::uint8_t> piece) {
        offset += piece.size();
        return file->writeAt(offset - piece.size(), piece);
    };
    errno = 0;
    if (std::all_of(pieces.begin(), pieces.end(), writeNext) && file->close())
        std::filesystem::rename(draft, path, error);
    else
        error.assign(errno != 0 ? errno : EIO, std::generic_category());
    if (error) {
        std::error_code secondFailure;
        std::filesystem::remove(draft, secondFailure);
        return error;
    }
    return syncFolder(path.parent_path());
}
