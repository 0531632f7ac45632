#include "kernel/db/entities/text/ParagraphProps.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

using Alignment = PvMTextParagraphAlignment;
using Spacing = PvMTextParagraphSpacing;

/// Reads the letters and numbers of one "\p" code.
class FormatCodeReader
{
public:
    FormatCodeReader(PvStringView code, double baseHeight, ParagraphProps& props)
        : m_code(code), m_baseHeight(baseHeight), m_props(props)
    {}

    void run()
    {
        if (!m_props.extendedForm)
            readPlainForm();
        readExtendedForm();
    }

private:
    bool atEnd() const { return m_at >= m_code.size(); }

    /// The leading decimal number of a run of the characters that numbers are written with.
    double number()
    {
        std::string narrow;
        bool point = false, exponent = false, times = false;
        if (!atEnd() && (m_code[m_at] == u'+' || m_code[m_at] == u'-'))
            narrow.push_back(static_cast<char>(m_code[m_at++]));
        while (!atEnd()) {
            const char16_t c = m_code[m_at];
            const bool digit = pvIsDigit(c);
            const bool isPoint = c == u'.';
            const bool isExponent = c == u'e' || c == u'E';
            const bool isTimes = c == u'x' || c == u'X';
            if (!digit && !isPoint && !isExponent && !isTimes && c != u'-')
                break;
            if ((isPoint && (point || exponent || times)) || (isExponent && exponent) || (isTimes && times))
                break;
            point |= isPoint;
            exponent |= isExponent;
            times |= isTimes;
            narrow.push_back(static_cast<char>(c));
            ++m_at;
        }
        if (!atEnd() && m_code[m_at] == u';')
            ++m_at;
        const char* begin = narrow.c_str();
        if (!narrow.empty() && narrow.front() == '+')
            ++begin;
        double value = 0.0;
        std::from_chars(begin, narrow.c_str() + narrow.size(), value);
        return value;
    }

    PvArray<double> numberList(double scale)
    {
        PvArray<double> stops;
        stops.push_back(number() * scale);
        while (m_at + 1 < m_code.size() && m_code[m_at] == u',' && isNumberStart(m_code[m_at + 1])) {
            ++m_at;
            stops.push_back(number() * scale);
        }
        return stops;
    }

    static bool isNumberStart(char16_t c) { return pvIsDigit(c) || c == u'.' || c == u'-' || c == u'+'; }

    void readPlainForm()
    {
        while (!atEnd()) {
            const char16_t letter = m_code[m_at];
            if (letter == u',') {
                ++m_at;
            } else if (letter == u'i' || letter == u'l' || letter == u't') {
                ++m_at;
                if (letter == u'i')
                    m_props.firstIndent = number();
                else if (letter == u'l')
                    m_props.leftIndent = number();
                else
                    m_props.tabStops = numberList(1.0);
            } else {
                if (letter == u'x') {
                    ++m_at;
                    m_props.extendedForm = true;
                }
                return;
            }
        }
    }

    void readExtendedForm()
    {
        while (!atEnd()) {
            const char16_t letter = m_code[m_at++];
            switch (letter) {
            case u'a': setSpace(m_props.spaceAfter); break;
            case u'b': setSpace(m_props.spaceBefore); break;
            case u'i': m_props.firstIndent = m_baseHeight * number(); break;
            case u'l': m_props.leftIndent = m_baseHeight * number(); break;
            case u'r': m_props.rightIndent = m_baseHeight * number(); break;
            case u'q': readAlignment(); break;
            case u's': readLineSpacing(); break;
            case u't': m_props.tabStops = numberList(m_baseHeight); break;
            default: break;
            }
        }
    }

    void setSpace(double& space)
    {
        space = m_baseHeight * number();
        m_props.spacingSet = true;
    }

    void readAlignment()
    {
        constexpr std::pair<char16_t, Alignment> kLetters[] = {
            {u'l', Alignment::Left},    {u'c', Alignment::Center},     {u'r', Alignment::Right},
            {u'j', Alignment::Justify}, {u'd', Alignment::Distribute},
        };
        const char16_t letter = atEnd() ? u'\0' : m_code[m_at++];
        m_props.alignmentSet = false;
        for (const auto& [known, alignment] : kLetters) {
            if (letter == known) {
                m_props.alignment = alignment;
                m_props.alignmentSet = true;
            }
        }
    }

