/// The byte stream through which the kernel reads and writes files and memory.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

#include <bit>

enum class PvSeekFrom { Start, Current, End };

/// A read past the end throws UnexpectedEndOfFile and leaves the position where it was.
class PvStreamBuf : public PvRxObject
{
    PV_DECLARE_CLASS(PvStreamBuf, PvRxObject);

    /// Empty for a stream that is not a file.
    virtual PvString fileName() const { return {}; }

    virtual std::uint64_t length() const = 0;
    virtual std::uint64_t tell() const = 0;
    bool isEof() const { return tell() >= length(); }
    std::uint64_t remaining() const { return isEof() ? 0 : length() - tell(); }

    /// Answers the new position.
    std::uint64_t seek(std::int64_t offset, PvSeekFrom origin = PvSeekFrom::Start);
    void rewind() { seek(0); }

    virtual std::uint8_t getByte();
    virtual void getBytes(std::span<std::uint8_t> buffer) = 0;
    /// Checks the count against what remains before it allocates: the way to read a size that came from a file.
    PvBinaryData readBytes(std::uint64_t count);

    /// All the stream's bytes where they lie together in memory (a file being read, a flat block), else nothing.
    virtual std::optional<std::span<const std::uint8_t>> contiguousBytes() const { return std::nullopt; }
    /// Throws when the bytes read may not be the file's as one: another program cut it short or wrote to it while it
    /// was read. A reader asks when it is done, and before it reports an error, which the change may have caused.
    virtual void checkUnchangedSinceOpened() const {}

    /// These three throw FileWriteError on a stream that only reads.
    void putByte(std::uint8_t byte) { putBytes({&byte, 1}); }
    virtual void putBytes(std::span<const std::uint8_t> bytes);
    /// Drops everything from the position on.
    virtual void truncate();

    /// Hands buffered bytes to the system.
    virtual void flush() {}
    /// Hands buffered bytes to the system and ends the writing. A writer calls it last: a file system may report a
    /// failed write only as the file is put on its disk and closed (a network share, a quota, a full disk), which a
    /// destructor cannot report. A file takes no more bytes afterwards.
    virtual void close() { flush(); }

    /// Copies the bytes from `start` up to `end`; when both are 0, from the position to the end of the stream.
    void copyDataTo(PvStreamBuf& destination, std::uint64_t start = 0, std::uint64_t end = 0);

    /// A little-endian number.
    template <class Number>
    requires std::is_arithmetic_v<Number> Number read()
    {
        std::array<std::uint8_t, sizeof(Number)> bytes;
        getBytes(bytes);
        if constexpr (std::is_same_v<Number, bool>)
            return bytes[0] != 0;
        else
            return std::bit_cast<Number>(bytes);
    }

    template <class Number>
    requires std::is_arithmetic_v<Number>
    void write(Number number) { putBytes(std::bit_cast<std::array<std::uint8_t, sizeof(Number)>>(number)); }

protected:
    /// Moves to the position, or throws. It is negative when a seek went before the start.
    virtual void moveTo(std::int64_t position) = 0;
    /// Throws the code, with the file's name if the stream has one.
    [[noreturn]] void fail(PvResult code) const;

private:
    static_assert(std::endian::native == std::endian::little);
};
