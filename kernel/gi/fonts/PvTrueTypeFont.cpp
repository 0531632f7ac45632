#include "kernel/gi/fonts/PvTrueTypeFont.h"

#include "kernel/geometry/PvGeBoxGrid.h"
#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/fonts/PvFontTable.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/text/PvTextDirection.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"
#include "platform/PvInstalledFonts.h"
#include "platform/PvPlatformUnicode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

PV_DEFINE_CLASS(PvTrueTypeFont);

namespace {

using TextFlag = PvTextProperties::Flag;
using Point = PvOutlineFace::Point;
using Kind = PvOutlineFace::PointKind;
using Contour = std::vector<PvGePoint2d>;

/// A capital A is this high in the font's units.
constexpr double kCapitalHeight = 1000.0;
/// Up to this quality curves are cut into three lines each; beyond it they follow the deviation.
constexpr int kCoarseQuality = 50;
constexpr double kCoarseDeviation = 2.0;
constexpr double kFinestDeviation = 0.02;
/// However fine the quality, a curve is cut into no more lines than this.
constexpr int kMaxCurveSteps = 64;
/// A collection holds no more faces than this.
constexpr int kMaxCollectionFaces = 64;
/// The fewest points of a contour that can cross itself.
constexpr std::size_t kLeastCrossingContour = 4;
constexpr double kTolerance = 1e-10;
/// How many larger contours, and edges of them, the nesting of a glyph's contours may test its points against: some
/// fifty times what the most intricate glyph of an installed font takes, and a bound on what a hostile one of
/// thousands of contours costs, whose boxes all hold the points of the others.
constexpr std::size_t kMostNestingWork = std::size_t(1) << 19;
constexpr char32_t kFirstPrintable = 32;
/// How far a made-up italic leans: x grows by this much of y, as the font library slants.
constexpr double kItalicShear = 0.2126;

PvGePoint2d midpoint(const PvGePoint2d& a, const PvGePoint2d& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

int stepsFor(double curvature, double deviation, bool coarse)
{
    if (coarse)
        return 3;
    if (deviation <= 0.0)
        return kMaxCurveSteps;
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(curvature / (8.0 * deviation)))), 1, kMaxCurveSteps);
}

void addQuadratic(Contour& out, const PvGePoint2d& from, const PvGePoint2d& control, const PvGePoint2d& to,
                  double deviation, bool coarse)
{
    if (coarse) {
        out.push_back(midpoint(from, control));
        out.push_back(midpoint(control, to));
        out.push_back(to);
        return;
    }
    const double curvature = std::hypot(from.x - 2 * control.x + to.x, from.y - 2 * control.y + to.y);
    const int steps = stepsFor(curvature, deviation, false);
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps, s = 1.0 - t;
        out.emplace_back(s * s * from.x + 2 * s * t * control.x + t * t * to.x,
                         s * s * from.y + 2 * s * t * control.y + t * t * to.y);
    }
}

void addCubic(Contour& out, const PvGePoint2d& from, const PvGePoint2d& first, const PvGePoint2d& second,
              const PvGePoint2d& to, double deviation, bool coarse)
{
    const double curvature =
        1.5 * std::max(std::hypot(from.x - 2 * first.x + second.x, from.y - 2 * first.y + second.y),
                       std::hypot(first.x - 2 * second.x + to.x, first.y - 2 * second.y + to.y));
    const int steps = stepsFor(curvature, deviation, coarse);
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps, s = 1.0 - t;
        const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
        out.emplace_back(a * from.x + b * first.x + c * second.x + d * to.x,
                         a * from.y + b * first.y + c * second.y + d * to.y);
    }
}

