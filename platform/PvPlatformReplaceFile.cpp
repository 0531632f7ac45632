#include "platform/PvPlatformReplaceFile.h"

#include "platform/PvPlatformFile.h"

#include <cerrno>
#include <random>

std::error_code pvReplaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path draft = path.parent_path() / (".plotvane-" + std::to_string(std::random_device()()));
    auto file = PvPlatformFile::open(draft, PvFileAccess::Write, PvFileCreation::CreateNew);
    if (!file)
        return {errno, std::generic_category()};

    std::error_code error;
    if (file->writeAt(0, bytes))
        std::filesystem::rename(draft, path, error);
    else
        error.assign(errno != 0 ? errno : EIO, std::generic_category());
    if (error) {
        std::error_code secondFailure;
        std::filesystem::remove(draft, secondFailure);
    }
    return error;
}
