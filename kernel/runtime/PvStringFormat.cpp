#include "kernel/runtime/PvNumbers.h"
#include "kernel/runtime/PvString.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

using Integer = PvFormatArgument::Integer;

/// Widths and precisions are cut to this, so that no format can ask for all of memory.
constexpr int kMaxFieldSize = 4096;
constexpr int kDefaultRealPrecision = 6;

constexpr PvStringView kFlags = u"-+ #0";
constexpr PvStringView kLengthModifiers = u"hlLzjtw";
constexpr PvStringView kRealLetters = u"eEfgG";
constexpr PvStringView kUnsignedLetters = u"uoxX";
constexpr PvStringView kOtherLetters = u"dicCsS";

bool isOneOf(PvChar character, PvStringView set)
{
    return set.find(character) != PvStringView::npos;
}

/// What stands between a percent sign and its letter.
struct Conversion {
    PvString flags;
    int width = 0;
    std::optional<int> precision;
    PvChar letter = 0;

    bool has(PvChar flag) const { return flags.contains(flag); }
};

/// A converted value. Padding with zeros goes between its prefix and its body.
struct Field {
    PvString prefix;
    PvString body;
    bool takesZeros = false;
};

PvString signOf(bool isNegative, const Conversion& conversion)
{
    return isNegative ? u"-" : conversion.has(u'+') ? u"+" : conversion.has(u' ') ? u" " : u"";
}

Field fieldOf(PvStringView text, const Conversion& conversion)
{
    return {{}, conversion.precision ? text.substr(0, *conversion.precision) : text};
}

Field fieldOf(std::string_view text, const Conversion& conversion)
{
    return fieldOf(PvString::fromUtf8(text), conversion);
}

Field fieldOf(double number, const Conversion& conversion)
{
    constexpr int kExponentDigits = 2;
    const bool suitsLetter = isOneOf(conversion.letter, kRealLetters);
    const char letter = suitsLetter ? static_cast<char>(conversion.letter) : 'g';
    const int precision = suitsLetter ? conversion.precision.value_or(kDefaultRealPrecision) : kDefaultRealPrecision;
    const PvTrailingZeros zeros = conversion.has(u'#') ? PvTrailingZeros::Keep : PvTrailingZeros::Drop;
    return {signOf(std::signbit(number), conversion),
            pvDoubleToString(std::abs(number), letter, precision, zeros, kExponentDigits), std::isfinite(number)};
}

PvString digitsOf(std::uint64_t number, const Conversion& conversion)
{
    const int base = conversion.letter == u'o' ? 8 : isOneOf(conversion.letter, u"xX") ? 16 : 10;
    std::array<char, sizeof number * CHAR_BIT> buffer;
    const char* end = std::to_chars(buffer.begin(), buffer.end(), number, base).ptr;
    PvString digits = PvString::fromUtf8({buffer.begin(), end});
    if (conversion.letter == u'X')
        digits.makeUpper();
    return PvString(std::max(conversion.precision.value_or(0) - digits.getLength(), 0), u'0') + digits;
}

Field unsignedField(const Integer& number, const Conversion& conversion)
{
    // A negative number shows the bits that C would pass: those of an int, unless it is wider.
    const std::uint64_t bits = number.size <= sizeof(int) ? static_cast<std::uint32_t>(number.bits) : number.bits;
    PvString prefix;
    if (conversion.has(u'#') && bits != 0 && conversion.letter != u'u')
        prefix = conversion.letter == u'o' ? PvString(u"0") : PvString(u"0") + conversion.letter;
    return {prefix, digitsOf(bits, conversion), !conversion.precision};
}