/// One closed contour of an outline as lines. A run of quadratic control points has its on-curve points halfway
/// between them; a contour may begin off the curve.
Contour flattenContour(std::span<const Point> points, double scale, double deviation)
{
    Contour out;
    const std::size_t n = points.size();
    if (n < 2)
        return out;
    const bool coarse = deviation >= kCoarseDeviation;
    const auto scaled = [&](const Point& point) { return PvGePoint2d(point.x * scale, point.y * scale); };

    // The walk begins on the curve: at an on-curve point, or between the last and first when there is none.
    std::vector<Point> walk;
    walk.reserve(n + 1);
    const auto onCurve =
        std::find_if(points.begin(), points.end(), [](const Point& p) { return p.kind == Kind::OnCurve; });
    if (onCurve != points.end()) {
        const auto first = static_cast<std::size_t>(onCurve - points.begin());
        for (std::size_t k = 0; k < n; ++k)
            walk.push_back(points[(first + k) % n]);
    } else {
        walk.push_back({(points[n - 1].x + points[0].x) / 2, (points[n - 1].y + points[0].y) / 2, Kind::OnCurve});
        walk.insert(walk.end(), points.begin(), points.end());
    }
    // Past its end the walk comes back to its start.
    const auto at = [&](std::size_t k) { return k < walk.size() ? walk[k] : walk.front(); };

    PvGePoint2d pen = scaled(walk.front());
    out.push_back(pen);
    for (std::size_t k = 1; k <= walk.size();) {
        const Point point = at(k);
        if (point.kind == Kind::OnCurve) {
            pen = scaled(point);
            out.push_back(pen);
            ++k;
        } else if (point.kind == Kind::Quadratic) {
            const Point next = at(k + 1);
            const PvGePoint2d control = scaled(point);
            const PvGePoint2d to = next.kind == Kind::OnCurve ? scaled(next) : midpoint(control, scaled(next));
            addQuadratic(out, pen, control, to, deviation, coarse);
            pen = to;
            k += next.kind == Kind::OnCurve ? 2 : 1;
        } else {
            const PvGePoint2d to = scaled(at(k + 2));
            addCubic(out, pen, scaled(point), scaled(at(k + 1)), to, deviation, coarse);
            pen = to;
            k += 3;
        }
    }
    // The closing edge is implied.
    while (out.size() > 1 && out.back().distanceTo(out.front()) <= kTolerance)
        out.pop_back();
    return out;
}

double signedArea(const Contour& contour)
{
    double twice = 0.0;
    for (std::size_t i = 0, j = contour.size() - 1; i < contour.size(); j = i++)
        twice += contour[j].x * contour[i].y - contour[i].x * contour[j].y;
    return twice / 2.0;
}

/// A contour's points and the box that holds them, which answers most tests of containment on its own.
struct BoxedContour {
    const Contour& points;
    PvGeExtents2d box;

    explicit BoxedContour(const Contour& contour) : points(contour) { box.addPoints(contour); }

    /// Even-odd, along a horizontal line through the point; a point within the tolerance of an edge's crossing counts
    /// as contained. `work` grows by the edges that the test looks at.
    bool contains(const PvGePoint2d& point, std::size_t& work) const
    {
        if (!mayContain(point))
            return false;
        work += points.size();
        bool inside = false;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const PvGePoint2d& a = points[i];
            const PvGePoint2d& b = points[j];
            if ((a.y > point.y) != (b.y > point.y)) {
                const double crossing = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (std::abs(crossing - point.x) <= kTolerance)
                    return true;
                if (point.x < crossing)
                    inside = !inside;
            }
        }
        return inside;
    }

    /// Where the points that the contour may hold lie: its box, widened by the margin of `mayContain`.
    PvGeExtents2d reach() const
    {
        const PvGeVector2d margin(xMargin(), 0.0);
        return {box.minPoint() - margin, box.maxPoint() + margin};
    }

private:
    /// No edge crosses the line through a point below the box or at its top or above, and a point left or right of
    /// every crossing is outside: the crossings lie within the box, up to the rounding of their sums.
    bool mayContain(const PvGePoint2d& point) const
    {
        if (point.y < box.minPoint().y || point.y >= box.maxPoint().y)
            return false;
        return point.x >= box.minPoint().x - xMargin() && point.x <= box.maxPoint().x + xMargin();
    }

    double xMargin() const
    {
        return 2 * kTolerance + kRoundingMargin * std::max(std::abs(box.minPoint().x), std::abs(box.maxPoint().x));
    }

    static constexpr double kRoundingMargin = 8 * std::numeric_limits<double>::epsilon();
};

