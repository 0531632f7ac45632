#include "platform/PvPlatformUnicode.h"

#include <algorithm>
#include <bit>
#include <optional>

#include <locale.h>
#include <wctype.h>

namespace {

constexpr char32_t kFirstNonAscii = 0x80;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCharacter = 0x10FFFF;

constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;
constexpr int kSurrogateBits = 10;
constexpr char32_t kSurrogateMask = 0x3FF;

constexpr unsigned kTrailTag = 0x80;
constexpr int kTrailBits = 6;
constexpr unsigned kTrailMask = 0x3F;
constexpr std::size_t kLongestSequence = 4;
/// By the length of a sequence: the first character that needs it, and the tag of its lead byte.
constexpr char32_t kFirstOfLength[] = {0, 0, kFirstNonAscii, 0x800, kFirstSupplementary};
constexpr unsigned kLeadTag[] = {0, 0, 0xC0, 0xE0, 0xF0};

struct Sequence {
    char32_t character;
    std::size_t length;
};

std::optional<Sequence> multiByteSequence(std::string_view bytes)
{
    const auto lead = static_cast<unsigned char>(bytes.front());
    const std::size_t length = std::countl_one(lead);
    if (length < 2 || length > kLongestSequence || length > bytes.size())
        return std::nullopt;

    char32_t character = lead & ~kLeadTag[length];
    for (const unsigned char trail : bytes.substr(1, length - 1)) {
        if ((trail & ~kTrailMask) != kTrailTag)
            return std::nullopt;
        character = character << kTrailBits | (trail & kTrailMask);
    }
    if (character < kFirstOfLength[length] || character > kLastCharacter)
        return std::nullopt;
    return Sequence{character, length};
}

void appendUtf8(std::string& bytes, char32_t character)
{
    std::size_t length = kLongestSequence;
    while (character < kFirstOfLength[length])
        --length;

    int shift = static_cast<int>(length - 1) * kTrailBits;
    bytes += static_cast<char>(kLeadTag[length] | character >> shift);
    while ((shift -= kTrailBits) >= 0)
        bytes += static_cast<char>(kTrailTag | (character >> shift & kTrailMask));
}

/// The C0 controls, delete and the C1 controls: a terminal takes any of them as the start of a command.
bool isControl(char32_t character)
{
    constexpr char32_t kFirstPrintable = 0x20;
    constexpr char32_t kDelete = 0x7F;
    constexpr char32_t kLastC1 = 0x9F;
    return character < kFirstPrintable || (character >= kDelete && character <= kLastC1);
}

void appendHex(std::string& text, std::string_view prefix, unsigned value, int digits)
{
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    constexpr int kBitsPerDigit = 4;
    text += prefix;
    for (int shift = (digits - 1) * kBitsPerDigit; shift >= 0; shift -= kBitsPerDigit)
        text += kHexDigits[value >> shift & 0xF];
}

bool isSurrogate(char32_t unit, char32_t half)
{
    return (unit & ~kSurrogateMask) == half;
}

/// The reader takes a surrogate written as three bytes, as some exporters write each half of a pair, but it is no
/// UTF-8, and a terminal shows no character for it.
bool isUtf8(const Sequence& sequence)
{
    return !isSurrogate(sequence.character, kHighSurrogates) && !isSurrogate(sequence.character, kLowSurrogates);
}

/// A locale object of our own, which no setlocale elsewhere can change. Without "C.UTF-8", only ASCII has case.
locale_t unicodeLocale()
{
    static const locale_t locale = [] {
        const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return unicode ? unicode : newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return locale;
}

/// Keeps the dotless i, the long s and their like from becoming ASCII letters, which would make distinct names equal.
char16_t mappedWithinScript(char16_t character, char32_t mapped)
{
    const bool entersAscii = character >= kFirstNonAscii && mapped < kFirstNonAscii;
    return entersAscii || mapped >= kFirstSupplementary ? character : static_cast<char16_t>(mapped);
}

} // namespace

std::u16string pvUtf16FromUtf8(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        // ASCII stands for itself, and most texts are nothing else: a run of it is appended at once.
        const auto beyondAscii =
            std::ranges::find_if(bytes, [](char byte) { return static_cast<unsigned char>(byte) >= kFirstNonAscii; });
        text.append(bytes.begin(), beyondAscii);
        bytes.remove_prefix(static_cast<std::size_t>(beyondAscii - bytes.begin()));
        if (bytes.empty())
            break;
        const Sequence single{static_cast<unsigned char>(bytes.front()), 1};
        const Sequence sequence = multiByteSequence(bytes).value_or(single);
        pvAppendUtf16(text, sequence.character);
        bytes.remove_prefix(sequence.length);
    }
    return text;
}

