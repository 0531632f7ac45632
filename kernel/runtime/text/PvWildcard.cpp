#include "kernel/runtime/text/PvWildcard.h"

#include <algorithm>
#include <string>

namespace {

constexpr char16_t kEscape = u'`';

bool isLetter(char16_t c)
{
    return pvToLowerAscii(c) >= u'a' && pvToLowerAscii(c) <= u'z';
}

char16_t takeFirst(PvStringView& text)
{
    const char16_t first = text.front();
    text.remove_prefix(1);
    return first;
}

bool isAmong(char16_t c, PvStringView members)
{
    for (std::size_t i = 0; i < members.size(); ++i) {
        const bool isRange = members[i] == u'-' && i > 0 && i + 1 < members.size() && members[i - 1] != u'~';
        if (isRange ? pvToLowerAscii(members[i - 1]) <= c && c <= pvToLowerAscii(members[i + 1])
                    : pvToLowerAscii(members[i]) == c)
            return true;
    }
    return false;
}

/// Takes a class, whose "[" is gone already, off the pattern and tests a lowered character against it.
bool takeClass(PvStringView& pattern, char16_t c)
{
    const bool negated = pattern.starts_with(u'~');
    while (pattern.starts_with(u'~'))
        pattern.remove_prefix(1);
    const PvStringView members = pattern.substr(0, pattern.find(u']'));
    pattern.remove_prefix(std::min(members.size() + 1, pattern.size()));
    return isAmong(c, members) != negated;
}

/// Takes one element other than "*" off the pattern and tests a lowered character against it.
bool takeElement(PvStringView& pattern, char16_t c)
{
    switch (const char16_t element = takeFirst(pattern)) {
    case u'?': return true;
    case u'#': return pvIsDigit(c);
    case u'@': return isLetter(c);
    case u'.': return !pvIsDigit(c) && !isLetter(c);
    case u'[': return takeClass(pattern, c);
    case kEscape: return !pattern.empty() && pvToLowerAscii(takeFirst(pattern)) == c;
    default: return pvToLowerAscii(element) == c;
    }
}

/// Every other element takes exactly one character, so only the latest "*" ever needs to take more.
bool matchesWhole(PvStringView text, PvStringView pattern)
{
    bool hasStar = false;
    PvStringView patternAfterStar;
    PvStringView textAfterStar;
    while (!text.empty()) {
        if (pattern.starts_with(u'*')) {
            pattern.remove_prefix(1);
            hasStar = true;
            patternAfterStar = pattern;
            textAfterStar = text;
        } else if (pattern.empty() || !takeElement(pattern, pvToLowerAscii(takeFirst(text)))) {
            if (!hasStar)
                return false;
            textAfterStar.remove_prefix(1);
            text = textAfterStar;
            pattern = patternAfterStar;
        }
    }
    return pattern.find_first_not_of(u'*') == PvStringView::npos;
}

bool matchesAlternative(PvStringView text, PvStringView alternative)
{
    return alternative.starts_with(u'~') ? !matchesWhole(text, alternative.substr(1)) : matchesWhole(text, alternative);
}

} // namespace

bool pvMatchWildcard(PvStringView text, PvStringView pattern)
{
    // Runs of "*" shrink first, so that even an escaped one swallows those that follow it.
    std::u16string reduced(pattern);
    const auto bothStars = [](char16_t a, char16_t b) { return a == u'*' && b == u'*'; };
    reduced.erase(std::unique(reduced.begin(), reduced.end(), bothStars), reduced.end());
    pattern = reduced;

    std::size_t start = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u',' || (i > 0 && pattern[i - 1] == kEscape))
            continue;
        if (matchesAlternative(text, pattern.substr(start, i - start)))
            return true;
        start = i + 1;
    }
    return matchesAlternative(text, pattern.substr(start));
}