/// The shell of a glyph: each outer contour, largest first, followed by the holes that lie directly in it. A lone
/// contour is the face whatever its area. Each contour lies in the nearest larger one that holds its first and middle
/// points; a glyph of so many contours that finding where each lies takes more than `kMostNestingWork` tests leaves
/// those it has not placed by then as outer contours.
void buildFaces(const std::vector<Contour>& contours, PvTtfGlyph& glyph)
{
    struct Record {
        std::size_t contour;
        double area;
        std::int32_t firstVertex;
        std::optional<std::size_t> parent;
        bool isHole = false;
    };
    if (contours.size() == 1) {
        const auto count = static_cast<std::int32_t>(contours.front().size());
        glyph.faceList.push_back(count);
        for (std::int32_t k = 0; k < count; ++k)
            glyph.faceList.push_back(k);
        return;
    }
    std::vector<Record> records;
    std::int32_t vertex = 0;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const double area = std::abs(signedArea(contours[i]));
        if (area > kTolerance)
            records.push_back({i, area, vertex, std::nullopt});
        vertex += static_cast<std::int32_t>(contours[i].size());
    }
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.area > b.area; });
    std::vector<BoxedContour> boxed;
    boxed.reserve(records.size());
    for (const Record& record : records)
        boxed.emplace_back(contours[record.contour]);
    std::vector<PvGeExtents2d> reaches;
    reaches.reserve(boxed.size());
    for (const BoxedContour& contour : boxed)
        reaches.push_back(contour.reach());
    const PvGeBoxGrid grid(reaches);
    std::size_t work = 0;
    for (std::size_t r = records.size(); r-- > 0 && work <= kMostNestingWork;) {
        const Contour& inner = contours[records[r].contour];
        records[r].parent = grid.nearestBefore(inner.front(), r, work, kMostNestingWork, [&](std::size_t candidate) {
            return boxed[candidate].contains(inner.front(), work) &&
                   boxed[candidate].contains(inner[inner.size() / 2], work);
        });
    }
    for (Record& record : records)
        record.isHole = record.parent && !records[*record.parent].isHole;

    const auto addLoop = [&](const Record& record, bool asHole) {
        const auto count = static_cast<std::int32_t>(contours[record.contour].size());
        glyph.faceList.push_back(asHole ? -count : count);
        for (std::int32_t k = 0; k < count; ++k)
            glyph.faceList.push_back(record.firstVertex + k);
    };
    // The holes of each outer contour, in decreasing area.
    std::vector<std::vector<std::size_t>> holesOf(records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (records[r].isHole)
            holesOf[*records[r].parent].push_back(r);
    }
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (records[r].isHole)
            continue;
        addLoop(records[r], false);
        for (const std::size_t hole : holesOf[r])
            addLoop(records[hole], true);
    }
}

/// Cuts each face of the glyph into triangles, as a consumer of its shell cuts one, but once, in the font's units:
/// the rings of its loops by the even-odd rule, each triangle turning as the outer loop turns. Where the edges of a
/// face cross, the cut makes points of its own, which join the glyph's points after those of its contours.
void cutFaces(PvTtfGlyph& glyph)
{
    const std::span<const std::int32_t> faceList = glyph.faceList;
    PvGiFaceListReader faces(faceList);
    while (const std::optional<std::span<const std::int32_t>> face = faces.nextFace()) {
        PvArray<PvGeRing> rings;
        PvArray<std::int32_t> corners;
        for (PvGiFaceListReader loops(*face); const std::optional<PvGiLoop> loop = loops.nextLoop();) {
            PvGeRing& ring = rings.emplace_back();
            for (const std::int32_t corner : loop->corners)
                ring.emplace_back(glyph.points[corner].x, glyph.points[corner].y);
            corners.append(loop->corners);
        }
        if (rings.empty())
            continue;
        const PvGeTriangulation cut = pvgeTriangulateRings(rings);
        const auto firstMade = static_cast<std::int32_t>(glyph.points.size());
        for (std::size_t made = corners.size(); made < cut.points.size(); ++made)
            glyph.points.emplace_back(cut.points[made].x, cut.points[made].y, 0.0);
        const auto vertexOf = [&](std::int32_t point) {
            const auto made = static_cast<std::int32_t>(corners.size());
            return point < made ? corners[point] : firstMade + (point - made);
        };
        const bool isClockwise = pvgeSignedArea(rings.front()) < 0;
        glyph.cutFaces.push_back({.faceListOffset = static_cast<std::int32_t>(face->data() - faceList.data()),
                                  .firstTriangle = static_cast<std::int32_t>(glyph.triangles.size()),
                                  .triangleCount = static_cast<std::int32_t>(cut.triangles.size())});
        for (const PvGeTriangle& triangle : cut.triangles) {
            std::array<std::int32_t, 3> at = triangle.corners;
            if (isClockwise)
                std::swap(at[1], at[2]);
            glyph.triangles.push_back({vertexOf(at[0]), vertexOf(at[1]), vertexOf(at[2])});
        }
    }
}

/// The vertices that reach farthest left, right, down and up, of those by which an extents accumulator measures a
/// shell: the first, and those of the outer loops.
void findExtremes(PvTtfGlyph& glyph)
{
    enum Side : std::size_t { Left, Right, Down, Up };
    std::array<std::int32_t, kPvGiGlyphExtremes>& extremes = glyph.extremes;
    extremes.fill(0);
    const auto at = [&](std::int32_t vertex) -> const PvGePoint3d& { return glyph.points[vertex]; };
    const auto consider = [&](std::int32_t vertex) {
        if (at(vertex).x < at(extremes[Left]).x)
            extremes[Left] = vertex;
        if (at(vertex).x > at(extremes[Right]).x)
            extremes[Right] = vertex;
        if (at(vertex).y < at(extremes[Down]).y)
            extremes[Down] = vertex;
        if (at(vertex).y > at(extremes[Up]).y)
            extremes[Up] = vertex;
    };
    for (PvGiFaceListReader loops(glyph.faceList); const auto loop = loops.nextLoop();) {
        if (!loop->isHole)
            std::ranges::for_each(loop->corners, consider);
    }
}

