#include "kernel/db/filers/PvDbAsciiDxfFiler.h"

#include "kernel/db/values/PvDxfCode.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvNumbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kZero = "0.0";
constexpr int kSignificantDigits = 16;
constexpr double kExponentFormFrom = 1e16;

bool isLineEnd(char character)
{
    return character == '\n' || character == '\r';
}

/// The first CR or LF from `cursor` on, or `end`. Lines are short, a few bytes each: eight bytes are tested at once
/// where the text holds them, without a branch for each byte.
const char* findLineEnd(const char* cursor, const char* end)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kEachByte = 0x0101010101010101;
        constexpr std::uint64_t kHighBits = 0x8080808080808080;
        // The high bit of the lowest zero byte, and maybe of bytes above it; none below it.
        const auto zeroBytes = [](std::uint64_t word) { return (word - kEachByte) & ~word & kHighBits; };
        for (; end - cursor >= std::ptrdiff_t(sizeof(std::uint64_t)); cursor += sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, cursor, sizeof word);
            const std::uint64_t lineEnds = zeroBytes(word ^ (kEachByte * '\n')) | zeroBytes(word ^ (kEachByte * '\r'));
            if (lineEnds != 0)
                return cursor + std::countr_zero(lineEnds) / 8;
        }
    }
    while (cursor != end && !isLineEnd(*cursor))
        ++cursor;
    return cursor;
}

/// Takes a line off the front of the text. CR LF and LF CR are one line end, but CR CR are two.
std::string_view takeLine(const char*& position, const char* end)
{
    const char* const start = position;
    const char* cursor = findLineEnd(start, end);
    const std::string_view line(start, cursor - start);
    if (cursor != end) {
        const char first = *cursor++;
        if (cursor != end && *cursor != first && isLineEnd(*cursor))
            ++cursor;
    }
    position = cursor;
    return line;
}

/// What parseCode gives for a line that holds no group code.
constexpr int kNoCode = -1;

/// Blanks, then up to five digits; what follows them does not matter. A code above 32767 is refused, where readers
/// of the format wrap it to 16 bits: 40000 would read as 0 and begin an object in the middle of another. A plain
/// number, not an optional: this runs for every group, and an optional comes back through memory.
int parseCode(std::string_view line)
{
    constexpr std::ptrdiff_t kMaxDigits = 5;
    const char* cursor = line.data();
    const char* const end = cursor + line.size();
    while (cursor != end && (*cursor == ' ' || (*cursor >= '\t' && *cursor <= '\r')))
        ++cursor;
    const char* const digits = cursor;
    int code = 0;
    for (; cursor != end && *cursor >= '0' && *cursor <= '9' && cursor - digits <= kMaxDigits; ++cursor)
        code = code * 10 + (*cursor - '0');
    if (cursor == digits || cursor - digits > kMaxDigits || code > std::numeric_limits<std::int16_t>::max())
        return kNoCode;
    return code;
}

/// Whether nothing but blanks and zero bytes follows: a file cut short in a group code's line, or whose tail a failed
/// copy left zero, ends there rather than holding a bad group code.
bool onlyBlankOrZeroFollows(const char* position, const char* end)
{
    return PvDbAsciiDxfFiler::isOnlyBlankOrZero({position, static_cast<std::size_t>(end - position)});
}

/// The longest line that a group code is looked for in: a code is a few digits with a few blanks around them. A file
/// that is no DXF file may hold no line end for gigabytes, and its first line is then no code, without a search for
/// its end.
constexpr std::ptrdiff_t kLongestCodeLine = 4096;

/// Takes the line of a group code off the front of the text, or nothing where no line end comes within
/// kLongestCodeLine bytes: that line holds no code, unless zeros end it that run to the end of the file, as in a file
/// cut short in the line whose tail a failed copy left zero, however long the tail.
std::optional<std::string_view> takeCodeLine(const char*& position, const char* end)
{
    const char* const within = end - position > kLongestCodeLine ? position + kLongestCodeLine : end;
    if (within != end && findLineEnd(position, within) == within) {
        const char* const zero = std::find(position, within, '\0');
        if (zero == within || !onlyBlankOrZeroFollows(zero, end))
            return std::nullopt;
    }
    return takeLine(position, end);
}

/// What may stand around a record's name, the value of a group 0, and is not part of it: the blanks that some writers
/// leave, the zeros of a tail that a failed copy left, and the end-of-file mark of a DOS text file.
constexpr std::string_view kNamePadding(" \t\0\x1A", 4);

