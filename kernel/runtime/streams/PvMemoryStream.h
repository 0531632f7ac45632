/// A stream in memory that grows page by page, so that writing never moves what it holds.
#pragma once

#include "kernel/runtime/streams/PvStreamBuf.h"

#include <memory>
#include <span>
#include <vector>

class PvMemoryStream final : public PvStreamBuf
{
public:
    static constexpr std::size_t kDefaultPageSize = 1024;

    explicit PvMemoryStream(std::size_t pageSize = kDefaultPageSize);

    std::uint64_t length() const override { return m_length; }
    std::uint64_t tell() const override { return m_position; }
    void getBytes(std::span<std::uint8_t> buffer) override;
    void putBytes(std::span<const std::uint8_t> bytes) override;
    void truncate() override;
    /// What the stream holds, in order, a page at a time: the last may be part of one.
    std::vector<std::span<const std::uint8_t>> pages() const;

private:
    void moveTo(std::int64_t position) override;
    void growTo(std::uint64_t length);
    /// Steps over up to `count` bytes, stopping at the end of the page, and answers them.
    std::span<std::uint8_t> nextSlice(std::size_t count);
    std::size_t pagesFor(std::uint64_t byteCount) const { return (byteCount + m_pageSize - 1) / m_pageSize; }

    std::vector<std::unique_ptr<std::uint8_t[]>> m_pages;
    std::size_t m_pageSize;
    std::uint64_t m_position = 0;
    std::uint64_t m_length = 0;
};
