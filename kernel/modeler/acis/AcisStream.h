/// The token streams through which every record of a model reads and writes its fields, as SAT text or SAB binary.
#pragma once

#include "kernel/geometry/PvGeInterval.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/modeler/acis/AcisError.h"
#include "kernel/modeler/acis/AcisPointer.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ACIS {

class File;
class SUBTYPE_OBJECT;

/// The SAB tags; they are also the kinds of the tokens kept for fields that no class reads.
enum class Tag : std::uint8_t {
    Integer = 4,
    Double = 6,
    ShortString = 7, ///< 1-byte length
    String = 8,      ///< 2-byte length
    LongString = 9,  ///< 4-byte length
    True = 10,
    False = 11,
    Pointer = 12,
    LastNamePart = 13,
    NamePart = 14, ///< followed by more parts
    SubRecordBegin = 15,
    SubRecordEnd = 16,
    RecordEnd = 17,
    Text = 18, ///< int32 length, then SAT text
    Position = 19,
    Vector = 20,
    Enumeration = 21,
    Int64 = 23,     ///< 8 bytes; text files write it as any integer
    Subtype = 0xFF, ///< not filed: a token that holds a subtype object, bracket and all
};

/// One field of a record or subtype that no class reads, kept to be written back.
struct Token {
    Tag kind;
    std::string text;                  ///< numbers as "%d" or "%.17g", positions as three such numbers
    AUXPointer pointer;                ///< Pointer tokens
    SUBTYPE_OBJECT* subtype = nullptr; ///< Subtype tokens; the model owns it
};
using TokenList = std::vector<Token>;

/// The two words of a two-valued field, as SAT files them from version 200.
struct LogicalWords {
    std::string_view trueWord;
    std::string_view falseWord;
};

/// One value of an enumerated field: SAB files the value, SAT from version 106 the name.
struct EnumName {
    int value;
    std::string_view name;
};
using EnumTable = std::span<const EnumName>;

/// Words of the files compare without regard to case.
bool equalsNoCase(std::string_view a, std::string_view b);

/// Versions at which fields and forms appear.
namespace Version {
inline constexpr int kEnumsByName = 106;
inline constexpr int kIntervalFlags = 106;
inline constexpr int kLogicalWords = 200;
inline constexpr int kHeaderInfo = 200;
inline constexpr int kEdgeParams = 500;
inline constexpr int kSaveLevel = 500;
inline constexpr int kTaggedStrings = 700;
inline constexpr int kHistory = 700;
inline constexpr int kAsmHeader = 20800;
inline constexpr int kLongSubtypeNames = 21200;
inline constexpr int kTrailingFlag = 21500;
inline constexpr int kAsmEndMarker = 21800;
} // namespace Version

/// Deeper nesting of subtypes inside subtypes is refused as malformed: a real model nests a few levels.
inline constexpr int kMaxSubtypeDepth = 64;

/// A stream in either direction. Records file their fields through the two-way operations, so that what is read
/// and what is written come from one list.
class AUXStream
{
public:
    virtual ~AUXStream() = default;

    virtual bool isReading() const = 0;
    bool isBinary() const { return m_binary; }
    int version() const { return m_version; }
    void setVersion(int version) { m_version = version; }
    bool standardForm() const { return m_standardForm; }
    void setStandardForm(bool standardForm) { m_standardForm = standardForm; }
    File& file() const { return *m_file; }

    virtual void integer(std::int32_t& value) = 0;
    virtual void real(double& value) = 0;
    virtual void string(std::string& value) = 0;
    virtual void logical(bool& value, LogicalWords words) = 0;
    virtual void enumeration(int& value, EnumTable names) = 0;
    virtual void pointer(AUXPointer& value) = 0;
    virtual void position(PvGePoint3d& value) = 0;
    virtual void vector(PvGeVector3d& value) = 0;
    /// A keyword, such as a subtype's word: SAT's bare word, SAB's name tags.
    virtual void keyword(std::string& value) = 0;
    virtual void subRecordBegin() = 0;
    virtual void subRecordEnd() = 0;
    /// A line break in SAT; nothing when reading.
    virtual void newLine() {}
    /// Every token left before the end of the record or of the open sub-record.
    virtual void unknownTokens(TokenList& tokens) = 0;

    /// From version 106 each end is "F" and the bound, or "I"; before, two bounds.
    void interval(PvGeInterval& value);

protected:
    AUXStream(File& file, bool binary, int version) : m_file(&file), m_binary(binary), m_version(version) {}

private:
    File* m_file;
    bool m_binary;
    bool m_standardForm = true;
    int m_version;
};

inline constexpr LogicalWords kFiniteWords{"F", "I"};

/// The reading side, over bytes in memory. Every length and count is checked against the bytes left.
class AUXStreamIn : public AUXStream
{
public:
    bool isReading() const override { return true; }
    std::size_t tell() const { return m_position; }
    std::size_t bytesLeft() const { return m_data.size() - m_position; }

    /// The four header integers: version, record count, body count, flags.
    virtual void readHeader(std::int32_t (&values)[4]) = 0;
    /// The record type name, its SAB parts joined with "-".
    virtual std::string readName() = 0;
    /// SAT: a "-n" before a record gives n; otherwise, and always in SAB, -1.
    virtual int readRecordIndex() { return -1; }
    virtual void skipToRecordEnd() = 0;
    /// Whether nothing but whitespace is left.
    virtual bool atEnd() = 0;

    /// Fails with Malformed unless `count` items of at least `itemSize` bytes each can still follow.
    void requireBytes(std::int64_t count, std::size_t itemSize = 1) const;

protected:
    AUXStreamIn(File& file, std::span<const std::uint8_t> data, bool binary, int version)
        : AUXStream(file, binary, version), m_data(data)
    {}

    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
};

/// The writing side, into a byte buffer.
class AUXStreamOut : public AUXStream
{
public:
    bool isReading() const override { return false; }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

    virtual void writeHeader(int version, int recordCount, int bodyCount) = 0;
    virtual void writeName(std::string_view name) = 0;
    virtual void writeRecordIndex(int) {}
    virtual void writeRecordEnd() = 0;
    /// Writes kept tokens back, each by its kind.
    void unknownTokens(TokenList& tokens) final;

protected:
    /// A kept logical, which has no words of its own: "1" or "0" in SAT.
    virtual void logicalToken(bool value) = 0;
    /// A kept raw text, enumeration or name.
    virtual void textToken(Tag kind, std::string_view text) = 0;
    virtual void endTokens() {}

    AUXStreamOut(File& file, int version, double tolerance) : AUXStream(file, false, version), m_tolerance(tolerance) {}
    AUXStreamOut(File& file, int version, double tolerance, bool binary)
        : AUXStream(file, binary, version), m_tolerance(tolerance)
    {}

    std::vector<std::uint8_t> m_bytes;
    double m_tolerance;
};

/// The readers and writers of the two forms.
std::unique_ptr<AUXStreamIn> makeTextReader(File& file, std::span<const std::uint8_t> data);
std::unique_ptr<AUXStreamIn> makeBinaryReader(File& file, std::span<const std::uint8_t> data);
std::unique_ptr<AUXStreamOut> makeTextWriter(File& file, int version, double tolerance);
std::unique_ptr<AUXStreamOut> makeBinaryWriter(File& file, int version, double tolerance);

/// The flags word that a writer files in the header for its version.
int headerFlagsFor(int version);

} // namespace ACIS