/// Whether the file ends inside the value, which no line end closes: only the EOF group may end a file so, as some
/// writers leave it. A value cut short would read as a keyword's start ("E" of "ENDSEC") or a shorter number.
bool isCutInside(int code, std::string_view value, const char* end)
{
    constexpr std::string_view kEndOfFile = "EOF";
    if (value.data() + value.size() != end)
        return false;
    // Only a record's name is looked through, not a value that a zero tail of gigabytes may follow.
    if (code != 0)
        return true;
    const std::size_t first = value.find_first_not_of(kNamePadding);
    const std::string_view word = first == std::string_view::npos
                                      ? std::string_view()
                                      : value.substr(first, value.find_last_not_of(kNamePadding) + 1 - first);
    const auto sameLetter = [](char byte, char letter) {
        return pvToUpperAscii(static_cast<PvChar>(static_cast<unsigned char>(byte))) == PvChar(letter);
    };
    return !std::ranges::equal(word, kEndOfFile, sameLetter);
}

/// A record's name, the value of a group 0, without what may follow it (kNamePadding), which no name holds.
std::string_view recordName(std::string_view value)
{
    const std::size_t last = value.find_last_not_of(kNamePadding);
    return value.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string rightAligned(std::int64_t number, std::size_t width)
{
    const std::string digits = std::to_string(number);
    return std::string(width - std::min(width, digits.size()), ' ') + digits;
}

std::string toChars(double value, std::chars_format format, int decimals)
{
    constexpr int kRoomForTheRest = 32;
    std::string text(decimals + kRoomForTheRest, '\0');
    text.resize(std::to_chars(text.data(), text.data() + text.size(), value, format, decimals).ptr - text.data());
    return text;
}

/// Without trailing zeros, but for one digit behind the point.
std::string fixedForm(double value, int decimals)
{
    std::string text = toChars(value, std::chars_format::fixed, decimals);
    if (decimals > 0)
        text.resize(std::max(text.find_last_not_of('0'), text.find('.') + 1) + 1);
    return text;
}

struct ExponentForm {
    std::string mantissa;
    int exponent = 0;

    ExponentForm(double value, int decimals) : mantissa(toChars(value, std::chars_format::scientific, decimals))
    {
        const std::size_t letter = mantissa.find('e');
        exponent = std::stoi(mantissa.substr(letter + 1));
        mantissa.resize(letter);
    }

    std::string text() const { return mantissa + (exponent < 0 ? "E" : "E+") + std::to_string(exponent); }
};

double finiteValue(double value)
{
    constexpr double kLargest = std::numeric_limits<double>::max();
    return std::isnan(value) ? 0.0 : std::clamp(value, -kLargest, kLargest);
}

/// With so many decimals, but no more digits than a double has.
std::string formatReal(double value, int decimals)
{
    constexpr int kLargestExponent = 99;
    value = finiteValue(value);
    const double size = std::abs(value);
    if (size < 0.5 * std::pow(10.0, -decimals))
        return std::string(kZero);
    if (size >= kExponentFormFrom) {
        ExponentForm form(value, decimals == kSignificantDigits ? decimals - 1 : decimals);
        form.exponent = std::min(form.exponent, kLargestExponent);
        return form.text();
    }
    if (size >= 1.0) {
        const int wholeDigits = static_cast<int>(std::log10(size)) + 1;
        decimals = std::clamp(kSignificantDigits - wholeDigits, 0, decimals);
    }
    return fixedForm(value, decimals);
}

/// With all significant digits however small the value is, as a direction needs them.
std::string formatVectorComponent(double value)
{
    constexpr int kSmallestFixedExponent = -4;
    value = finiteValue(value);
    if (value == 0.0)
        return std::string(kZero);
    const ExponentForm form(value, kSignificantDigits - 1);
    if (form.exponent < kSmallestFixedExponent || form.exponent >= kSignificantDigits)
        return form.text();
    return fixedForm(value, kSignificantDigits - 1 - form.exponent);
}

PvString encodeCarets(PvStringView text)
{
    PvString encoded;
    for (const PvChar character : text) {
        if (character < u' ')
            (encoded += u'^') += static_cast<PvChar>(character + u'@');
        else if (character == u'^')
            encoded += u"^ ";
        else
            encoded += character;
    }
    return encoded;
}

} // namespace

