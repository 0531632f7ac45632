/// Reads the numbers and strings of a font file, never past its end.
#pragma once

#include "kernel/runtime/PvError.h"

#include <cstdint>
#include <span>
#include <string_view>

/// A cursor over bytes that a user's file brought. Every read checks what remains and throws InvalidIndex past the end,
/// so that no count or offset from the file can reach outside it.
class PvFontBytes
{
public:
    explicit PvFontBytes(std::span<const std::uint8_t> bytes, std::size_t at = 0) : m_bytes(bytes), m_at(at) {}

    std::size_t position() const { return m_at; }
    std::size_t size() const { return m_bytes.size(); }
    std::size_t remaining() const { return m_at <= m_bytes.size() ? m_bytes.size() - m_at : 0; }
    /// Throws unless the position lies within the bytes or at their end.
    void moveTo(std::size_t at)
    {
        if (at > m_bytes.size())
            throw PvError(PvResult::InvalidIndex);
        m_at = at;
    }
    void skip(std::size_t count) { take(count); }

    std::uint8_t u8() { return m_bytes[take(1)]; }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16le()
    {
        const std::size_t at = take(2);
        return static_cast<std::uint16_t>(m_bytes[at] | m_bytes[at + 1] << 8);
    }
    std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
    std::uint32_t u32le()
    {
        const std::size_t at = take(4);
        return std::uint32_t{m_bytes[at]} | std::uint32_t{m_bytes[at + 1]} << 8 | std::uint32_t{m_bytes[at + 2]} << 16 |
               std::uint32_t{m_bytes[at + 3]} << 24;
    }
    std::uint16_t u16be()
    {
        const std::size_t at = take(2);
        return static_cast<std::uint16_t>(m_bytes[at] << 8 | m_bytes[at + 1]);
    }
    std::uint32_t u32be()
    {
        const std::size_t high = u16be();
        return static_cast<std::uint32_t>(high << 16 | u16be());
    }
    /// The bytes up to the next NUL, which is consumed; throws when there is none.
    std::string_view cString()
    {
        const std::size_t start = m_at;
        while (u8() != 0) {
        }
        return {reinterpret_cast<const char*>(m_bytes.data()) + start, m_at - start - 1};
    }
    std::span<const std::uint8_t> bytes(std::size_t count) { return m_bytes.subspan(take(count), count); }

private:
    /// Answers the position of `count` bytes and moves past them.
    std::size_t take(std::size_t count)
    {
        if (count > remaining())
            throw PvError(PvResult::InvalidIndex);
        const std::size_t at = m_at;
        m_at += count;
        return at;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at;
};
