/// An array that one thread appends to while other threads read and write the elements appended before: its
/// elements never move. A reader reaches only the elements that it learned of through what the appending thread
/// published after appending them, such as a batch of a growing run.
#pragma once

#include "kernel/runtime/PvError.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

template <class T>
class PvGsMtGrowingArray
{
public:
    PvGsMtGrowingArray() = default;
    explicit PvGsMtGrowingArray(std::size_t size)
    {
        for (std::size_t at = 0; at < size; ++at)
            append(T{});
    }
    ~PvGsMtGrowingArray()
    {
        for (std::atomic<T*>& chunk : m_chunks)
            delete[] chunk.load(std::memory_order_relaxed);
    }
    PvGsMtGrowingArray(const PvGsMtGrowingArray&) = delete;
    PvGsMtGrowingArray& operator=(const PvGsMtGrowingArray&) = delete;

    /// By the appending thread alone. OutOfMemory past the most that it holds.
    T& append(T value)
    {
        const std::size_t at = m_size.load(std::memory_order_relaxed);
        if (at >= kMostElements)
            throw PvError(PvResult::OutOfMemory);
        std::atomic<T*>& chunk = m_chunks[at / kChunkSize];
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new T[kChunkSize]{}, std::memory_order_release);
        T& element = chunk.load(std::memory_order_relaxed)[at % kChunkSize];
        element = std::move(value);
        m_size.store(at + 1, std::memory_order_release);
        return element;
    }

    std::size_t size() const { return m_size.load(std::memory_order_acquire); }
    T& operator[](std::size_t at) const
    {
        return m_chunks[at / kChunkSize].load(std::memory_order_acquire)[at % kChunkSize];
    }

private:
    static constexpr std::size_t kChunkSize = 4096;
    static constexpr std::size_t kChunks = 4096;
    static constexpr std::size_t kMostElements = kChunkSize * kChunks;

    std::array<std::atomic<T*>, kChunks> m_chunks{};
    std::atomic<std::size_t> m_size{0};
};
