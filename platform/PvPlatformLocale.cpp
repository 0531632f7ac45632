#include "platform/PvPlatformLocale.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace {

/// The first character of a separator, when it is a single byte; the user's separators are ASCII in practice.
char16_t separatorOf(const char* text, char16_t fallback)
{
    if (!text || text[0] == '\0')
        return fallback;
    const auto first = static_cast<unsigned char>(text[0]);
    return first < 0x80 && text[1] == '\0' ? static_cast<char16_t>(first) : fallback;
}

} // namespace

PvPlatformNumberSeparators pvPlatformNumberSeparators()
{
    PvPlatformNumberSeparators separators;
    const locale_t user = newlocale(LC_NUMERIC_MASK, "", nullptr);
    if (!user)
        return separators;
    separators.decimalPoint = separatorOf(nl_langinfo_l(RADIXCHAR, user), u'.');
    separators.thousands = separatorOf(nl_langinfo_l(THOUSEP, user), 0);
    freelocale(user);
    return separators;
}
