#include "platform/PvPlatformMemory.h"

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <new>

namespace {

/// The system's large page. A buffer of fewer bytes gains nothing from it.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

/// The free memory that the process keeps rather than give back.
constexpr int kKeptFreeBytes = 1 << 30;
/// The largest block taken from the memory that the process keeps: the largest that the C library would take there
/// of its own accord once it had seen blocks of that size freed.
constexpr int kLargestKeptBlock = 32 << 20;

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

void pvKeepFreedMemory()
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
    mallopt(M_MMAP_THRESHOLD, kLargestKeptBlock);
#endif
}
