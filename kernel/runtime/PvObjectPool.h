/// Memory for the many small objects that a drawing is made of, kept by size: a block is taken and given back
/// without a search, and the blocks that one drawing frees serve the next, which then touches no fresh memory.
#pragma once

#include <cstddef>

/// Blocks of up to `kLargestBlock` bytes, in sizes of 16 bytes. Each thread keeps a few free blocks of each size to
/// itself and trades them with the others in batches. The memory stays with the pool, never going back to the
/// system; larger blocks are the system allocator's. Under the address sanitizer every block is the system
/// allocator's, so that it still sees each object's use after its end.
namespace PvObjectPool {

inline constexpr std::size_t kLargestBlock = 1024;

#if defined(__SANITIZE_ADDRESS__)
#define PV_OBJECT_POOL_BYPASSED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PV_OBJECT_POOL_BYPASSED 1
#endif
#endif
/// Whether the pool keeps blocks at all, rather than hand each to the system allocator.
#if defined(PV_OBJECT_POOL_BYPASSED)
inline constexpr bool kKeepsBlocks = false;
#else
inline constexpr bool kKeepsBlocks = true;
#endif

/// At least `bytes`, aligned as `operator new` aligns. Throws std::bad_alloc.
void* allocate(std::size_t bytes);
/// `bytes` is the size that `allocate` was asked for. Any thread may give back a block that another took.
void deallocate(void* memory, std::size_t bytes) noexcept;

} // namespace PvObjectPool
