#include "kernel/db/services/PvHatchPatternManager.h"

#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/services/PvHatchPatternsBuiltIn.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvNumbers.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"
#include "kernel/runtime/text/PvStringBuf.h"

#include <algorithm>
#include <numbers>
#include <set>

namespace {

constexpr PvStringView kImperialFile = u"acad.pat";
constexpr PvStringView kMetricFile = u"acadiso.pat";
constexpr PvStringView kImperialSuffix = u"_eng";
constexpr PvStringView kMetricSuffix = u"_iso";
constexpr PvStringView kPatternFileExtension = u".pat";
constexpr double kMillimetresPerInch = 25.4;
/// A definition line holds at least the angle, the base point and the offset.
constexpr std::size_t kLeastLineValues = 5;

PvStringView suffixFor(bool isMetric)
{
    return isMetric ? kMetricSuffix : kImperialSuffix;
}

/// A pattern name of a drawing names a file beside it only when it could not reach anywhere else.
bool isPlainFileName(PvStringView name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    constexpr PvStringView kReserved = u"/\\:*?\"<>|";
    return std::ranges::none_of(name, [&](char16_t c) { return c < u' ' || kReserved.find(c) != PvStringView::npos; });
}

/// The metric set shares the line patterns of ISO 128 and the solid fill with the imperial one, in millimetres.
bool isInInches(PvStringView name)
{
    return !PvString(name).startsWithNoCase(u"ACAD_ISO") && !pvEqualsNoCase(name, u"SOLID");
}

/// The lines of a text in memory.
class TextLines
{
public:
    explicit TextLines(std::string_view text) : m_text(text) {}
    std::optional<PvString> next()
    {
        if (m_text.empty())
            return std::nullopt;
        const std::size_t end = std::min(m_text.find('\n'), m_text.size());
        const std::string_view line = m_text.substr(0, end);
        m_text.remove_prefix(std::min(end + 1, m_text.size()));
        return PvString::fromUtf8(line);
    }

private:
    std::string_view m_text;
};

/// The lines of a file, in whatever encoding it has.
class FileLines
{
public:
    explicit FileLines(PvSmartPtr<PvStreamBuf> stream) : m_reader(std::move(stream)) {}
    std::optional<PvString> next()
    {
        if (m_reader.isEof())
            return std::nullopt;
        return m_reader.readLine();
    }

private:
    PvStringBuf m_reader;
};

/// Reads pattern definitions: a header "*NAME, description", then a line of numbers for each line family. A comment
/// runs from ";" to the end of its line; a line with neither "," nor "*" is passed over.
template <class LineSource>
class PatternReader
{
public:
    explicit PatternReader(LineSource& source) : m_source(source) {}

    /// The name of the next pattern; nothing at the end, or where a header should be and is not.
    std::optional<PvString> readHeader()
    {
        std::optional<PvString> line = readDataLine();
        if (!line || !line->startsWith(u"*"))
            return std::nullopt;
        // The name is all that stands between the asterisk and the first comma, blanks included.
        const PvStringView text = PvStringView(*line).substr(0, PvStringView(*line).find(u','));
        return PvString(text.substr(1));
    }