std::string pvUtf8FromUtf16(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t character = text[i];
        if (isSurrogate(character, kHighSurrogates) && i + 1 < text.size() &&
            isSurrogate(text[i + 1], kLowSurrogates)) {
            const char32_t high = character & kSurrogateMask;
            const char32_t low = text[++i] & kSurrogateMask;
            character = kFirstSupplementary + (high << kSurrogateBits | low);
        }
        appendUtf8(bytes, character);
    }
    return bytes;
}

/// The low surrogates that stand for the bytes of a name beyond ASCII that are no part of UTF-8, by their number.
constexpr char32_t kEscapedBytes = kLowSurrogates + kFirstNonAscii;

std::u16string pvTextOfNativeName(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto lead = static_cast<unsigned char>(bytes.front());
        const std::optional<Sequence> sequence = lead < kFirstNonAscii ? Sequence{lead, 1} : multiByteSequence(bytes);
        if (sequence && isUtf8(*sequence)) {
            pvAppendUtf16(text, sequence->character);
            bytes.remove_prefix(sequence->length);
        } else {
            text += static_cast<char16_t>(kEscapedBytes + lead - kFirstNonAscii);
            bytes.remove_prefix(1);
        }
    }
    return text;
}

std::string pvNativeName(std::u16string_view text)
{
    constexpr char32_t kLastEscapedByte = kEscapedBytes + 0x7F;
    std::string bytes;
    bytes.reserve(text.size());
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        const bool isPair =
            isSurrogate(text[i], kHighSurrogates) && i + 1 < text.size() && isSurrogate(text[i + 1], kLowSurrogates);
        if (isPair) {
            i += 2;
        } else if (text[i] >= kEscapedBytes && text[i] <= kLastEscapedByte) {
            bytes += pvUtf8FromUtf16(text.substr(run, i - run));
            bytes += static_cast<char>(text[i] - kEscapedBytes + kFirstNonAscii);
            run = ++i;
        } else {
            ++i;
        }
    }
    return bytes += pvUtf8FromUtf16(text.substr(run));
}

std::string pvTerminalText(std::string_view bytes)
{
    constexpr int kByteDigits = 2;
    constexpr int kCharacterDigits = 4;
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto lead = static_cast<unsigned char>(bytes.front());
        const std::optional<Sequence> sequence = lead < kFirstNonAscii ? Sequence{lead, 1} : multiByteSequence(bytes);
        if (!sequence || !isUtf8(*sequence)) {
            appendHex(text, "\\x", lead, kByteDigits);
            bytes.remove_prefix(1);
            continue;
        }
        if (sequence->character == '\n' || sequence->character == '\t' || !isControl(sequence->character))
            text += bytes.substr(0, sequence->length);
        else if (sequence->length == 1)
            appendHex(text, "\\x", lead, kByteDigits);
        else
            appendHex(text, "\\u", static_cast<unsigned>(sequence->character), kCharacterDigits);
        bytes.remove_prefix(sequence->length);
    }
    return text;
}

void pvAppendUtf16(std::u16string& text, char32_t character)
{
    if (character < kFirstSupplementary) {
        text += static_cast<char16_t>(character);
        return;
    }
    const char32_t offset = character - kFirstSupplementary;
    text += static_cast<char16_t>(kHighSurrogates | offset >> kSurrogateBits);
    text += static_cast<char16_t>(kLowSurrogates | (offset & kSurrogateMask));
}

char16_t pvUnicodeUpper(char16_t character)
{
    return mappedWithinScript(character, towupper_l(character, unicodeLocale()));
}

char16_t pvUnicodeLower(char16_t character)
{
    return mappedWithinScript(character, towlower_l(character, unicodeLocale()));
}
