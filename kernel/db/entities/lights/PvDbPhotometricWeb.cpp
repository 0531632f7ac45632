#include "kernel/db/entities/lights/PvDbPhotometricWeb.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbFilesWarnedOf.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace {

/// Header and keyword lines are shorter than this.
constexpr std::size_t kHeaderLineLimit = 81;
/// Lines of numbers are shorter than this.
constexpr std::size_t kNumberLineLimit = 141;
constexpr std::string_view kTiltKeyword = "TILT=";
constexpr std::string_view kNoTilt = "NONE";
constexpr std::string_view kTiltInFile = "INCLUDE";
/// An angle within this of 0, 90, 180 or 270 degrees counts as that angle for the symmetry.
constexpr double kAngleSlack = 0.01;
constexpr int kAxialAngleCount = 16;
constexpr double kAxialAngleStep = 22.5;

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), isSpace);
}

std::string_view trimmedRight(std::string_view line)
{
    while (!line.empty() && isSpace(line.back()))
        line.remove_suffix(1);
    return line;
}

/// The lines of a file's text, each at most its limit. The end of the text, and a line too long, are failures,
/// so that a file cut short in a list can never be read as blank lines to its end.
class IesLines
{
public:
    explicit IesLines(std::string_view text) : m_text(text) {}

    std::optional<std::string_view> next(std::size_t limit)
    {
        if (m_position >= m_text.size())
            return std::nullopt;
        const std::size_t end = std::min(m_text.find('\n', m_position), m_text.size());
        std::string_view line = m_text.substr(m_position, end - m_position);
        m_position = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() >= limit)
            return std::nullopt;
        return line;
    }
    void rewind() { m_position = 0; }
    std::size_t remaining() const { return m_position >= m_text.size() ? 0 : m_text.size() - m_position; }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
};

/// Numbers across lines: white space and commas part them, and a list may go on over the next lines.
class IesNumbers
{
public:
    explicit IesNumbers(IesLines& lines) : m_lines(lines) {}

    /// Every read of a group of numbers starts on a line of its own, which must hold something.
    bool startLine()
    {
        const std::optional<std::string_view> line = m_lines.next(kNumberLineLimit);
        if (!line || isBlank(*line))
            return false;
        m_line = *line;
        skipSpace();
        return true;
    }

    /// Passes over separators to the next number, reading further lines as needed; false at the end of the text.
    bool toNextValue()
    {
        for (;;) {
            while (!m_line.empty() && (isSpace(m_line.front()) || m_line.front() == ','))
                m_line.remove_prefix(1);
            if (!m_line.empty())
                return true;
            const std::optional<std::string_view> line = m_lines.next(kNumberLineLimit);
            if (!line)
                return false;
            m_line = *line;
        }
    }

    /// The number at the position, in plain decimal form, as the float that the record keeps; none when there is
    /// none or when it lies beyond the range of a float, where it would be infinite.
    std::optional<float> real()
    {
        const std::string_view text = m_line;
        std::size_t length = 0;
        while (length < text.size() && (isDigit(text[length]) || text[length] == '.' || text[length] == '-' ||
                                        text[length] == '+' || text[length] == 'e' || text[length] == 'E'))
            ++length;
        double value = 0.0;
        const char* first = text.data();
        if (length > 0 && *first == '+')
            ++first;
        const auto [end, error] = std::from_chars(first, text.data() + length, value);
        if (error != std::errc() || end == first || std::abs(value) > std::numeric_limits<float>::max())
            return std::nullopt;
        m_line.remove_prefix(static_cast<std::size_t>(end - text.data()));
        return static_cast<float>(value);
    }

