#include "kernel/db/entities/images/PvDbSharedImageFiles.h"

#include "platform/PvPathResolver.h"
#include "platform/PvPlatformFile.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace {

/// A file by the state it is in: one written to, replaced or touched since is read anew.
struct FileState {
    std::string path;
    PvFileIdentity identity;

    auto operator<=>(const FileState& other) const
    {
        return std::tie(path, identity.device, identity.inode, identity.size, identity.modification) <=>
               std::tie(other.path, other.identity.device, other.identity.inode, other.identity.size,
                        other.identity.modification);
    }
    bool operator==(const FileState&) const = default;
};

std::optional<FileState> stateOf(const PvString& path)
{
    const std::optional<std::string> native = pvPathResolver().resolve(path.view());
    if (!native)
        return std::nullopt;
    const std::optional<PvPlatformFile> file =
        PvPlatformFile::open(*native, PvFileAccess::Read, PvFileCreation::OpenExisting);
    const std::optional<PvFileIdentity> identity = file ? file->identity() : std::nullopt;
    if (!identity)
        return std::nullopt;
    return FileState{*native, *identity};
}

/// Each picture is held here once more than its users hold it, so that a count of one means that none is left. The
/// lock guards the map and those counts: no user takes a picture from the map without it.
struct SharedPictures {
    std::mutex lock;
    std::map<FileState, PvSmartPtr<PvGiRasterImage>> byFile;

    void forgetUnused()
    {
        std::erase_if(byFile, [](const auto& entry) { return entry.second->numRefs() == 1; });
    }
};

SharedPictures& sharedPictures()
{
    static SharedPictures pictures;
    return pictures;
}

} // namespace

/// The file is read outside the lock, so that definitions of other files load meanwhile; of two that read one file
/// at once, the second takes the picture that the first kept and lets its own go.
PvSmartPtr<PvGiRasterImage> PvDbSharedImageFiles::find(const PvString& path,
                                                       const std::function<PvSmartPtr<PvGiRasterImage>()>& read)
{
    const std::optional<FileState> before = stateOf(path);
    if (!before)
        return read();
    SharedPictures& shared = sharedPictures();
    {
        const std::scoped_lock held(shared.lock);
        shared.forgetUnused();
        if (const auto found = shared.byFile.find(*before); found != shared.byFile.end())
            return found->second;
    }
    PvSmartPtr<PvGiRasterImage> picture = read();
    if (!picture || stateOf(path) != before)
        return picture;
    const std::scoped_lock held(shared.lock);
    return shared.byFile.try_emplace(*before, std::move(picture)).first->second;
}

void PvDbSharedImageFiles::forgetUnused()
{
    SharedPictures& shared = sharedPictures();
    const std::scoped_lock held(shared.lock);
    shared.forgetUnused();
}

std::size_t PvDbSharedImageFiles::count()
{
    SharedPictures& shared = sharedPictures();
    const std::scoped_lock held(shared.lock);
    return shared.byFile.size();
}
