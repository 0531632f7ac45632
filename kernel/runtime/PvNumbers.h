/// Numbers from and to text, the same in every locale, and checked rounding.
#pragma once

#include "kernel/runtime/PvString.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

/// To the nearest, halves away from zero. ArithmeticOverflow outside 32 bits, and for NaN.
std::int32_t pvRoundToLong(double value);

struct PvParsedDouble {
    double value;
    /// The characters read, leading white space included.
    std::size_t length;
};

/// The decimal number that starts the text: white space, a sign, digits with a point, an exponent. One too large
/// for a double is infinite, and one too small is 0. "inf", "nan" and hexadecimal are not numbers.
std::optional<PvParsedDouble> pvParseDouble(std::string_view text);
std::optional<PvParsedDouble> pvParseDouble(PvStringView text);

/// As pvParseDouble, but 0 when no number starts the text.
double pvStrToD(std::string_view text);
double pvStrToD(PvStringView text);

/// The decimal integer that starts the text, after white space; 0 when there is none. It saturates.
std::int64_t pvStrToInt64(std::string_view text);
std::int64_t pvStrToInt64(PvStringView text);
/// The low 32 bits of pvStrToInt64, so that a flag word written as unsigned keeps its bits.
std::int32_t pvStrToInt(std::string_view text);
std::int32_t pvStrToInt(PvStringView text);

/// What the general form of pvDoubleToString does with zeros at the end of its digits.
enum class PvTrailingZeros {
    Drop,
    Keep,
    /// Drops them, but writes ".0" after a whole number.
    OneDecimal,
};

/// As printf's conversions 'f', 'e', 'E', 'g' and 'G' (any other letter is InvalidInput), except that an exponent has
/// three digits by default, and that what is not finite reads "Infinity" or "NaN".
PvString pvDoubleToString(double value, char conversion, int precision, PvTrailingZeros zeros = PvTrailingZeros::Drop,
                          int minExponentDigits = 3);

/// The digits of base 16, in capitals.
inline constexpr std::string_view kPvHexDigits = "0123456789ABCDEF";

/// Two digits a byte, the high one first, as DXF files write binary data.
std::string pvHexDigits(std::span<const std::uint8_t> bytes);

/// Printable ASCII as it is and any other byte as \xNN, as a message quotes the first bytes of a file; a backslash and
/// a quotation mark are escaped too, so that the quote is read as it was.
PvString pvPrintableBytes(std::span<const std::uint8_t> bytes);
/// The same for a text that a file gives, such as a version's name: its letters beyond ASCII stay as they are.
PvString pvPrintableText(PvStringView text);