    std::optional<std::int32_t> integer()
    {
        std::string_view text = m_line;
        std::size_t length = 0;
        if (!text.empty() && (text[0] == '-' || text[0] == '+'))
            ++length;
        while (length < text.size() && isDigit(text[length]))
            ++length;
        std::int32_t value = 0;
        const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, text.data() + length, value);
        if (error != std::errc() || end == first)
            return std::nullopt;
        m_line.remove_prefix(length);
        return value;
    }

    /// n values, the first on a new line.
    bool floats(std::vector<float>& values, std::size_t count)
    {
        if (!startLine())
            return false;
        values.clear();
        values.reserve(count);
        for (std::size_t index = 0; index < count; ++index) {
            if (index > 0 && !toNextValue())
                return false;
            const std::optional<float> value = real();
            if (!value)
                return false;
            values.push_back(*value);
        }
        return true;
    }

    /// The values of a line and the lines after it: 'd' an integer, 'f' a real, for each letter of the form.
    template <class... Targets>
    bool scan(Targets&... targets)
    {
        if (!startLine())
            return false;
        bool isFirst = true;
        const auto take = [&](auto& target) {
            if (!isFirst && !toNextValue())
                return false;
            isFirst = false;
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(target)>, std::int32_t>) {
                const std::optional<std::int32_t> value = integer();
                if (!value)
                    return false;
                target = *value;
                // A value such as "1.0" where a count belongs counts as its whole part.
                while (!m_line.empty() && (isDigit(m_line.front()) || m_line.front() == '.'))
                    m_line.remove_prefix(1);
            } else {
                const std::optional<float> value = real();
                if (!value)
                    return false;
                target = *value;
            }
            return true;
        };
        return (take(targets) && ...);
    }

    std::size_t remaining() const { return m_line.size() + m_lines.remaining(); }

private:
    void skipSpace()
    {
        while (!m_line.empty() && isSpace(m_line.front()))
            m_line.remove_prefix(1);
    }

    IesLines& m_lines;
    std::string_view m_line;
};

/// Every value takes a character and a separator, but the last: a count that the rest of the text cannot hold is
/// refused before anything is allocated for it.
bool textCanHold(const IesNumbers& numbers, std::uint64_t values)
{
    return values <= (std::uint64_t(numbers.remaining()) + 1) / 2;
}

bool readTilt(IesNumbers& numbers, PvDbIesFileData& record)
{
    std::int32_t pairs = 0;
    if (!numbers.scan(record.lampToLuminaireGeometry) || !numbers.scan(pairs) || pairs < 1 ||
        !textCanHold(numbers, 2 * std::uint64_t(pairs)))
        return false;
    return numbers.floats(record.tiltAngles, std::size_t(pairs)) &&
           numbers.floats(record.tiltFactors, std::size_t(pairs));
}

bool readIesText(std::string_view text, const PvIesTiltFileSource& tiltFiles, PvDbIesFileData& record)
{
    IesLines lines(text);
    const std::optional<std::string_view> first = lines.next(kHeaderLineLimit);
    if (!first)
        return false;
    const std::string_view format = trimmedRight(*first);
    if (format == "IESNA:LM-63-1995") {
        record.format = PvDbIesFileData::Format::Lm63_1995;
    } else if (format == "IESNA91") {
        record.format = PvDbIesFileData::Format::Iesna91;
    } else {
        record.format = PvDbIesFileData::Format::Lm63_1986;
        lines.rewind();
    }

    std::string_view tilt;
    for (;;) {
        const std::optional<std::string_view> line = lines.next(kHeaderLineLimit);
        if (!line)
            return false;
        if (line->starts_with(kTiltKeyword)) {
            tilt = line->substr(kTiltKeyword.size());
            break;
        }
        record.keywordLines.emplace_back(*line);
    }
    tilt = tilt.substr(0, static_cast<std::size_t>(std::find_if(tilt.begin(), tilt.end(), isSpace) - tilt.begin()));
    record.tiltSpec = std::string(tilt);

    IesNumbers numbers(lines);
    if (tilt == kTiltInFile) {
        if (!readTilt(numbers, record))
            return false;
    } else if (tilt != kNoTilt) {
        const std::optional<std::string> tiltText = tiltFiles ? tiltFiles(tilt) : std::nullopt;
        if (!tiltText)
            return false;
        IesLines tiltLines(*tiltText);
        IesNumbers tiltNumbers(tiltLines);
        if (!readTilt(tiltNumbers, record))
            return false;
    }

    std::int32_t verticalCount = 0;
    std::int32_t horizontalCount = 0;
    if (!numbers.scan(record.lampCount, record.lumensPerLamp, record.candelaMultiplier, verticalCount, horizontalCount,
                      record.photometricType, record.unitsType, record.width, record.length, record.height) ||
        !numbers.scan(record.ballastFactor, record.ballastLampFactor, record.inputWatts))
        return false;
    if (verticalCount < 1 || horizontalCount < 1)
        return false;
    const std::uint64_t vertical = std::uint64_t(verticalCount);
    const std::uint64_t horizontal = std::uint64_t(horizontalCount);
    // Both counts are below 2^31, so the product cannot overflow 64 bits.
    if (!textCanHold(numbers, vertical + horizontal + vertical * horizontal))
        return false;
    if (!numbers.floats(record.verticalAngles, vertical) || !numbers.floats(record.horizontalAngles, horizontal))
        return false;
    record.candelaValues.resize(horizontal);
    for (std::vector<float>& row : record.candelaValues) {
        if (!numbers.floats(row, vertical))
            return false;
    }
    return true;
}

