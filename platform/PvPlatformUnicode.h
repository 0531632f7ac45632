/// UTF-8, which this system's file names and terminals use, and Unicode's letter case.
#pragma once

#include <string>
#include <string_view>

/// A byte that starts no valid sequence is taken as the character of that number.
std::u16string pvUtf16FromUtf8(std::string_view bytes);

/// A surrogate without its partner is written as three bytes, so every text reads back unchanged.
std::string pvUtf8FromUtf16(std::u16string_view text);

/// A name of the file system, such as a path, as text: its UTF-8 as its characters, and each byte that is no part of
/// UTF-8 as a low surrogate alone, U+DC80 to U+DCFF, which no UTF-8 can hold. `pvNativeName` gives back the bytes
/// exactly, so that a file named in another encoding is the one opened, even beside one that spells its characters.
std::u16string pvTextOfNativeName(std::string_view bytes);
std::string pvNativeName(std::u16string_view text);

/// The text as a terminal shows it and does not obey: each control character but the line feed and the tab, and each
/// byte that starts no valid sequence, becomes an escape of visible letters ("\x1B", "\u009B", "\xFF").
std::string pvTerminalText(std::string_view bytes);

/// A character beyond the first 65,536 takes a surrogate pair.
void pvAppendUtf16(std::u16string& text, char32_t character);

/// The one-to-one mappings, whatever the user's locale.
char16_t pvUnicodeUpper(char16_t character);
char16_t pvUnicodeLower(char16_t character);
