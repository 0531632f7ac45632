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

    int m_precision = kFullPrecision;
    /// Whether the file holds a zero byte anywhere, which only damage puts inside it: most files need no look at each
    /// line for one.
    bool m_holdsZeroBytes = false;
    /// Lines are counted only on demand, from where the last count stopped.
    mutable std::size_t m_countedBytes = 0;
    mutable std::uint64_t m_countedLines = 0;
};