bool PvDbAsciiDxfFiler::isOnlyBlankOrZero(std::string_view text)
{
    const char* cursor = text.data();
    const char* const end = cursor + text.size();
    while (cursor != end) {
        // A tail that a failed copy left zero may run to gigabytes: eight zero bytes are passed over at once.
        for (std::uint64_t word = 0; end - cursor >= std::ptrdiff_t(sizeof word); cursor += sizeof word) {
            std::memcpy(&word, cursor, sizeof word);
            if (word != 0)
                break;
        }
        if (cursor == end)
            break;
        const char character = *cursor++;
        if (character != '\0' && character != ' ' && (character < '\t' || character > '\r'))
            return false;
    }
    return true;
}

bool PvDbAsciiDxfFiler::isOnlyBlankOrZeroFrom(std::uint64_t offset) const
{
    const std::string_view stored = storedContents();
    if (m_blankTail && m_blankTail->storedSize == stored.size() && offset >= m_blankTail->from)
        return true;
    if (!isOnlyBlankOrZero(stored.substr(std::min<std::uint64_t>(offset, stored.size()))))
        return false;
    m_blankTail = BlankTail{offset, stored.size()};
    return true;
}

PvDbAsciiDxfFiler::PvDbAsciiDxfFiler(std::string contents) : PvDbDxfFileFiler(std::move(contents))
{
    if (this->contents().starts_with(kByteOrderMark))
        setSaysTextIsUtf8();
}

PvDbAsciiDxfFiler::PvDbAsciiDxfFiler(InPlace contents) : PvDbDxfFileFiler(std::move(contents))
{
    if (this->contents().starts_with(kByteOrderMark))
        setSaysTextIsUtf8();
}

void PvDbAsciiDxfFiler::loadGroups(std::uint64_t position, PvDxfGroupList& groups)
{
    const std::string_view text = contents();
    if (position == 0 && text.starts_with(kByteOrderMark))
        position = kByteOrderMark.size();
    // The groups end where the hole in which the file ends begins: its zeros would only run on the last line, which no
    // line end closes, and that ends the file alike. Its bytes are not read.
    const char* const end = text.data() + storedContents().size();
    const char* cursor = text.data() + std::min<std::uint64_t>(position, end - text.data());

    const std::size_t sizeBefore = groups.size();
    PvResult failure = PvResult::UnexpectedEndOfFile;
    while (cursor != end) {
        const char* const lineStart = cursor;
        const std::optional<std::string_view> codeLine = takeCodeLine(cursor, end);
        const int code = codeLine ? parseCode(*codeLine) : kNoCode;
        if (code == kNoCode && !isOnlyBlankOrZeroFrom(static_cast<std::uint64_t>(lineStart - text.data())))
            failure = PvResult::InvalidGroupCode;
        if (code == kNoCode || cursor == end)
            break;
        const std::string_view value = takeLine(cursor, end);
        const bool runsToTheEnd = value.data() + value.size() == end;
        // Like a bad code, a damaged group fails once it is reached: the groups before it are given first.
        const auto zero = holdsZeroBetween(lineStart - text.data(), cursor - text.data())
                              ? damagingZeroIn(*codeLine, value, end)
                              : std::nullopt;
        if (zero) {
            if (groups.size() == sizeBefore)
                throwZeroBytesAt(*zero);
            break;
        }
        if (isCutInside(code, value, end))
            break;
        if (code == kComment)
            continue;
        groups.push_back({.bytes = code == 0 ? recordName(value) : value,
                          .end = runsToTheEnd ? text.size() : static_cast<std::uint64_t>(cursor - text.data()),
                          .code = code,
                          .form = Group::Form::Line});
        if (code == 0)
            break;
    }
    if (groups.size() == sizeBefore)
        throw PvError(failure);
}

bool PvDbAsciiDxfFiler::holdsZeroBetween(std::uint64_t from, std::uint64_t to) const
{
    if (!m_nextZero || from < m_zeroSearchedFrom || from > *m_nextZero) {
        const std::string_view text = contents();
        m_zeroSearchedFrom = from;
        m_nextZero = std::min<std::uint64_t>(text.find('\0', from), text.size());
    }
    return *m_nextZero < to;
}

