#include "kernel/runtime/text/PvTextEscapes.h"

#include "kernel/runtime/PvNumbers.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kHexDigits = 4;
constexpr std::size_t kOpeningLength = 3;

/// The code pages of the digits 1 to 5.
constexpr std::array kEscapeCodePages{PvCodePageIndex::Ansi932, PvCodePageIndex::Ansi950, PvCodePageIndex::Ansi949,
                                      PvCodePageIndex::Ansi1361, PvCodePageIndex::Ansi936};

std::string withHex(std::string text, std::uint16_t value)
{
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kPvHexDigits[value >> shift & 0xF];
    return text;
}

template <class Text>
std::optional<std::uint16_t> parseHex(Text digits)
{
    int value = 0;
    for (const auto digit : digits) {
        if (digit >= '0' && digit <= '9')
            value = value * 16 + (digit - '0');
        else if (digit >= 'A' && digit <= 'F')
            value = value * 16 + (digit - 'A' + 10);
        else if (digit >= 'a' && digit <= 'f')
            value = value * 16 + (digit - 'a' + 10);
        else
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

template <class Text>
bool opensEscape(Text text, char letter, std::size_t length)
{
    return text.size() >= length && text[0] == '\\' && (text[1] == letter || text[1] == letter - 'A' + 'a') &&
           text[2] == '+';
}

template <class Text>
std::optional<char16_t> parseUnicodeEscape(Text text)
{
    if (!opensEscape(text, 'U', kUnicodeEscapeLength))
        return std::nullopt;
    return parseHex(text.substr(kOpeningLength, kHexDigits));
}

constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;
constexpr char32_t kSurrogateMask = 0x3FF;
constexpr int kSurrogateBits = 10;
constexpr char32_t kFirstSupplementary = 0x10000;

bool isSurrogate(char16_t unit, char32_t half)
{
    return (unit & ~kSurrogateMask) == half;
}

template <class Text>
std::optional<PvEscapedCharacter> parseEscapedCharacter(Text text)
{
    const std::optional<char16_t> first = parseUnicodeEscape(text);
    if (!first || isSurrogate(*first, kLowSurrogates))
        return std::nullopt;
    if (!isSurrogate(*first, kHighSurrogates))
        return PvEscapedCharacter{*first, kUnicodeEscapeLength};
    const std::optional<char16_t> second = parseUnicodeEscape(text.substr(kUnicodeEscapeLength));
    if (!second || !isSurrogate(*second, kLowSurrogates))
        return std::nullopt;
    const char32_t offset = (*first & kSurrogateMask) << kSurrogateBits | (*second & kSurrogateMask);
    return PvEscapedCharacter{kFirstSupplementary + offset, 2 * kUnicodeEscapeLength};
}

template <class Text>
std::optional<PvCodePageEscape> parseCodePageEscape(Text text)
{
    if (!opensEscape(text, 'M', kCodePageEscapeLength))
        return std::nullopt;
    const auto index = static_cast<std::size_t>(text[kOpeningLength] - '1');
    const auto code = parseHex(text.substr(kOpeningLength + 1, kHexDigits));
    if (index >= kEscapeCodePages.size() || !code)
        return std::nullopt;
    return PvCodePageEscape{*code, kEscapeCodePages[index]};
}

} // namespace

std::string pvFormatUnicodeEscape(char16_t character)
{
    return withHex("\\U+", character);
}

std::string pvFormatCodePageEscape(std::uint16_t code, PvCodePageIndex codePage)
{
    const auto found = std::ranges::find(kEscapeCodePages, pvResolveCodePageAlias(codePage));
    const auto digit = found == kEscapeCodePages.end() ? 0 : found - kEscapeCodePages.begin() + 1;
    return withHex("\\M+" + std::to_string(digit), code);
}

std::optional<char16_t> pvParseUnicodeEscape(std::string_view text)
{
    return parseUnicodeEscape(text);
}

std::optional<char16_t> pvParseUnicodeEscape(std::u16string_view text)
{
    return parseUnicodeEscape(text);
}

std::optional<PvEscapedCharacter> pvParseEscapedCharacter(std::string_view text)
{
    return parseEscapedCharacter(text);
}

std::optional<PvEscapedCharacter> pvParseEscapedCharacter(std::u16string_view text)
{
    return parseEscapedCharacter(text);
}

std::optional<PvCodePageEscape> pvParseCodePageEscape(std::string_view text)
{
    return parseCodePageEscape(text);
}

std::optional<PvCodePageEscape> pvParseCodePageEscape(std::u16string_view text)
{
    return parseCodePageEscape(text);
}
