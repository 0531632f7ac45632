#include "kernel/runtime/PvObjectPool.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#if defined(PV_OBJECT_POOL_BYPASSED)

void* PvObjectPool::allocate(std::size_t bytes)
{
    return ::operator new(bytes);
}

void PvObjectPool::deallocate(void* memory, std::size_t /*bytes*/) noexcept
{
    ::operator delete(memory);
}

#else

namespace {

constexpr std::size_t kGranule = 16;
/// A free block holds its links and its batch's count, so none is smaller.
constexpr std::size_t kSmallestBlock = 32;
constexpr std::size_t kSizes = PvObjectPool::kLargestBlock / kGranule;
/// The memory that the pool takes from the system at a time, for blocks of one size.
constexpr std::size_t kSlabBytes = std::size_t{64} << 10;
/// The blocks that threads trade at a time; a thread keeps at most two such batches of each size.
constexpr std::uint32_t kBatch = 64;

/// A free block, first of its batch, or in the middle of one.
struct FreeBlock {
    FreeBlock* next;
    /// In a batch that the pool keeps for every thread: the next such batch, and this one's blocks.
    FreeBlock* nextBatch;
    std::uint32_t count;
};
static_assert(sizeof(FreeBlock) <= kSmallestBlock);

constexpr std::size_t sizeIndex(std::size_t bytes)
{
    return (std::max(bytes, kSmallestBlock) + kGranule - 1) / kGranule - 1;
}

constexpr std::size_t blockBytes(std::size_t index)
{
    return (index + 1) * kGranule;
}

/// The blocks of one size that no thread keeps, and the slab that new ones are cut from.
struct SharedSize {
    std::mutex lock;
    FreeBlock* batches = nullptr;
    std::byte* unused = nullptr;
    std::byte* unusedEnd = nullptr;
};

/// Lives on after every thread and every static object, whose blocks may come back at any time.
std::array<SharedSize, kSizes>& sharedSizes()
{
    static auto* sizes = new std::array<SharedSize, kSizes>;
    return *sizes;
}

void giveBatch(std::size_t index, FreeBlock* batch, std::uint32_t count)
{
    if (!batch)
        return;
    SharedSize& shared = sharedSizes()[index];
    batch->count = count;
    const std::lock_guard hold(shared.lock);
    batch->nextBatch = shared.batches;
    shared.batches = batch;
}

/// A batch of free blocks of the size, from those given back or cut from a slab; the count goes to `count`.
FreeBlock* takeBatch(std::size_t index, std::uint32_t& count)
{
    SharedSize& shared = sharedSizes()[index];
    const std::lock_guard hold(shared.lock);
    if (FreeBlock* batch = shared.batches) {
        shared.batches = batch->nextBatch;
        count = batch->count;
        return batch;
    }
    const std::size_t bytes = blockBytes(index);
    if (shared.unused == shared.unusedEnd) {
        const std::size_t slab = kSlabBytes / bytes * bytes;
        shared.unused = static_cast<std::byte*>(::operator new(slab));
        shared.unusedEnd = shared.unused + slab;
    }
    FreeBlock* batch = nullptr;
    count = 0;
    while (count < kBatch && shared.unused != shared.unusedEnd) {
        auto* block = reinterpret_cast<FreeBlock*>(shared.unused);
        block->next = batch;
        batch = block;
        shared.unused += bytes;
        ++count;
    }
    return batch;
}

/// What one thread keeps of a size: the blocks it takes from first, and a full batch behind them.
struct ThreadSize {
    FreeBlock* blocks;
    std::uint32_t count;
    FreeBlock* spare;
};

struct ThreadBlocks {
    std::array<ThreadSize, kSizes> sizes;
    /// Once the thread has given its blocks back as it ends, each block goes straight to the pool.
    bool ended;
};

constinit thread_local ThreadBlocks t_blocks{};

/// Gives the thread's blocks back as it ends, once the thread has kept any.
struct ThreadEnd {
    bool watching = false;
    ~ThreadEnd()
    {
        for (std::size_t index = 0; index < kSizes; ++index) {
            ThreadSize& size = t_blocks.sizes[index];
            giveBatch(index, size.blocks, size.count);
            giveBatch(index, size.spare, kBatch);
            size = {};
        }
        t_blocks.ended = true;
    }
};

thread_local ThreadEnd t_end;

/// Before a thread keeps its first block of a size: it will give them back as it ends.
void watchThreadEnd()
{
    t_end.watching = true;
}

constexpr std::size_t kCacheLine = 64;

/// Asks for the block's lines, to be written, while the caller builds its object in the block before: a freed block
/// has most often left the caches, and the thread that fills a drawing with new objects would otherwise wait for each
/// line of each as it writes it.
void prefetchForWriting(const FreeBlock* block, std::size_t bytes)
{
    if (!block)
        return;
    const auto* lines = reinterpret_cast<const std::byte*>(block);
    for (std::size_t offset = 0; offset < bytes; offset += kCacheLine)
        __builtin_prefetch(lines + offset, 1);
}

} // namespace

void* PvObjectPool::allocate(std::size_t bytes)
{
    if (bytes > kLargestBlock)
        return ::operator new(bytes);
    const std::size_t index = sizeIndex(bytes);
    ThreadSize& size = t_blocks.sizes[index];
    if (!size.blocks) {
        if (size.spare) {
            size.blocks = std::exchange(size.spare, nullptr);
            size.count = kBatch;
        } else {
            if (t_blocks.ended) {
                std::uint32_t count = 0;
                FreeBlock* batch = takeBatch(index, count);
                giveBatch(index, batch->next, count - 1);
                return batch;
            }
            watchThreadEnd();
            size.blocks = takeBatch(index, size.count);
        }
    }
    FreeBlock* block = size.blocks;
    size.blocks = block->next;
    --size.count;
    prefetchForWriting(size.blocks, blockBytes(index));
    return block;
}

void PvObjectPool::deallocate(void* memory, std::size_t bytes) noexcept
{
    if (!memory)
        return;
    if (bytes > kLargestBlock)
        return ::operator delete(memory);
    const std::size_t index = sizeIndex(bytes);
    auto* block = static_cast<FreeBlock*>(memory);
    if (t_blocks.ended) {
        block->next = nullptr;
        return giveBatch(index, block, 1);
    }
    ThreadSize& size = t_blocks.sizes[index];
    if (!size.blocks && !size.spare)
        watchThreadEnd();
    block->next = size.blocks;
    size.blocks = block;
    if (++size.count < kBatch)
        return;
    giveBatch(index, size.spare, kBatch);
    size.spare = std::exchange(size.blocks, nullptr);
    size.count = 0;
}

#endif
