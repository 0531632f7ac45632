#include "kernel/db/filers/PvDbBinaryDxfFiler.h"

#include "kernel/db/values/PvDxfCode.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <optional>

namespace {

using namespace std::string_view_literals;
using PvDxfCode::Type;

constexpr std::string_view kFileHeader = "AutoCAD Binary DXF\r\n\x1A\0"sv;
constexpr std::size_t kSignatureLength = 18;
/// Among one-byte codes, announces a code of two bytes.
constexpr std::uint8_t kWideCodeEscape = 255;
/// The 32-bit integer of extended data: no group of a file has a larger code. Misaligned bytes read as codes of two
/// bytes mostly lie above it.
constexpr int kLargestFileCode = 1071;

/// The size of a number; 0 for the other types.
std::size_t sizeOfNumber(Type type)
{
    switch (type) {
    case Type::Bool: return 1;
    case Type::Integer8:
    case Type::Integer16: return 2;
    case Type::Integer32: return 4;
    case Type::Integer64:
    case Type::Double:
    case Type::Angle:
    case Type::Point: return 8;
    default: return 0;
    }
}

// Each of these takes something off the front of `rest`, and gives nothing if the file ends first.

std::optional<std::string_view> takeBytes(std::string_view& rest, std::size_t count)
{
    if (count > rest.size())
        return std::nullopt;
    return std::exchange(rest, rest.substr(count)).substr(0, count);
}

/// What takeByte and takeCode give when the file ends first: a number, not an optional, as they run for every group
/// and an optional comes back through memory.
constexpr int kCutShort = -1;

int takeByte(std::string_view& rest)
{
    if (rest.empty())
        return kCutShort;
    const int byte = static_cast<std::uint8_t>(rest.front());
    rest.remove_prefix(1);
    return byte;
}

int takeCode(std::string_view& rest, bool isWide)
{
    if (!isWide) {
        if (const int code = takeByte(rest); code != kWideCodeEscape)
            return code;
    }
    const int low = takeByte(rest);
    const int high = takeByte(rest);
    return high == kCutShort ? kCutShort : high << 8 | low;
}

std::optional<std::string_view> takeValue(std::string_view& rest, Type type)
{
    if (PvDxfCode::isText(type) || PvDxfCode::isId(type)) {
        const auto text = takeBytes(rest, rest.find('\0'));
        return text && takeByte(rest) != kCutShort ? text : std::nullopt;
    }
    if (type == Type::BinaryChunk) {
        const int size = takeByte(rest);
        return size != kCutShort ? takeBytes(rest, static_cast<std::size_t>(size)) : std::nullopt;
    }
    return takeBytes(rest, sizeOfNumber(type));
}

constexpr int kBracket = 102;

bool isPrintableAscii(std::string_view text)
{
    constexpr char kFirstPrintable = ' ';
    constexpr char kLastPrintable = '~';
    return std::ranges::all_of(text, [](char byte) { return byte >= kFirstPrintable && byte <= kLastPrintable; });
}

/// Text without control bytes, in whatever code page: the name of an application, which a drawing's language may
/// spell beyond ASCII.
bool isPrintableText(std::string_view text)
{
    constexpr unsigned char kFirstPrintable = ' ';
    constexpr unsigned char kDelete = 0x7F;
    return std::ranges::all_of(text, [](char byte) {
        const auto unsignedByte = static_cast<unsigned char>(byte);
        return unsignedByte >= kFirstPrintable && unsignedByte != kDelete;
    });
}

/// Whether the format spells the group's text in printable ASCII whatever the drawing's language: the names of records
/// and header variables, subclass markers and handles.
bool holdsAsciiWord(int code, Type type)
{
    constexpr int kRecordName = 0;
    constexpr int kVariableName = 9;
    constexpr int kSubclassMarker = 100;
    return code == kRecordName || code == kVariableName || code == kSubclassMarker || type == Type::Handle ||
           PvDxfCode::isId(type);
}

/// Whether a writer could have given the group. A block of zeros reads as groups 0 without a name, and garbled bytes
/// misalign the groups after them, which then have codes beyond the format's or ASCII words of other bytes. Garbled
/// text that such a word's string takes in whole, up to the first zero byte after it, shows that way too.
bool isWhatAWriterGives(int code, Type type, std::string_view value)
{
    if (code > kLargestFileCode)
        return false;
    if (code == 0 && value.empty())
        return false;
    if (code == kBracket)
        return isPrintableText(value);
    return !holdsAsciiWord(code, type) || isPrintableAscii(value);
}

/// The low bytes of a number.
template <class Number>
std::string_view bytesOf(const Number& number, std::size_t count = sizeof(Number))
{
    return {reinterpret_cast<const char*>(&number), count};
}

} // namespace

PvDbBinaryDxfFiler::PvDbBinaryDxfFiler() : PvDbDxfFileFiler(std::string(kFileHeader)) {}

PvDbBinaryDxfFiler::PvDbBinaryDxfFiler(std::string contents) : PvDbDxfFileFiler(std::move(contents))
{
    takeCodeWidth();
}

PvDbBinaryDxfFiler::PvDbBinaryDxfFiler(InPlace contents) : PvDbDxfFileFiler(std::move(contents))
{
    takeCodeWidth();
}

void PvDbBinaryDxfFiler::takeCodeWidth()
{
    const std::string_view file = contents();
    m_hasWideCodes = file.substr(std::min(file.size(), kFileHeader.size())).starts_with("\0\0"sv);
}

