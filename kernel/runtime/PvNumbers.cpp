#include "kernel/runtime/PvNumbers.h"

#include "kernel/runtime/PvResult.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
/// No double has digits other than zeros beyond this many.
constexpr int kMaxPrecision = 1100;

/// Steps over white space and a sign, and tells whether that was a minus.
bool skipToMagnitude(std::string_view& text)
{
    text.remove_prefix(std::min(text.find_first_not_of(kWhiteSpace), text.size()));
    const bool isNegative = text.starts_with('-');
    if (isNegative || text.starts_with('+'))
        text.remove_prefix(1);
    return isNegative;
}

/// The leading characters that could belong to a number.
std::string numberPrefix(PvStringView text)
{
    const std::size_t start = text.find_first_not_of(u" \t\n\v\f\r");
    const PvStringView prefix = text.substr(0, text.find_first_not_of(u"0123456789.+-eE", start));
    return std::string(prefix.begin(), prefix.end());
}

/// Tells a number that is too large for a double from one that is too small.
bool isHuge(std::string_view number)
{
    const std::string_view digits = number.substr(0, number.find_first_of("eE"));
    const double exponent = digits.size() < number.size() ? pvStrToInt64(number.substr(digits.size() + 1)) : 0;
    const double point = std::min(digits.find('.'), digits.size());
    const double firstSignificant = digits.find_first_not_of("0.");
    return point - firstSignificant + exponent > 0;
}

std::string printed(double magnitude, std::chars_format format, int decimals)
{
    constexpr int kRoomBesideDecimals = std::numeric_limits<double>::max_exponent10 + 2;
    std::string text(kRoomBesideDecimals + decimals, '\0');
    text.resize(std::to_chars(text.data(), text.data() + text.size(), magnitude, format, decimals).ptr - text.data());
    return text;
}

struct Decimal {
    std::string digits;
    std::optional<int> exponent;
};

Decimal scientific(double magnitude, int decimals)
{
    const std::string text = printed(magnitude, std::chars_format::scientific, decimals);
    const std::size_t letter = text.find('e');
    return {text.substr(0, letter), pvStrToInt(text.substr(letter + 1))};
}

Decimal general(double magnitude, int significantDigits, PvTrailingZeros zeros)
{
    constexpr int kSmallestFixedExponent = -4;
    Decimal decimal = scientific(magnitude, significantDigits - 1);
    if (const int exponent = *decimal.exponent; exponent >= kSmallestFixedExponent && exponent < significantDigits)
        decimal = {printed(magnitude, std::chars_format::fixed, significantDigits - 1 - exponent), std::nullopt};

    std::string& digits = decimal.digits;
    if (zeros != PvTrailingZeros::Keep && digits.find('.') != std::string::npos) {
        digits.erase(digits.find_last_not_of('0') + 1);
        if (digits.ends_with('.'))
            digits.pop_back();
    }
    if (zeros == PvTrailingZeros::OneDecimal && !decimal.exponent && digits.find('.') == std::string::npos)
        digits += ".0";
    return decimal;
}

Decimal convert(double magnitude, char conversion, int precision, PvTrailingZeros zeros)
{
    switch (conversion) {
    case 'f': return {printed(magnitude, std::chars_format::fixed, precision), std::nullopt};
    case 'e':
    case 'E': return scientific(magnitude, precision);
    case 'g':
    case 'G': return general(magnitude, std::max(precision, 1), zeros);
    default: pvThrowError(PvResult::InvalidInput);
    }
}

} // namespace

std::int32_t pvRoundToLong(double value)
{
    using Limits = std::numeric_limits<std::int32_t>;
    const double rounded = std::trunc(value >= 0 ? value + 0.5 : value - 0.5);
    if (!(rounded >= Limits::min() && rounded <= Limits::max()))
        pvThrowError(PvResult::ArithmeticOverflow);
    return static_cast<std::int32_t>(rounded);
}