    void readLineSpacing()
    {
        constexpr std::pair<char16_t, Spacing> kLetters[] = {
            {u'e', Spacing::Exactly}, {u'a', Spacing::AtLeast}, {u'm', Spacing::Multiple}};
        const char16_t letter = atEnd() ? u'\0' : m_code[m_at++];
        m_props.lineSpacingSet = false;
        for (const auto& [known, spacing] : kLetters) {
            if (letter == known) {
                m_props.lineSpacingStyle = spacing;
                m_props.lineSpacingFactor = number();
                m_props.lineSpacingSet = true;
            }
        }
    }

    PvStringView m_code;
    std::size_t m_at = 0;
    double m_baseHeight;
    ParagraphProps& m_props;
};

} // namespace

double ParagraphProps::firstLineOffset() const
{
    const double offset = firstIndent + leftIndent;
    return offset < 0.0 ? 0.0 : offset;
}

double ParagraphProps::leftOffset() const
{
    return leftIndent < 0.0 ? 0.0 : leftIndent;
}

void ParagraphProps::alignOffset(double& x, bool& centred, bool& right, double width) const
{
    const double centreShift = (rightIndent - std::max(leftIndent, 0.0)) / 2;
    if (!alignmentSet) {
        if (firstIndent < 0.0)
            return;
        if (centred)
            x -= centreShift;
        else if (right)
            x -= rightIndent;
        return;
    }
    switch (alignment) {
    case Alignment::Center:
        if (right)
            x -= width / 2;
        else if (!centred)
            x += width / 2;
        centred = true;
        right = false;
        x -= centreShift;
        break;
    case Alignment::Right:
        if (centred)
            x += width / 2;
        else if (!right)
            x += width;
        centred = false;
        right = true;
        x -= rightIndent;
        break;
    case Alignment::Left:
        if (centred)
            x -= width / 2;
        else if (right)
            x -= width;
        centred = false;
        right = false;
        break;
    default: break;
    }
}

void ParagraphProps::readFormatCode(PvStringView code, double baseHeight)
{
    FormatCodeReader(code, baseHeight, *this).run();
}

PvString pvParagraphFormatCode()
{
    return PvString(u"\\p");
}

PvString pvParagraphBreakCode()
{
    return PvString(u"\\P");
}

namespace {

/// A number of a paragraph code: as "%f" writes it, without the zeros and the point at its end, and a comma.
std::u16string codeNumber(double value)
{
    std::u16string text(pvFormat(u"%f", value).view());
    if (text.find(u'.') != std::u16string::npos) {
        while (text.ends_with(u'0'))
            text.pop_back();
        if (text.ends_with(u'.'))
            text.pop_back();
    }
    return text + u",";
}

} // namespace

PvString ParagraphProps::formatCode(double baseHeight) const
{
    constexpr double kZero = 1e-10;
    constexpr double kDefaultTabs = 4.0; // Text heights between the default tab stops.
    constexpr std::u16string_view kSpacingLetters = u"*eam";
    constexpr std::u16string_view kAlignmentLetters = u"*lcrjd";
    const double unit = (tabInterval > 0 ? tabInterval : kDefaultTabs * baseHeight) / kDefaultTabs;
    std::u16string code = u"\\px";
    const auto length = [&](char16_t letter, double value) {
        if (std::abs(value) > kZero)
            code += letter + codeNumber(value / unit);
    };
    length(u'i', firstIndent);
    length(u'l', leftIndent);
    length(u'r', rightIndent);
    if (spacingSet) {
        length(u'b', spaceBefore);
        length(u'a', spaceAfter);
    }
    if (lineSpacingSet && static_cast<std::size_t>(lineSpacingStyle) < kSpacingLetters.size())
        code += u's' + std::u16string(1, kSpacingLetters[static_cast<std::size_t>(lineSpacingStyle)]) +
                codeNumber(lineSpacingFactor);
    if (alignmentSet && static_cast<std::size_t>(alignment) < kAlignmentLetters.size())
        code += u"q" + std::u16string(1, kAlignmentLetters[static_cast<std::size_t>(alignment)]) + u",";
    if (!tabStops.empty()) {
        code += u't';
        for (const double stop : tabStops)
            code += codeNumber(stop / unit);
    }
    constexpr std::size_t kShortestCode = 4;
    if (code.size() < kShortestCode)
        return {};
    code.back() = u';';
    return PvString(std::move(code));
}
