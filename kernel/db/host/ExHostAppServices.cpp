#include "kernel/db/host/ExHostAppServices.h"

#include "kernel/gi/fonts/PvFontServices.h"

#include <ostream>

namespace {

constexpr double kLeastPercentWorthALine = 0.7;

/// Between the typefaces in the name of a font collection.
constexpr PvStringView kFaceSeparator = u" & ";

bool isCollectionOf(const PvString& faces, const PvString& typeface)
{
    const auto delimited = [](const PvString& text) { return kFaceSeparator + text.lower() + kFaceSeparator; };
    return faces.contains(kFaceSeparator) && delimited(faces).contains(delimited(typeface));
}

} // namespace

void ExProgressMeter::start(PvStringView message)
{
    print(pvFormat(u"------- Started %ls", message));
}

void ExProgressMeter::setLimit(std::size_t steps)
{
    m_limit = steps;
    m_count = m_countLastPrinted = 0;
    print(pvFormat(u"Meter Limit: %d", steps));
}

void ExProgressMeter::meterProgress()
{
    ++m_count;
    if (!m_output || m_limit == 0)
        return;
    const auto percent = [this](std::size_t count) { return static_cast<double>(count) / m_limit * 100; };
    if (percent(m_count) - percent(m_countLastPrinted) > kLeastPercentWorthALine) {
        print(pvFormat(u"Progress: %2.2lf%%", percent(m_count)));
        m_countLastPrinted = m_count;
    }
}

void ExProgressMeter::stop()
{
    print(u"------- Stopped");
}

void ExProgressMeter::print(const PvString& line) const
{
    if (m_output)
        *m_output << line << '\n';
}

PvString ExHostAppServices::findTrueTypeFontFile(const PvTtfDescriptor& font)
{
    if (font.typeface.isEmpty()) {
        rememberFontFile(font.fileName);
        return {};
    }
    const PvTtfDescriptor* remembered = findRemembered(font);
    return remembered ? remembered->fileName : PvDbHostAppServices::findTrueTypeFontFile(font);
}

void ExHostAppServices::rememberFontFile(const PvString& fileName)
{
    const PvString path = findFile(fileName);
    const PvSmartPtr<PvFontServices> services = path.isEmpty() ? nullptr : PvFontServices::registered();
    std::optional<PvTtfDescriptor> font = services ? services->getTtfDescriptorFromFile(path) : std::nullopt;
    if (!font)
        return;
    font->fileName = path;
    std::erase_if(m_fonts, [&](const PvTtfDescriptor& known) { return known.fileName == path; });
    m_fonts.insert(m_fonts.begin(), std::move(*font));
}

const PvTtfDescriptor* ExHostAppServices::findRemembered(const PvTtfDescriptor& font) const
{
    const PvTtfDescriptor* inAnotherStyle = nullptr;
    for (const PvTtfDescriptor& known : m_fonts) {
        if (isCollectionOf(known.typeface, font.typeface))
            return &known;
        if (!known.typeface.equalsNoCase(font.typeface))
            continue;
        if (known.isBold() == font.isBold() && known.isItalic() == font.isItalic())
            return &known;
        if (!inAnotherStyle)
            inAnotherStyle = &known;
    }
    // Plain letters can be made bold or slanted, but not the other way round.
    return font.isBold() || font.isItalic() ? inAnotherStyle : nullptr;
}