std::optional<PvParsedDouble> pvParseDouble(std::string_view text)
{
    std::string_view rest = text;
    const bool isNegative = skipToMagnitude(rest);
    if (rest.empty() || !(pvIsDigit(static_cast<unsigned char>(rest.front())) || rest.front() == '.'))
        return std::nullopt;

    double magnitude = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude);
    if (error == std::errc::invalid_argument)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        magnitude = isHuge({rest.data(), end}) ? std::numeric_limits<double>::infinity() : 0;
    return PvParsedDouble{isNegative ? -magnitude : magnitude, static_cast<std::size_t>(end - text.data())};
}

std::optional<PvParsedDouble> pvParseDouble(PvStringView text)
{
    return pvParseDouble(numberPrefix(text));
}

double pvStrToD(std::string_view text)
{
    const std::optional<PvParsedDouble> number = pvParseDouble(text);
    return number ? number->value : 0;
}

double pvStrToD(PvStringView text)
{
    return pvStrToD(numberPrefix(text));
}

std::int64_t pvStrToInt64(std::string_view text)
{
    constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
    const bool isNegative = skipToMagnitude(text);
    std::uint64_t magnitude = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), magnitude).ec == std::errc::result_out_of_range)
        magnitude = std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::int64_t>(isNegative ? 0 - std::min(magnitude, kLargest + 1)
                                                : std::min(magnitude, kLargest));
}

std::int64_t pvStrToInt64(PvStringView text)
{
    return pvStrToInt64(numberPrefix(text));
}

std::int32_t pvStrToInt(std::string_view text)
{
    return static_cast<std::int32_t>(pvStrToInt64(text));
}

std::int32_t pvStrToInt(PvStringView text)
{
    return static_cast<std::int32_t>(pvStrToInt64(text));
}

PvString pvDoubleToString(double value, char conversion, int precision, PvTrailingZeros zeros, int minExponentDigits)
{
    const PvString sign = std::signbit(value) ? u"-" : u"";
    if (!std::isfinite(value))
        return sign + (std::isnan(value) ? u"NaN" : u"Infinity");

    const Decimal decimal = convert(std::abs(value), conversion, std::clamp(precision, 0, kMaxPrecision), zeros);
    PvString text = sign + PvString::fromUtf8(decimal.digits);
    if (decimal.exponent) {
        text += conversion == 'E' || conversion == 'G' ? u'E' : u'e';
        text += pvFormat(u"%+.*d", minExponentDigits, *decimal.exponent);
    }
    return text;
}

std::string pvHexDigits(std::span<const std::uint8_t> bytes)
{
    constexpr int kBitsPerDigit = 4;
    constexpr std::uint8_t kDigitMask = 0xF;
    std::string digits;
    digits.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes)
        digits += {kPvHexDigits[byte >> kBitsPerDigit], kPvHexDigits[byte & kDigitMask]};
    return digits;
}

namespace {

/// Whether a quote shows the character as it is: no control character, nor the backslash that starts an escape or the
/// quotation mark that ends the quote.
bool isQuotedAsItIs(char32_t character)
{
    constexpr char32_t kFirstPrintable = ' ';
    constexpr char32_t kDelete = 0x7F;
    return character >= kFirstPrintable && character != kDelete && character != '\\' && character != '"';
}

/// The character as it is, or as \xNN (as many digits as it takes, at least two).
void appendQuoted(PvString& text, char32_t character)
{
    if (isQuotedAsItIs(character))
        text += static_cast<PvChar>(character);
    else
        text += pvFormat(u"\\x%02X", static_cast<unsigned>(character));
}

} // namespace

PvString pvPrintableBytes(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint8_t kLastAscii = 0x7F;
    PvString text;
    for (const std::uint8_t byte : bytes) {
        // A byte beyond ASCII is no character of its own.
        if (byte > kLastAscii)
            text += pvFormat(u"\\x%02X", static_cast<unsigned>(byte));
        else
            appendQuoted(text, byte);
    }
    return text;
}

PvString pvPrintableText(PvStringView text)
{
    PvString quoted;
    for (const PvChar character : text)
        appendQuoted(quoted, character);
    return quoted;
}
