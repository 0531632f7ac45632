/// What the code of both paged layouts needs to take pages apart: byte spans, rounding and checked cursors.
#pragma once

#include "kernel/runtime/PvResult.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

using PvBytes = std::span<const std::uint8_t>;
using PvMutableBytes = std::span<std::uint8_t>;

constexpr std::uint64_t pvDivideRoundingUp(std::uint64_t size, std::uint64_t unit)
{
    return size / unit + (size % unit != 0);
}

constexpr std::uint64_t pvRoundUp(std::uint64_t size, std::uint64_t unit)
{
    return pvDivideRoundingUp(size, unit) * unit;
}

/// The bytes of a record whose layout in memory is its layout in the file.
template <class Record>
requires std::has_unique_object_representations_v<Record> PvMutableBytes pvBytesOfRecord(Record& record)
{
    return {reinterpret_cast<std::uint8_t*>(&record), sizeof record};
}

/// Compressed data being consumed. Running out of it is InvalidInput.
class PvDwgPackedInput
{
public:
    explicit PvDwgPackedInput(PvBytes bytes) : m_next(bytes.data()), m_end(m_next + bytes.size()) {}

    bool atEnd() const { return m_next == m_end; }
    std::uint8_t takeByte() { return *take(1); }

    std::uint16_t takeWord()
    {
        const std::uint8_t* bytes = take(2);
        return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    }

    const std::uint8_t* take(std::size_t count)
    {
        if (count > static_cast<std::size_t>(m_end - m_next)) [[unlikely]]
            pvThrowError(PvResult::InvalidInput);
        m_next += count;
        return m_next - count;
    }

private:
    const std::uint8_t* m_next;
    const std::uint8_t* m_end;
};

/// A buffer being filled with literals and back-references. Leaving it at either end is InvalidInput.
class PvDwgUnpackedOutput
{
public:
    explicit PvDwgUnpackedOutput(PvMutableBytes buffer) : m_buffer(buffer.data()), m_capacity(buffer.size()) {}

    std::size_t size() const { return m_size; }

    /// Room for the next bytes, which the caller fills.
    std::uint8_t* extend(std::size_t count)
    {
        if (count > m_capacity - m_size) [[unlikely]]
            pvThrowError(PvResult::InvalidInput);
        m_size += count;
        return m_buffer + m_size - count;
    }

    /// A copy longer than its distance repeats what it has just written.
    void repeat(std::size_t distance, std::size_t count)
    {
        if (distance == 0 || distance > m_size) [[unlikely]]
            pvThrowError(PvResult::InvalidInput);
        std::uint8_t* to = extend(count);
        const std::uint8_t* from = to - distance;
        if (count <= distance) {
            std::memcpy(to, from, count);
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            to[i] = from[i];
    }

private:
    std::uint8_t* m_buffer;
    std::size_t m_capacity;
    std::size_t m_size = 0;
};

/// The linear congruential step from which both layouts derive their masks, seeds and padding.
template <class Unsigned>
constexpr Unsigned pvDwgNextRandom(Unsigned value)
{
    return value * 214013 + 2531011;
}
