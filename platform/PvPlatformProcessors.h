/// How busy the machine's processors are, for work that takes threads of its own only where they would find a
/// processor free.
#pragma once

#include <optional>
#include <string_view>

struct PvProcessorLoad {
    /// The processors that the process may run on.
    int processors = 0;
    /// The threads of the whole system that run or wait for a processor now, the asking one included.
    int runnable = 0;
    /// The system's load average over the last minute: its threads that ran or waited for a processor, on average.
    double lastMinute = 0;
    /// The part of `lastMinute` that the process's own threads, the asking one included, make up, as far as the
    /// processor time that they took tells: a process that has just run threads of its own finds them in the average
    /// for a minute after they have ended.
    double ownLastMinute = 0;

    /// The processors that the system's other threads keep busy: as many as run or wait besides the asking one now
    /// or, where more, on average over the last minute besides the process's own, since the work of a moment comes and
    /// goes between two looks; at most all of them.
    int busyProcessors() const;
    int idleProcessors() const { return processors - busyProcessors(); }
};

/// Nothing where the system does not tell.
std::optional<PvProcessorLoad> pvProcessorLoad();

/// A process's share of the system's 1-minute load average, made of the processor time that it takes: the threads
/// that it ran, on average, each moment counting less as the system's average forgets it, by e every minute. The
/// time taken between two looks counts as taken evenly over them.
class PvOwnLoadAverage
{
public:
    /// The system's average forgets the past by e in this many seconds.
    static constexpr double kSeconds = 60;

    /// Adds the processor time, in seconds, that the process took over the `elapsed` seconds since the last look.
    void advance(double elapsed, double processorTime);
    double value() const { return m_value; }

private:
    double m_value = 0;
};

/// What `pvProcessorLoad` answers while it lives, in place of the system: for a test of work that takes threads only
/// where processors are free, whatever else the machine does meanwhile. The innermost of those that live answers.
class PvProcessorLoadStandIn
{
public:
    explicit PvProcessorLoadStandIn(PvProcessorLoad load);
    ~PvProcessorLoadStandIn();
    PvProcessorLoadStandIn(const PvProcessorLoadStandIn&) = delete;
    PvProcessorLoadStandIn& operator=(const PvProcessorLoadStandIn&) = delete;

private:
    PvProcessorLoad m_load;
    const PvProcessorLoad* m_outer;
};
/// The load that the text of /proc/loadavg tells ("0.84 0.89 1.06 2/1234 5678": the averages over one, five and
/// fifteen minutes, the runnable threads and all threads, the last process started), on `processors`; nothing for
/// a text of another form.
std::optional<PvProcessorLoad> pvParseLoadAverage(std::string_view text, int processors);