std::vector<double> widened(const std::vector<float>& values)
{
    return {values.begin(), values.end()};
}

bool isAngle(double angle, double degrees)
{
    return angle == degrees;
}

} // namespace

bool pvIesReadText(std::string_view text, const PvIesTiltFileSource& tiltFiles, PvDbIesFileData& record)
{
    record = {};
    if (readIesText(text, tiltFiles, record))
        return true;
    record = {};
    return false;
}

// The web

namespace {

/// The whole text of a file that the host finds for the drawing; nothing when there is none or it cannot be read. The
/// light draws without its web then, and the host hears nothing of a file that is missing or that cannot be opened;
/// of one that another program changed while it was read, or whose disk failed to give it whole, it is told.
std::optional<std::string> fileText(std::string_view name, const PvDbDatabase& drawing)
{
    PvDbHostAppServices* host = drawing.appServices();
    if (!host)
        return std::nullopt;
    PvSmartPtr<PvStreamBuf> stream;
    try {
        const PvString path = host->findFile(PvString::fromUtf8(name), &drawing, FindFileHint::PhotometricWeb);
        if (path.isEmpty())
            return std::nullopt;
        stream = pvSystemServices().createFile(path);
        if (!stream)
            return std::nullopt;
        return pvReadUnchanged(*stream, [&] {
            if (const std::optional<std::span<const std::uint8_t>> bytes = stream->contiguousBytes())
                return std::string(bytes->begin(), bytes->end());
            const PvBinaryData bytes = stream->readBytes(stream->remaining());
            return std::string(bytes.begin(), bytes.end());
        });
    } catch (const PvError& error) {
        if (stream && pvWasChangedSinceOpened(*stream))
            pvDbWarnOfFileOnce(drawing, stream->fileName(), error.message());
        return std::nullopt;
    }
}

} // namespace

bool PvDbPhotometricWeb::load(PvStringView fileName, const PvDbDatabase& drawing)
{
    const std::optional<std::string> text = fileText(PvString(fileName).toUtf8(), drawing);
    if (!text)
        return false;
    return loadText(*text, [&drawing](std::string_view tiltName) { return fileText(tiltName, drawing); });
}

bool PvDbPhotometricWeb::loadText(std::string_view text, const PvIesTiltFileSource& tiltFiles)
{
    PvDbIesFileData record;
    if (!pvIesReadText(text, tiltFiles, record))
        return false;
    std::vector<std::vector<double>> candela;
    candela.reserve(record.candelaValues.size());
    bool isDark = true;
    for (const std::vector<float>& row : record.candelaValues) {
        candela.push_back(widened(row));
        isDark = isDark && std::all_of(row.begin(), row.end(), [](float value) { return value <= 0.0f; });
    }
    // Values none of which is above 0 give no largest value to normalise by.
    if (isDark)
        return false;
    build(widened(record.verticalAngles), widened(record.horizontalAngles), candela);
    m_photometricType = record.photometricType;
    return true;
}

void PvDbPhotometricWeb::clear()
{
    m_verticalAngles.clear();
    m_horizontalAngles.clear();
    m_candela.clear();
}

