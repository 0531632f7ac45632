#include "platform/PvPlatformReplaceFile.h"

#include "platform/PvPlatformFile.h"

#include <algorithm>
#include <cerrno>
#include <random>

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
    }
    return error;
}
