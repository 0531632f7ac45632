/// Bounds on the process's address space: one under which no new thread finds room for its stack, and one under which
/// no large block of memory does.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

/// Bounds the address space to what the process holds and `room` more for as long as it lives, then lifts the bound.
class AddressSpaceBound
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

    explicit AddressSpaceBound(std::size_t room)
    {
        getrlimit(RLIMIT_AS, &m_usual);
        std::ifstream status("/proc/self/statm");
        std::size_t pages = 0;
        status >> pages;
        const rlimit tight{pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + room, m_usual.rlim_max};
        setrlimit(RLIMIT_AS, &tight);
    }
    ~AddressSpaceBound()
    {
        setrlimit(RLIMIT_AS, &m_usual);
    }
    AddressSpaceBound(const AddressSpaceBound&) = delete;
    AddressSpaceBound& operator=(const AddressSpaceBound&) = delete;

private:
    rlimit m_usual{};
};

class NoRoomForThreads : public AddressSpaceBound
{
public:
    NoRoomForThreads() : AddressSpaceBound(kRoom) {}

private:
    /// Less than a thread's stack.
    static constexpr std::size_t kRoom = 2 << 20;
};
