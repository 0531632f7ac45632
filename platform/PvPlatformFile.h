/// Regular files of the operating system. Paths are native; failures are answers, for the runtime to throw.
#pragma once

#include "platform/PvFileMode.h"
#include "platform/PvPlatformFileMapping.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct PvFileStatus {
    std::int64_t size;
    /// Seconds since 1970. Where the file system keeps no time of creation, that of the last change of status.
    std::int64_t created;
    std::int64_t modified;
};

/// Nothing unless the path leads to a regular file.
std::optional<PvFileStatus> pvRegularFileStatus(const std::string& path);

/// What tells one state of a file from another: the file itself, by device and inode, its size and its time of
/// modification in nanoseconds. A file replaced by another, written to, grown or cut short has another identity.
struct PvFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modification = 0;

    bool operator==(const PvFileIdentity&) const = default;
};

/// Whether the path leads to a regular file that the user may open in that way.
bool pvCanAccessFile(const std::string& path, PvFileAccess access);

/// All of a file's bytes, in memory for as long as `owner` lives.
struct PvFileContents {
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const void> owner;
    /// Where the bytes lie in the file itself; null for a copy.
    std::shared_ptr<const PvFileMapping> mapping;
    /// What another program did to the file while it was copied.
    PvFileChange changeWhileCopied = PvFileChange::None;

    /// A copy stays as it was read; a mapping shows what was done to the file meanwhile.
    PvFileChange changeSinceRead() const { return mapping ? mapping->changeSinceMapped() : changeWhileCopied; }
};

/// What errno holds after a failed open of a pipe or device, which the system itself would have opened: its own error
/// for a device that it cannot open.
inline constexpr int kPvNotRegularFile = ENODEV;

class PvPlatformFile
{
public:
    /// Nothing for a folder, pipe or device too, and without waiting for one. On failure errno holds the system's
    /// reason: EISDIR for a folder, kPvNotRegularFile for a pipe or device, EINVAL for a path that holds a 0.
    static std::optional<PvPlatformFile> open(const std::string& path, PvFileAccess access, PvFileCreation creation);

    PvPlatformFile(PvPlatformFile&& other) noexcept;
    PvPlatformFile& operator=(PvPlatformFile&&) = delete;
    ~PvPlatformFile();

    std::optional<std::uint64_t> size() const;
    std::optional<PvFileIdentity> identity() const;

    /// These succeed only if they transfer every byte.
    [[nodiscard]] bool readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
    [[nodiscard]] bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    [[nodiscard]] bool resize(std::uint64_t size);
    /// Puts what was written on the disk and closes the file. A file system may report a failed write only here
    /// (a network share, a quota, a full disk), so a file is written only when this succeeds too.
    [[nodiscard]] bool close();

    /// Maps the file, or copies it into memory where it cannot be mapped, as on a file system that maps no files or
    /// once every place to watch a mapping is taken. A mapped file that another program shortens reads as zeros past
    /// its new end, which `PvFileContents::changeSinceRead` then tells, and so does a copy of one that another program
    /// cut short or wrote to while it was copied. Nothing for a file that can be neither mapped nor copied: errno holds
    /// ENOMEM for one larger than half the memory that the system can still give, which is not asked for, and the
    /// reason of the failed read otherwise.
    std::optional<PvFileContents> contents() const;

private:
    explicit PvPlatformFile(int descriptor) : m_descriptor(descriptor) {}
    static std::optional<PvPlatformFile> openOrFail(const std::string& path, PvFileAccess access,
                                                    PvFileCreation creation, int& error);
    std::optional<PvFileContents> copiedContents(std::uint64_t length) const;

    int m_descriptor;
};