bool PvDbBinaryDxfFiler::isBinaryDxf(std::string_view start)
{
    return pvEqualsNoCase(PvString::fromUtf8(start.substr(0, kSignatureLength)),
                          PvString::fromUtf8(kFileHeader.substr(0, kSignatureLength)));
}

bool PvDbBinaryDxfFiler::isCutInItsSignature(std::string_view contents)
{
    return !contents.empty() && contents.size() < kSignatureLength &&
           pvEqualsNoCase(PvString::fromUtf8(contents), PvString::fromUtf8(kFileHeader.substr(0, contents.size())));
}

void PvDbBinaryDxfFiler::loadGroups(std::uint64_t position, PvDxfGroupList& groups)
{
    const std::string_view file = contents();
    std::string_view rest = file.substr(std::min(std::max<std::size_t>(position, kFileHeader.size()), file.size()));

    const std::size_t sizeBefore = groups.size();
    for (;;) {
        const std::size_t groupStart = file.size() - rest.size();
        const int code = takeCode(rest, m_hasWideCodes);
        if (code == kCutShort)
            break;
        const Type type = code == kComment ? Type::String : PvDxfCode::getType(code);
        const auto value = takeValue(rest, type);
        if (!value)
            break;
        if (code == kComment)
            continue;
        // Like a cut, damage fails once it is reached: the groups before it are given first.
        if (!isWhatAWriterGives(code, type, *value)) {
            if (groups.size() == sizeBefore)
                throwDamagedAt(groupStart, code, *value);
            break;
        }
        groups.push_back(
            {.bytes = *value, .end = file.size() - rest.size(), .code = code, .form = Group::Form::Binary});
        if (code == 0)
            break;
    }
    if (groups.size() == sizeBefore)
        throw PvError(PvResult::UnexpectedEndOfFile);
}

PvString PvDbBinaryDxfFiler::placeOf(std::uint64_t groupStart) const
{
    return pvFormat(u"at byte 0x%llX", groupStart);
}

void PvDbBinaryDxfFiler::throwDamagedAt(std::uint64_t groupStart, int code, std::string_view value) const
{
    const std::string_view file = contents();
    const std::string_view stored = storedContents();
    const auto isZero = [](char byte) { return byte == '\0'; };
    // A tail that a failed copy left zero ends the file there.
    if (groupStart >= stored.size() ||
        std::all_of(stored.begin() + static_cast<std::ptrdiff_t>(groupStart), stored.end(), isZero))
        throw PvError(PvResult::UnexpectedEndOfFile);
    const auto damage = [](const PvString& place) {
        const PvError invalid(PvResult::InvalidGroupCode);
        return PvError(invalid.code(), invalid.message(), PvError(place));
    };
    if (code > kLargestFileCode) {
        throw damage(pvFormat(u"The group at byte 0x%llX of the file has the code %d, which the format gives no "
                              u"group, as a damaged disk or copy leaves it",
                              groupStart, code));
    }
    if (code != 0 || !value.empty()) {
        throw damage(pvFormat(u"The group at byte 0x%llX of the file, of code %d, holds bytes that no group of that "
                              u"code holds, as a damaged disk or copy leaves them",
                              groupStart, code));
    }
    // The zeros may have begun inside the value before the group that they first make, but not in the file header.
    const std::string_view before = file.substr(kFileHeader.size(), groupStart - kFileHeader.size());
    const auto zerosStart = std::find_if_not(before.rbegin(), before.rend(), isZero);
    throw damage(pvFormat(u"The file holds zero bytes from byte 0x%llX on, where groups should be, as a block that a "
                          u"damaged disk or copy left zero does",
                          static_cast<std::uint64_t>(kFileHeader.size() + (before.rend() - zerosStart))));
}

void PvDbBinaryDxfFiler::writeCode(int code, bool fits)
{
    if (!fits)
        throw PvError(PvResult::InvalidGroupCode);
    if (contents().size() == kFileHeader.size())
        m_hasWideCodes = version() >= DwgVersion::R13;
    const bool isEscaped = !m_hasWideCodes && code >= kWideCodeEscape;
    if (isEscaped)
        append(bytesOf(kWideCodeEscape));
    append(bytesOf(code, m_hasWideCodes || isEscaped ? 2 : 1));
}

void PvDbBinaryDxfFiler::writeString(int code, PvStringView text)
{
    const Type type = PvDxfCode::getType(code);
    writeCode(code, PvDxfCode::isText(type) || PvDxfCode::isId(type) || code == kComment);
    append(encode(text) + '\0');
}

void PvDbBinaryDxfFiler::writeInteger(int code, std::int64_t value)
{
    const Type type = PvDxfCode::getType(code);
    writeCode(code, PvDxfCode::isInteger(type));
    append(bytesOf(value, sizeOfNumber(type)));
}

void PvDbBinaryDxfFiler::writeReal(int code, double value, int)
{
    const Type type = PvDxfCode::getType(code);
    writeCode(code, PvDxfCode::isReal(type) || type == Type::Point);
    append(bytesOf(value));
}

void PvDbBinaryDxfFiler::writeCoordinates(int code, std::span<const double> values, Coordinates, int precision)
{
    for (int axis = 0; axis < std::ssize(values); ++axis)
        writeReal(code + 10 * axis, values[axis], precision);
}

void PvDbBinaryDxfFiler::writeBinaryChunk(int code, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), kMaxChunkSize);
        writeCode(code, PvDxfCode::getType(code) == Type::BinaryChunk);
        append(bytesOf(size, 1));
        append({reinterpret_cast<const char*>(bytes.data()), size});
        bytes = bytes.subspan(size);
    }
}
