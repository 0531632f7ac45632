/// The line families of hatch patterns by name: read from the pattern files that the host finds, or from the sets
/// that come with the program, and kept once read.
#pragma once

#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/runtime/PvString.h"

#include <map>
#include <mutex>

class PvDbDatabase;
class PvDbHostAppServices;

/// A pattern's lines are as its definition gives them: each offset is along and across its own line, before a hatch
/// places, scales and turns it. Predefined patterns come in an imperial and a metric set; a custom pattern is the
/// pattern of its own name in the pattern file of that name, looked for beside its drawing first, and kept by the
/// file that it came from: drawings of two folders may bring files of one name. Names are compared without regard to
/// case. Threads that draw hatches look patterns up at once: each public member takes the manager's lock.
class PvHatchPatternManager
{
public:
    using PatternType = PvDbHatch::HatchPatternType;
    using Pattern = PvArray<PvHatchPatternLine>;

    explicit PvHatchPatternManager(PvDbHostAppServices& host) : m_host(&host) {}
    PvHatchPatternManager() = default;

    void setHostServices(PvDbHostAppServices* host)
    {
        const std::scoped_lock lock(m_lock);
        m_host = host;
    }

    /// InvalidInput for a user-defined pattern, BadNameForHatchPattern for a name that no pattern has or that could
    /// not be a file's, FileNotFound for a custom pattern without its file. The drawing, when there is one, is that of
    /// the hatch, whose folder is searched for a custom pattern's file.
    PvResult lookupPattern(PatternType type, PvStringView name, bool isMetric, Pattern& pattern,
                           const PvDbDatabase* drawing = nullptr);
    /// A pattern of that name that is already known stays. Throws InvalidInput for a user-defined pattern.
    void addPattern(PatternType type, PvStringView name, const Pattern& pattern, bool isMetric);
    /// The predefined patterns of a set once it is read, or the custom patterns read or added so far, in the order of
    /// names.
    PvResult patternNames(PatternType type, bool isMetric, PvArray<PvString>& names) const;
    void clearCache();

private:
    struct NoCaseLess {
        bool operator()(PvStringView a, PvStringView b) const;
        using is_transparent = void;
    };
    using Cache = std::map<PvString, Pattern, NoCaseLess>;

    /// Reads the patterns of a predefined set's file, or those built in when the host finds none.
    PvResult readPatternSet(bool isMetric);
    PvResult readBuiltInPatterns(bool isMetric);
    PvResult lookupCustomPattern(PvStringView name, Pattern& pattern, const PvDbDatabase* drawing);
    /// Keeps the patterns of the text that are wanted (all for an empty name) under their names and the suffix;
    /// BadNameForHatchPattern when it has none of them.
    template <class LineSource>
    static PvResult keepPatterns(LineSource& source, Cache& cache, PvStringView wanted, PvStringView suffix,
                                 double scale = 1.0, bool (*isScaled)(PvStringView) = nullptr);
    void ensureSetLoaded(bool isMetric);

    mutable std::mutex m_lock;
    PvDbHostAppServices* m_host = nullptr;
    /// The predefined sets under their names and the set's suffix, and the custom patterns that were added.
    Cache m_cache;
    /// The custom patterns read from each file, by the file's path.
    std::map<PvString, Cache> m_customByFile;
    bool m_imperialLoaded = false;
    bool m_metricLoaded = false;
};
