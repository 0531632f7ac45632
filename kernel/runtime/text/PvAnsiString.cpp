#include "kernel/runtime/text/PvAnsiString.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

template <class Unit, class Text>
double weightedSum(const Text& text)
{
    double sum = 0;
    double position = 0;
    for (const auto unit : text)
        sum += ++position * static_cast<Unit>(unit);
    return sum;
}

} // namespace

PvAnsiString::PvAnsiString(PvStringView text, PvCodePageIndex codePage)
    : PvAnsiString(pvWideToNarrow(codePage, text), codePage)
{}

PvString PvAnsiString::toWide() const
{
    return pvNarrowToWide(m_codePage, m_bytes);
}

PvAnsiString& PvAnsiString::operator+=(std::string_view bytes)
{
    m_bytes += bytes;
    return *this;
}

PvAnsiString& PvAnsiString::operator+=(char byte)
{
    m_bytes += byte;
    return *this;
}

int PvAnsiString::find(char byte, int start) const
{
    return find(std::string_view(&byte, 1), start);
}

int PvAnsiString::find(std::string_view part, int start) const
{
    const std::size_t from = std::max(start, 0);
    const std::size_t position = m_bytes.find(part, from);
    if (position == std::string::npos)
        return PvString::kNotFound;
    const std::string_view skipped = std::string_view(m_bytes).substr(from, position - from);
    return skipped.find('\0') == std::string_view::npos ? static_cast<int>(position) : PvString::kNotFound;
}

int PvAnsiString::replace(char from, char to)
{
    return from == to ? 0 : replace(std::string_view(&from, 1), std::string_view(&to, 1));
}

int PvAnsiString::replace(std::string_view from, std::string_view to)
{
    if (from.empty())
        return 0;
    std::string result;
    std::size_t done = 0;
    int count = 0;
    for (std::size_t found; (found = m_bytes.find(from, done)) != std::string::npos; ++count) {
        result.append(m_bytes, done, found - done).append(to);
        done = found + from.size();
    }
    if (count > 0)
        m_bytes = std::move(result.append(m_bytes, done));
    return count;
}

void PvAnsiString::makeLower()
{
    for (char& byte : m_bytes)
        if (byte >= 'A' && byte <= 'Z')
            byte += 'a' - 'A';
}

PvAnsiString PvAnsiString::mid(int start, int count) const
{
    return PvAnsiString(m_bytes.substr(std::clamp(start, 0, length()), std::max(count, 0)), m_codePage);
}

PvAnsiString& PvAnsiString::format(const char* pattern, ...)
{
    std::va_list arguments;
    va_start(arguments, pattern);
    const int size = std::vsnprintf(nullptr, 0, pattern, arguments);
    va_end(arguments);
    if (size < 0)
        throw PvError(PvResult::InvalidInput);

    // Apart from the old text, which may be among the arguments.
    std::string result(size, '\0');
    va_start(arguments, pattern);
    std::vsnprintf(result.data(), result.size() + 1, pattern, arguments);
    va_end(arguments);
    m_bytes = result.c_str();
    return *this;
}

double pvStringChecksum(const PvAnsiString& text)
{
    return weightedSum<std::int8_t>(text.bytes());
}

double pvStringChecksum(PvStringView text)
{
    return weightedSum<std::uint16_t>(text);
}
