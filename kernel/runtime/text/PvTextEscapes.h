/// The two escapes by which 8-bit text carries foreign characters: \U+XXXX and \M+nXXXX.
#pragma once

#include "kernel/runtime/text/PvCodePageIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kUnicodeEscapeLength = 7;
inline constexpr std::size_t kCodePageEscapeLength = 8;

/// What a \M+nXXXX escape says: a double-byte code and its code page.
struct PvCodePageEscape {
    std::uint16_t code = 0;
    PvCodePageIndex codePage = PvCodePageIndex::Undefined;

    bool operator==(const PvCodePageEscape&) const = default;
};

std::string pvFormatUnicodeEscape(char16_t character);
std::string pvFormatCodePageEscape(std::uint16_t code, PvCodePageIndex codePage);

/// The character of the escape with which `text` begins, if it begins with one.
std::optional<char16_t> pvParseUnicodeEscape(std::string_view text);
std::optional<char16_t> pvParseUnicodeEscape(std::u16string_view text);

/// A character that escapes spell: one \U+XXXX, or two that spell the halves of a surrogate pair.
struct PvEscapedCharacter {
    char32_t character = 0;
    /// The characters of the escapes.
    std::size_t length = 0;
};

/// The character that the escapes with which `text` begins spell, if they spell one. Half of a surrogate pair
/// without its other half spells none: it is no character, and UTF-8 has no form for it.
std::optional<PvEscapedCharacter> pvParseEscapedCharacter(std::string_view text);
std::optional<PvEscapedCharacter> pvParseEscapedCharacter(std::u16string_view text);

/// The escape with which `text` begins, if it begins with one.
std::optional<PvCodePageEscape> pvParseCodePageEscape(std::string_view text);
std::optional<PvCodePageEscape> pvParseCodePageEscape(std::u16string_view text);