/// The scale that makes the face's capital A as high as the font's.
double capitalScale(PvOutlineFace& face)
{
    double capital = 0.0;
    if (const auto letter = face.outline(U'A'))
        capital = letter->maxY;
    if (capital <= 0.0)
        capital = face.metrics().capitalHeight;
    if (capital <= 0.0)
        capital = face.metrics().ascender * 0.7;
    return capital > 0.0 ? kCapitalHeight / capital : 1.0;
}

/// A collection's faces are named by their families joined with " & ": the first of them stands for the file.
PvString firstFamilyOf(const PvString& typeface)
{
    const int joint = typeface.find(u" &");
    return joint < 0 ? typeface : typeface.left(joint);
}

/// Why a face could not be opened, for those of its reasons that the host is told.
struct OpenFailure {
    PvFileChange change = PvFileChange::None;
    /// The system's reason why the file could not be opened; empty when it could.
    std::string reason;
};

/// The face of the descriptor's typeface in the file: in a collection, the face that the system knows by that name,
/// in any language and nearest in style, where the system finds the typeface in this file; else the face whose
/// family the file names so; else the first. Null when the file has no face, changed while one was opened or cannot
/// be opened, which `failure` then tells.
std::unique_ptr<PvOutlineFace> openFace(const std::string& path, const PvTtfDescriptor& descriptor,
                                        OpenFailure& failure)
{
    const auto open = [&](int index) { return PvOutlineFace::open(path, index, &failure.change, &failure.reason); };
    const auto failed = [&] { return failure.change != PvFileChange::None || !failure.reason.empty(); };
    const PvString typeface = firstFamilyOf(descriptor.typeface);
    if (typeface.isEmpty())
        return open(0);
    const std::optional<PvInstalledFace> installed =
        pvFindInstalledTypeface(typeface.toUtf8(), descriptor.isBold(), descriptor.isItalic());
    if (installed && installed->file == path && installed->index != 0) {
        if (std::unique_ptr<PvOutlineFace> face = open(installed->index); face || failed())
            return face;
    }
    std::unique_ptr<PvOutlineFace> first = open(0);
    if (!first)
        return first;
    for (int index = 0; index < kMaxCollectionFaces && first; ++index) {
        std::unique_ptr<PvOutlineFace> face = index == 0 ? std::move(first) : open(index);
        if (failed())
            return nullptr;
        if (!face)
            break;
        if (PvString::fromUtf8(face->familyName()).equalsNoCase(typeface))
            return face;
        if (index == 0)
            first = std::move(face);
    }
    return first ? std::move(first) : open(0);
}

/// The scale of `capitalScale`, unless the file could not be opened to read the capital A, which `reason` then
/// takes: the scale would then be a guess, which the font would keep.
std::optional<double> measuredCapitalScale(PvOutlineFace& face, std::string& reason)
{
    const double scale = capitalScale(face);
    if (std::optional<std::string> failure = face.takeOpenFailure()) {
        reason = std::move(*failure);
        return std::nullopt;
    }
    return scale;
}

class PvTrueTypeEngineImpl final : public PvTrueTypeEngine
{
public:
    PvSmartPtr<PvFont> createFont(const PvString& path, const PvTtfDescriptor& descriptor) override
    {
        return PvTrueTypeFont::open(path, descriptor);
    }
};

} // namespace

PvTrueTypeFont::PvTrueTypeFont(std::unique_ptr<PvOutlineFace> face, double scale, const PvTtfDescriptor& descriptor)
    : m_descriptor(descriptor)
{
    m_flags.set(Flag::TrueType);
    m_main.scale = scale;
    const PvOutlineFace::Metrics& metrics = face->metrics();
    m_ascent = metrics.ascender * m_main.scale;
    m_below = metrics.descender * m_main.scale;
    m_height = (metrics.ascender - metrics.descender) * m_main.scale;
    m_internalLeading = std::max(0.0, (metrics.ascender - metrics.descender - metrics.unitsPerEm) * m_main.scale);
    m_averageWidth = metrics.averageWidth * m_main.scale;
    if (m_descriptor.typeface.isEmpty())
        m_descriptor.typeface = PvString::fromUtf8(face->familyName());
    m_main.face = std::move(face);
}

