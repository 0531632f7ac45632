#include "platform/PvPlatformProcessors.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::atomic<const PvProcessorLoad*> g_standIn = nullptr;

/// The processor time that the process's threads have taken, in seconds; 0 where the system does not tell.
double processorTime()
{
    timespec time{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time) != 0)
        return 0;
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

/// The process's share of the load average since it started, brought up to date at each look.
class OwnLoad
{
public:
    double now()
    {
        const std::lock_guard lock(m_mutex);
        const Clock::time_point look = Clock::now();
        const double taken = processorTime();
        m_average.advance(std::chrono::duration<double>(look - m_lastLook).count(), std::max(0.0, taken - m_taken));
        m_lastLook = look;
        m_taken = std::max(m_taken, taken);
        return m_average.value();
    }

private:
    using Clock = std::chrono::steady_clock;

    std::mutex m_mutex;
    // As the process starts: what it takes before the first look counts from there.
    Clock::time_point m_lastLook = Clock::now();
    double m_taken = processorTime();
    PvOwnLoadAverage m_average;
};

OwnLoad g_ownLoad;

/// The processors that the process may run on: those of its affinity mask, or all of the machine's.
int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

template <class Number>
bool parsedNumber(std::string_view& text, Number& number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool parsedChar(std::string_view& text, char wanted)
{
    if (text.empty() || text.front() != wanted)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

int PvProcessorLoad::busyProcessors() const
{
    const int busyNow = std::max(0, runnable - 1);
    const double othersOfLate = std::max(0.0, lastMinute - ownLastMinute);
    const double busyOfLate = std::round(std::min(othersOfLate, static_cast<double>(processors)));
    return std::clamp(std::max(busyNow, static_cast<int>(busyOfLate)), 0, std::max(0, processors));
}

std::optional<PvProcessorLoad> pvParseLoadAverage(std::string_view text, int processors)
{
    PvProcessorLoad load{.processors = processors};
    double fiveMinutes = 0, fifteenMinutes = 0;
    int threads = 0;
    if (!parsedNumber(text, load.lastMinute) || !parsedChar(text, ' ') || !parsedNumber(text, fiveMinutes) ||
        !parsedChar(text, ' ') || !parsedNumber(text, fifteenMinutes) || !parsedChar(text, ' ') ||
        !parsedNumber(text, load.runnable) || !parsedChar(text, '/') || !parsedNumber(text, threads) ||
        load.runnable < 0 || !std::isfinite(load.lastMinute) || load.lastMinute < 0)
        return std::nullopt;
    return load;
}

std::optional<PvProcessorLoad> pvProcessorLoad()
{
    if (const PvProcessorLoad* standIn = g_standIn.load(std::memory_order_acquire))
        return *standIn;
    std::ifstream file("/proc/loadavg");
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    std::optional<PvProcessorLoad> load = pvParseLoadAverage(text, usableProcessors());
    if (load)
        load->ownLastMinute = g_ownLoad.now();
    return load;
}

void PvOwnLoadAverage::advance(double elapsed, double processorTime)
{
    if (!(elapsed > 0)) {
        // Taken at this moment: it has yet to be forgotten.
        m_value += processorTime / kSeconds;
        return;
    }
    // The average of a constant rate r over the time t since the last look: r (1 - e^(-t/T)), the rest decayed.
    const double kept = std::exp(-elapsed / kSeconds);
    m_value = m_value * kept + processorTime / elapsed * (1 - kept);
}

PvProcessorLoadStandIn::PvProcessorLoadStandIn(PvProcessorLoad load)
    : m_load(load), m_outer(g_standIn.exchange(&m_load, std::memory_order_acq_rel))
{}

PvProcessorLoadStandIn::~PvProcessorLoadStandIn()
{
    g_standIn.store(m_outer, std::memory_order_release);
}
