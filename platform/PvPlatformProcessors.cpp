#include "platform/PvPlatformProcessors.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::atomic<const PvProcessorLoad*> g_standIn = nullptr;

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
    const double busyOfLate = std::round(std::min(lastMinute, static_cast<double>(processors)));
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
    return pvParseLoadAverage(text, usableProcessors());
}

PvProcessorLoadStandIn::PvProcessorLoadStandIn(PvProcessorLoad load)
    : m_load(load), m_outer(g_standIn.exchange(&m_load, std::memory_order_acq_rel))
{}

PvProcessorLoadStandIn::~PvProcessorLoadStandIn()
{
    g_standIn.store(m_outer, std::memory_order_release);
}
