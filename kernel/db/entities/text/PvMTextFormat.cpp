#include "kernel/db/entities/text/PvMTextFormat.h"

#include "kernel/db/entities/text/MTextCharacters.h"
#include "kernel/geometry/PvGeAngles.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

/// Deeper groups than this format as the one around them: a file cannot make the parser's stack grow without end.
constexpr std::size_t kMaxGroupDepth = 64;
/// "\A0;" to "\A2;": bottom, middle, top.
constexpr int kLastVerticalAlignment = 2;
/// "\C0;" is by block, "\C256;" by layer and "\C257;" none; an index beyond them all is by layer too.
constexpr int kLastColorIndex = PvCmEntityColor::kAciNone;
/// "\W" keeps the width factor from a tenth to ten times, and "\T" the tracking from three quarters to four.
constexpr double kNarrowestWidth = 0.1;
constexpr double kWidestWidth = 10.0;
constexpr double kTightestTracking = 0.75;
constexpr double kLoosestTracking = 4.0;

/// Reads a number as the format codes write it, with an optional "x" that makes it relative.
struct Scaled {
    double value = 0.0;
    bool relative = false;
    bool isNumber = false;

    /// The value cut to a whole number as a cast cuts it, if that lies from low to high; none for a value that no
    /// int holds.
    std::optional<int> wholeIn(int low, int high) const
    {
        if (!(value > low - 1.0 && value < high + 1.0))
            return std::nullopt;
        return static_cast<int>(value);
    }
};

/// "%%d", "%%p" and "%%c", in either case, are the degree, plus-minus and diameter signs; no other "%%" is a code in
/// a multiline text, whose characters are drawn as they stand.
constexpr std::size_t kSignCodeLength = 3;

std::optional<char16_t> signOfCode(std::u16string_view text, std::size_t at)
{
    if (at + kSignCodeLength > text.size() || text[at] != u'%' || text[at + 1] != u'%')
        return std::nullopt;
    switch (text[at + 2]) {
    case u'd':
    case u'D': return u'\u00B0';
    case u'p':
    case u'P': return u'\u00B1';
    case u'c':
    case u'C': return u'\u00D8';
    default: return std::nullopt;
    }
}

/// The text with its sign codes made the signs.
PvString withSigns(std::u16string_view text)
{
    std::u16string signed_;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (const std::optional<char16_t> sign = signOfCode(text, at)) {
            signed_.push_back(*sign);
            at += kSignCodeLength - 1;
        } else {
            signed_.push_back(text[at]);
        }
    }
    return PvString(std::u16string_view(signed_));
}

class Parser
{
public:
    Parser(PvStringView text, const PvMTextFormat& base) : m_text(text), m_base(base) { m_stack.push_back(base); }

    PvArray<PvMTextParagraph> run()
    {
        m_paragraphs.emplace_back();
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at++];
            switch (c) {
            case u'\\': escape(); break;
            case u'{': openGroup(); break;
            case u'}': closeGroup(); break;
            case u'\t': endRun(PvMTextRun::Kind::Tab); break;
            case u' ':
                m_pending.push_back(u' ');
                m_pendingEnd = m_at;
                flush();
                break;
            default:
                if (const std::optional<char16_t> sign = signOfCode(m_text, m_at - 1)) {
                    character(*sign);
                    m_at += kSignCodeLength - 1;
                } else {
                    character(c);
                }
                break;
            }
            if (!m_pending.empty())
                m_pendingEnd = m_at;
        }
        flush();
        closeSpan(m_text.size());
        if (m_paragraphs.back().runs.empty() && m_paragraphs.size() > 1)
            m_paragraphs.pop_back();
        return std::move(m_paragraphs);
    }

