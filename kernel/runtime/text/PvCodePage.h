/// Code pages: their names, and the conversion of characters and texts between them and UTF-16.
#pragma once

#include "kernel/runtime/PvString.h"
#include "kernel/runtime/text/PvCodePageIndex.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// A character in a code page: one byte, or a lead byte in the high half and a trail byte in the low half.
using PvCharCode = std::uint16_t;

/// The name that drawings store, such as "ansi_1252". Throws InvalidInput for a number that has none.
PvString pvCodePageName(PvCodePageIndex codePage);

/// Ignores case. An unknown name gives `Undefined`.
PvCodePageIndex pvCodePageFromName(PvStringView name);

/// The code page that an alias stands for; any other code page itself.
PvCodePageIndex pvResolveCodePageAlias(PvCodePageIndex codePage);

/// The Windows number of a code page; 3, Windows' word for "the ANSI code page", where it has none of its own.
int pvWindowsCodePage(PvCodePageIndex codePage);

/// The code page of a TrueType font's character set, or `Undefined`.
PvCodePageIndex pvCodePageFromCharset(std::uint16_t charset);

/// The code page in which a well-known big font is indexed, or `Undefined`.
PvCodePageIndex pvBigFontCodePage(PvStringView fileName);

bool pvIsDoubleByteCodePage(PvCodePageIndex codePage);
bool pvIsLeadByte(std::uint8_t byte, PvCodePageIndex codePage);
bool pvIsCodePageSupported(PvCodePageIndex codePage);

/// The character's code, if the code page or, failing that, the system's code page holds it.
std::optional<PvCharCode> pvUnicodeToCodePage(char16_t character, PvCodePageIndex codePage);

/// As pvUnicodeToCodePage, but only a code that reads back as `character` in this very code page.
std::optional<PvCharCode> pvUnicodeToExactCodePage(char16_t character, PvCodePageIndex codePage);

/// The character's code in any common code page that holds it: a last resort for fonts that are not Unicode.
std::optional<PvCharCode> pvUnicodeToLinkedCodePage(char16_t character, PvCodePageIndex codePage);

/// A single byte that the code page leaves unassigned may give the character 0.
std::optional<char16_t> pvCodePageToUnicode(PvCharCode code, PvCodePageIndex codePage);

/// Decodes up to the first 0 byte and resolves the \U+XXXX and \M+nXXXX escapes. Never fails on content.
PvString pvNarrowToWide(PvCodePageIndex codePage, std::string_view bytes);

/// Encodes up to the first 0 character; what the code page cannot hold becomes a \U+XXXX escape.
std::string pvWideToNarrow(PvCodePageIndex codePage, PvStringView text);

/// Encodes a text of the code page `source` for a font of the code page `target`. If the two differ, what a
/// double-byte target holds becomes \M+nXXXX escapes, and for a single-byte target all but ASCII becomes \U+XXXX.
std::string pvConvertToCodePage(PvStringView text, PvCodePageIndex source, PvCodePageIndex target);

/// Decodes up to the first 0 byte. A byte that is no part of a sequence stands for the character of its value.
PvString pvUtf8ToWide(std::string_view bytes);
/// How many bytes at the end start a character whose further bytes are missing, as in a piece of a text that a writer
/// cut within a character; 0 where the last character is whole.
std::size_t pvUtf8UnfinishedLength(std::string_view bytes);
/// The same for text of a code page: a lead byte that ends the bytes, which only a double-byte code page has.
std::size_t pvNarrowUnfinishedLength(PvCodePageIndex codePage, std::string_view bytes);

/// Encodes up to the first 0 character.
std::string pvWideToUtf8(PvStringView text);

/// Whether the text has neither escapes nor double-byte characters, so that it may be cut anywhere.
bool pvIsPlainNarrowText(std::string_view text, PvCodePageIndex codePage);
