#include "kernel/db/filers/PvDxfGroup.h"

#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/values/PvStoredDouble.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

using PvDxfCode::Type;

void require(bool fits, PvResult error = PvResult::InvalidResBuf)
{
    if (!fits)
        throw PvError(error);
}

std::string_view skipBlanks(std::string_view line)
{
    std::size_t blanks = 0;
    while (blanks < line.size() && (line[blanks] == ' ' || line[blanks] == '\t'))
        ++blanks;
    return line.substr(blanks);
}

/// The number with which the line starts, or 0.
template <class Number, class... Base>
Number parseNumber(std::string_view line, Base... base)
{
    line = skipBlanks(line);
    if (line.starts_with('+'))
        line.remove_prefix(1);
    Number value = 0;
    std::from_chars(line.data(), line.data() + line.size(), value, base...);
    return value;
}

std::int64_t parseInteger(std::string_view line)
{
    line = skipBlanks(line);
    return line.starts_with('-') ? parseNumber<std::int64_t>(line)
                                 : static_cast<std::int64_t>(parseNumber<std::uint64_t>(line));
}

constexpr std::uint8_t kNotAHexDigit = 0xFF;
/// Each character's value as a hexadecimal digit of either case, or kNotAHexDigit: one look-up for each digit of a
/// chunk.
constexpr auto kHexDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (std::size_t byte = 0; byte < values.size(); ++byte) {
        const int value = pvHexDigitValue(static_cast<char32_t>(byte));
        values[byte] = value < 0 ? kNotAHexDigit : static_cast<std::uint8_t>(value);
    }
    return values;
}();

std::uint8_t hexDigitValue(char digit)
{
    return kHexDigitValues[static_cast<unsigned char>(digit)];
}

/// The byte that one or two digits spell, as far as they are hexadecimal digits: "7G" is 7, and "G7" 0.
std::uint8_t parseHexByte(const char* digits, std::size_t width)
{
    constexpr int kBitsPerDigit = 4;
    const std::uint8_t first = hexDigitValue(digits[0]);
    if (first == kNotAHexDigit)
        return 0;
    const std::uint8_t second = width == 2 ? hexDigitValue(digits[1]) : kNotAHexDigit;
    return second == kNotAHexDigit ? first : static_cast<std::uint8_t>(first << kBitsPerDigit | second);
}

/// With an odd number of digits, the first makes a byte by itself.
PvBinaryData parseHexBytes(std::string_view digits)
{
    digits = skipBlanks(digits);
    digits = digits.substr(0, digits.find_last_not_of(" \t") + 1);
    PvBinaryData bytes((digits.size() + 1) / 2);
    const char* digit = digits.data();
    std::size_t width = digits.size() % 2 == 0 ? 2 : 1;
    for (std::uint8_t& byte : bytes) {
        byte = parseHexByte(digit, width);
        digit += std::exchange(width, 2);
    }
    return bytes;
}

/// "^J" is a line feed and "^ " a caret. Any other caret was written by a program that knows nothing of this.
PvString decodeCarets(PvStringView text)
{
    PvString decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const PvChar escaped = text[i] == u'^' && i + 1 < text.size() ? text[i + 1] : u'\0';
        const bool isControl = escaped >= u'@' && escaped <= u'_';
        decoded += isControl ? static_cast<PvChar>(escaped - u'@') : text[i];
        if (isControl || escaped == u' ')
            ++i;
    }
    return decoded;
}

template <class Number>
Number load(std::string_view bytes)
{
    Number value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

bool isStoredAsText(const PvDxfGroup& group)
{
    if (group.form != PvDxfGroup::Form::Binary)
        return group.form == PvDxfGroup::Form::Line;
    const Type type = PvDxfCode::getType(group.code);
    return PvDxfCode::isText(type) || PvDxfCode::isId(type);
}

/// A character that every decoding of a group's text leaves as it is: ASCII, but for the terminating zero and the
/// escapes that begin with a caret or a backslash.
template <typename Character>
bool decodesAsItself(Character character)
{
    const auto value = static_cast<std::make_unsigned_t<Character>>(character);
    return value != 0 && value < 0x80 && value != '^' && value != '\\';
}

/// The bytes of a text as the filer's encoding reads them, before carets are decoded.
PvString decodedBytes(std::string_view bytes, const PvDbDxfFiler& filer)
{
    return filer.hasUtf8Text() ? pvUtf8ToWide(bytes) : pvNarrowToWide(filer.codePage(), bytes);
}

} // namespace

