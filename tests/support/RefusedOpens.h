/// Lets a file be opened a given number of times, and refuses every open after those, as a system short of
/// descriptors or a file that is away for a while does to a program that opens it again.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

/// Needs the right to watch the opens of files (root, on Linux); `isWatching` is false without it, and the file then
/// opens as usual. Opens are refused with "Operation not permitted".
class RefusedOpens
{
public:
    RefusedOpens(const std::filesystem::path& file, int allowedOpens);
    ~RefusedOpens();
    RefusedOpens(const RefusedOpens&) = delete;
    RefusedOpens& operator=(const RefusedOpens&) = delete;

    bool isWatching() const { return m_events >= 0; }
    /// How many opens were asked for so far, and how many of them were refused.
    int opens() const { return m_opens; }
    int refused() const { return m_refused; }

private:
    void answer();

    int m_events = -1;
    int m_stop = -1;
    std::atomic<int> m_allowed;
    std::atomic<int> m_opens = 0;
    std::atomic<int> m_refused = 0;
    std::thread m_answerer;
};
