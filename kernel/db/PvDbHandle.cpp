#include "kernel/db/PvDbHandle.h"

#include <charconv>

std::optional<PvDbHandle> PvDbHandle::fromString(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return std::nullopt;

    const char* end = text.data() + text.find_last_not_of(kBlanks) + 1;
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data() + first, end, value, 16);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return PvDbHandle(value);
}

std::optional<PvDbHandle> PvDbHandle::fromString(PvStringView text)
{
    return fromString(PvString(text).toUtf8());
}

PvString PvDbHandle::toString() const
{
    return pvFormat(u"%X", m_value);
}