void PvDbPhotometricWeb::build(std::span<const double> verticalAngles, std::span<const double> horizontalAngles,
                               std::span<const std::vector<double>> candela)
{
    clear();
    m_isHorizontal90To270 = false;
    m_maxCandela = 0.0;
    const std::size_t count = std::min(horizontalAngles.size(), candela.size());
    if (count == 0 || verticalAngles.empty())
        return;
    const auto [lowest, highest] = std::minmax_element(horizontalAngles.begin(), horizontalAngles.begin() + count);
    const double lo = *lowest;
    const double hi = *highest;
    if (count == 1)
        m_symmetry = Symmetry::Axial;
    else if (lo <= kAngleSlack)
        m_symmetry = hi > 180 + kAngleSlack   ? Symmetry::None
                     : hi <= 90 + kAngleSlack ? Symmetry::Quadrant
                                              : Symmetry::Bilateral;
    else if (lo <= 90 + kAngleSlack && hi <= 270 + kAngleSlack)
        m_symmetry = Symmetry::Bilateral;
    else
        m_symmetry = Symmetry::None;
    m_isHorizontal90To270 = m_symmetry == Symmetry::Bilateral && lo > kAngleSlack;

    // Bilateral data from 90 that never passes 180 has no second half to mirror: it is taken as it stands.
    const auto firstPast180 = std::find_if(horizontalAngles.begin(), horizontalAngles.begin() + count,
                                           [](double angle) { return angle > 180 + kAngleSlack; });
    if (m_isHorizontal90To270 && firstPast180 == horizontalAngles.begin() + count) {
        m_symmetry = Symmetry::None;
        m_isHorizontal90To270 = false;
    }

    m_verticalAngles.assign(verticalAngles.begin(), verticalAngles.end());
    std::vector<std::vector<double>> rows(candela.begin(), candela.begin() + count);
    for (std::vector<double>& row : rows)
        row.resize(m_verticalAngles.size());
    for (const std::vector<double>& row : rows)
        for (const double value : row)
            m_maxCandela = std::max(m_maxCandela, value);
    if (m_maxCandela != 0.0) {
        for (std::vector<double>& row : rows)
            for (double& value : row)
                value /= m_maxCandela;
    }

    const std::vector<double> given(horizontalAngles.begin(), horizontalAngles.begin() + count);
    const auto add = [this](double angle, const std::vector<double>& row) {
        m_horizontalAngles.push_back(angle);
        m_candela.push_back(row);
    };
    const std::ptrdiff_t last = std::ssize(given) - 1;
    switch (m_symmetry) {
    case Symmetry::None:
        for (std::ptrdiff_t i = 0; i <= last; ++i)
            add(given[i], rows[i]);
        break;
    case Symmetry::Axial:
        for (int i = 0; i < kAxialAngleCount; ++i)
            add(i * kAxialAngleStep, rows[0]);
        break;
    case Symmetry::Quadrant: {
        for (std::ptrdiff_t i = 0; i <= last; ++i)
            add(given[i], rows[i]);
        for (std::ptrdiff_t i = isAngle(given[last], 90) ? last - 1 : last; i >= 0; --i)
            add(180 - given[i], rows[i]);
        const bool startsAt0 = isAngle(given[0], 0);
        const std::ptrdiff_t made = std::ssize(m_horizontalAngles);
        for (std::ptrdiff_t i = startsAt0 ? made - 2 : made - 1; i >= (startsAt0 ? 1 : 0); --i)
            add(360 - m_horizontalAngles[i], std::vector<double>(m_candela[i]));
        break;
    }
    case Symmetry::Bilateral:
        if (!m_isHorizontal90To270) {
            for (std::ptrdiff_t i = 0; i <= last; ++i)
                add(given[i], rows[i]);
            const std::ptrdiff_t from = isAngle(given[last], 180) ? last - 1 : last;
            const std::ptrdiff_t to = isAngle(given[0], 0) ? 1 : 0;
            for (std::ptrdiff_t i = from; i >= to; --i)
                add(360 - given[i], rows[i]);
        } else {
            const std::ptrdiff_t past180 = firstPast180 - horizontalAngles.begin();
            const std::ptrdiff_t to = isAngle(given[0], 90) ? 1 : 0;
            for (std::ptrdiff_t i = past180 - 1; i >= to; --i)
                add(180 - given[i], rows[i]);
            for (std::ptrdiff_t i = 0; i <= last; ++i)
                add(given[i], rows[i]);
            const std::ptrdiff_t from = isAngle(given[last], 270) ? last - 1 : last;
            for (std::ptrdiff_t i = from; i >= past180; --i)
                add(540 - given[i], rows[i]);
        }
        break;
    }
}

// Drawing

namespace {

PvGePoint3d webPoint(double vertical, double horizontal, double value, double scale)
{
    constexpr double kRadians = std::numbers::pi / 180;
    const double v = vertical * kRadians;
    const double h = horizontal * kRadians;
    const double r = scale * value;
    return {r * std::sin(v) * std::cos(h), r * std::sin(v) * std::sin(h), r * std::cos(v)};
}

void segment(PvGiGeometry& geometry, const PvGePoint3d& from, const PvGePoint3d& to)
{
    const PvGePoint3d points[] = {from, to};
    geometry.polyline(points);
}

} // namespace

void PvDbPhotometricWeb::draw(PvGiGeometry& geometry, double scale, int subdivisions) const
{
    if (subdivisions == 0)
        drawMesh(geometry, scale);
    else
        drawSmoothMesh(geometry, scale, subdivisions);
}

