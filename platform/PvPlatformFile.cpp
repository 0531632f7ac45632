#include "platform/PvPlatformFile.h"

#include "platform/PvPlatformMemory.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kClosed = -1;
constexpr mode_t kNewFilePermissions = 0666;

/// The system would act on the part before the 0, which is another file.
bool holdsZero(const std::string& path)
{
    return path.find('\0') != std::string::npos;
}

int accessFlags(PvFileAccess access)
{
    if (!pvIsWritable(access))
        return O_RDONLY;
    return access == PvFileAccess::Write ? O_WRONLY : O_RDWR;
}

int creationFlags(PvFileCreation creation)
{
    switch (creation) {
    case PvFileCreation::CreateNew: return O_CREAT | O_EXCL;
    case PvFileCreation::CreateAlways: return O_CREAT | O_TRUNC;
    case PvFileCreation::OpenAlways: return O_CREAT;
    case PvFileCreation::TruncateExisting: return O_TRUNC;
    case PvFileCreation::OpenExisting: break;
    }
    return 0;
}

int permissionsToTest(PvFileAccess access)
{
    switch (access) {
    case PvFileAccess::None: return F_OK;
    case PvFileAccess::Read: return R_OK;
    case PvFileAccess::Write: return W_OK;
    case PvFileAccess::ReadWrite:
    case PvFileAccess::DeleteOnClose: break;
    }
    return R_OK | W_OK;
}

/// Repeats pread or pwrite, either of which may do only part of the work or be interrupted.
template <class Transfer, class Byte>
bool transferAll(Transfer transfer, int descriptor, std::uint64_t offset, std::span<Byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = transfer(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes = bytes.subspan(count);
        offset += count;
    }
    return true;
}

} // namespace

std::optional<PvFileStatus> pvRegularFileStatus(const std::string& path)
{
    struct statx status = {};
    if (holdsZero(path) || statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0 ||
        !S_ISREG(status.stx_mode))
        return std::nullopt;
    const statx_timestamp& created = status.stx_mask & STATX_BTIME ? status.stx_btime : status.stx_ctime;
    return PvFileStatus{static_cast<std::int64_t>(status.stx_size), created.tv_sec, status.stx_mtime.tv_sec};
}

bool pvCanAccessFile(const std::string& path, PvFileAccess access)
{
    return pvRegularFileStatus(path) && ::access(path.c_str(), permissionsToTest(access)) == 0;
}

std::optional<PvPlatformFile> PvPlatformFile::open(const std::string& path, PvFileAccess access,
                                                   PvFileCreation creation)
{
    int error = 0;
    if (std::optional<PvPlatformFile> file = openOrFail(path, access, creation, error))
        return file;
    // Set after the descriptor of a file refused was closed, which may change it.
    errno = error;
    return std::nullopt;
}

std::optional<PvPlatformFile> PvPlatformFile::openOrFail(const std::string& path, PvFileAccess access,
                                                         PvFileCreation creation, int& error)
{
    if (holdsZero(path)) {
        error = EINVAL;
        return std::nullopt;
    }

    // Opening a pipe would wait for its other end. On a regular file O_NONBLOCK has no effect.
    const int flags = accessFlags(access) | creationFlags(creation) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    PvPlatformFile file(::open(path.c_str(), flags, kNewFilePermissions));
    struct stat status = {};
    if (file.m_descriptor == kClosed || fstat(file.m_descriptor, &status) != 0) {
        error = errno;
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? EISDIR : kPvNotRegularFile;
        return std::nullopt;
    }
    if (access == PvFileAccess::DeleteOnClose && unlink(path.c_str()) != 0) {
        error = errno;
        return std::nullopt;
    }
    return file;
}

PvPlatformFile::PvPlatformFile(PvPlatformFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, kClosed))
{}

PvPlatformFile::~PvPlatformFile()
{
    if (m_descriptor != kClosed)
        ::close(m_descriptor);
}

std::optional<std::uint64_t> PvPlatformFile::size() const
{
    struct stat status = {};
    if (fstat(m_descriptor, &status) != 0)
        return std::nullopt;
    return status.st_size;
}

std::optional<PvFileIdentity> PvPlatformFile::identity() const
{
    constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
    struct stat status = {};
    if (fstat(m_descriptor, &status) != 0)
        return std::nullopt;
    return PvFileIdentity{.device = status.st_dev,
                          .inode = status.st_ino,
                          .size = status.st_size,
                          .modification = status.st_mtim.tv_sec * kNanosecondsPerSecond + status.st_mtim.tv_nsec};
}

bool PvPlatformFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const
{
    return transferAll(pread, m_descriptor, offset, buffer);
}

bool PvPlatformFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    return transferAll(pwrite, m_descriptor, offset, bytes);
}

bool PvPlatformFile::resize(std::uint64_t size)
{
    return ftruncate(m_descriptor, static_cast<off_t>(size)) == 0;
}

bool PvPlatformFile::close()
{
    const bool synced = fsync(m_descriptor) == 0;
    const int syncError = errno;
    const bool closed = ::close(std::exchange(m_descriptor, kClosed)) == 0;
    if (!synced)
        errno = syncError;
    return synced && closed;
}

std::optional<PvFileContents> PvPlatformFile::contents() const
{
    const std::optional<std::uint64_t> fileSize = size();
    if (!fileSize)
        return std::nullopt;
    const std::size_t length = *fileSize;

    if (std::shared_ptr<const PvFileMapping> mapping = PvFileMapping::map(m_descriptor, length))
        return PvFileContents{mapping->bytes(), mapping, mapping};
    return copiedContents(length);
}

/// The system lends memory that it does not have and ends the process once it is written to, so a copy larger than
/// kMostCopiedShare of what it can still give is refused before it is asked for: what is read from the copy needs
/// memory too. Its pages start unwritten: each is written once, by the read.
std::optional<PvFileContents> PvPlatformFile::copiedContents(std::uint64_t length) const
{
    constexpr std::uint64_t kMostCopiedShare = 2;
    const std::optional<std::uint64_t> available = pvAvailableMemory();
    if (length > std::numeric_limits<std::size_t>::max() || (available && length > *available / kMostCopiedShare)) {
        errno = ENOMEM;
        return std::nullopt;
    }
    std::shared_ptr<std::uint8_t[]> copy;
    try {
        copy = pvAllocateLargeBuffer(length);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return std::nullopt;
    }
    const std::span<std::uint8_t> bytes(copy.get(), length);
    const std::optional<PvFileIdentity> before = identity();
    PvFileChange change = PvFileChange::None;
    if (!readAt(0, bytes)) {
        const std::optional<std::uint64_t> after = size();
        if (!after || *after >= length)
            return std::nullopt;
        // As a mapping reads past the new end of a file cut short.
        const std::uint64_t kept = *after;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(kept), bytes.end(), std::uint8_t{0});
        if (!readAt(0, bytes.first(kept)))
            return std::nullopt;
        change = PvFileChange::CutShort;
    } else if (identity() != before) {
        change = PvFileChange::Written;
    }
    return PvFileContents{bytes, std::move(copy), nullptr, change};
}