private:
    PvMTextFormat& format() { return m_stack.back(); }
    bool atEnd() const { return m_at >= m_text.size(); }

    /// The characters that files write without spaces between words: Chinese and Japanese.
    static bool isIdeograph(char16_t c)
    {
        return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x30FF) || c >= 0xFF00;
    }

    /// An ideograph starts a run, which the next character that is not one ends; a no-break space holds the
    /// characters either side of it in one run.
    void character(char16_t c) { take(std::u16string_view(&c, 1), isIdeograph(c)); }

    /// One character, as written in the contents.
    void take(std::u16string_view written, bool isIdeograph)
    {
        const bool heldOn = !m_pending.empty() && m_pending.back() == kNoBreakSpace;
        if (isIdeograph && !heldOn) {
            flush();
            m_pendingIsIdeograph = true;
        } else if (m_pendingIsIdeograph && written != std::u16string_view(&kNoBreakSpace, 1) && !heldOn) {
            flush();
        }
        m_pending += written;
    }

    void flush()
    {
        const bool isIdeograph = std::exchange(m_pendingIsIdeograph, false);
        if (m_pending.empty())
            return;
        PvMTextRun run;
        run.text = PvString(std::u16string_view(m_pending));
        run.format = format();
        run.isIdeograph = isIdeograph;
        push(std::move(run), m_pendingEnd);
        m_pending.clear();
    }

    /// A run takes the contents since the run before, up to `end`.
    void push(PvMTextRun run, std::size_t end)
    {
        run.sourceBegin = m_spanStart;
        run.sourceEnd = std::max(end, m_spanStart);
        m_spanStart = run.sourceEnd;
        m_paragraphs.back().runs.push_back(std::move(run));
    }

    /// The codes after a paragraph's last run, up to `end`, go with it.
    void closeSpan(std::size_t end)
    {
        PvArray<PvMTextRun>& runs = m_paragraphs.back().runs;
        if (!runs.empty() && end > runs.back().sourceEnd)
            runs.back().sourceEnd = end;
    }

    void endRun(PvMTextRun::Kind kind)
    {
        flush();
        PvMTextRun run;
        run.kind = kind;
        run.format = format();
        push(std::move(run), m_at);
    }

    /// "\P" or "\N" ends the paragraph; the code itself stands in no run.
    void newParagraph(bool endsColumn)
    {
        flush();
        constexpr std::size_t kCodeLength = 2;
        closeSpan(m_at - kCodeLength);
        m_spanStart = m_at;
        m_paragraphs.back().endsColumn = endsColumn;
        ParagraphProps props = m_paragraphs.back().props;
        m_paragraphs.emplace_back();
        m_paragraphs.back().props = std::move(props);
    }

    void openGroup()
    {
        flush();
        if (m_stack.size() < kMaxGroupDepth)
            m_stack.push_back(format());
        else
            ++m_overflow;
    }

    void closeGroup()
    {
        flush();
        if (m_overflow > 0)
            --m_overflow;
        else if (m_stack.size() > 1)
            m_stack.pop_back();
    }

    /// The text up to the next ";", which the code takes; all that is left when there is none.
    PvStringView argument()
    {
        const std::size_t end = m_text.find(u';', m_at);
        const std::size_t stop = end == PvStringView::npos ? m_text.size() : end;
        const PvStringView value = m_text.substr(m_at, stop - m_at);
        m_at = end == PvStringView::npos ? m_text.size() : end + 1;
        return value;
    }

    /// The digits that follow a code, and a ";" or "|" that ends them; a number too long for 32 bits keeps its low
    /// bits.
    std::uint32_t digits()
    {
        std::uint32_t value = 0;
        while (!atEnd() && pvIsDigit(m_text[m_at]))
            value = value * 10 + static_cast<std::uint32_t>(m_text[m_at++] - u'0');
        if (!atEnd() && (m_text[m_at] == u';' || m_text[m_at] == u'|'))
            ++m_at;
        return value;
    }

    /// A number that follows a code: a sign, then the characters that numbers are written with, which end at a
    /// second point, "e" or "x" after the first of any of them; its value is the number that they begin with, relative
    /// when they end with "x". A ";" after it is taken with it, which files often leave out; any other character
    /// that ends it is read as text.
    Scaled number()
    {
        std::string narrow;
        if (!atEnd() && (m_text[m_at] == u'+' || m_text[m_at] == u'-'))
            narrow.push_back(static_cast<char>(m_text[m_at++]));
        bool pastPoint = false;
        bool pastExponent = false;
        bool pastTimes = false;
        for (; !atEnd(); ++m_at) {
            const char16_t c = m_text[m_at];
            const bool isPoint = c == u'.';
            const bool isExponent = c == u'e' || c == u'E';
            const bool isTimes = c == u'x' || c == u'X';
            if (!pvIsDigit(c) && c != u'-' && !isPoint && !isExponent && !isTimes)
                break;
            const bool afterMark = pastPoint || pastExponent || pastTimes;
            if ((isPoint && afterMark) || (isExponent && pastExponent) || (isTimes && pastTimes))
                break;
            pastPoint = pastPoint || isPoint;
            pastExponent = pastExponent || isExponent;
            pastTimes = pastTimes || isTimes;
            narrow.push_back(static_cast<char>(c));
        }
        Scaled result;
        const char* begin = narrow.c_str();
        if (!narrow.empty() && narrow.front() == '+')
            ++begin;
        result.isNumber = std::from_chars(begin, narrow.c_str() + narrow.size(), result.value).ec == std::errc();
        result.relative = !narrow.empty() && (narrow.back() == 'x' || narrow.back() == 'X');
        if (!atEnd() && m_text[m_at] == u';')
            ++m_at;
        return result;
    }

    /// A whole number that follows "\A": digits and minus signs, valued by those that it begins with, and the ";" or
    /// "|" that ends it; any other character that ends it is read as text. Without digits it is 0; a value too large
    /// for an int is the largest or the least.
    int wholeNumber()
    {
        std::string narrow;
        while (!atEnd() && (pvIsDigit(m_text[m_at]) || m_text[m_at] == u'-'))
            narrow.push_back(static_cast<char>(m_text[m_at++]));
        if (!atEnd() && (m_text[m_at] == u';' || m_text[m_at] == u'|'))
            ++m_at;
        int value = 0;
        const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
        if (error == std::errc::result_out_of_range)
            return narrow.front() == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        return error == std::errc() ? value : 0;
    }

    void change(auto&& apply)
    {
        flush();
        apply(format());
    }

    void escape()
    {
        // A backslash that ends the text names no code: it is shown, as one before a letter that names none is.
        if (atEnd()) {
            m_pending.push_back(u'\\');
            return;
        }
        const char16_t code = m_text[m_at++];
        switch (code) {
        case u'P': newParagraph(false); break;
        case u'N': newParagraph(true); break;
        case u'~': m_pending.push_back(kNoBreakSpace); break;
        case u'\\':
        case u'{':
        case u'}': m_pending.push_back(code); break;
        case u'L': change([](PvMTextFormat& f) { f.underlined = true; }); break;
        case u'l': change([](PvMTextFormat& f) { f.underlined = false; }); break;
        case u'O': change([](PvMTextFormat& f) { f.overlined = true; }); break;
        case u'o': change([](PvMTextFormat& f) { f.overlined = false; }); break;
        case u'K': change([](PvMTextFormat& f) { f.striked = true; }); break;
        case u'k': change([](PvMTextFormat& f) { f.striked = false; }); break;
        case u'H':
        case u'h': {
            const Scaled size = number();
            if (size.value > 0)
                change([&](PvMTextFormat& f) { f.height = size.relative ? f.height * size.value : size.value; });
            break;
        }
        case u'W':
        case u'w': {
            const Scaled width = number();
            change([&](PvMTextFormat& f) {
                const double factor = !width.isNumber  ? kWidestWidth
                                      : width.relative ? f.widthFactor * width.value
                                                       : width.value;
                f.widthFactor = std::clamp(factor, kNarrowestWidth, kWidestWidth);
            });
            break;
        }
        case u'Q':
        case u'q': {
            const double degrees = number().value;
            change([&](PvMTextFormat& f) { f.oblique = pvToRadians(degrees); });
            break;
        }
        case u'T':
        case u't': {
            const double tracking = std::clamp(number().value, kTightestTracking, kLoosestTracking);
            change([&](PvMTextFormat& f) { f.tracking = tracking; });
            break;
        }
        case u'A':
        case u'a': {
            // Below the bottom is the bottom; above the top names no alignment.
            const int value = std::max(wholeNumber(), 0);
            if (value <= kLastVerticalAlignment)
                change([&](PvMTextFormat& f) { f.verticalAlignment = static_cast<std::uint8_t>(value); });
            break;
        }
        case u'C': {
            // The index is a 16-bit number, so that -1 is 65535.
            const std::optional<int> whole =
                number().wholeIn(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            const std::optional<std::uint16_t> index =
                whole ? std::optional(static_cast<std::uint16_t>(*whole)) : std::nullopt;
            change([&](PvMTextFormat& f) {
                f.color = index && *index <= kLastColorIndex ? PvCmEntityColor::fromIndex(*index)
                                                             : PvCmEntityColor::byLayer();
            });
            break;
        }
        case u'c': {
            // Red in the lowest byte, then green, then blue.
            const std::uint32_t value = digits();
            change([&](PvMTextFormat& f) {
                f.color = PvCmEntityColor(static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                          static_cast<std::uint8_t>(value >> 16));
            });
            break;
        }
        case u'p': paragraphCode(argument()); break;
        case u'S':
        case u's': stack(stackArgument()); break;
        case u'f':
        case u'F': fontCode(code == u'f', argument()); break;
        case u'U':
        case u'u':
        case u'M':
        case u'm': unicodeEscape(code); break;
        default:
            // An unknown letter is shown as it stands, as the codes that are not codes are.
            m_pending.push_back(u'\\');
            m_pending.push_back(code);
            break;
        }
    }

    /// "\U+XXXX" is a character. "\M+NXXXX" is the code XXXX of the double-byte code page that N names, which only
    /// the fonts of its run can read: a big font that has the code draws it, an outline font the character that the
    /// code stands for. So it stays in the run as written, and drawing reads it as it reads a single-line text's; it
    /// breaks as an ideograph does, but for N = 0, which names no code page. Either takes its letter in either case,
    /// as the text iterator does. Without its digits it is text.
    void unicodeEscape(char16_t code)
    {
        const std::size_t start = m_at - 2; // at the backslash
        if (const std::optional<char16_t> character = escapedCharacter(code, m_at)) {
            if (isCodePageEscape(code))
                take(m_text.substr(start, m_at - start), m_text[start + 3] != u'0');
            else
                m_pending.push_back(*character);
            return;
        }
        m_pending.push_back(u'\\');
        m_pending.push_back(code);
    }

    static bool isCodePageEscape(char16_t code) { return code == u'M' || code == u'm'; }

    static bool isCharacterEscape(char16_t code)
    {
        return code == u'U' || code == u'u' || code == u'M' || code == u'm';
    }

    /// The character of the escape whose letter is `code`, with its digits from `at` on, which it moves past them;
    /// none where the digits are not all there.
    std::optional<char16_t> escapedCharacter(char16_t code, std::size_t& at) const
    {
        constexpr std::size_t kDigits = 4;
        const bool isMulti = isCodePageEscape(code);
        const std::size_t digits = at + 1 + (isMulti ? 1 : 0);
        if (at >= m_text.size() || m_text[at] != u'+' || digits + kDigits > m_text.size())
            return std::nullopt;
        // The digit names one of five double-byte code pages, or none with 0, as the text iterator reads it.
        constexpr char16_t kLastCodePageDigit = u'5';
        if (isMulti && (m_text[at + 1] < u'0' || m_text[at + 1] > kLastCodePageDigit))
            return std::nullopt;
        unsigned value = 0;
        for (std::size_t i = digits; i < digits + kDigits; ++i) {
            const int digit = pvHexDigitValue(m_text[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        at = digits + kDigits;
        return static_cast<char16_t>(value);
    }

    /// What follows "\S" up to the ";" that ends it, which it takes. An escaped character, a ";" among them, stays
    /// escaped for `stack`; the escape of a character by its number is that character.
    std::u16string stackArgument()
    {
        std::u16string text;
        while (!atEnd()) {
            const char16_t c = m_text[m_at++];
            if (c == u';')
                break;
            if (c != u'\\' || atEnd()) {
                text.push_back(c);
                continue;
            }
            const char16_t next = m_text[m_at++];
            if (isCharacterEscape(next)) {
                const std::size_t start = m_at - 2; // at the backslash
                if (const std::optional<char16_t> character = escapedCharacter(next, m_at)) {
                    if (isCodePageEscape(next)) {
                        // The code stays as written for the part's fonts to read, its backslash escaped for `stack`.
                        text.push_back(u'\\');
                        text.append(m_text.substr(start, m_at - start));
                    } else {
                        text.push_back(*character);
                    }
                    continue;
                }
            }
            text.push_back(c);
            text.push_back(next);
        }
        return text;
    }

    /// "\fname,bigfont|b1|i0|c0|p34;": a font file by its extension, else a typeface ("\f") or a file ("\F").
    /// Without a name the font in force is chosen again with the bits given.
    void fontCode(bool byTypeface, PvStringView code)
    {
        std::u16string text;
        for (const char16_t c : code)
            if (c != u'\r' && c != u'\n')
                text.push_back(c);
        const std::u16string_view spec(text);
        const std::size_t nameEnd = std::min(spec.find_first_of(u",|"), spec.size());
        const std::u16string_view name = spec.substr(0, nameEnd);
        std::u16string_view bigFont;
        std::size_t optionsAt = nameEnd;
        if (nameEnd < spec.size() && spec[nameEnd] == u',') {
            const std::size_t bigEnd = std::min(spec.find(u'|', nameEnd), spec.size());
            bigFont = spec.substr(nameEnd + 1, bigEnd - nameEnd - 1);
            optionsAt = bigEnd;
        }
        PvMTextFont font = format().font.value_or(PvMTextFont{});
        readFontOptions(spec.substr(std::min(optionsAt, spec.size())), font);
        if (!name.empty()) {
            const PvString chosen{PvStringView(name)};
            if (isFontFileName(name) || !byTypeface) {
                font.fileName = chosen;
                font.typeface = {};
            } else {
                font.typeface = chosen;
                font.fileName = {};
            }
        }
        if (!bigFont.empty())
            font.bigFontFileName = PvString(PvStringView(bigFont));
        if (name.empty() && !format().font && bigFont.empty())
            return;
        change([&](PvMTextFormat& f) { f.font = std::move(font); });
    }

    static bool isFontFileName(std::u16string_view name)
    {
        constexpr std::u16string_view kFontFileExtensions[] = {u".shx", u".ttf", u".ttc", u".otf"};
        return name.size() >= 4 && std::ranges::any_of(kFontFileExtensions, [&](std::u16string_view extension) {
                   return pvEqualsNoCase(name.substr(name.size() - 4), extension);
               });
    }

    /// "|b1|i0|c0|p34": each a letter and an integer; other letters are read and passed over. A number beyond
    /// kLargestFontOption counts as that: still true as a flag, and no sum overflows.
    static void readFontOptions(std::u16string_view options, PvMTextFont& font)
    {
        constexpr int kLargestFontOption = std::numeric_limits<std::uint16_t>::max();
        std::size_t at = 0;
        while (at < options.size()) {
            if (options[at] == u'|') {
                ++at;
                continue;
            }
            const char16_t letter = options[at++];
            int value = 0;
            while (at < options.size() && pvIsDigit(options[at]))
                value = std::min(value * 10 + (options[at++] - u'0'), kLargestFontOption);
            while (at < options.size() && options[at] != u'|')
                ++at;
            switch (letter) {
            case u'b': font.bold = value != 0; break;
            case u'i': font.italic = value != 0; break;
            case u'c':
                font.charset = static_cast<std::uint8_t>(value);
                font.setsCharset = true;
                break;
            case u'p': font.pitchAndFamily = static_cast<std::uint8_t>(value); break;
            default: break;
            }
        }
    }

    void paragraphCode(PvStringView text) { m_paragraphs.back().props.readFormatCode(text, m_base.height); }

    /// "\Supper/lower;", with "^" for a tolerance and "#" for a diagonal fraction; "\^" and "\/" are plain. Of
    /// several separators the last divides the parts, the others are dropped; "~c" divides them as "^" does and names
    /// c as the character at which the parts align. Without a separator all is the upper part of a tolerance.
    void stack(PvStringView text)
    {
        flush();
        PvMTextRun run;
        run.kind = PvMTextRun::Kind::Stacked;
        run.format = format();
        run.stacking = PvMTextRun::Stacking::Tolerance;
        std::u16string collected;
        std::u16string upper;
        bool divided = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c == u'\\' && i + 1 < text.size()) {
                collected.push_back(text[++i]);
            } else if (c == u'/' || c == u'^' || c == u'#' || (c == u'~' && i + 1 < text.size())) {
                if (divided)
                    upper += collected;
                else
                    upper = collected;
                collected.clear();
                divided = true;
                run.stacking = c == u'~' ? PvMTextRun::Stacking::Tolerance : static_cast<PvMTextRun::Stacking>(c);
                if (c == u'~')
                    run.alignAt = text[++i];
            } else {
                collected.push_back(c);
            }
        }
        run.text = withSigns(divided ? upper : collected);
        run.lower = withSigns(divided ? collected : std::u16string());
        push(std::move(run), m_at);
    }

    PvStringView m_text;
    std::size_t m_at = 0;
    PvMTextFormat m_base;
    PvArray<PvMTextFormat> m_stack;
    std::size_t m_overflow = 0;
    std::u16string m_pending;
    std::size_t m_pendingEnd = 0; ///< Where the pending characters end in the contents.
    std::size_t m_spanStart = 0;  ///< Where the next run's span starts.
    bool m_pendingIsIdeograph = false;
    PvArray<PvMTextParagraph> m_paragraphs;
};

} // namespace

PvArray<PvMTextParagraph> pvMTextParse(PvStringView contents, const PvMTextFormat& base)
{
    return Parser(contents, base).run();
}
