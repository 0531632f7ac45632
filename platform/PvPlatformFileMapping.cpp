#include "platform/PvPlatformFileMapping.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kClosed = -1;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

/// A mapping that the handler of SIGBUS knows. The handler may run on any thread at any moment, while another thread
/// watches or stops watching this one, so it takes the range only as one: `sequence` is odd while the range changes,
/// and a range read between two readings of the same even sequence is whole. The thread that took the watch is the
/// only one that changes it.
struct Watch {
    std::atomic<bool> isTaken = false;
    std::atomic<std::uint64_t> sequence = 0;
    std::atomic<std::uintptr_t> begin = 0;
    std::atomic<std::uintptr_t> end = 0;
    /// Whether the handler replaced any of its pages.
    std::atomic<bool> hasLostPages = false;
    /// The mapping's own descriptor of its file, set before its range.
    std::atomic<int> descriptor = -1;
};

// What a handler reads may not wait on a lock.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uintptr_t>::is_always_lock_free);

struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

/// Far more files than a conversion holds open at once; a file beyond them is read into memory instead.
constexpr std::size_t kWatchCount = 1024;
constinit std::array<Watch, kWatchCount> g_watches = {};
constinit struct sigaction g_previousAction = {};
/// Known before the handler is installed: the handler calls nothing that the system does not allow in one.
constinit std::uintptr_t g_pageSize = 0;

/// A range of none for a watch that is free or changing.
Range rangeOf(const Watch& watch)
{
    const std::uint64_t before = watch.sequence.load(std::memory_order_acquire);
    if (before % 2 != 0)
        return {};
    // Reads that acquire keep the second reading of the sequence after them.
    const Range range{watch.begin.load(std::memory_order_acquire), watch.end.load(std::memory_order_acquire)};
    if (watch.sequence.load(std::memory_order_acquire) != before)
        return {};
    return range;
}

void setRange(Watch& watch, Range range)
{
    const std::uint64_t sequence = watch.sequence.load(std::memory_order_relaxed);
    watch.sequence.store(sequence + 1, std::memory_order_relaxed);
    // A handler that reads what these write also reads the odd sequence, or a later one, after them.
    watch.begin.store(range.begin, std::memory_order_release);
    watch.end.store(range.end, std::memory_order_release);
    watch.sequence.store(sequence + 2, std::memory_order_release);
}

/// Whether the signal was sent by a process, with kill or the like, rather than raised by a fault.
bool wasSent(const siginfo_t& info)
{
    return info.si_code <= SI_USER;
}

/// The handler that was there before this one, as the system would have run it.
void passOn(int signal, siginfo_t* info, void* context)
{
    if (g_previousAction.sa_flags & SA_SIGINFO) {
        g_previousAction.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousAction.sa_handler == SIG_IGN && wasSent(*info))
        return;
    if (g_previousAction.sa_handler != SIG_DFL && g_previousAction.sa_handler != SIG_IGN) {
        g_previousAction.sa_handler(signal);
        return;
    }
    // The signal waits until the handler returns, and then ends the process as it would have; a fault cannot be
    // ignored, and the faulting access would also be made again.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

/// Puts zero pages in place of those that the file no longer has, from the one that faulted to the mapping's end.
bool replaceLostPages(Watch& watch, Range range, std::uintptr_t address)
{
    const std::uintptr_t page = address / g_pageSize * g_pageSize;
    void* const zeros = mmap(reinterpret_cast<void*>(page), range.end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, kClosed, 0);
    if (zeros == MAP_FAILED)
        return false;
    watch.hasLostPages.store(true, std::memory_order_release);
    return true;
}

/// The watch whose range holds the address, if any.
std::optional<std::pair<Watch*, Range>> watchOf(std::uintptr_t address)
{
    for (Watch& watch : g_watches) {
        const Range range = rangeOf(watch);
        if (range.begin != 0 && range.begin <= address && address < range.end)
            return std::pair(&watch, range);
    }
    return std::nullopt;
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    const int error = errno;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // A page past the end of the file is a nonexistent address, and so is one that the system failed to read from
    // the disk, which is then lost as well and read as zeros: the file's size tells them apart afterwards. Other codes
    // are faults of another kind.
    if (info->si_code == BUS_ADRERR)
        if (const auto found = watchOf(address); found && replaceLostPages(*found->first, found->second, address)) {
            errno = error;
            return;
        }
    errno = error;
    passOn(signal, info, context);
}

void installHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previousAction);
    });
}

/// The index of a watch now taken, or kWatchCount when all are.
std::size_t takeWatch()
{
    for (std::size_t index = 0; index < kWatchCount; ++index)
        if (!g_watches[index].isTaken.exchange(true, std::memory_order_acquire))
            return index;
    return kWatchCount;
}

/// Whether the file stores any byte at or after the offset: where only a hole follows, SEEK_DATA fails with ENXIO. A
/// file system that cannot tell holes answers as if the file had none.
bool storesFrom(int descriptor, std::uint64_t offset)
{
    return lseek(descriptor, static_cast<off_t>(offset), SEEK_DATA) != -1 || errno != ENXIO;
}

