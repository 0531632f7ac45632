/// The text form of DXF: a line with the group code, then a line with the value.
#pragma once

#include "kernel/db/filers/PvDbDxfFileFiler.h"

#include <optional>

/// Lines may end in CR, LF or both. Comments are passed over. A malformed number reads as its longest valid start.
class PvDbAsciiDxfFiler : public PvDbDxfFileFiler
{
public:
    /// A file that begins with the byte order mark of UTF-8 is in UTF-8, as that mark says, also before R2007.
    explicit PvDbAsciiDxfFiler(std::string contents = {});
    explicit PvDbAsciiDxfFiler(InPlace contents);

    /// Whether the text holds nothing but zero bytes and blanks: spaces, tabs and line ends.
    static bool isOnlyBlankOrZero(std::string_view text);
    /// The same for the contents from the offset on. A yes is kept: a file that is no drawing, which may run to
    /// gigabytes of blanks, is asked again for the reason of its refusal.
    bool isOnlyBlankOrZeroFrom(std::uint64_t offset) const;

    /// The number of decimals written.
    int precision() const { return m_precision; }
    void setPrecision(int precision) { m_precision = precision < 0 ? kFullPrecision : precision; }

    std::uint64_t lineNumber() const override;

    void writeString(int code, PvStringView text) override;
    void writeBinaryChunk(int code, std::span<const std::uint8_t> bytes) override;

protected:
    PvString placeOf(std::uint64_t groupStart) const override;

private:
    static constexpr int kFullPrecision = 16;

    void loadGroups(std::uint64_t position, PvDxfGroupList& groups) override;
    void writeInteger(int code, std::int64_t value) override;
    void writeReal(int code, double value, int precision) override;
    void writeCoordinates(int code, std::span<const double> values, Coordinates kind, int precision) override;
    void writeGroup(int code, std::string_view value);
    /// Where the lines of a group hold a zero byte with more than blanks and zeros after it. No writer puts one in a
    /// line, and a code or number would read as its start, so that a block of zeros would silently take the groups
    /// that it covers.
    std::optional<std::uint64_t> damagingZeroIn(std::string_view codeLine, std::string_view value,
                                                const char* end) const;
    /// Throws InvalidGroupCode with the place beneath it.
    [[noreturn]] static void throwZeroBytesAt(std::uint64_t position);

    /// The number of lines before the byte.
    std::uint64_t linesBefore(std::uint64_t position) const;

    /// Whether a zero byte lies between the two offsets. Only damage puts one inside a file, so most files need no
    /// look at each line for one: the file is searched for its next zero byte as far as the groups reach, and a file
    /// that is no DXF file is refused before it is searched to its end.
    bool holdsZeroBetween(std::uint64_t from, std::uint64_t to) const;

    int m_precision = kFullPrecision;
    /// The least offset from which the stored contents of that size were found to hold only blanks and zeros.
    struct BlankTail {
        std::uint64_t from;
        std::size_t storedSize;
    };
    mutable std::optional<BlankTail> m_blankTail;
    /// The first zero byte at or after m_zeroSearchedFrom, or the file's size where none follows it.
    mutable std::uint64_t m_zeroSearchedFrom = 0;
    mutable std::optional<std::uint64_t> m_nextZero;
    /// Lines are counted only on demand, from where the last count stopped.
    mutable std::size_t m_countedBytes = 0;
    mutable std::uint64_t m_countedLines = 0;
};
