#include "kernel/runtime/text/PvCodePage.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvCodePageTables.h"
#include "kernel/runtime/text/PvTextEscapes.h"
#include "platform/PvPlatformCodePage.h"
#include "platform/PvPlatformUnicode.h"

#include <algorithm>
#include <array>

namespace {

using enum PvCodePageIndex;

constexpr int kThreadAnsi = 3;
constexpr char16_t kFirstNonAscii = 0x80;
constexpr PvCharCode kLastSingleByte = 0xFF;

struct ByteRange {
    std::uint8_t first;
    std::uint8_t last;
};

constexpr ByteRange kShiftJisLeads[] = {{0x81, 0x9F}, {0xE0, 0xFC}};
constexpr ByteRange kJohabLeads[] = {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}};
constexpr ByteRange kUpperHalfLeads[] = {{0x81, 0xFE}};

struct CodePage {
    PvStringView name;
    int windowsNumber = kThreadAnsi;
    std::span<const ByteRange> leadBytes = {};
    PvCodePageIndex aliasOf = Undefined;
};

/// In the order of PvCodePageIndex.
constexpr CodePage kCodePages[] = {
    {u"undefined"},
    {u"ascii"},
    {u"iso8859-1", 28591},
    {u"iso8859-2", 28592},
    {u"iso8859-3", 28593},
    {u"iso8859-4", 28594},
    {u"iso8859-5", 28595},
    {u"iso8859-6", 28596},
    {u"iso8859-7", 28597},
    {u"iso8859-8", 28598},
    {u"iso8859-9", 28599},
    {u"dos437", 437},
    {u"dos850", 850},
    {u"dos852", 852},
    {u"dos855", 855},
    {u"dos857", 857},
    {u"dos860", 860},
    {u"dos861", 861},
    {u"dos863", 863},
    {u"dos864", 864},
    {u"dos865", 865},
    {u"dos869", 869},
    {.name = u"dos932", .aliasOf = Ansi932},
    {u"mac-roman", 10000},
    {.name = u"big5", .aliasOf = Ansi950},
    {.name = u"ksc5601", .aliasOf = Ansi949},
    {.name = u"johab", .aliasOf = Ansi1361},
    {u"dos866", 866},
    {u"ansi_1250", 1250},
    {u"ansi_1251", 1251},
    {u"ansi_1252", 1252},
    {.name = u"gb2312", .aliasOf = Ansi936},
    {u"ansi_1253", 1253},
    {u"ansi_1254", 1254},
    {u"ansi_1255", 1255},
    {u"ansi_1256", 1256},
    {u"ansi_1257", 1257},
    {u"ansi_874", 874},
    {u"ansi_932", 932, kShiftJisLeads},
    {u"ansi_936", 936, kUpperHalfLeads},
    {u"ansi_949", 949, kUpperHalfLeads},
    {u"ansi_950", 950, kUpperHalfLeads},
    {u"ansi_1361", 1361, kJohabLeads},
    {u"ansi_1200"},
    {u"ansi_1258", 1258},
    {u"cnt"},
};
constexpr std::size_t kCodePageCount = std::size(kCodePages);
static_assert(kCodePageCount == static_cast<std::size_t>(Current) + 1);

std::size_t numberOf(PvCodePageIndex codePage)
{
    return static_cast<std::size_t>(codePage);
}

/// The code page that does the converting for any number that a file may hold.
PvCodePageIndex effective(PvCodePageIndex codePage)
{
    return numberOf(codePage) >= numberOf(Current) ? Undefined : pvResolveCodePageAlias(codePage);
}

const CodePage& recordOf(PvCodePageIndex codePage)
{
    return kCodePages[numberOf(effective(codePage))];
}