/// Where the hole in which the file ends begins, within its first `length` bytes, as a block boundary or `length`.
/// Most files have no hole, which one question tells; otherwise the last stored byte is searched for by halves, about
/// 35 questions for 20 GB, however many holes and pieces the file has.
std::uint64_t storedLengthOf(int descriptor, std::uint64_t length)
{
    const off_t firstHole = descriptor == kClosed ? -1 : lseek(descriptor, 0, SEEK_HOLE);
    if (firstHole < 0 || static_cast<std::uint64_t>(firstHole) >= length)
        return length;
    if (!storesFrom(descriptor, 0))
        return 0;
    // The file stores a byte at or after `stored`, and none at or after `unstored`.
    std::uint64_t stored = 0;
    std::uint64_t unstored = length;
    if (storesFrom(descriptor, unstored))
        return length;
    while (unstored - stored > 1) {
        const std::uint64_t middle = stored + (unstored - stored) / 2;
        (storesFrom(descriptor, middle) ? stored : unstored) = middle;
    }
    return unstored;
}

std::int64_t modificationOf(const struct stat& status)
{
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanosecondsPerSecond + status.st_mtim.tv_nsec;
}

} // namespace

std::shared_ptr<const PvFileMapping> PvFileMapping::map(int descriptor, std::uint64_t length)
{
    if (length == 0)
        return nullptr;
    installHandler();
    const std::size_t watch = takeWatch();
    if (watch == kWatchCount)
        return nullptr;
    void* const view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (view == MAP_FAILED) {
        g_watches[watch].isTaken.store(false, std::memory_order_release);
        return nullptr;
    }
    const std::span bytes(static_cast<const std::uint8_t*>(view), length);
    const int own = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    try {
        return std::make_shared<const PvFileMapping>(Made(), bytes, watch, own);
    } catch (...) {
        // Its owner was never made: nothing else gives back the mapping, the watch and the descriptor.
        munmap(view, length);
        g_watches[watch].isTaken.store(false, std::memory_order_release);
        if (own != kClosed)
            close(own);
        throw;
    }
}

PvFileMapping::PvFileMapping(Made, std::span<const std::uint8_t> bytes, std::size_t watch, int descriptor)
    : m_bytes(bytes), m_watch(watch), m_descriptor(descriptor)
{
    struct stat status = {};
    if (m_descriptor != kClosed && fstat(m_descriptor, &status) == 0) {
        m_mappedSize = status.st_size;
        m_mappedModification = modificationOf(status);
    } else {
        m_mappedSize = static_cast<std::int64_t>(bytes.size());
        m_mappedModification = 0;
    }
    Watch& slot = g_watches[m_watch];
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    slot.hasLostPages.store(false, std::memory_order_relaxed);
    slot.descriptor.store(m_descriptor, std::memory_order_relaxed);
    setRange(slot, {begin, begin + bytes.size()});
}

PvFileMapping::~PvFileMapping()
{
    Watch& slot = g_watches[m_watch];
    setRange(slot, {});
    slot.descriptor.store(kClosed, std::memory_order_relaxed);
    munmap(const_cast<std::uint8_t*>(m_bytes.data()), m_bytes.size());
    slot.isTaken.store(false, std::memory_order_release);
    if (m_descriptor != kClosed)
        close(m_descriptor);
}

/// A file that grew or was rewritten shows in its size and time of modification, and one that was shortened in its
/// size. A page lost to a file that kept both was one that the system failed to read from the disk.
PvFileChange PvFileMapping::changeSinceMapped() const
{
    const bool hasLostPages = g_watches[m_watch].hasLostPages.load(std::memory_order_acquire);
    struct stat status = {};
    if (m_descriptor == kClosed || fstat(m_descriptor, &status) != 0)
        return hasLostPages ? PvFileChange::Unreadable : PvFileChange::None;
    if (status.st_size < m_mappedSize)
        return PvFileChange::CutShort;
    if (status.st_size != m_mappedSize || modificationOf(status) != m_mappedModification)
        return PvFileChange::Written;
    return hasLostPages ? PvFileChange::Unreadable : PvFileChange::None;
}

std::uint64_t PvFileMapping::storedLength() const
{
    return storedLengthOf(m_descriptor, m_bytes.size());
}

std::size_t pvStoredByteCount(std::span<const std::uint8_t> bytes)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto found = bytes.empty() ? std::nullopt : watchOf(begin);
    if (!found || begin + bytes.size() > found->second.end)
        return bytes.size();
    const int descriptor = found->first->descriptor.load(std::memory_order_acquire);
    const std::uint64_t offset = begin - found->second.begin;
    const std::uint64_t stored = storedLengthOf(descriptor, found->second.end - found->second.begin);
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(stored, offset, offset + bytes.size()) - offset);
}