PvSmartPtr<PvTrueTypeFont> PvTrueTypeFont::open(const PvString& path, const PvTtfDescriptor& descriptor)
{
    std::string file = pvNativeName(path.view());
    if (file.empty()) {
        const std::optional<PvInstalledFace> installed = pvFindInstalledTypeface(
            firstFamilyOf(descriptor.typeface).toUtf8(), descriptor.isBold(), descriptor.isItalic());
        if (!installed)
            return nullptr;
        file = installed->file;
    }
    OpenFailure failure;
    std::unique_ptr<PvOutlineFace> face = openFace(file, descriptor, failure);
    std::optional<double> scale = face ? measuredCapitalScale(*face, failure.reason) : std::nullopt;
    if (const std::optional<PvError> error = pvFileChangeError(failure.change, PvString::fromUtf8(file)))
        throw *error;
    if (!failure.reason.empty()) {
        throw PvError(PvResult::FileAccessError,
                      pvUnreadableFontFile(PvString::fromUtf8(file), PvString::fromUtf8(failure.reason)));
    }
    if (!face)
        return nullptr;
    PvSmartPtr<PvTrueTypeFont> font = pvCreate<PvTrueTypeFont>(std::move(face), *scale, descriptor);
    font->m_main.file = file;
    font->setFileName(PvString::fromUtf8(file));
    return font;
}

double PvTrueTypeFont::deviationFor(int quality)
{
    if (quality <= kCoarseQuality)
        return kCoarseDeviation;
    if (quality <= 100)
        return 4.0 - 0.04 * quality;
    return kFinestDeviation;
}

PvString PvTrueTypeFont::getFileName() const
{
    const std::lock_guard lock(m_fileNameMutex);
    return m_fileName;
}

void PvTrueTypeFont::setFileName(PvString name)
{
    const std::lock_guard lock(m_fileNameMutex);
    m_fileName = std::move(name);
}

PvTtfDescriptor PvTrueTypeFont::getDescriptor() const
{
    PvTtfDescriptor descriptor = m_descriptor;
    descriptor.fileName = getFileName();
    return descriptor;
}

std::optional<PvTrueTypeFont::FileFace> PvTrueTypeFont::fileFace() const
{
    if (makesBold(m_main) || makesItalic(m_main))
        return std::nullopt;
    return FileFace{
        .family = m_main.face->familyName(), .unitsPerEm = m_main.face->metrics().unitsPerEm, .scale = m_main.scale};
}

namespace {

/// What another program did to the source's file since it was opened.
template <class Source>
std::optional<PvError> changeOf(Source& source)
{
    const std::lock_guard lock(source.mutex);
    return pvFileChangeError(source.face->changeSinceOpened(), PvString::fromUtf8(source.file));
}

} // namespace

std::optional<PvError> PvTrueTypeFont::fileChangeError()
{
    const std::lock_guard lock(m_mutex);
    if (std::optional<PvError> error = changeOf(m_main))
        return error;
    for (const auto& [face, source] : m_fallbacks) {
        if (std::optional<PvError> error = source ? changeOf(*source) : std::nullopt)
            return error;
    }
    return std::nullopt;
}

std::vector<PvTrueTypeFont::UnopenedFile> PvTrueTypeFont::takeUnopenedFiles()
{
    const std::lock_guard lock(m_mutex);
    std::vector<UnopenedFile> unopened;
    const auto take = [&](Source& source) {
        const std::lock_guard sourceLock(source.mutex);
        if (const std::optional<std::string> reason = source.face->takeOpenFailure())
            unopened.push_back({PvString::fromUtf8(source.file), PvString::fromUtf8(*reason)});
    };
    take(m_main);
    for (const auto& [face, source] : m_fallbacks) {
        if (source)
            take(*source);
    }
    for (const auto& [file, reason] : std::exchange(m_unopenedFallbacks, {}))
        unopened.push_back({PvString::fromUtf8(file), PvString::fromUtf8(reason)});
    return unopened;
}

std::optional<std::size_t> PvTrueTypeFont::getFontData(std::uint32_t tag, std::size_t offset,
                                                       std::span<std::uint8_t> buffer)
{
    const std::lock_guard lock(m_main.mutex);
    return m_main.face->tableData(tag, offset, buffer);
}

namespace {

template <class Source>
bool hasCharacterOf(Source& source, char32_t character)
{
    const std::lock_guard lock(source.mutex);
    return source.face->hasCharacter(character);
}

template <class Source>
std::uint32_t glyphIndexOf(Source& source, char32_t character)
{
    const std::lock_guard lock(source.mutex);
    return source.face->glyphIndex(character);
}

} // namespace

bool PvTrueTypeFont::hasCharacter(char32_t character) const
{
    return hasCharacterOf(m_main, character);
}

