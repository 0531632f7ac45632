/// Memory for large pictures, in the system's large pages where it offers them, so that writing a buffer the first
/// time does not stop for the system once every 4 kB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct PvLargeBufferDeleter {
    void operator()(std::uint8_t* bytes) const;
};
using PvLargeBuffer = std::unique_ptr<std::uint8_t[], PvLargeBufferDeleter>;

/// Its bytes start unwritten. Throws std::bad_alloc.
PvLargeBuffer pvAllocateLargeBuffer(std::size_t bytes);
