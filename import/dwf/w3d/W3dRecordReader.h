/// The checked read of one W3D record: little-endian values from a span of the stream, and counts that must fit in
/// what is left before anything is sized by them.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvError.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

class W3dRecordReader
{
public:
    explicit W3dRecordReader(std::span<const std::uint8_t> bytes, std::size_t position = 0)
        : m_bytes(bytes), m_position(position)
    {}

    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_bytes.size() - m_position; }
    bool atEnd() const { return m_position == m_bytes.size(); }

    std::uint8_t u8() { return take(1)[0]; }
    std::uint16_t u16() { return little<std::uint16_t>(); }
    std::int32_t i32() { return static_cast<std::int32_t>(little<std::uint32_t>()); }
    float f32() { return std::bit_cast<float>(little<std::uint32_t>()); }

    /// Single-precision coordinates widened to doubles, each read into a local in stream order.
    PvGePoint3d point()
    {
        const double x = f32();
        const double y = f32();
        const double z = f32();
        return {x, y, z};
    }

    /// A 32-bit count of items of `itemSize` bytes that must all lie in what is left: a count of 2^31 sizes nothing.
    /// A negative count is a form of its own, which the caller tests for before calling this.
    std::size_t count(std::int32_t value, std::size_t itemSize) const
    {
        const auto n = static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
        if (value < 0 || (itemSize != 0 && n > remaining() / itemSize))
            throw PvError(PvResult::UnexpectedEndOfFile);
        return static_cast<std::size_t>(n);
    }

    std::span<const std::uint8_t> bytes(std::size_t count) { return take(count); }

    /// The bytes up to and without the first `terminator`, which is consumed; a record without one is cut short.
    std::string until(std::uint8_t terminator)
    {
        const std::span<const std::uint8_t> rest = m_bytes.subspan(m_position);
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(rest.data(), terminator, rest.size()));
        if (!end)
            throw PvError(PvResult::UnexpectedEndOfFile);
        const std::span<const std::uint8_t> text = take(static_cast<std::size_t>(end - rest.data()));
        m_position += 1;
        return {text.begin(), text.end()};
    }

private:
    std::span<const std::uint8_t> take(std::size_t count)
    {
        if (count > remaining())
            throw PvError(PvResult::UnexpectedEndOfFile);
        const std::span<const std::uint8_t> taken = m_bytes.subspan(m_position, count);
        m_position += count;
        return taken;
    }

    template <typename T>
    T little()
    {
        const std::span<const std::uint8_t> b = take(sizeof(T));
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value = static_cast<T>(value | static_cast<T>(T(b[i]) << (8 * i)));
        return value;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position;
};