PvArray<char16_t> PvTrueTypeFont::getAvailableChars() const
{
    std::unique_lock lock(m_main.mutex);
    const std::vector<char32_t> all = m_main.face->characters();
    lock.unlock();
    PvArray<char16_t> characters;
    for (const char32_t character : all) {
        if (character <= 0xFFFF)
            characters.push_back(static_cast<char16_t>(character));
    }
    return characters;
}

PvTrueTypeFont::Source* PvTrueTypeFont::sourceFor(char32_t character, UnopenedFiles* unopened)
{
    if (hasCharacterOf(m_main, character))
        return &m_main;
    if (const auto known = m_fallbackByCharacter.find(character); known != m_fallbackByCharacter.end())
        return known->second;
    Source* found = nullptr;
    if (const auto face = pvFindFontForCharacter(character, m_descriptor.typeface.toUtf8())) {
        std::shared_ptr<Source>& source = m_fallbacks[*face];
        if (!source) {
            if (unopened && unopened->contains(face->file))
                return nullptr;
            std::string openFailure;
            source = borrowedSource(*face, openFailure);
            if (!openFailure.empty()) {
                m_unopenedFallbacks.insert_or_assign(face->file, std::move(openFailure));
                if (unopened)
                    unopened->insert(face->file);
                return nullptr;
            }
        }
        if (source && hasCharacterOf(*source, character))
            found = source.get();
    }
    m_fallbackByCharacter.emplace(character, found);
    return found;
}

