#include "kernel/db/entities/text/PvDbOldText.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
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