/// Opened on first use, since each converter loads a module of the system.
template <std::size_t number>
const PvPlatformCodePage& openConverter()
{
    constexpr int windowsNumber = kCodePages[number].windowsNumber;
    static const PvPlatformCodePage converter(windowsNumber == kThreadAnsi ? PvPlatformCodePage::kAnsi : windowsNumber);
    return converter;
}

template <std::size_t... numbers>
constexpr auto converterOpeners(std::index_sequence<numbers...>)
{
    return std::array{&openConverter<numbers>...};
}

const PvPlatformCodePage& converterOf(PvCodePageIndex codePage)
{
    static constexpr auto openers = converterOpeners(std::make_index_sequence<kCodePageCount>());
    return openers[numberOf(effective(codePage))]();
}

bool lacksBuiltInCharacters(PvCodePageIndex codePage)
{
    return codePage == Ansi936 || codePage == Ansi949 || codePage == Ansi950;
}

template <class Text>
Text upToZero(Text text)
{
    return text.substr(0, text.find(typename Text::value_type{}));
}

void appendCode(std::string& bytes, PvCharCode code)
{
    if (code > kLastSingleByte)
        bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code);
}

void appendAscii(std::u16string& text, std::string_view ascii)
{
    text.append(ascii.begin(), ascii.end());
}

void appendEncoded(std::string& bytes, char16_t character, PvCodePageIndex codePage)
{
    // Every code page spells ASCII as itself, and no lead byte is 0: most characters of a drawing's texts need no
    // look at its tables.
    if (character < kFirstNonAscii) {
        bytes += static_cast<char>(character);
        return;
    }
    if (const auto code = pvUnicodeToExactCodePage(character, codePage))
        appendCode(bytes, *code);
    else
        bytes += pvFormatUnicodeEscape(character);
}

/// Decodes what begins with a backslash, and returns the number of bytes used.
std::size_t decodeBackslash(std::string_view bytes, std::u16string& text)
{
    if (const auto escaped = pvParseEscapedCharacter(bytes)) {
        pvAppendUtf16(text, escaped->character);
        return escaped->length;
    }
    if (const auto escape = pvParseCodePageEscape(bytes)) {
        if (const auto character = pvCodePageToUnicode(escape->code, escape->codePage))
            text += *character;
        else
            appendAscii(text, bytes.substr(0, kCodePageEscapeLength));
        return kCodePageEscapeLength;
    }
    text += u'\\';
    return 1;
}

/// Decodes the character that begins with a byte beyond ASCII, and returns the number of bytes used.
std::size_t decodeHighByte(std::string_view bytes, PvCodePageIndex codePage, std::u16string& text)
{
    const auto byte = static_cast<std::uint8_t>(bytes[0]);
    const bool isLead = pvIsLeadByte(byte, codePage);
    const bool isPair = isLead && bytes.size() > 1;
    const auto code = static_cast<PvCharCode>(isPair ? byte << 8 | static_cast<std::uint8_t>(bytes[1]) : byte);

    const char16_t character = pvCodePageToUnicode(code, isLead && !isPair ? Ascii : codePage).value_or(0);
    if (character != 0 && character != u'?')
        text += character;
    else if (isPair)
        appendAscii(text, pvFormatCodePageEscape(code, codePage));
    else
        text += code;
    return isPair ? 2 : 1;
}

} // namespace

PvString pvCodePageName(PvCodePageIndex codePage)
{
    if (numberOf(codePage) >= kCodePageCount)
        throw PvError(PvResult::InvalidInput);
    return kCodePages[numberOf(codePage)].name;
}

PvCodePageIndex pvCodePageFromName(PvStringView name)
{
    for (std::size_t number = 0; number < kCodePageCount; ++number)
        if (pvEqualsNoCase(kCodePages[number].name, name))
            return static_cast<PvCodePageIndex>(number);
    return Undefined;
}

PvCodePageIndex pvResolveCodePageAlias(PvCodePageIndex codePage)
{
    const PvCodePageIndex target =
        numberOf(codePage) < kCodePageCount ? kCodePages[numberOf(codePage)].aliasOf : Undefined;
    return target == Undefined ? codePage : target;
}