PvString PvDxfGroup::text(const PvDbDxfFiler& filer) const
{
    if (item)
        return item->getString();
    return textOf(bytes, filer);
}

PvString PvDxfGroup::textOf(std::string_view joined, const PvDbDxfFiler& filer) const
{
    require(isStoredAsText(*this));
    PvString decoded = decodedBytes(joined, filer);
    if (form == Form::Line && joined.find('^') != std::string_view::npos)
        return decodeCarets(decoded);
    return decoded;
}

std::size_t PvDxfGroup::unfinishedLength(const PvDbDxfFiler& filer) const
{
    if (!isStoredAsText(*this))
        return 0;
    const std::size_t character =
        filer.hasUtf8Text() ? pvUtf8UnfinishedLength(bytes) : pvNarrowUnfinishedLength(filer.codePage(), bytes);
    if (character > 0 || form != Form::Line || !bytes.ends_with('^'))
        return character;
    // Carets pair from the first of a run: "^^" is a control character, so an odd run ends with a caret alone.
    const PvString decoded = decodedBytes(bytes, filer);
    const PvStringView text = decoded.view();
    const std::size_t lastOther = text.find_last_not_of(u'^');
    const std::size_t carets = lastOther == PvStringView::npos ? text.size() : text.size() - lastOther - 1;
    return carets % 2;
}

bool PvDxfGroup::hasText(PvStringView name) const
{
    if (item)
        return item->getString() == name;
    return std::equal(bytes.begin(), bytes.end(), name.begin(), name.end());
}

bool PvDxfGroup::hasTextNoCase(PvStringView name, const PvDbDxfFiler& filer) const
{
    const auto plain = [](auto character) { return decodesAsItself(character); };
    if (item || !isStoredAsText(*this) || !std::ranges::all_of(bytes, plain) || !std::ranges::all_of(name, plain))
        return text(filer).equalsNoCase(name);
    return std::ranges::equal(bytes, name, [](char byte, PvChar letter) {
        return pvToUpperAscii(static_cast<PvChar>(byte)) == pvToUpperAscii(letter);
    });
}

std::int64_t PvDxfGroup::integer() const
{
    if (form == Form::Line)
        return parseInteger(bytes);
    if (item)
        return item->getInteger();
    require(PvDxfCode::isInteger(PvDxfCode::getType(code)));
    switch (bytes.size()) {
    case sizeof(std::uint8_t): return load<std::uint8_t>(bytes);
    case sizeof(std::int16_t): return load<std::int16_t>(bytes);
    case sizeof(std::int32_t): return load<std::int32_t>(bytes);
    default: return load<std::int64_t>(bytes);
    }
}

PvDxfGroup::CheckedReal PvDxfGroup::checkedReal() const
{
    if (form == Form::Line) {
        std::string_view line = skipBlanks(bytes);
        if (line.starts_with('+'))
            line.remove_prefix(1);
        double value = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        return {pvCheckStoredDouble(value), error == std::errc() && std::isfinite(value)};
    }
    if (item)
        return {item->getDouble(), true};
    const Type type = PvDxfCode::getType(code);
    require(PvDxfCode::isReal(type) || type == Type::Point);
    const double value = load<double>(bytes);
    return {pvCheckStoredDouble(value), form != Form::Binary || bytes.size() != sizeof(double) || std::isfinite(value)};
}

PvDbHandle PvDxfGroup::handle() const
{
    if (item)
        return item->getHandle();
    require(isStoredAsText(*this));
    return PvDbHandle(parseNumber<std::uint64_t>(bytes, 16));
}

PvBinaryData PvDxfGroup::binary() const
{
    if (form == Form::Line)
        return parseHexBytes(bytes);
    if (item)
        return item->getBinaryChunk();
    require(PvDxfCode::getType(code) == Type::BinaryChunk, PvResult::InvalidGroupCode);
    return PvBinaryData(bytes.begin(), bytes.end());
}