void PvDbPhotometricWeb::drawMesh(PvGiGeometry& geometry, double scale) const
{
    const std::size_t meridians = m_horizontalAngles.size();
    if (meridians == 0)
        return;
    const auto point = [&](std::size_t meridian, std::size_t j) {
        return webPoint(m_verticalAngles[j], m_horizontalAngles[meridian], m_candela[meridian][j], scale);
    };
    for (std::size_t first = 0; first < meridians; ++first) {
        const std::size_t second = (first + 1) % meridians;
        PvGePoint3d previousP;
        PvGePoint3d previousQ;
        for (std::size_t j = 0; j < m_verticalAngles.size(); ++j) {
            const PvGePoint3d p = point(first, j);
            const PvGePoint3d q = point(second, j);
            if (j > 0) {
                segment(geometry, previousP, p);
                segment(geometry, previousQ, q);
            }
            segment(geometry, p, q);
            previousP = p;
            previousQ = q;
        }
    }
}

void PvDbPhotometricWeb::drawSmoothMesh(PvGiGeometry& geometry, double scale, int subdivisions) const
{
    const std::size_t meridians = m_horizontalAngles.size();
    const std::size_t verticals = m_verticalAngles.size();
    if (meridians == 0 || verticals < 2 || subdivisions < 2)
        return drawMesh(geometry, scale);
    using Row = PvSplineTableRow<3>;
    const auto asRow = [](double parameter, const PvGePoint3d& point) {
        return Row{parameter, {point.x, point.y, point.z}};
    };
    const auto mirrored = [](const PvGePoint3d& point) { return PvGePoint3d(-point.x, -point.y, -point.z); };
    std::vector<std::vector<Row>> meridianTables;
    for (std::size_t i = 0; i < meridians; ++i) {
        std::vector<PvGePoint3d> points;
        for (std::size_t j = 0; j < verticals; ++j)
            points.push_back(webPoint(m_verticalAngles[j], m_horizontalAngles[i], m_candela[i][j], scale));
        const std::vector<double>& v = m_verticalAngles;
        std::vector<Row> table;
        table.push_back(asRow(v[0] - (v[1] - v[0]), mirrored(points[1])));
        for (std::size_t j = 0; j < verticals; ++j)
            table.push_back(asRow(v[j], points[j]));
        table.push_back(asRow(v[verticals - 1] + (v[verticals - 1] - v[verticals - 2]), mirrored(points.back())));
        table.push_back(
            asRow(v[verticals - 2] + (v[verticals - 1] - v[verticals - 2]), mirrored(points[verticals - 2])));
        meridianTables.push_back(std::move(table));
    }
    const double firstAngle = m_verticalAngles.front();
    const double lastAngle = m_verticalAngles.back();
    std::vector<std::vector<Row>> rings;
    for (int k = 0; k < subdivisions; ++k) {
        const double vertical = firstAngle + k * (lastAngle - firstAngle) / (subdivisions - 1);
        std::vector<PvGePoint3d> ring;
        for (const std::vector<Row>& table : meridianTables) {
            const std::array<double, 3> at = pvEvaluateSplineTable<3>(table, vertical);
            ring.emplace_back(at[0], at[1], at[2]);
        }
        std::vector<Row> table;
        table.push_back(asRow(m_horizontalAngles.back() - 360, ring.back()));
        for (std::size_t i = 0; i < meridians; ++i)
            table.push_back(asRow(m_horizontalAngles[i], ring[i]));
        table.push_back(asRow(m_horizontalAngles[0] + 360, ring[0]));
        table.push_back(asRow(m_horizontalAngles[meridians > 1 ? 1 : 0] + 360, ring[meridians > 1 ? 1 : 0]));
        rings.push_back(std::move(table));
    }
    const auto at = [](const std::vector<Row>& table, double horizontal) {
        const std::array<double, 3> value = pvEvaluateSplineTable<3>(table, horizontal);
        return PvGePoint3d(value[0], value[1], value[2]);
    };
    for (const std::vector<Row>& ring : rings) {
        std::vector<PvGePoint3d> points;
        for (int m = 0; m <= subdivisions + 2; ++m)
            points.push_back(at(ring, 360.0 * m / (subdivisions + 2)));
        geometry.polyline(points);
    }
    for (int m = 0; m < subdivisions; ++m) {
        std::vector<PvGePoint3d> points;
        for (const std::vector<Row>& ring : rings)
            points.push_back(at(ring, 360.0 * m / subdivisions));
        geometry.polyline(points);
    }
}
