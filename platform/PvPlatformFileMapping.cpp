#include "platform/PvPlatformFileMapping.h"

#include <array>
#include <atomic>
#include <csignal>
#include <mutex>
#include <span>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kClosed = -1;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

/// A mapping that the handler of SIGBUS knows. The handler may run on any thread at any moment, so it reads only
/// these atomics: `begin` is set last when a watch starts, and cleared first when it ends.
struct Watch {
    std::atomic<bool> isTaken = false;
    std::atomic<std::uintptr_t> begin = 0;
    std::atomic<std::uintptr_t> end = 0;
    std::atomic<bool> isCutShort = false;
};

/// Far more files than a conversion holds open at once; a file beyond them is read into memory instead.
constexpr std::size_t kWatchCount = 1024;
constinit std::array<Watch, kWatchCount> g_watches = {};
constinit struct sigaction g_previousAction = {};

/// The handler that was there before this one, as the system would have run it.
void passOn(int signal, siginfo_t* info, void* context)
{
    if (g_previousAction.sa_flags & SA_SIGINFO) {
        g_previousAction.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousAction.sa_handler != SIG_DFL && g_previousAction.sa_handler != SIG_IGN) {
        g_previousAction.sa_handler(signal);
        return;
    }
    // The signal waits until the handler returns, and then ends the process as it would have; a faulting access
    // would also be made again.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

/// Puts zero pages in place of those that the file no longer has, from the one that faulted to the mapping's end.
bool replaceLostPages(Watch& watch, std::uintptr_t address)
{
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t page = address / pageSize * pageSize;
    const std::uintptr_t end = watch.end.load(std::memory_order_acquire);
    void* const zeros =
        mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, kClosed, 0);
    if (zeros == MAP_FAILED)
        return false;
    watch.isCutShort.store(true, std::memory_order_release);
    return true;
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // A page past the end of the file is a nonexistent address; other codes are faults of another kind.
    for (Watch& watch : info->si_code == BUS_ADRERR ? std::span(g_watches) : std::span<Watch>()) {
        const std::uintptr_t begin = watch.begin.load(std::memory_order_acquire);
        if (begin != 0 && begin <= address && address < watch.end.load(std::memory_order_acquire)) {
            if (replaceLostPages(watch, address))
                return;
            break;
        }
    }
    passOn(signal, info, context);
}

void installHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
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
    return std::make_shared<const PvFileMapping>(Made(), bytes, watch, fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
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
    slot.isCutShort.store(false, std::memory_order_relaxed);
    slot.end.store(begin + bytes.size(), std::memory_order_release);
    slot.begin.store(begin, std::memory_order_release);
}

PvFileMapping::~PvFileMapping()
{
    Watch& slot = g_watches[m_watch];
    slot.begin.store(0, std::memory_order_release);
    munmap(const_cast<std::uint8_t*>(m_bytes.data()), m_bytes.size());
    slot.end.store(0, std::memory_order_release);
    slot.isTaken.store(false, std::memory_order_release);
    if (m_descriptor != kClosed)
        close(m_descriptor);
}

/// A file that grew or was rewritten shows in its size and time of modification; one that was shortened also by
/// the pages that the handler replaced.
PvFileChange PvFileMapping::changeSinceMapped() const
{
    if (g_watches[m_watch].isCutShort.load(std::memory_order_acquire))
        return PvFileChange::CutShort;
    struct stat status = {};
    if (m_descriptor == kClosed || fstat(m_descriptor, &status) != 0)
        return PvFileChange::None;
    if (status.st_size < m_mappedSize)
        return PvFileChange::CutShort;
    if (status.st_size != m_mappedSize || modificationOf(status) != m_mappedModification)
        return PvFileChange::Written;
    return PvFileChange::None;
}
