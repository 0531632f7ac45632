#include "platform/PvPlatformMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {

/// The system's large page. A buffer of fewer bytes gains nothing from it.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

} // namespace

void PvLargeBufferDeleter::operator()(std::uint8_t* bytes) const
{
    std::free(bytes);
}

PvLargeBuffer pvAllocateLargeBuffer(std::size_t bytes)
{
    void* memory = nullptr;
    if (bytes >= kLargePageBytes) {
        const std::size_t pages = (bytes + kLargePageBytes - 1) / kLargePageBytes;
        memory = std::aligned_alloc(kLargePageBytes, pages * kLargePageBytes);
        // Only a hint: without large pages the buffer works as well, and faults more often.
        if (memory)
            madvise(memory, pages * kLargePageBytes, MADV_HUGEPAGE);
    } else {
        memory = std::malloc(bytes ? bytes : 1);
    }
    if (!memory)
        throw std::bad_alloc();
    return PvLargeBuffer(static_cast<std::uint8_t*>(memory));
}