int pvWindowsCodePage(PvCodePageIndex codePage)
{
    return recordOf(codePage).windowsNumber;
}

PvCodePageIndex pvCodePageFromCharset(std::uint16_t charset)
{
    static constexpr std::pair<std::uint16_t, PvCodePageIndex> charsets[] = {
        {0, Ansi1252},   {2, Ansi1252},   {128, Ansi932},  {129, Ansi949},  {134, Ansi936},
        {136, Ansi950},  {161, Ansi1253}, {162, Ansi1254}, {177, Ansi1255}, {178, Ansi1256},
        {186, Ansi1257}, {204, Ansi1251}, {222, Ansi874},  {238, Ansi1250},
    };
    for (const auto& [number, codePage] : charsets)
        if (number == charset)
            return codePage;
    return Undefined;
}

PvCodePageIndex pvBigFontCodePage(PvStringView fileName)
{
    static constexpr std::pair<PvStringView, PvCodePageIndex> bigFonts[] = {
        {u"@extfont2.shx", Ansi932}, {u"bigfont.shx", Ansi932}, {u"chineset.shx", Ansi950}, {u"extfont.shx", Ansi932},
        {u"extfont2.shx", Ansi932},  {u"gbcbig.shx", Ansi936},  {u"whgdtxt.shx", Ansi949},  {u"whgtxt.shx", Ansi949},
        {u"whtgtxt.shx", Ansi949},   {u"whtmtxt.shx", Ansi949},
    };
    PvString name = fileName.substr(fileName.find_last_of(u"\\/") + 1);
    if (!name.contains(u'.'))
        name += u".shx";
    for (const auto& [font, codePage] : bigFonts)
        if (name.equalsNoCase(font))
            return codePage;
    return Undefined;
}

bool pvIsDoubleByteCodePage(PvCodePageIndex codePage)
{
    return !recordOf(codePage).leadBytes.empty();
}

bool pvIsLeadByte(std::uint8_t byte, PvCodePageIndex codePage)
{
    return std::ranges::any_of(recordOf(codePage).leadBytes,
                               [byte](ByteRange range) { return range.first <= byte && byte <= range.last; });
}

bool pvIsCodePageSupported(PvCodePageIndex codePage)
{
    codePage = effective(codePage);
    const bool needsPlatform = codePage == Ansi932 || lacksBuiltInCharacters(codePage);
    return !needsPlatform || converterOf(codePage).isAvailable();
}

std::optional<PvCharCode> pvUnicodeToCodePage(char16_t character, PvCodePageIndex codePage)
{
    if (character < kFirstNonAscii)
        return character;
    for (const PvCodePageIndex candidate : {codePage, Current}) {
        const PvPlatformCodePage& converter = converterOf(candidate);
        if (const auto code = converter.encode(character)) {
            if (converter.decode(*code) == character)
                return code;
            break;
        }
    }
    const std::size_t position = pvBuiltInUpperHalf(effective(codePage)).find(character);
    if (position == PvStringView::npos)
        return std::nullopt;
    return static_cast<PvCharCode>(kFirstNonAscii + position);
}

std::optional<PvCharCode> pvUnicodeToExactCodePage(char16_t character, PvCodePageIndex codePage)
{
    const auto code = pvUnicodeToCodePage(character, codePage);
    return code && pvCodePageToUnicode(*code, codePage) == character ? code : std::nullopt;
}

std::optional<PvCharCode> pvUnicodeToLinkedCodePage(char16_t character, PvCodePageIndex codePage)
{
    for (const PvCodePageIndex linked : {Ansi1252, Ansi1250, Ansi1251, Ansi1253, Ansi1254, Ansi1255, Ansi1256, Ansi1257,
                                         Ansi1258, Ansi874, Ansi932, Ansi936, Ansi949, Ansi950, Ansi1361})
        if (const auto code = converterOf(linked).encode(character))
            return code;
    return pvUnicodeToCodePage(character, codePage);
}

