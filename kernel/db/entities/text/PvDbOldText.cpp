#include "kernel/db/entities/text/PvDbOldText.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>

namespace {

/// Font switches and character escapes: a text with any of them was written knowing its fonts.
constexpr PvStringView kKnowingCodes[] = {u"\\f", u"\\F", u"\\U+", u"\\M+"};

bool namesItsCharacters(PvStringView text)
{
    return std::ranges::any_of(kKnowingCodes,
                               [text](PvStringView code) { return text.find(code) != PvStringView::npos; });
}

/// A TrueType font reads its character set's code page, a shape font its big font's; `Undefined` when unknown.
PvCodePageIndex fontCodePage(const PvDbTextStyleTableRecord& style)
{
    if (!style.font().typeface.isEmpty())
        return pvCodePageFromCharset(style.font().charset());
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

} // namespace

PvString pvDbAnsiToMText(const PvString& text, const PvDbDatabase& database, PvDbObjectId textStyleId)
{
    if (text.isEmpty() || namesItsCharacters(text))
        return text;
    const auto style = openStyle(database, textStyleId);
    if (!style)
        return text;
    const PvCodePageIndex drawing = database.header().getDWGCODEPAGE();
    const PvCodePageIndex font = fontCodePage(*style);
    if (font == PvCodePageIndex::Undefined || pvResolveCodePageAlias(font) == pvResolveCodePageAlias(drawing))
        return text;
    return pvNarrowToWide(font, pvWideToNarrow(drawing, text));
}
