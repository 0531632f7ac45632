/// The light distribution of a web light: a photometric web file (IES LM-63) read into candela tables, completed to
/// the full circle by the file's symmetry, and drawn as a wire web.
#pragma once

#include "kernel/runtime/PvString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class PvDbDatabase;
class PvGiGeometry;

/// A row of a table that a uniform cubic B-spline runs over: its parameter and its value.
template <std::size_t N>
struct PvSplineTableRow {
    double parameter;
    std::array<double, N> value;
};

/// The uniform cubic B-spline over the rows, whose parameters ascend, at x clamped to their range: (5 first +
/// second) / 6 at the first parameter, and the last row itself from the last on.
template <std::size_t N>
std::array<double, N> pvEvaluateSplineTable(std::span<const PvSplineTableRow<N>> rows, double x)
{
    const std::ptrdiff_t last = std::ssize(rows) - 1;
    if (last < 0)
        return {};
    if (x >= rows.back().parameter)
        return rows.back().value;
    x = std::max(x, rows.front().parameter);
    std::ptrdiff_t i = 0;
    while (i < last && rows[static_cast<std::size_t>(i + 1)].parameter <= x)
        ++i;
    const auto row = [&](std::ptrdiff_t index) -> const PvSplineTableRow<N>& {
        return rows[static_cast<std::size_t>(std::min(std::max(index, std::ptrdiff_t(0)), last))];
    };
    const double span = row(i + 1).parameter - row(i).parameter;
    const double t = span == 0.0 ? 0.0 : (x - row(i).parameter) / span;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double weights[] = {-t3 + 3 * t2 - 3 * t + 1, 3 * t3 - 6 * t2 + 4, -3 * t3 + 3 * t2 + 3 * t + 1, t3};
    std::array<double, N> value{};
    for (std::size_t component = 0; component < N; ++component) {
        double sum = 0.0;
        for (std::ptrdiff_t k = 0; k < 4; ++k)
            sum += weights[k] * row(i - 1 + k).value[component];
        value[component] = sum / 6;
    }
    return value;
}

/// What a photometric web file says. The light keeps the angles, the candela values and the photometric type; the
/// rest is read and dropped.
struct PvDbIesFileData {
    enum class Format : std::int32_t { Lm63_1986 = 0, Iesna91 = 1, Lm63_1995 = 2 };

    Format format = Format::Lm63_1986;
    std::vector<std::string> keywordLines;
    std::int32_t lampCount = 0;
    float lumensPerLamp = 0;
    float candelaMultiplier = 0;
    /// "NONE", "INCLUDE" or the name of a tilt file.
    std::string tiltSpec;
    std::int32_t lampToLuminaireGeometry = 0;
    std::vector<float> tiltAngles;
    std::vector<float> tiltFactors;
    std::int32_t unitsType = 0;
    float width = 0;
    float length = 0;
    float height = 0;
    float ballastFactor = 0;
    float ballastLampFactor = 0;
    float inputWatts = 0;
    std::int32_t photometricType = 0;
    std::vector<float> verticalAngles;   ///< Degrees.
    std::vector<float> horizontalAngles; ///< Degrees.
    /// One row of values per horizontal angle, one value per vertical angle.
    std::vector<std::vector<float>> candelaValues;
};

/// Gives the text of a tilt file that a web file names, or nothing when there is none.
using PvIesTiltFileSource = std::function<std::optional<std::string>(std::string_view name)>;

/// Reads the text of a photometric web file: the 1986 form, "IESNA91" and "IESNA:LM-63-1995". False, with the
/// record as new, for a file that is not whole: a line too long, a list cut short or padded with blank lines to
/// its end, counts below 1 or beyond what the rest of the file can hold, a tilt file that cannot be found.
bool pvIesReadText(std::string_view text, const PvIesTiltFileSource& tiltFiles, PvDbIesFileData& record);

class PvDbPhotometricWeb
{
public:
    enum class Symmetry : std::int32_t {
        None = 0,      ///< The data covers the full circle.
        Bilateral = 1, ///< 0 to 180, or 90 to 270.
        Quadrant = 2,  ///< 0 to 90.
        Axial = 3,     ///< A single horizontal angle.
    };

    /// Reads the file that the host finds by the name for the drawing (a tilt file that it names the same way).
    /// False, leaving the web as it was, when there is no such file or it is no web; a web whose values are all 0
    /// is none.
    bool load(PvStringView fileName, const PvDbDatabase& drawing);
    /// The same from the text of a file.
    bool loadText(std::string_view text, const PvIesTiltFileSource& tiltFiles);
    /// Replaces the web: one row of candela values per horizontal angle. The values are divided by the largest.
    void build(std::span<const double> verticalAngles, std::span<const double> horizontalAngles,
               std::span<const std::vector<double>> candela);
    /// Empties the angles and values, and keeps the rest.
    void clear();

    /// Segments whose length is the scale in the direction of the largest value; with subdivisions, a smoothed
    /// mesh of that many rings and meridians.
    void draw(PvGiGeometry& geometry, double scale, int subdivisions = 0) const;

    const std::vector<double>& verticalAngles() const { return m_verticalAngles; }
    /// After the completion by symmetry, ascending.
    const std::vector<double>& horizontalAngles() const { return m_horizontalAngles; }
    /// Divided by `maxCandela`, one row per horizontal angle.
    const std::vector<std::vector<double>>& candela() const { return m_candela; }
    double maxCandela() const { return m_maxCandela; }
    std::int32_t photometricType() const { return m_photometricType; }
    Symmetry symmetry() const { return m_symmetry; }
    bool isHorizontal90To270() const { return m_isHorizontal90To270; }

private:
    void drawMesh(PvGiGeometry& geometry, double scale) const;
    void drawSmoothMesh(PvGiGeometry& geometry, double scale, int subdivisions) const;

    std::vector<double> m_verticalAngles;
    std::vector<double> m_horizontalAngles;
    std::vector<std::vector<double>> m_candela;
    double m_maxCandela = 0.0;
    std::int32_t m_photometricType = 0;
    Symmetry m_symmetry = Symmetry::None;
    bool m_isHorizontal90To270 = false;
};