std::optional<char16_t> pvCodePageToUnicode(PvCharCode code, PvCodePageIndex codePage)
{
    codePage = effective(codePage);
    const PvCharCode bytes = pvIsLeadByte(code >> 8, codePage) ? code : code & kLastSingleByte;
    if (bytes < kFirstNonAscii)
        return bytes;
    if (const auto character = converterOf(codePage).decode(bytes))
        return character;
    if (lacksBuiltInCharacters(codePage) || code > kLastSingleByte)
        return std::nullopt;
    const PvStringView table = pvBuiltInUpperHalf(codePage);
    return table.empty() ? u'\0' : table[code - kFirstNonAscii];
}

PvString pvNarrowToWide(PvCodePageIndex codePage, std::string_view bytes)
{
    bytes = upToZero(bytes);
    std::u16string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '\\')
            i += decodeBackslash(bytes.substr(i), text);
        else if (static_cast<std::uint8_t>(bytes[i]) >= kFirstNonAscii)
            i += decodeHighByte(bytes.substr(i), codePage, text);
        else
            text += static_cast<char16_t>(bytes[i++]);
    }
    return text;
}

std::string pvWideToNarrow(PvCodePageIndex codePage, PvStringView text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const char16_t character : upToZero(text))
        appendEncoded(bytes, character, codePage);
    return bytes;
}

std::string pvConvertToCodePage(PvStringView text, PvCodePageIndex source, PvCodePageIndex target)
{
    if (pvResolveCodePageAlias(source) == pvResolveCodePageAlias(target))
        return pvWideToNarrow(source, text);

    constexpr char16_t deleteCharacter = 0x7F;
    std::string bytes;
    for (const char16_t character : upToZero(text)) {
        if (character < deleteCharacter)
            bytes += static_cast<char>(character);
        else if (!pvIsDoubleByteCodePage(target))
            bytes += pvFormatUnicodeEscape(character);
        else if (const auto code = pvUnicodeToExactCodePage(character, target))
            bytes += pvFormatCodePageEscape(*code, target);
        else
            appendEncoded(bytes, character, source);
    }
    return bytes;
}

PvString pvUtf8ToWide(std::string_view bytes)
{
    return PvString::fromUtf8(upToZero(bytes));
}

std::size_t pvUtf8UnfinishedLength(std::string_view bytes)
{
    constexpr std::size_t kLongestSequence = 4;
    const auto byteAt = [bytes](std::size_t fromEnd) {
        return static_cast<std::uint8_t>(bytes[bytes.size() - 1 - fromEnd]);
    };
    std::size_t following = 0;
    while (following < bytes.size() && following < kLongestSequence - 1 && (byteAt(following) & 0xC0) == 0x80)
        ++following;
    if (following == bytes.size())
        return 0;
    const std::uint8_t lead = byteAt(following);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > following + 1 ? following + 1 : 0;
}

std::size_t pvNarrowUnfinishedLength(PvCodePageIndex codePage, std::string_view bytes)
{
    if (!pvIsDoubleByteCodePage(codePage))
        return 0;
    // A trail byte may have the value of a lead byte: only reading from the start tells them apart.
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (!pvIsLeadByte(static_cast<std::uint8_t>(bytes[at]), codePage))
            ++at;
        else if (at + 1 == bytes.size())
            return 1;
        else
            at += 2;
    }
    return 0;
}

std::string pvWideToUtf8(PvStringView text)
{
    return PvString(upToZero(text)).toUtf8();
}

bool pvIsPlainNarrowText(std::string_view text, PvCodePageIndex codePage)
{
    return !pvIsDoubleByteCodePage(codePage) && text.find('\\') == std::string_view::npos;
}
