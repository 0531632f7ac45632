/// A bound on the process's address space under which no new thread finds room for its stack.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

/// Bounds the address space to what the process holds and a little more for as long as it lives, then lifts the bound.
class NoRoomForThreads
{
public:
    // The sanitizers map memory of their own as a process runs, which the bound would deny them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr bool kPossible = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    static constexpr bool kPossible = false;
#else
    static constexpr bool kPossible = true;
#endif
#else
    static constexpr bool kPossible = true;
#endif

    NoRoomForThreads()
    {
        getrlimit(RLIMIT_AS, &m_usual);
        std::ifstream status("/proc/self/statm");
        std::size_t pages = 0;
        status >> pages;
        const rlimit tight{pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + kRoom, m_usual.rlim_max};
        setrlimit(RLIMIT_AS, &tight);
    }
    ~NoRoomForThreads()
    {
        setrlimit(RLIMIT_AS, &m_usual);
    }
    NoRoomForThreads(const NoRoomForThreads&) = delete;
    NoRoomForThreads& operator=(const NoRoomForThreads&) = delete;

private:
    /// Less than a thread's stack.
    static constexpr std::size_t kRoom = 2 << 20;
    rlimit m_usual{};
};
