/// The line families of hatch patterns by name: read from the pattern files that the host finds, or from the sets
/// that come with the program, and kept once read.
#pragma once

#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/runtime/PvString.h"

#include <map>

class PvDbHostAppServices;

/// A pattern's lines are as its definition gives them: each offset is along and across its own line, before a hatch
/// places, scales and turns it. Predefined patterns come in an imperial and a metric set; a custom pattern is the
/// pattern of its own name in the pattern file of that name. Names are compared without regard to case. Not for two
/// threads at once.
class PvHatchPatternManager
{
public:
    using PatternType = PvDbHatch::HatchPatternType;
    using Pattern = PvArray<PvHatchPatternLine>;

    explicit PvHatchPatternManager(PvDbHostAppServices& host) : m_host(&host) {}
    PvHatchPatternManager() = default;

    void setHostServices(PvDbHostAppServices* host) { m_host = host; }

    /// InvalidInput for a user-defined pattern, BadNameForHatchPattern for a name that no pattern has or that could
    /// not be a file's, FileNotFound for a custom pattern without its file.
    PvResult lookupPattern(PatternType type, PvStringView name, bool isMetric, Pattern& pattern);
    /// A pattern of that name that is already known stays. Throws InvalidInput for a user-defined pattern.
    void addPattern(PatternType type, PvStringView name, const Pattern& pattern, bool isMetric);
    /// The predefined patterns of a set once it is read, or the custom patterns read so far, in the order of names.
    PvResult patternNames(PatternType type, bool isMetric, PvArray<PvString>& names) const;
    void clearCache();

private:
    struct NoCaseLess {
        bool operator()(PvStringView a, PvStringView b) const;
        using is_transparent = void;
    };
    using Cache = std::map<PvString, Pattern, NoCaseLess>;

    /// Reads the patterns of a file, or only the one named; BadNameForHatchPattern when it has none of them.
    PvResult readPatternFile(PvStringView fileName, PvStringView wanted, PvStringView suffix);
    PvResult readBuiltInPatterns(bool isMetric, PvStringView wanted, PvStringView suffix);
    /// Keeps the patterns of the text that are wanted (all for an empty name) under their names and the suffix.
    template <class LineSource>
    PvResult keepPatterns(LineSource& source, PvStringView wanted, PvStringView suffix, double scale = 1.0,
                          bool (*isScaled)(PvStringView) = nullptr);
    void ensureSetLoaded(bool isMetric);

    PvDbHostAppServices* m_host = nullptr;
    Cache m_cache;
    bool m_imperialLoaded = false;
    bool m_metricLoaded = false;
};
