/// A set of the bits that an enumeration names.
#pragma once

#include <initializer_list>
#include <type_traits>

/// Enumerators are masks, not bit numbers. Bits without a name survive, as a file's flags need.
template <class Enum>
class PvFlags
{
public:
    using Bits = std::make_unsigned_t<std::underlying_type_t<Enum>>;

    constexpr PvFlags() = default;
    constexpr PvFlags(Enum flag) : m_bits(static_cast<Bits>(flag)) {}
    constexpr PvFlags(std::initializer_list<Enum> flags)
    {
        for (const Enum flag : flags)
            set(flag);
    }

    static constexpr PvFlags fromBits(Bits bits) { return PvFlags(static_cast<Enum>(bits)); }
    constexpr Bits bits() const { return m_bits; }

    /// Whether any of the given bits is set.
    constexpr bool has(PvFlags flags) const { return (m_bits & flags.m_bits) != 0; }
    constexpr bool hasAll(PvFlags flags) const { return (m_bits & flags.m_bits) == flags.m_bits; }
    constexpr bool any() const { return m_bits != 0; }
    constexpr bool none() const { return m_bits == 0; }

    constexpr PvFlags& set(PvFlags flags, bool on = true)
    {
        m_bits = static_cast<Bits>(on ? m_bits | flags.m_bits : m_bits & ~flags.m_bits);
        return *this;
    }

    constexpr PvFlags& clear(PvFlags flags) { return set(flags, false); }
    [[nodiscard]] constexpr PvFlags without(PvFlags flags) const { return PvFlags(*this).clear(flags); }

    constexpr PvFlags& operator|=(PvFlags flags) { return set(flags); }
    constexpr PvFlags& operator&=(PvFlags flags) { return *this = *this & flags; }
    friend constexpr PvFlags operator|(PvFlags a, PvFlags b) { return fromBits(a.m_bits | b.m_bits); }
    friend constexpr PvFlags operator&(PvFlags a, PvFlags b) { return fromBits(a.m_bits & b.m_bits); }
    friend constexpr PvFlags operator^(PvFlags a, PvFlags b) { return fromBits(a.m_bits ^ b.m_bits); }
    friend constexpr bool operator==(PvFlags a, PvFlags b) { return a.m_bits == b.m_bits; }

private:
    Bits m_bits = 0;
};
