/// The numbers of the names that an import makes in a series, such as "LineType7", "Node12" or "Image3": the smallest
/// number from where the series is asked to start whose name is free. The series remembers the runs of numbers that
/// it found taken or gave out, so that a sheet of n such names costs n look-ups rather than n²/2: a stream of a few
/// megabytes can ask for a hundred thousand of them. Numbers that it does not know are looked up each time, so that a
/// name that the drawing held before is never given again; it relies on no name of the series being erased meanwhile.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

class DwfNumberedNames
{
public:
    /// The smallest number from `start` on whose name `isTaken(number)` finds free. The caller takes that name: the
    /// series counts it as taken from now on.
    template <class IsTaken>
    std::int64_t take(std::int64_t start, IsTaken&& isTaken)
    {
        std::int64_t number = start;
        for (;; ++number) {
            number = pastKnownRun(number);
            if (!isTaken(number))
                break;
        }
        rememberTaken(start, number + 1);
        return number;
    }

private:
    /// The number itself, or the end of the known run that holds it.
    std::int64_t pastKnownRun(std::int64_t number) const
    {
        auto after = m_runs.upper_bound(number);
        if (after == m_runs.begin())
            return number;
        const auto holding = std::prev(after);
        return number < holding->second ? holding->second : number;
    }

    /// Adds the numbers from `first` up to `end`, which are all taken, joining the runs that they meet.
    void rememberTaken(std::int64_t first, std::int64_t end)
    {
        auto at = m_runs.upper_bound(first);
        if (at != m_runs.begin() && std::prev(at)->second >= first) {
            --at;
            first = at->first;
        }
        while (at != m_runs.end() && at->first <= end) {
            end = std::max(end, at->second);
            at = m_runs.erase(at);
        }
        m_runs.emplace(first, end);
    }

    /// The runs of numbers known to be taken: the first of each to the one after its last.
    std::map<std::int64_t, std::int64_t> m_runs;
};