    /// The numbers of the next line family; none at the next header or the end.
    std::vector<double> readLineValues()
    {
        std::optional<PvString> line = readDataLine();
        if (!line)
            return {};
        if (line->startsWith(u"*")) {
            m_pushedBack = std::move(line);
            return {};
        }
        std::vector<double> values;
        PvStringView rest(*line);
        for (;;) {
            const std::optional<PvParsedDouble> number = pvParseDouble(rest.substr(0, rest.find(u',')));
            if (!number)
                break;
            values.push_back(number->value);
            const std::size_t comma = rest.find(u',');
            if (comma == PvStringView::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        return values;
    }

private:
    std::optional<PvString> readDataLine()
    {
        if (m_pushedBack)
            return std::exchange(m_pushedBack, std::nullopt);
        while (std::optional<PvString> line = m_source.next()) {
            PvStringView text(*line);
            text = text.substr(0, text.find(u';'));
            if (text.find(u',') != PvStringView::npos || text.find(u'*') != PvStringView::npos)
                return PvString(text);
        }
        return std::nullopt;
    }

    LineSource& m_source;
    std::optional<PvString> m_pushedBack;
};

PvHatchPatternLine lineFromValues(const std::vector<double>& values, double scale)
{
    PvHatchPatternLine line;
    line.angle = values[0] * std::numbers::pi / 180.0;
    line.basePoint = PvGePoint2d(values[1], values[2]) * scale;
    line.offset = PvGeVector2d(values[3], values[4]) * scale;
    for (std::size_t i = kLeastLineValues; i < values.size(); ++i)
        line.dashes.push_back(values[i] * scale);
    return line;
}

} // namespace

bool PvHatchPatternManager::NoCaseLess::operator()(PvStringView a, PvStringView b) const
{
    return pvStringICompare(a, b) < 0;
}

template <class LineSource>
PvResult PvHatchPatternManager::keepPatterns(LineSource& source, Cache& cache, PvStringView wanted, PvStringView suffix,
                                             double scale, bool (*isScaled)(PvStringView))
{
    PatternReader reader(source);
    PvResult result = PvResult::BadNameForHatchPattern;
    while (const std::optional<PvString> name = reader.readHeader()) {
        const double factor = isScaled && isScaled(*name) ? scale : 1.0;
        Pattern lines;
        for (std::vector<double> values = reader.readLineValues(); values.size() >= kLeastLineValues;
             values = reader.readLineValues())
            lines.push_back(lineFromValues(values, factor));
        if (!wanted.empty() && !pvEqualsNoCase(*name, wanted))
            continue;
        cache.try_emplace(*name + suffix, std::move(lines));
        result = PvResult::Ok;
    }
    return result;
}

PvResult PvHatchPatternManager::readBuiltInPatterns(bool isMetric)
{
    const PvStringView suffix = suffixFor(isMetric);
    TextLines imperial(pvHatchPatternsImperial());
    PvResult result = keepPatterns(imperial, m_cache, {}, suffix, isMetric ? kMillimetresPerInch : 1.0,
                                   isMetric ? isInInches : nullptr);
    if (isMetric) {
        TextLines metricOnly(pvHatchPatternsMetricOnly());
        if (keepPatterns(metricOnly, m_cache, {}, suffix) == PvResult::Ok)
            result = PvResult::Ok;
    }
    return result;
}

PvResult PvHatchPatternManager::readPatternSet(bool isMetric)
{
    const PvStringView fileName = isMetric ? kMetricFile : kImperialFile;
    const PvString path = m_host ? m_host->findFile(fileName, nullptr, FindFileHint::HatchPattern) : PvString(fileName);
    if (path.isEmpty())
        return readBuiltInPatterns(isMetric);
    // Kept only once the file was read unchanged: a second reading finds none of what a file being written gave.
    const PvSmartPtr<PvStreamBuf> file = pvSystemServices().createFile(path);
    FileLines lines(file);
    Cache read;
    const PvResult result = pvReadUnchanged(*file, [&] { return keepPatterns(lines, read, {}, suffixFor(isMetric)); });
    m_cache.merge(read);
    return result;
}

void PvHatchPatternManager::ensureSetLoaded(bool isMetric)
{
    bool& loaded = isMetric ? m_metricLoaded : m_imperialLoaded;
    if (loaded)
        return;
    // A set that has none of its patterns is no reason to look again.
    readPatternSet(isMetric);
    loaded = true;
}

PvResult PvHatchPatternManager::lookupCustomPattern(PvStringView name, Pattern& pattern, const PvDbDatabase* drawing)
{
    if (!isPlainFileName(name))
        return PvResult::BadNameForHatchPattern;
    if (const auto added = m_cache.find(name); added != m_cache.end()) {
        pattern = added->second;
        return PvResult::Ok;
    }
    const PvString fileName = PvString(name) + kPatternFileExtension;
    const PvString path = m_host ? m_host->findFile(fileName, drawing, FindFileHint::HatchPattern) : fileName;
    if (path.isEmpty())
        return PvResult::FileNotFound;
    Cache& fromFile = m_customByFile[path];
    if (!fromFile.contains(name)) {
        const PvSmartPtr<PvStreamBuf> file = pvSystemServices().createFile(path);
        FileLines lines(file);
        Cache read;
        const PvResult result = pvReadUnchanged(*file, [&] { return keepPatterns(lines, read, name, {}); });
        fromFile.merge(read);
        if (result != PvResult::Ok)
            return result;
    }
    const auto found = fromFile.find(name);
    if (found == fromFile.end())
        return PvResult::BadNameForHatchPattern;
    pattern = found->second;
    return PvResult::Ok;
}

PvResult PvHatchPatternManager::lookupPattern(PatternType type, PvStringView name, bool isMetric, Pattern& pattern,
                                              const PvDbDatabase* drawing)
{
    const std::scoped_lock lock(m_lock);
    switch (type) {
    case PatternType::kUserDefined: return PvResult::InvalidInput;
    case PatternType::kCustomDefined: return lookupCustomPattern(name, pattern, drawing);
    case PatternType::kPreDefined: break;
    }
    ensureSetLoaded(isMetric);
    const auto found = m_cache.find(PvString(name) + suffixFor(isMetric));
    if (found == m_cache.end())
        return PvResult::BadNameForHatchPattern;
    pattern = found->second;
    return PvResult::Ok;
}

void PvHatchPatternManager::addPattern(PatternType type, PvStringView name, const Pattern& pattern, bool isMetric)
{
    if (type == PatternType::kUserDefined)
        throw PvError(PvResult::InvalidInput);
    const PvStringView suffix = type == PatternType::kPreDefined ? suffixFor(isMetric) : PvStringView();
    const std::scoped_lock lock(m_lock);
    m_cache.try_emplace(PvString(name) + suffix, pattern);
}

PvResult PvHatchPatternManager::patternNames(PatternType type, bool isMetric, PvArray<PvString>& names) const
{
    names.clear();
    if (type == PatternType::kUserDefined)
        return PvResult::InvalidInput;
    const std::scoped_lock lock(m_lock);
    if (type == PatternType::kPreDefined) {
        if (!(isMetric ? m_metricLoaded : m_imperialLoaded))
            return PvResult::Ok;
        const PvStringView suffix = suffixFor(isMetric);
        for (const auto& [key, pattern] : m_cache) {
            if (PvStringView(key).ends_with(suffix))
                names.push_back(PvString(PvStringView(key).substr(0, key.size() - suffix.size())));
        }
        return PvResult::Ok;
    }
    std::set<PvString, NoCaseLess> custom;
    for (const auto& [key, pattern] : m_cache) {
        if (!PvStringView(key).ends_with(kImperialSuffix) && !PvStringView(key).ends_with(kMetricSuffix))
            custom.insert(key);
    }
    for (const auto& [path, patterns] : m_customByFile) {
        for (const auto& [key, pattern] : patterns)
            custom.insert(key);
    }
    names.assign(custom.begin(), custom.end());
    return PvResult::Ok;
}

void PvHatchPatternManager::clearCache()
{
    const std::scoped_lock lock(m_lock);
    m_cache.clear();
    m_customByFile.clear();
    m_imperialLoaded = false;
    m_metricLoaded = false;
}