std::shared_ptr<PvTrueTypeFont::Source> PvTrueTypeFont::borrowedSource(const PvInstalledFace& installed,
                                                                       std::string& openFailure)
{
    static std::mutex mutex;
    static std::map<PvInstalledFace, std::weak_ptr<Source>> sources;
    const std::lock_guard lock(mutex);
    std::erase_if(sources, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<Source>& shared = sources[installed];
    if (std::shared_ptr<Source> known = shared.lock(); known && !changeOf(*known))
        return known;
    std::unique_ptr<PvOutlineFace> face = PvOutlineFace::open(installed.file, installed.index, nullptr, &openFailure);
    const std::optional<double> scale = face ? measuredCapitalScale(*face, openFailure) : std::nullopt;
    if (!scale) {
        sources.erase(installed);
        return nullptr;
    }
    auto source = std::make_shared<Source>();
    source->scale = *scale;
    source->face = std::move(face);
    source->file = installed.file;
    shared = source;
    return source;
}

PvTrueTypeFont::GlyphInUse PvTrueTypeFont::glyphOf(char32_t character, Use use, int quality)
{
    auto known = m_glyphOfCharacter.find(character);
    if (known == m_glyphOfCharacter.end()) {
        Source* source = sourceFor(character);
        if (!source && !m_fallbackByCharacter.contains(character))
            return {}; // Its font could not be opened now: not kept as missing.
        const std::uint32_t index = source ? glyphIndexOf(*source, character) : 0;
        known = m_glyphOfCharacter.emplace(character, GlyphKey(source, index)).first;
    }
    return glyphOf(known->second, use, quality);
}

/// Each glyph is loaded and made anew only as it is used further than before.
PvTrueTypeFont::GlyphInUse PvTrueTypeFont::glyphOf(const GlyphKey& key, Use use, int quality)
{
    const auto [source, index] = key;
    if (!source || index == 0)
        return {};
    std::unique_lock lock(source->mutex);
    const double deviation = deviationFor(quality);
    const bool isBold = makesBold(*source), isItalic = makesItalic(*source);
    const auto [at, isNew] = source->glyphs.try_emplace(
        MadeKey{.index = index, .deviation = deviation, .isBold = isBold, .isItalic = isItalic});
    MadeGlyph& made = at->second;
    const bool needsShape = use != Use::Advance && !made.isShaped;
    if (isNew || needsShape) {
        std::optional<PvOutlineFace::Outline> outline = source->face->glyphOutline(index, isBold);
        if (!outline) {
            source->glyphs.erase(at);
            return {};
        }
        if (use == Use::Advance) {
            made.glyph.advance = {outline->advanceX * source->scale, outline->advanceY * source->scale};
        } else {
            makeGlyph(*outline, source->scale, deviation, isItalic, made.glyph);
            made.isShaped = true;
            made.isCut = false;
        }
    }
    if (use == Use::Triangles && !made.isCut) {
        pvTtfCutGlyph(made.glyph);
        made.isCut = true;
    }
    return {std::move(lock), &made.glyph};
}

PvTrueTypeFont::Use PvTrueTypeFont::useFor(const PvGiConveyorGeometry& destination)
{
    return destination.measuresOnly() ? Use::Shape : Use::Triangles;
}

void PvTrueTypeFont::makeGlyph(PvOutlineFace::Outline& outline, double scale, double deviation, bool makesItalic,
                               PvTtfGlyph& glyph)
{
    if (makesItalic) {
        for (PvOutlineFace::Point& point : outline.points)
            point.x += kItalicShear * point.y;
    }
    glyph = PvTtfGlyph{.deviation = deviation};
    glyph.advance = {outline.advanceX * scale, outline.advanceY * scale};
    std::vector<Contour> contours;
    std::size_t start = 0;
    for (const std::size_t end : outline.contourEnds) {
        contours.push_back(flattenContour(std::span(outline.points).subspan(start, end - start), scale, deviation));
        start = end;
    }
    pvTtfShapeGlyph(std::move(contours), glyph);
}

void pvTtfShapeGlyph(std::vector<std::vector<PvGePoint2d>> contours, PvTtfGlyph& glyph)
{
    std::erase_if(contours, [](Contour& contour) {
        if (contour.size() >= kLeastCrossingContour) {
            const PvGeRing resolved = pvgeSplitAtSelfIntersections(contour);
            contour.assign(resolved.begin(), resolved.end());
        }
        return contour.size() < 3;
    });
    for (const Contour& contour : contours) {
        for (const PvGePoint2d& point : contour) {
            glyph.points.emplace_back(point.x, point.y, 0.0);
            glyph.box.addPoint(point);
        }
    }
    glyph.contourPoints = glyph.points.size();
    if (contours.empty())
        glyph.box.set({0.0, 0.0}, {glyph.advance.x, glyph.advance.y});
    buildFaces(contours, glyph);
    if (!glyph.faceList.empty())
        findExtremes(glyph);
}

void pvTtfCutGlyph(PvTtfGlyph& glyph)
{
    glyph.points.resize(glyph.contourPoints);
    glyph.cutFaces.clear();
    glyph.triangles.clear();
    cutFaces(glyph);
}

bool PvTrueTypeFont::needsReordering(std::u32string_view text) const
{
    return pvTextNeedsShaping(text);
}

PvArray<PvShapedGlyph> PvTrueTypeFont::getGlyphPlacement(std::u32string_view text, const PvTextProperties& properties)
{
    const std::lock_guard lock(m_mutex);
    PvArray<PvShapedGlyph> placed;
    // An installed font that cannot be opened is tried once for the whole text, as the main face reads its file once
    // to shape it.
    UnopenedFiles unopened;
    for (const PvTextDirectionRun& run : pvTextVisualRuns(text)) {
        // Each stretch of the run that one face has is shaped by that face; a right-to-left run's stretches stand in
        // the other order.
        struct Stretch {
            std::size_t begin, end;
            Source* source;
        };
        PvArray<Stretch> stretches;
        for (std::size_t i = run.begin; i < run.end; ++i) {
            Source* const source = sourceFor(text[i], &unopened);
            if (stretches.empty() || stretches.back().source != source)
                stretches.push_back({i, i + 1, source});
            else
                stretches.back().end = i + 1;
        }
        if (run.rightToLeft)
            std::ranges::reverse(stretches);
        for (const Stretch& stretch : stretches) {
            if (!stretch.source)
                continue;
            const double scale = stretch.source->scale;
            std::unique_lock sourceLock(stretch.source->mutex);
            const std::vector<PvOutlineFace::ShapedGlyph> shaped = stretch.source->face->shape(
                text.substr(stretch.begin, stretch.end - stretch.begin), run.rightToLeft, makesBold(*stretch.source));
            sourceLock.unlock();
            for (const PvOutlineFace::ShapedGlyph& glyph : shaped) {
                if (glyph.index == 0)
                    continue;
                const double tracked = glyph.advanceX != 0.0 ? (properties.tracking - 1.0) * m_averageWidth : 0.0;
                placed.push_back({.face = stretch.source,
                                  .index = glyph.index,
                                  .offset = {glyph.offsetX * scale, glyph.offsetY * scale},
                                  .advance = {glyph.advanceX * scale + tracked, glyph.advanceY * scale}});
            }
        }
    }
    return placed;
}

void PvTrueTypeFont::drawGlyph(const PvShapedGlyph& shaped, PvGiConveyorGeometry& destination,
                               const PvTextProperties& properties)
{
    const std::lock_guard lock(m_mutex);
    // Only this font's sources make shaped glyphs.
    const GlyphKey key(static_cast<const Source*>(shaped.face), shaped.index);
    const GlyphInUse glyph = glyphOf(key, useFor(destination), properties.quality);
    if (glyph && !glyph->faceList.empty())
        destination.glyphProc(PvGiShell{.vertices = glyph->points, .faceList = glyph->faceList}, glyph->cut());
}

void PvTrueTypeFont::drawGlyph(const PvShapedGlyph& shaped, PvGiCommonDraw& draw, const PvTextProperties& properties)
{
    const std::lock_guard lock(m_mutex);
    const GlyphKey key(static_cast<const Source*>(shaped.face), shaped.index);
    const GlyphInUse glyph = glyphOf(key, Use::Shape, properties.quality);
    if (glyph)
        drawFilled(*glyph, draw);
}

/// Measuring needs only the glyph's box.
void PvTrueTypeFont::drawFilled(const PvTtfGlyph& glyph, PvGiCommonDraw& draw)
{
    PvGiGeometry& geometry = draw.rawGeometry();
    if (draw.regenType() == PvGiRegenType::Extents) {
        // A blank's box runs from the pen to its advance; one that does not move the pen adds nothing.
        if (glyph.points.empty() && glyph.advance.isZeroLength())
            return;
        const PvGePoint3d diagonal[] = {{glyph.box.minPoint().x, glyph.box.minPoint().y, 0.0},
                                        {glyph.box.maxPoint().x, glyph.box.maxPoint().y, 0.0}};
        geometry.polyline(diagonal);
        return;
    }
    if (glyph.faceList.empty())
        return;
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    const PvGiFillType fill = traits.fillType();
    traits.setFillType(PvGiFillType::Always);
    geometry.shell(PvGiShell{.vertices = glyph.points, .faceList = glyph.faceList});
    traits.setFillType(fill);
}

template <class LineSink>
void PvTrueTypeFont::drawDecorations(double advance, const PvTextProperties& properties, LineSink&& line) const
{
    const auto rule = [&](double y) {
        const PvGePoint3d ends[] = {{0.0, y, 0.0}, {advance, y, 0.0}};
        line(std::span<const PvGePoint3d>(ends));
    };
    if (properties.flags.has(TextFlag::Underlined))
        rule(m_below);
    if (properties.flags.has(TextFlag::Overlined))
        rule(m_ascent);
    if (properties.flags.has(TextFlag::Striked))
        rule(m_above / 2);
}

std::optional<PvGeVector2d> PvTrueTypeFont::drawCharacter(char32_t character, PvGiConveyorGeometry& destination,
                                                          const PvTextProperties& properties)
{
    if (character < kFirstPrintable)
        return PvGeVector2d();
    const std::lock_guard lock(m_mutex);
    const GlyphInUse glyph = glyphOf(character, useFor(destination), properties.quality);
    if (!glyph)
        return std::nullopt;
    if (!glyph->faceList.empty())
        destination.glyphProc(PvGiShell{.vertices = glyph->points, .faceList = glyph->faceList}, glyph->cut());
    const double advance = glyph->advance.x + (properties.tracking - 1.0) * m_averageWidth;
    drawDecorations(advance, properties, [&](std::span<const PvGePoint3d> line) {
        destination.polylineProc(line, &PvGeVector3d::kZAxis, nullptr, kPvGiNoMarker);
    });
    return PvGeVector2d(advance, glyph->advance.y);
}

std::optional<PvGeVector2d> PvTrueTypeFont::drawCharacter(char32_t character, PvGiCommonDraw& draw,
                                                          const PvTextProperties& properties)
{
    if (character < kFirstPrintable)
        return PvGeVector2d();
    const std::lock_guard lock(m_mutex);
    const GlyphInUse glyph = glyphOf(character, Use::Shape, properties.quality);
    if (!glyph)
        return std::nullopt;
    drawFilled(*glyph, draw);
    if (draw.regenType() != PvGiRegenType::Extents)
        drawDecorations(glyph->advance.x, properties,
                        [&](std::span<const PvGePoint3d> line) { draw.rawGeometry().polyline(line); });
    return PvGeVector2d(glyph->advance.x + (properties.tracking - 1.0) * m_averageWidth, glyph->advance.y);
}

std::optional<PvGeVector2d> PvTrueTypeFont::getCharAdvance(char32_t character, const PvTextProperties& properties)
{
    if (character < kFirstPrintable)
        return PvGeVector2d();
    const std::lock_guard lock(m_mutex);
    const GlyphInUse glyph = glyphOf(character, Use::Advance, properties.quality);
    if (!glyph)
        return std::nullopt;
    return PvGeVector2d(glyph->advance.x + (properties.tracking - 1.0) * m_averageWidth, glyph->advance.y);
}

void pvTrueTypeEngineRegister()
{
    pvSystemRegistry().putAt(PvFontTable::kTrueTypeEngineName, pvCreate<PvTrueTypeEngineImpl>());
}

void pvTrueTypeEngineUnregister()
{
    pvSystemRegistry().remove(PvFontTable::kTrueTypeEngineName);
}
