/// The binary form of DXF: a signature, then each group code followed by a value of the code's type.
#pragma once

#include "kernel/db/filers/PvDbDxfFileFiler.h"

/// Group codes are one byte wide in old files and two in newer ones; the first group tells which.
class PvDbBinaryDxfFiler : public PvDbDxfFileFiler
{
public:
    /// A file without groups, to be written.
    PvDbBinaryDxfFiler();
    explicit PvDbBinaryDxfFiler(std::string contents);
    explicit PvDbBinaryDxfFiler(InPlace contents);

    /// Whether a file that starts with these bytes is a binary DXF file.
    static bool isBinaryDxf(std::string_view start);
    /// Whether the file holds only a first part of the signature that begins a binary DXF file, as a cut leaves it.
    static bool isCutInItsSignature(std::string_view contents);

    /// Binary data has no lines: its messages give the byte offset of the next group.
    std::uint64_t lineNumber() const override { return tell(); }

    void writeString(int code, PvStringView text) override;
    void writeBinaryChunk(int code, std::span<const std::uint8_t> bytes) override;

protected:
    PvString placeOf(std::uint64_t groupStart) const override;

private:
    /// Learns from the first group how wide the codes are.
    void takeCodeWidth();
    void loadGroups(std::uint64_t position, PvDxfGroupList& groups) override;
    /// For a group that no writer gives, the error that says where the file is damaged: UnexpectedEndOfFile when
    /// nothing but zeros follows, else InvalidGroupCode with the place beneath it.
    [[noreturn]] void throwDamagedAt(std::uint64_t groupStart, int code, std::string_view value) const;
    void writeInteger(int code, std::int64_t value) override;
    void writeReal(int code, double value, int precision) override;
    void writeCoordinates(int code, std::span<const double> values, Coordinates kind, int precision) override;
    /// Throws InvalidGroupCode unless `fits`: a value of another type than its code's would garble all that follows.
    void writeCode(int code, bool fits);

    bool m_hasWideCodes = true;
};
