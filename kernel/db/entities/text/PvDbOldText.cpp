#include "kernel/db/entities/text/PvDbOldText.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

/// Font switches and character escapes: a text with any of them was written knowing its fonts.
constexpr PvStringView kKnowingCodes[] = {u"\\f", u"\\F", u"\\U+", u"\\M+"};

bool namesItsCharacters(PvStringView text)
{
    return std::ranges::any_of(kKnowingCodes,
                               [text](PvStringView code) { return text.find(code) != PvStringView::npos; });
}

/// Which of a style's fonts may read the bytes of a text in a code page of their own.
enum class ReadingFonts { TrueTypeOrBigFont, BigFontOnly };

/// A TrueType font reads its character set's code page, a shape font its big font's; `Undefined` when unknown.
PvCodePageIndex fontCodePage(const PvDbTextStyleTableRecord& style, ReadingFonts fonts)
{
    if (!style.font().typeface.isEmpty())
        return fonts == ReadingFonts::BigFontOnly ? PvCodePageIndex::Undefined
                                                  : pvCodePageFromCharset(style.font().charset());
    if (!style.bigFontFileName().isEmpty())
        return pvBigFontCodePage(style.bigFontFileName());
    return PvCodePageIndex::Undefined;
}

PvSmartPtr<PvDbTextStyleTableRecord> openStyle(const PvDbDatabase& database, PvDbObjectId id)
{
    if (const auto style = id.openObject<PvDbTextStyleTableRecord>())
        return style;
    return database.getTextStyleStandardId().openObject<PvDbTextStyleTableRecord>();
}

/// The code page in which the style's font reads the bytes of the text, when that is not the drawing's.
std::optional<PvCodePageIndex> fontCodePageApart(PvStringView text, const PvDbDatabase& database,
                                                 PvDbObjectId textStyleId,
                                                 ReadingFonts fonts = ReadingFonts::TrueTypeOrBigFont)
{
    if (text.empty() || namesItsCharacters(text))
        return std::nullopt;
    const auto style = openStyle(database, textStyleId);
    if (!style)
        return std::nullopt;
    const PvCodePageIndex font = fontCodePage(*style, fonts);
    const PvCodePageIndex drawing = database.header().getDWGCODEPAGE();
    if (font == PvCodePageIndex::Undefined || pvResolveCodePageAlias(font) == pvResolveCodePageAlias(drawing))
        return std::nullopt;
    return font;
}

} // namespace

namespace {

PvString readInCodePage(const PvString& text, const PvDbDatabase& database, std::optional<PvCodePageIndex> font)
{
    if (!font)
        return text;
    return pvNarrowToWide(*font, pvWideToNarrow(database.header().getDWGCODEPAGE(), text));
}

} // namespace

PvString pvDbAnsiToMText(const PvString& text, const PvDbDatabase& database, PvDbObjectId textStyleId)
{
    return readInCodePage(text, database, fontCodePageApart(text, database, textStyleId));
}

namespace {

bool isFontCode(std::string_view bytes, std::size_t at)
{
    return bytes[at] == '\\' && at + 1 < bytes.size() && (bytes[at + 1] == 'f' || bytes[at + 1] == 'F');
}

bool hasFontCode(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (isFontCode(bytes, at))
            return true;
    }
    return false;
}

/// The code page of the "|c" character set of the font code at `at` ("\fArial|b0|i0|c128|p34;"); the drawing's
/// when the code names none that is known.
PvCodePageIndex fontCodeCodePage(std::string_view bytes, std::size_t at, PvCodePageIndex drawing)
{
    const std::string_view code = bytes.substr(at, bytes.find(';', at) - at);
    const std::size_t charset = code.find("|c");
    if (charset == std::string_view::npos)
        return drawing;
    unsigned number = 0;
    const char* const first = code.data() + charset + 2;
    if (std::from_chars(first, code.data() + code.size(), number).ptr == first || number > 0xFFFF)
        return drawing;
    const PvCodePageIndex codePage = pvCodePageFromCharset(static_cast<std::uint16_t>(number));
    return codePage == PvCodePageIndex::Undefined ? drawing : codePage;
}

/// Each font code and the run after it, up to a "}" or the next font code, in the code page of its character set.
PvString readFontRuns(std::string_view bytes, PvCodePageIndex drawing)
{
    std::u16string text;
    PvCodePageIndex codePage = drawing;
    std::size_t runStart = 0;
    const auto endRun = [&](std::size_t at, PvCodePageIndex next) {
        text += std::u16string_view(pvNarrowToWide(codePage, bytes.substr(runStart, at - runStart)));
        runStart = at;
        codePage = next;
    };
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (pvIsLeadByte(byte, codePage) || (byte == '\\' && !isFontCode(bytes, at))) {
            // A character of two bytes, or an escape: its second byte may look like a code.
            at += 2;
        } else if (isFontCode(bytes, at)) {
            endRun(at, fontCodeCodePage(bytes, at, drawing));
            at += 2;
        } else {
            if (byte == '}')
                endRun(at, drawing);
            ++at;
        }
    }
    endRun(bytes.size(), drawing);
    return PvString(std::move(text));
}

} // namespace

PvString pvDbMTextConvertForStyle(const PvString& contents, const PvDbDatabase& database, PvDbObjectId textStyleId)
{
    const PvCodePageIndex drawing = database.header().getDWGCODEPAGE();
    const std::string bytes = pvWideToNarrow(drawing, contents);
    if (hasFontCode(bytes))
        return readFontRuns(bytes, drawing);
    const std::optional<PvCodePageIndex> bigFont =
        fontCodePageApart(contents, database, textStyleId, ReadingFonts::BigFontOnly);
    const bool leadsACharacter = bigFont && std::ranges::any_of(bytes, [&](char byte) {
                                     return pvIsLeadByte(static_cast<std::uint8_t>(byte), *bigFont);
                                 });
    return leadsACharacter ? pvNarrowToWide(*bigFont, bytes) : contents;
}

PvString pvDbAnsiInBigFont(const PvString& text, const PvDbDatabase& database, PvDbObjectId textStyleId)
{
    return readInCodePage(text, database, fontCodePageApart(text, database, textStyleId, ReadingFonts::BigFontOnly));
}

PvAnsiString pvDbMTextToAnsi(PvStringView text, const PvDbDatabase& database, PvDbObjectId textStyleId)
{
    const PvCodePageIndex drawing = database.header().getDWGCODEPAGE();
    PvAnsiString bytes(text, fontCodePageApart(text, database, textStyleId).value_or(drawing));
    bytes.setCodepage(drawing);
    return bytes;
}
