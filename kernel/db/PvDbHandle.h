/// The number by which a drawing file knows an object.
#pragma once

#include "kernel/runtime/PvString.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

/// Unique within one database and kept across saves. Zero, the null handle, belongs to the database itself.
class PvDbHandle
{
public:
    constexpr PvDbHandle() = default;
    constexpr explicit PvDbHandle(std::uint64_t value) : m_value(value) {}

    /// Reads hexadecimal digits, which blanks may surround. Nothing when the text is anything else or too long.
    static std::optional<PvDbHandle> fromString(std::string_view text);
    static std::optional<PvDbHandle> fromString(PvStringView text);

    constexpr std::uint64_t value() const { return m_value; }
    constexpr bool isNull() const { return m_value == 0; }
    constexpr PvDbHandle next() const { return PvDbHandle(m_value + 1); }

    /// Upper-case hexadecimal without leading zeros.
    PvString toString() const;

    friend constexpr auto operator<=>(PvDbHandle, PvDbHandle) = default;

private:
    std::uint64_t m_value = 0;
};

template <>
struct std::hash<PvDbHandle> {
    std::size_t operator()(PvDbHandle handle) const noexcept { return handle.value(); }
};