Field fieldOf(const Integer& number, const Conversion& conversion)
{
    if (isOneOf(conversion.letter, u"cC"))
        return {
            {},
            PvString(1, number.size == 1 ? static_cast<std::uint8_t>(number.bits) : static_cast<PvChar>(number.bits))};
    if (isOneOf(conversion.letter, kUnsignedLetters))
        return unsignedField(number, conversion);

    const bool isNegative = number.isSigned && static_cast<std::int64_t>(number.bits) < 0;
    const std::uint64_t magnitude = isNegative ? 0 - number.bits : number.bits;
    if (isOneOf(conversion.letter, kRealLetters))
        return fieldOf(static_cast<double>(magnitude) * (isNegative ? -1 : 1), conversion);
    return {signOf(isNegative, conversion), digitsOf(magnitude, conversion), !conversion.precision};
}

PvString padded(const Field& field, const Conversion& conversion)
{
    const int gap = std::max(conversion.width - field.prefix.getLength() - field.body.getLength(), 0);
    if (conversion.has(u'-'))
        return field.prefix + field.body + PvString(gap, u' ');
    if (conversion.has(u'0') && field.takesZeros)
        return field.prefix + PvString(gap, u'0') + field.body;
    return PvString(gap, u' ') + field.prefix + field.body;
}

class Formatter
{
public:
    Formatter(PvStringView format, std::span<const PvFormatArgument> arguments) : m_rest(format), m_arguments(arguments)
    {}

    PvString run()
    {
        PvString result;
        while (!m_rest.empty()) {
            if (m_rest.starts_with(u'%'))
                result += convert();
            else
                result += take(m_rest.find(u'%'));
        }
        return result;
    }

private:
    PvString convert()
    {
        if (skip(u"%%"))
            return u"%";

        const PvStringView start = m_rest;
        const Conversion conversion = readConversion();
        const bool isKnown = isOneOf(conversion.letter, kRealLetters) || isOneOf(conversion.letter, kUnsignedLetters) ||
                             isOneOf(conversion.letter, kOtherLetters);
        const PvFormatArgument* argument = isKnown ? nextArgument() : nullptr;
        if (!argument)
            return start.substr(0, start.size() - m_rest.size());
        const auto toField = [&](const auto& value) { return fieldOf(value, conversion); };
        return padded(std::visit(toField, argument->value), conversion);
    }

    Conversion readConversion()
    {
        Conversion conversion;
        skip(u"%");
        conversion.flags = takeAll(kFlags);
        const int width = readSize();
        conversion.width = std::abs(width);
        if (width < 0)
            conversion.flags += u'-';
        if (skip(u".")) {
            if (const int precision = readSize(); precision >= 0)
                conversion.precision = precision;
        }
        if (!skip(u"I64"))
            takeAll(kLengthModifiers);
        if (!m_rest.empty())
            conversion.letter = take(1).front();
        return conversion;
    }

    /// Digits, or a star that stands for the next argument.
    int readSize()
    {
        std::int64_t size = 0;
        if (!skip(u"*"))
            size = pvStrToInt64(takeAll(u"0123456789"));
        else if (const PvFormatArgument* argument = nextArgument();
                 argument && std::holds_alternative<Integer>(argument->value))
            size = static_cast<std::int64_t>(std::get<Integer>(argument->value).bits);
        return static_cast<int>(std::clamp<std::int64_t>(size, -kMaxFieldSize, kMaxFieldSize));
    }

    const PvFormatArgument* nextArgument() { return m_used < m_arguments.size() ? &m_arguments[m_used++] : nullptr; }

    PvStringView take(std::size_t count)
    {
        const PvStringView taken = m_rest.substr(0, count);
        m_rest.remove_prefix(taken.size());
        return taken;
    }

    PvStringView takeAll(PvStringView set) { return take(m_rest.find_first_not_of(set)); }
    bool skip(PvStringView text) { return m_rest.starts_with(text) && !take(text.size()).empty(); }

    PvStringView m_rest;
    std::span<const PvFormatArgument> m_arguments;
    std::size_t m_used = 0;
};

} // namespace

PvString pvFormatList(PvStringView format, std::span<const PvFormatArgument> arguments)
{
    return Formatter(format, arguments).run();
}