std::optional<std::uint64_t> PvDbAsciiDxfFiler::damagingZeroIn(std::string_view codeLine, std::string_view value,
                                                               const char* end) const
{
    for (const std::string_view line : {codeLine, value}) {
        const std::size_t zero = line.find('\0');
        if (zero == std::string_view::npos)
            continue;
        if (onlyBlankOrZeroFollows(line.data() + zero, end))
            return std::nullopt;
        return static_cast<std::uint64_t>(line.data() + zero - contents().data());
    }
    return std::nullopt;
}

void PvDbAsciiDxfFiler::throwZeroBytesAt(std::uint64_t position)
{
    const PvError invalid(PvResult::InvalidGroupCode);
    throw PvError(invalid.code(), invalid.message(),
                  PvError(pvFormat(u"A group holds zero bytes at byte 0x%llX of the file, as a block that "
                                   u"a damaged disk or copy left zero does",
                                   position)));
}

std::uint64_t PvDbAsciiDxfFiler::lineNumber() const
{
    return linesBefore(tell());
}

PvString PvDbAsciiDxfFiler::placeOf(std::uint64_t groupStart) const
{
    // A group starts where the one before it ended: the comments between them are not part of it.
    const std::string_view text = contents();
    // No comment lies in the hole in which the file ends.
    const char* const end = text.data() + storedContents().size();
    const char* cursor = text.data() + std::min<std::uint64_t>(groupStart, text.size());
    while (cursor < end) {
        const char* next = cursor;
        if (parseCode(takeLine(next, end)) != kComment || next == end)
            break;
        takeLine(next, end);
        cursor = next;
    }
    return pvFormat(u"at line %llu", linesBefore(static_cast<std::uint64_t>(cursor - text.data())) + 1);
}

std::uint64_t PvDbAsciiDxfFiler::linesBefore(std::uint64_t byte) const
{
    const std::string_view text = contents();
    const std::size_t position = std::min<std::uint64_t>(byte, text.size());
    // The hole in which the file ends holds no line end: a byte in it lies in the line that the hole begins or goes on.
    const std::size_t counted = std::min(position, storedContents().size());
    if (counted < m_countedBytes)
        m_countedBytes = m_countedLines = 0;
    for (const char* cursor = text.data() + m_countedBytes; cursor != text.data() + counted; ++m_countedLines)
        takeLine(cursor, text.data() + counted);
    m_countedBytes = counted;
    const bool holeStartsALine = counted == 0 || isLineEnd(text[counted - 1]);
    return m_countedLines + (position > counted && holeStartsALine ? 1 : 0);
}

void PvDbAsciiDxfFiler::writeGroup(int code, std::string_view value)
{
    constexpr std::size_t kCodeWidth = 3;
    append(rightAligned(code, kCodeWidth));
    append(kLineEnd);
    append(value);
    append(kLineEnd);
}

void PvDbAsciiDxfFiler::writeString(int code, PvStringView text)
{
    writeGroup(code, encode(encodeCarets(text)));
}

void PvDbAsciiDxfFiler::writeInteger(int code, std::int64_t value)
{
    const PvDxfCode::Type type = PvDxfCode::getType(code);
    const std::size_t width = type == PvDxfCode::Type::Integer64 ? 18 : type == PvDxfCode::Type::Integer32 ? 9 : 6;
    writeGroup(code, rightAligned(value, width));
}

void PvDbAsciiDxfFiler::writeReal(int code, double value, int precision)
{
    writeGroup(code, formatReal(value, precision < 0 ? m_precision : precision));
}

void PvDbAsciiDxfFiler::writeCoordinates(int code, std::span<const double> values, Coordinates kind, int precision)
{
    const auto writeFrom = [&](int firstAxis) {
        for (int axis = firstAxis; axis < std::ssize(values); ++axis) {
            if (kind == Coordinates::Vector)
                writeGroup(code + 10 * axis, formatVectorComponent(values[axis]));
            else
                writeReal(code + 10 * axis, values[axis], precision);
        }
    };
    writeFrom(0);
    // Old files give y and z twice for those points of extended data that move with their entity.
    if (code > 1010 && kind == Coordinates::Point && values.size() == 3 && version() <= DwgVersion::R12)
        writeFrom(1);
}

void PvDbAsciiDxfFiler::writeBinaryChunk(int code, std::span<const std::uint8_t> bytes)
{
    do {
        const auto chunk = bytes.first(std::min(bytes.size(), kMaxChunkSize));
        writeGroup(code, pvHexDigits(chunk));
        bytes = bytes.subspan(chunk.size());
    } while (!bytes.empty());
}
