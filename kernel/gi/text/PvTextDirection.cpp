#include "kernel/gi/text/PvTextDirection.h"

#include <algorithm>
#include <optional>
#include <span>

namespace {

/// What a character does for the way a text reads.
enum class Kind : std::uint8_t { LeftToRight, RightToLeft, Number, Neutral };

struct Range {
    char32_t first, last;
};

/// Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic and their presentation forms, and the right-to-left
/// scripts beyond the first plane.
constexpr Range kRightToLeft[] = {
    {0x0590, 0x08FF}, {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFF}, {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF},
};
/// Characters that a font must set in context: the scripts whose letters combine into clusters (those of India,
/// Tibet and south-east Asia, of the Philippines and Indonesia, and the Brahmic scripts beyond the first plane),
/// Hangul's conjoining letters, Mongolian, which joins, and the marks that sit on the letter before them (accents,
/// symbols' marks, half marks), with the selectors of variants and the joiners.
constexpr Range kCombining[] = {
    {0x0300, 0x036F}, {0x0900, 0x0DFF}, {0x0E00, 0x0FFF}, {0x1000, 0x109F}, {0x1100, 0x11FF},   {0x1700, 0x18AF},
    {0x1900, 0x1C4F}, {0x1DC0, 0x1DFF}, {0x200C, 0x200D}, {0x20D0, 0x20FF}, {0xA800, 0xAAFF},   {0xABC0, 0xABFF},
    {0xA960, 0xA97F}, {0xD7B0, 0xD7FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x11000, 0x11FFF}, {0xE0100, 0xE01EF},
};
/// Digits, western and Arabic-Indic.
constexpr Range kDigits[] = {{U'0', U'9'}, {0x0660, 0x0669}, {0x06F0, 0x06F9}};
/// Signs that join the digits on either side of them into one number: a sign or a separator of its parts.
constexpr std::u32string_view kSignsWithinNumbers = U"+-\u2212,.:/\u00A0\u066B\u066C";
/// Signs that belong to the number that they stand beside: currencies, percentages, degrees and the like.
constexpr std::u32string_view kSignsBesideNumbers =
    U"#$%\u00A2\u00A3\u00A4\u00A5\u00B0\u00B1\u066A\u2030\u2031\u2032\u2033\u2034\u20AC\u20AA";

bool inAny(char32_t c, std::span<const Range> ranges)
{
    return std::ranges::any_of(ranges, [c](const Range& r) { return c >= r.first && c <= r.last; });
}

Kind kindOf(char32_t c)
{
    if (inAny(c, kDigits))
        return Kind::Number;
    if (inAny(c, kRightToLeft))
        return Kind::RightToLeft;
    const bool isLatinLetter = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    // Below the Latin-1 letters only the ASCII letters read a way; past them, every character that is not a sign.
    if (isLatinLetter ||
        (c >= 0x00C0 && c != 0x00D7 && c != 0x00F7 && !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F)))
        return Kind::LeftToRight;
    return Kind::Neutral;
}

/// The embedding level of each character: even reads left to right, odd right to left. The line itself reads left
/// to right, as the system lays out a line of TrueType text whose reading order the drawing cannot set.
PvArray<int> levelsOf(std::u32string_view text)
{
    PvArray<Kind> kinds;
    kinds.reserve(text.size());
    for (const char32_t c : text)
        kinds.push_back(kindOf(c));

    // A single sign between two digits, and signs that stand beside a number, are part of the number.
    for (std::size_t i = 1; i + 1 < kinds.size(); ++i) {
        if (kinds[i] == Kind::Neutral && kinds[i - 1] == Kind::Number && kinds[i + 1] == Kind::Number &&
            kSignsWithinNumbers.find(text[i]) != std::u32string_view::npos)
            kinds[i] = Kind::Number;
    }
    const auto isBesideNumbers = [&](std::size_t i) {
        return kinds[i] == Kind::Neutral && kSignsBesideNumbers.find(text[i]) != std::u32string_view::npos;
    };
    for (std::size_t i = 0; i < kinds.size();) {
        std::size_t end = i;
        while (end < kinds.size() && isBesideNumbers(end))
            ++end;
        if (end > i && ((i > 0 && kinds[i - 1] == Kind::Number) || (end < kinds.size() && kinds[end] == Kind::Number)))
            std::fill(kinds.begin() + static_cast<std::ptrdiff_t>(i), kinds.begin() + static_cast<std::ptrdiff_t>(end),
                      Kind::Number);
        i = std::max(end, i + 1);
    }

    // A number after left-to-right text, or at the start of the line, is part of it.
    Kind lastStrong = Kind::LeftToRight;
    for (Kind& kind : kinds) {
        if (kind == Kind::LeftToRight || kind == Kind::RightToLeft)
            lastStrong = kind;
        else if (kind == Kind::Number && lastStrong == Kind::LeftToRight)
            kind = Kind::LeftToRight;
    }
    // Signs between two runs of one way read that way, and otherwise the line's; numbers count as right to left here.
    const auto wayOf = [](Kind k) { return k == Kind::Number ? Kind::RightToLeft : k; };
    for (std::size_t i = 0; i < kinds.size();) {
        if (kinds[i] != Kind::Neutral) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < kinds.size() && kinds[end] == Kind::Neutral)
            ++end;
        const Kind before = i == 0 ? Kind::LeftToRight : wayOf(kinds[i - 1]);
        const Kind after = end == kinds.size() ? Kind::LeftToRight : wayOf(kinds[end]);
        std::fill(kinds.begin() + static_cast<std::ptrdiff_t>(i), kinds.begin() + static_cast<std::ptrdiff_t>(end),
                  before == after ? before : Kind::LeftToRight);
        i = end;
    }

    PvArray<int> levels;
    levels.reserve(kinds.size());
    for (const Kind kind : kinds)
        levels.push_back(kind == Kind::RightToLeft ? 1 : kind == Kind::Number ? 2 : 0);
    return levels;
}

} // namespace

bool pvTextNeedsShaping(std::u32string_view text)
{
    return std::ranges::any_of(text, [](char32_t c) { return inAny(c, kRightToLeft) || inAny(c, kCombining); });
}

PvArray<PvTextDirectionRun> pvTextVisualRuns(std::u32string_view text)
{
    const PvArray<int> levels = levelsOf(text);
    struct LevelRun {
        PvTextDirectionRun run;
        int level;
    };
    PvArray<LevelRun> runs;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i + 1;
        while (end < text.size() && levels[end] == levels[i])
            ++end;
        runs.push_back({{i, end, levels[i] % 2 == 1}, levels[i]});
        i = end;
    }
    // From the highest level down to the lowest odd one, every stretch of runs at that level or above turns round.
    const int highest = runs.empty() ? 0 : std::ranges::max(runs, {}, &LevelRun::level).level;
    const int lowestOdd = runs.empty() ? 1 : std::ranges::min(runs, {}, &LevelRun::level).level | 1;
    for (int level = highest; level >= lowestOdd; --level) {
        for (std::size_t i = 0; i < runs.size();) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < runs.size() && runs[end].level >= level)
                ++end;
            std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                         runs.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
    PvArray<PvTextDirectionRun> visual;
    visual.reserve(runs.size());
    for (const LevelRun& run : runs)
        visual.push_back(run.run);
    return visual;
}
