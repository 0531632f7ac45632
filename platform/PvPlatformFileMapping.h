/// A file mapped into memory for reading, which stays safe to read when another program shortens the file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

/// What happened to a mapped file since it was mapped.
enum class PvFileChange {
    None,
    /// Its bytes were written to, or its size changed, so that some that were read may differ from others.
    Written,
    /// It was cut shorter: the mapped bytes past its new end read as zeros.
    CutShort,
    /// It kept its size and time, but the system failed to read some of its pages from the disk: they read as zeros.
    Unreadable,
};

/// Reading the pages of a mapping that lie past the end of a file that has been shortened, or that the system fails
/// to read from the disk, raises SIGBUS, which would end the process. A handler of that signal puts zero pages in their
/// place, so that the reader goes on with zeros, and marks the mapping, so that its owner can tell the user once it has
/// read what it needs. A signal that does not come from a mapping goes to the handler that was there before.
class PvFileMapping
{
    /// Only `map` makes mappings.
    struct Made {
        explicit Made() = default;
    };

public:
    /// Null when the descriptor cannot be mapped, or every place to watch a mapping is taken. The mapping keeps a
    /// descriptor of the file of its own, to tell whether the file was written.
    static std::shared_ptr<const PvFileMapping> map(int descriptor, std::uint64_t length);

    PvFileMapping(Made, std::span<const std::uint8_t> bytes, std::size_t watch, int descriptor);
    PvFileMapping(const PvFileMapping&) = delete;
    PvFileMapping& operator=(const PvFileMapping&) = delete;
    ~PvFileMapping();

    std::span<const std::uint8_t> bytes() const { return m_bytes; }
    PvFileChange changeSinceMapped() const;

    /// How many of the mapped bytes, from the first, come before the hole in which the file ends: the file stores
    /// nothing past them, and they read as zeros without a read of the disk. All of them where the file ends in no
    /// hole, or its file system tells none.
    std::uint64_t storedLength() const;

private:
    std::span<const std::uint8_t> m_bytes;
    /// The slot of the table of watched mappings that this one has.
    std::size_t m_watch;
    int m_descriptor;
    std::int64_t m_mappedSize;
    std::int64_t m_mappedModification;
};

/// How many of the bytes, from the first, come before the hole in which their file ends, where they are bytes of a
/// mapping (PvFileMapping::storedLength); all of them where they lie in none. A search for what a file holds need not
/// look past them: a copy that ran on past its file's end, or a file grown by truncate, ends in gigabytes of zeros that
/// the disk does not hold, and reading them only fills memory with zero pages.
std::size_t pvStoredByteCount(std::span<const std::uint8_t> bytes);
