/// A stream that reads one block of memory in place.
#pragma once

#include "kernel/runtime/streams/PvStreamBuf.h"

class PvFlatMemStream : public PvStreamBuf
{
public:
    /// The caller keeps the block alive.
    explicit PvFlatMemStream(std::span<const std::uint8_t> block, std::uint64_t position = 0);
    /// The stream keeps the block.
    explicit PvFlatMemStream(PvBinaryData&& block);
    PvFlatMemStream(const PvFlatMemStream&) = delete;
    PvFlatMemStream& operator=(const PvFlatMemStream&) = delete;

    std::uint64_t length() const final { return m_block.size(); }
    std::uint64_t tell() const final { return m_position; }
    std::uint8_t getByte() final;
    void getBytes(std::span<std::uint8_t> buffer) final;
    std::optional<std::span<const std::uint8_t>> contiguousBytes() const final { return m_block; }

protected:
    void moveTo(std::int64_t position) override;

    std::uint64_t m_position = 0;

private:
    PvBinaryData m_ownBlock;
    std::span<const std::uint8_t> m_block;
};
