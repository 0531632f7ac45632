#include "kernel/modeler/acis/AcisSplineSurface.h"

#include "kernel/modeler/acis/AcisBlendSurface.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeBlendSurfaces.h"
#include "kernel/geometry/splines/PvGeSweptNets.h"
#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisSurfaceAdaptor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace ACIS {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
/// Ranges of the approximation and its summary are the same within this.
constexpr double kSummaryTolerance = 1e-10;
/// How far a range may exceed a full turn and still be one.
constexpr double kTurnTolerance = 1e-9;
constexpr int kDiscontinuityVersion = 300;
constexpr int kFitToleranceVersion = 103;
/// The tolerance of the ranges that the kinds file.
constexpr double kRangeTolerance = 1e-12;

constexpr EnumName kSaveLevelNames[] = {{0, "full"}, {1, "summary"}, {2, "none"}, {3, "historical"}, {4, "optimal"}};
constexpr EnumName kBigSingularityNames[] = {
    {0, "NON_SINGULAR"}, {1, "SINGULAR_LOW"}, {2, "SINGULAR_HIGH"}, {3, "SINGULAR_BOTH"}, {4, "SINGULARITY_UNKNOWN"}};
constexpr EnumName kExactExtensionNames[] = {{0, "UNEXTENDED"}, {1, "EXTENDED_G1"}, {2, "VERSION_212_G2"}};
constexpr LogicalWords kCrossWords{"cross", "non_cross"};
constexpr LogicalWords kSmoothWords{"smooth", "non_smooth"};
constexpr LogicalWords kReverseWords{"reversed", "forward"};

/// The numbers of a summary's knots: a count and the numbers, with no line break.
void transferKnotList(AUXStream& stream, std::vector<double>& knots)
{
    auto count = static_cast<std::int32_t>(knots.size());
    stream.integer(count);
    if (stream.isReading()) {
        static_cast<AUXStreamIn&>(stream).requireBytes(count, 2);
        knots.resize(static_cast<std::size_t>(count));
    }
    for (double& knot : knots)
        stream.real(knot);
}

/// A curve nested in a subtype, with the line breaks around it.
void transferCurveLine(AUXStream& stream, std::unique_ptr<Curve>& curve)
{
    transferCurveDefinition(stream, curve);
    stream.newLine();
}

/// The range a curve of a surface runs over: the curve's own, each end replaced by the surface's range where that
/// is bounded on its side.
PvGeInterval boundedBy(PvGeInterval range, const PvGeInterval& governing)
{
    if (governing.isBoundedBelow())
        range.setLower(governing.lowerBound());
    if (governing.isBoundedAbove())
        range.setUpper(governing.upperBound());
    return range;
}

/// The straight B-spline from the line's point at the lower bound to its point at the upper.
std::optional<PvGeNurbDefinition> lineSpline(const Straight& line, const PvGeInterval& range)
{
    if (!range.isBounded() || !(range.upperBound() > range.lowerBound()))
        return std::nullopt;
    PvGeNurbDefinition spline;
    spline.degree = 1;
    spline.knots = {range.lowerBound(), range.lowerBound(), range.upperBound(), range.upperBound()};
    spline.controlPoints = {line.root() + line.direction() * range.lowerBound(),
                            line.root() + line.direction() * range.upperBound()};
    return spline;
}

/// The rational B-spline of an ellipse over a range of its angles, at most a turn.
std::optional<PvGeNurbDefinition> ellipseSpline(const Ellipse& ellipse, const PvGeInterval& angles)
{
    const double major = ellipse.majorAxis().length();
    const PvGeVector3d minorAxis = ellipse.normal().crossProduct(ellipse.majorAxis());
    if (!angles.isBounded() || !(angles.upperBound() > angles.lowerBound()) ||
        angles.upperBound() - angles.lowerBound() > kTwoPi + kTurnTolerance || !(major > 0) || minorAxis.isZeroLength())
        return std::nullopt;
    const PvGeEllipArc3d arc(ellipse.centre(), ellipse.majorAxis() / major, minorAxis.normal(), major,
                             major * std::fabs(ellipse.ratio()), angles.lowerBound(), angles.upperBound());
    PvGeNurbDefinition spline = PvGeNurbCurve3d(arc).getDefinitionData();
    spline.knots.setRange(angles.lowerBound(), angles.upperBound());
    return spline;
}

/// The B-spline of a curve's library form, a whole ellipse for an ellipse; none where it has none or it is no curve
/// that converts.
std::optional<PvGeNurbDefinition> librarySpline(const Curve& curve)
{
    if (const auto* ellipse = dynamic_cast<const Ellipse*>(&curve))
        return ellipseSpline(*ellipse, PvGeInterval(0, kTwoPi));
    const std::unique_ptr<PvGeCurve3d> library = curve.geCurve();
    const auto* spline = dynamic_cast<const PvGeNurbCurve3d*>(library.get());
    if (!spline || spline->isEmpty())
        return std::nullopt;
    PvGeNurbDefinition definition = spline->getDefinitionData();
    if (curve.runsAgainstGeCurve()) {
        // t on the record is -t on the library curve.
        definition.reverse();
        definition.knots.setRange(-spline->endParam(), -spline->startParam());
    }
    return definition;
}

/// The B-spline of a curve over the range the surface gives it; when that range is the curve's own negated, the
/// curve reversed onto it.
std::optional<PvGeNurbDefinition> splineOver(const Curve& curve, const PvGeInterval& governing)
{
    std::optional<PvGeNurbDefinition> spline = librarySpline(curve);
    if (!spline)
        return std::nullopt;
    const double start = spline->startParam();
    const double end = spline->endParam();
    const PvGeInterval range = boundedBy(PvGeInterval(start, end), governing);
    const bool negated = range.lowerBound() == -end && range.upperBound() == -start;
    if (negated && (range.lowerBound() != start || range.upperBound() != end)) {
        spline->reverse();
        spline->knots.setRange(range.lowerBound(), range.upperBound());
    }
    return spline;
}

/// The control points of a circle's B-spline, the most that a full turn takes.
constexpr std::int64_t kCirclePoints = 9;

/// Whether a net swept from the curve, with this many points a row, stays within what is built.
bool fitsBuilt(const PvGeNurbDefinition& curve, std::int64_t pointsPerRow)
{
    return std::int64_t{curve.numControlPoints()} * std::max(curve.degree, 1) * pointsPerRow <=
           SplineSurfaceSubtype::kMaxBuiltPoints;
}

/// A surface of the net, unless the library refuses it.
std::optional<PvGeNurbSurface> surfaceOf(PvGeNurbNet net)
{
    if (!net.isValid())
        return std::nullopt;
    return PvGeNurbSurface(std::move(net));
}

} // namespace

// ---- What every kind shares ----

SplineSurfaceSubtype::SplineSurfaceSubtype(std::string word, bool trailingFlag, std::int32_t defaultFormatVersion)
    : SUBTYPE_OBJECT(std::move(word)), m_fileTrailingFlag(trailingFlag), m_defaultFormatVersion(defaultFormatVersion),
      m_formatVersion(defaultFormatVersion), m_uRange(kRangeTolerance), m_vRange(kRangeTolerance)
{}

SplineSurfaceSubtype::~SplineSurfaceSubtype() = default;

void SplineSurfaceSubtype::transfer(AUXStream& stream)
{
    if (stream.version() >= Version::kLongSubtypeNames)
        stream.integer(m_formatVersion);
    else if (stream.isReading())
        m_formatVersion = m_defaultFormatVersion;
    transferFields(stream);
    if (m_fileTrailingFlag && stream.version() >= Version::kTrailingFlag)
        stream.logical(m_flag, kTrueFalseWords);
    SUBTYPE_OBJECT::transfer(stream);
}

void SplineSurfaceSubtype::transferBase(AUXStream& stream)
{
    if (stream.version() >= Version::kSaveLevel) {
        int level = static_cast<int>(m_level);
        stream.enumeration(level, kSaveLevelNames);
        m_level = static_cast<SaveLevel>(level);
    } else if (stream.isReading()) {
        m_level = SaveLevel::Full;
    } else if (m_level != SaveLevel::Full) {
        fail(ErrorCode::Invalid);
    }
    switch (m_level) {
    case SaveLevel::Full:
        m_surface.transfer(stream);
        if (stream.version() >= kFitToleranceVersion) {
            stream.real(m_fitTolerance);
            stream.newLine();
        }
        if (stream.isReading() && m_surface.surface()) {
            const PvGeSurfaceEnvelope envelope = m_surface.surface()->getEnvelope();
            m_uRange = envelope.u;
            m_vRange = envelope.v;
        }
        break;
    case SaveLevel::Summary:
        transferKnotList(stream, m_summary[0]);
        transferKnotList(stream, m_summary[1]);
        stream.newLine();
        stream.real(m_fitTolerance);
        for (int& form : m_forms)
            stream.enumeration(form, kBigFormNames);
        for (int& singularity : m_singularities)
            stream.enumeration(singularity, kBigSingularityNames);
        stream.newLine();
        break;
    default:
        stream.interval(m_uRange);
        stream.interval(m_vRange);
        stream.newLine();
        for (int& form : m_forms)
            stream.enumeration(form, kBigFormNames);
        stream.newLine();
        for (int& singularity : m_singularities)
            stream.enumeration(singularity, kBigSingularityNames);
        stream.newLine();
        break;
    }
    transferDiscontinuities(stream);
}

void SplineSurfaceSubtype::transferDiscontinuities(AUXStream& stream)
{
    if (stream.version() >= kDiscontinuityVersion)
        for (Discontinuities& discontinuities : m_discontinuities)
            discontinuities.transfer(stream);
}

void SplineSurfaceSubtype::transferRanges(AUXStream& stream)
{
    stream.interval(m_uRange);
    stream.interval(m_vRange);
}

void SplineSurfaceSubtype::transferBaseOrRanges(AUXStream& stream)
{
    if (stream.version() >= kBaseFieldsVersion) {
        transferBase(stream);
        return;
    }
    transferRanges(stream);
    stream.newLine();
    transferDiscontinuities(stream);
}

const PvGeNurbSurface* SplineSurfaceSubtype::approximation() const
{
    if (m_level == SaveLevel::Full && m_surface.surface())
        return m_surface.surface();
    // A kind built from surfaces that refer back to it meets itself here on its own thread, and has none.
    const std::lock_guard lock(m_builtMutex);
    if (m_built == Built::Building)
        return nullptr;
    if (m_built == Built::No) {
        m_built = Built::Building;
        struct Done {
            Built& built;
            ~Done() { built = Built::Yes; }
        } done{m_built};
        m_builtSurface = makeApproximation();
        if (m_builtSurface && m_level == SaveLevel::Summary)
            alignWithSummary(*m_builtSurface);
    }
    return m_builtSurface ? &*m_builtSurface : nullptr;
}

void SplineSurfaceSubtype::takeSummaryRanges()
{
    if (m_level != SaveLevel::Summary)
        return;
    PvGeInterval* ranges[2] = {&m_uRange, &m_vRange};
    for (int direction = 0; direction < 2; ++direction) {
        const std::vector<double>& knots = m_summary[direction];
        if (!knots.empty())
            *ranges[direction] = PvGeInterval(knots.front(), knots.back(), kRangeTolerance);
    }
}

void SplineSurfaceSubtype::alignWithSummary(PvGeNurbSurface& surface) const
{
    PvGeNurbNet net = surface.getDefinition();
    bool moved = false;
    for (int direction = 0; direction < 2; ++direction) {
        // The summary's range in the direction; an empty u list takes the v list.
        const std::vector<double>& knots = m_summary[direction].empty() ? m_summary[1] : m_summary[direction];
        if (knots.empty())
            continue;
        PvGeKnotVector& built = direction == 0 ? net.u.knots : net.v.knots;
        const double summaryLower = knots.front();
        const double summaryLength = knots.back() - knots.front();
        const double builtLength = built.last() - built.first();
        if (std::fabs(summaryLength - builtLength) > kSummaryTolerance ||
            std::fabs(summaryLower - built.first()) <= kSummaryTolerance || !(builtLength > 0))
            continue;
        // Whole lengths of the built range from the summary's lower bound towards the built one, in one step.
        const double periods = std::round((built.first() - summaryLower) / builtLength);
        if (!std::isfinite(periods))
            continue;
        if (std::fabs(summaryLower + periods * builtLength - built.first()) > kSummaryTolerance)
            continue;
        built.setRange(summaryLower, summaryLower + summaryLength);
        moved = true;
    }
    if (moved)
        surface.set(std::move(net));
}

// ---- Exact ----

void Exact_spl_sur::transferFields(AUXStream& stream)
{
    transferBase(stream);
    if (stream.version() >= kFlagVersion)
        stream.logical(m_flag, kTrueFalseWords);
    if (stream.version() >= kRangesVersion)
        for (PvGeInterval& range : m_extensionRanges)
            stream.interval(range);
    if (stream.version() >= Version::kLongSubtypeNames)
        stream.enumeration(m_extension, kExactExtensionNames);
}

void SplineSurfaceSubtype::writeAsExact(AUXStream& stream)
{
    // An exact surface is its approximation, as the file keeps it or as the kind builds it: without one it can't be
    // written so.
    if (m_level == SaveLevel::Full && m_surface.surface()) {
        transferBase(stream);
    } else {
        const PvGeNurbSurface* built = approximation();
        if (!built)
            fail(ErrorCode::Invalid);
        if (stream.version() >= Version::kSaveLevel) {
            int level = static_cast<int>(SaveLevel::Full);
            stream.enumeration(level, kSaveLevelNames);
        }
        BS3_Surface surface(*built);
        surface.transfer(stream);
        if (stream.version() >= kFitToleranceVersion) {
            stream.real(m_fitTolerance);
            stream.newLine();
        }
        Discontinuities none[2];
        if (stream.version() >= kDiscontinuityVersion)
            for (Discontinuities& discontinuities : none)
                discontinuities.transfer(stream);
    }
    if (stream.version() >= Exact_spl_sur::kRangesVersion) {
        // The ranges an exact surface is extended over: none.
        PvGeInterval unextended(kRangeTolerance);
        stream.interval(unextended);
        stream.interval(unextended);
    }
}

// ---- Surface of rotation ----

Rot_spl_sur::Rot_spl_sur(std::string word) : SplineSurfaceSubtype(std::move(word), true) {}

Rot_spl_sur::~Rot_spl_sur() = default;

void Rot_spl_sur::transferFields(AUXStream& stream)
{
    stream.newLine();
    transferCurveLine(stream, m_profile);
    stream.position(m_axisPoint);
    stream.newLine();
    stream.vector(m_axis);
    stream.newLine();
    transferBaseOrRanges(stream);
}

PvGeInterval Rot_spl_sur::angles() const
{
    return boundedBy(PvGeInterval(0, kTwoPi), vRange());
}

std::unique_ptr<PvGeCurve3d> Rot_spl_sur::profileCurve() const
{
    if (!m_profile)
        return nullptr;
    if (dynamic_cast<const Ellipse*>(m_profile.get())) {
        const PvGeInterval range = boundedBy(PvGeInterval(0, kTwoPi), uRange());
        if (!(range.upperBound() > range.lowerBound()))
            return nullptr;
        return m_profile->geCurve(range);
    }
    std::optional<PvGeNurbDefinition> profile;
    if (const auto* line = dynamic_cast<const Straight*>(m_profile.get())) {
        const bool ownRange = line->range().isBounded() || !uRange().isBounded();
        profile = lineSpline(*line, ownRange ? line->range() : uRange());
    } else {
        profile = splineOver(*m_profile, uRange());
    }
    if (!profile)
        return nullptr;
    return std::make_unique<PvGeNurbCurve3d>(std::move(*profile));
}

std::unique_ptr<PvGeSurface> Rot_spl_sur::makeGeSurface() const
{
    if (m_axis.isZeroLength() || !profileCurve())
        return nullptr;
    return std::make_unique<PvGeExternalBoundedSurface>(spl_sur_ExternalImpl(*this), spl_sur_ExternalImpl::kKind);
}

std::optional<PvGeNurbSurface> Rot_spl_sur::makeApproximation() const
{
    if (!m_profile)
        return std::nullopt;
    std::optional<PvGeNurbDefinition> profile;
    if (const auto* line = dynamic_cast<const Straight*>(m_profile.get())) {
        const bool ownRange = line->range().isBounded() || !uRange().isBounded();
        profile = lineSpline(*line, ownRange ? line->range() : uRange());
    } else if (const auto* ellipse = dynamic_cast<const Ellipse*>(m_profile.get())) {
        profile = ellipseSpline(*ellipse, boundedBy(PvGeInterval(0, kTwoPi), uRange()));
    } else {
        profile = splineOver(*m_profile, uRange());
    }
    if (!profile || !fitsBuilt(*profile, kCirclePoints))
        return std::nullopt;
    const PvGeInterval angles = boundedBy(PvGeInterval(0, kTwoPi), vRange());
    std::optional<PvGeNurbNet> net =
        pvgeRevolutionNet(*profile, m_axisPoint, m_axis, angles.lowerBound(), angles.upperBound());
    if (!net)
        return std::nullopt;
    return surfaceOf(std::move(*net));
}

// ---- Sum of two curves ----

Sum_spl_sur::Sum_spl_sur(std::string word, std::int32_t defaultFormatVersion)
    : SplineSurfaceSubtype(std::move(word), true, defaultFormatVersion)
{}

Sum_spl_sur::~Sum_spl_sur() = default;

void Sum_spl_sur::transferFields(AUXStream& stream)
{
    stream.newLine();
    for (std::unique_ptr<Curve>& curve : m_curves)
        transferCurveLine(stream, curve);
    stream.position(m_basePoint);
    stream.newLine();
    transferBaseOrRanges(stream);
}

std::optional<PvGeNurbSurface> Sum_spl_sur::makeApproximation() const
{
    const PvGeInterval* governing[2] = {&uRange(), &vRange()};
    const Straight* lines[2] = {};
    std::optional<PvGeNurbDefinition> splines[2];
    for (int which = 0; which < 2; ++which) {
        if (!m_curves[which])
            return std::nullopt;
        lines[which] = dynamic_cast<const Straight*>(m_curves[which].get());
        splines[which] = lines[which] ? lineSpline(*lines[which], *governing[which])
                                      : splineOver(*m_curves[which], *governing[which]);
    }
    // A straight curve moves the other one along its segment between the ends of its range.
    for (int which = 0; which < 2; ++which) {
        const Straight* line = lines[which];
        const std::optional<PvGeNurbDefinition>& other = splines[1 - which];
        if (!line)
            continue;
        const PvGeInterval& range = *governing[which];
        if (!other || !range.isBounded())
            return std::nullopt;
        const PvGeVector3d from = line->root() + line->direction() * range.lowerBound() - m_basePoint;
        const PvGeVector3d to = line->root() + line->direction() * range.upperBound() - m_basePoint;
        return surfaceOf(pvgeExtrusionNet(*other, from, to, range.lowerBound(), range.upperBound(), which == 0));
    }
    if (!splines[0] || !splines[1])
        return std::nullopt;
    if (static_cast<std::int64_t>(splines[0]->numControlPoints()) * splines[1]->numControlPoints() > kMaxBuiltPoints)
        return std::nullopt;
    return surfaceOf(pvgeSumNet(*splines[0], *splines[1], m_basePoint));
}

// ---- Straight sweep ----

namespace {
constexpr std::string_view kSumWord = "sumsur";
} // namespace

Cyl_sur::Cyl_sur(std::string word) : Sum_spl_sur(std::move(word), kDefaultFormatVersion) {}

Cyl_sur::~Cyl_sur() = default;

std::string Cyl_sur::wordAt(int version) const
{
    return version >= kOwnWordVersion ? SplineSurfaceSubtype::wordAt(version) : std::string(kSumWord);
}

void Cyl_sur::transferFields(AUXStream& stream)
{
    if (!stream.isReading() && stream.version() < kOwnWordVersion) {
        Sum_spl_sur::transferFields(stream);
        return;
    }
    stream.newLine();
    transferCurveLine(stream, curveField(0));
    const auto* line = dynamic_cast<const Straight*>(curveField(1).get());
    PvGeVector3d direction = line ? line->direction() : PvGeVector3d(0, 0, 0);
    stream.vector(direction);
    stream.position(basePointField());
    if (stream.isReading())
        curveField(1) = std::make_unique<Straight>(stream.file(), basePointField(), direction);
    transferBase(stream);
}

// ---- Part of another surface ----

Sub_spl_sur::Sub_spl_sur(std::string word) : SplineSurfaceSubtype(std::move(word)) {}

Sub_spl_sur::~Sub_spl_sur() = default;

void Sub_spl_sur::transferFields(AUXStream& stream)
{
    transferRanges(stream);
    transferSurfaceDefinition(stream, m_surface);
}

std::optional<PvGeNurbSurface> Sub_spl_sur::makeApproximation() const
{
    const auto* spline = dynamic_cast<const Spline*>(m_surface.get());
    const auto* subtype = spline ? dynamic_cast<const SplineSurfaceSubtype*>(spline->subtype()) : nullptr;
    const PvGeNurbSurface* approximation = subtype ? subtype->approximation() : nullptr;
    if (!approximation)
        return std::nullopt;
    return *approximation;
}

// ---- Tube and pipe ----

Tube_spl_sur::Tube_spl_sur(std::string word, bool trailingFlag) : SplineSurfaceSubtype(std::move(word), trailingFlag) {}

Tube_spl_sur::~Tube_spl_sur() = default;

void Tube_spl_sur::transferFields(AUXStream& stream)
{
    transferBase(stream);
    stream.real(m_radius);
    transferCurveDefinition(stream, m_spine);
}

Pipe_spl_sur::Pipe_spl_sur(std::string word) : Tube_spl_sur(std::move(word), true) {}

Pipe_spl_sur::~Pipe_spl_sur() = default;

void Pipe_spl_sur::transferFields(AUXStream& stream)
{
    stream.real(radiusField());
    stream.newLine();
    transferCurveLine(stream, spineField());
    transferCurveLine(stream, m_zeroCurve);
    stream.interval(m_angles);
    if (stream.version() >= kBaseFieldsVersion) {
        transferBase(stream);
        return;
    }
    if (stream.isReading()) {
        // The old form files no ranges: the angles are u, the spine's parameters v.
        uRangeField() = m_angles;
        PvGeInterval spineRange = spine()->range();
        if (!spineRange.isBounded())
            if (const std::unique_ptr<PvGeCurve3d> library = spine()->geCurve())
                spineRange = library->getInterval();
        vRangeField() = spineRange;
    }
    if (stream.version() >= kDiscontinuityVersion) {
        stream.newLine();
        transferDiscontinuities(stream);
    }
}

std::optional<PvGeNurbDefinition> Pipe_spl_sur::crossSection(const PvGeNurbDefinition& spine, double t) const
{
    if (!m_zeroCurve || !(radius() != 0))
        return std::nullopt;
    const std::unique_ptr<PvGeCurve3d> zeroCurve = m_zeroCurve->geCurve();
    if (!zeroCurve)
        return std::nullopt;
    const PvGePoint3d centre = spine.evaluate(t);
    PvGeVector3d normal = spine.firstDerivativeAt(t);
    if (normal.isZeroLength())
        return std::nullopt;
    normal.normalize();
    if (radius() < 0)
        normal = -normal;
    // The zero curve's point at the same parameter, as the record has its parameters.
    const PvGePoint3d towards = zeroCurve->evalPoint(m_zeroCurve->runsAgainstGeCurve() ? -t : t);
    PvGeVector3d reference = towards - centre;
    reference -= normal * reference.dotProduct(normal);
    if (reference.isZeroLength())
        return std::nullopt;
    reference.normalize();
    const PvGeInterval angles = boundedBy(PvGeInterval(-std::numbers::pi, std::numbers::pi), m_angles);
    if (!angles.isBounded() || !(angles.upperBound() > angles.lowerBound()) ||
        angles.upperBound() - angles.lowerBound() > kTwoPi + kTurnTolerance)
        return std::nullopt;
    const double size = std::fabs(radius());
    const PvGeEllipArc3d circle(centre, reference, normal.crossProduct(reference), size, size, angles.lowerBound(),
                                angles.upperBound());
    PvGeNurbDefinition section = PvGeNurbCurve3d(circle).getDefinitionData();
    section.knots.setRange(angles.lowerBound(), angles.upperBound());
    return section;
}

std::optional<PvGeNurbSurface> Pipe_spl_sur::makeApproximation() const
{
    if (!spine() || !m_zeroCurve)
        return std::nullopt;
    const auto* line = dynamic_cast<const Straight*>(spine());
    const std::optional<PvGeNurbDefinition> path =
        line ? lineSpline(*line, line->range().isBounded() ? line->range() : vRange()) : splineOver(*spine(), vRange());
    // Cut into Bezier segments the spine may take up to its degree times its points.
    if (!path || !fitsBuilt(*path, kCirclePoints))
        return std::nullopt;
    std::optional<PvGeNurbNet> net = pvgePipeNet(*path, [&](double t) { return crossSection(*path, t); });
    if (!net)
        return std::nullopt;
    return surfaceOf(std::move(*net));
}

// ---- Sweeps ----

namespace {

constexpr LogicalWords kNormalWords{"normal", "angled"};
constexpr LogicalWords kOnXYWords{"on_xy", "not_on"};
constexpr LogicalWords kPlanarWords{"is_planar", "not_planar"};
constexpr LogicalWords kNoZWords{"no_z", "has_z"};
constexpr LogicalWords kScaleWords{"has_scale", "no_scale"};
constexpr LogicalWords kNoRailWords{"no_rail", "has_rail"};
constexpr LogicalWords kPeriodicWords{"periodic", "not_periodic"};
constexpr LogicalWords kScalingWords[2] = {{"yes_x_scaling", "no_x_scaling"}, {"yes_y_scaling", "no_y_scaling"}};

void transferPair(AUXStream& stream, double (&pair)[2])
{
    stream.real(pair[0]);
    stream.real(pair[1]);
}

} // namespace

Sweep_spl_sur::Sweep_spl_sur(std::string word) : SplineSurfaceSubtype(std::move(word), true) {}

Sweep_spl_sur::~Sweep_spl_sur() = default;

std::string Sweep_spl_sur::wordAt(int version) const
{
    return version >= kOwnWordVersion ? SplineSurfaceSubtype::wordAt(version) : std::string(kExactWord);
}

bool Sweep_spl_sur::computeParameterRange(double& lower, double& upper) const
{
    PvGeInterval range = uRange();
    if (level() == SaveLevel::Full) {
        const PvGeNurbSurface* stored = approximation();
        if (!stored)
            return false;
        const PvGeKnotVector& knots = stored->getDefinition().u.knots;
        range = PvGeInterval(knots.first(), knots.last());
    } else if (level() == SaveLevel::Summary) {
        const std::vector<double>& knots = summaryKnots(0).empty() ? summaryKnots(1) : summaryKnots(0);
        if (knots.empty())
            return false;
        range = PvGeInterval(knots.front(), knots.back());
    }
    if (!range.isBounded())
        return false;
    lower = range.lowerBound();
    upper = range.upperBound();
    return true;
}

void Sweep_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    if (stream.isReading()) {
        for (std::unique_ptr<Curve>& curve : m_curves)
            curve.reset();
        m_directions[1] = PvGeVector3d(0, 0, 0);
        m_uPair = PvGeInterval(0, 0);
        m_pairs[0][0] = m_pairs[0][1] = 0;
    } else if (version < kOwnWordVersion) {
        writeAsExact(stream);
        return;
    }
    stream.logical(m_normal[0], kNormalWords);
    stream.newLine();
    transferCurveLine(stream, m_curves[0]);
    transferCurveLine(stream, m_curves[1]);
    stream.logical(m_normal[1], kNormalWords);
    stream.newLine();
    stream.vector(m_directions[0]);
    stream.newLine();
    if (version >= Version::kLongSubtypeNames) {
        stream.vector(m_directions[1]);
        stream.newLine();
    }
    stream.position(m_frameOrigin);
    stream.newLine();
    for (PvGeVector3d& axis : m_frame) {
        stream.vector(axis);
        stream.newLine();
    }
    if (version < kBaseFieldsVersion) {
        double pair[2] = {m_uPair.lowerBound(), m_uPair.upperBound()};
        transferPair(stream, pair);
        m_uPair = PvGeInterval(pair[0], pair[1]);
    }
    transferPair(stream, m_pairs[0]);
    stream.newLine();
    transferPair(stream, m_pairs[1]);
    transferPair(stream, m_pairs[2]);
    if (version >= kLawsVersion) {
        for (LawDef& law : m_laws)
            law.transfer(stream);
    } else if (stream.isReading()) {
        m_laws[0].setVector(0, 0, 0);
        m_laws[1].setConstant(0);
        m_laws[2].setVector(1, 1, 1);
    }
    transferBase(stream);
    if (stream.isReading() && version >= kBaseFieldsVersion) {
        double lower = 0;
        double upper = 0;
        if (!computeParameterRange(lower, upper))
            fail(ErrorCode::Invalid);
        m_uPair = PvGeInterval(lower, upper);
    }
}

Sweep_sur::Sweep_sur(std::string word) : SplineSurfaceSubtype(std::move(word), true, kDefaultFormatVersion)
{
    clear();
}

Sweep_sur::~Sweep_sur() = default;

std::string Sweep_sur::wordAt(int version) const
{
    return version >= Version::kLongSubtypeNames ? word() : std::string(kExactWord);
}

void Sweep_sur::clear()
{
    m_notOnXY = m_planar = m_noZ = m_hasScale = m_noRail = m_periodic = false;
    m_scaling[0] = m_scaling[1] = false;
    std::fill(std::begin(m_longs), std::end(m_longs), 0);
    std::fill(std::begin(m_values), std::end(m_values), 0.0);
    m_value = 0.0;
    for (std::unique_ptr<Curve>& curve : m_curves)
        curve.reset();
    std::fill(std::begin(m_intervals), std::end(m_intervals), PvGeInterval(kRangeTolerance));
    m_planePoint = m_frameOrigin = PvGePoint3d();
    m_planeNormal = PvGeVector3d(0, 0, 0);
    std::fill(std::begin(m_frame), std::end(m_frame), PvGeVector3d(0, 0, 0));
}

void Sweep_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    if (stream.isReading()) {
        clear();
    } else if (version < Version::kLongSubtypeNames) {
        writeAsExact(stream);
        return;
    }
    stream.logical(m_notOnXY, kOnXYWords);
    stream.newLine();
    stream.integer(m_longs[0]);
    transferCurveDefinition(stream, m_curves[0]);
    stream.interval(m_intervals[0]);
    stream.logical(m_planar, kPlanarWords);
    stream.newLine();
    if (m_planar) {
        stream.position(m_planePoint);
        stream.vector(m_planeNormal);
    }
    if (version >= kFrameVersion) {
        stream.position(m_frameOrigin);
        for (PvGeVector3d& axis : m_frame)
            stream.vector(axis);
    }
    stream.integer(m_longs[1]);
    stream.logical(m_noZ, kNoZWords);
    stream.newLine();
    transferCurveDefinition(stream, m_curves[1]);
    stream.interval(m_intervals[1]);
    stream.real(m_value);
    stream.logical(m_hasScale, kScaleWords);
    stream.newLine();
    stream.logical(m_noRail, kNoRailWords);
    transferCurveDefinition(stream, m_curves[2]);
    stream.interval(m_intervals[2]);
    stream.integer(m_longs[2]);
    stream.integer(m_longs[3]);
    for (double& value : m_values)
        stream.real(value);
    if (version >= kFrameVersion)
        stream.logical(m_periodic, kPeriodicWords);
    for (int axis = 0; axis < 2; ++axis)
        stream.logical(m_scaling[axis], kScalingWords[axis]);
    transferBase(stream);
}

// ---- Offset ----

Off_spl_sur::Off_spl_sur(std::string word)
    : SplineSurfaceSubtype(std::move(word), true), m_ranges{PvGeInterval(kRangeTolerance),
                                                            PvGeInterval(kRangeTolerance)}
{}

Off_spl_sur::~Off_spl_sur() = default;

void Off_spl_sur::completeRanges()
{
    if (!m_progenitor)
        return;
    m_ranges[0] = m_progenitor->uRange();
    m_ranges[1] = m_progenitor->vRange();
    if (m_ranges[0].isBounded() && m_ranges[1].isBounded())
        return;
    const PvGeInterval unbounded(kRangeTolerance);
    if (const std::optional<PvGeNurbSurface> nurbs = m_progenitor->nurbSurface(unbounded, unbounded)) {
        const PvGeSurfaceEnvelope envelope = nurbs->getEnvelope();
        m_ranges[0] = envelope.u;
        m_ranges[1] = envelope.v;
    }
}

void Off_spl_sur::transferFields(AUXStream& stream)
{
    const int version = stream.version();
    if (stream.isReading()) {
        m_distance = 0.0;
        m_reversed[0] = m_flags[0] = m_flags[1] = false;
        m_reversed[1] = true;
    }
    transferSurfaceDefinition(stream, m_progenitor);
    stream.real(m_distance);
    if (version >= kBaseFieldsVersion) {
        if (stream.isReading())
            completeRanges();
    } else {
        if (!stream.isReading())
            completeRanges();
        double bounds[4] = {m_ranges[0].lowerBound(), m_ranges[0].upperBound(), m_ranges[1].lowerBound(),
                            m_ranges[1].upperBound()};
        for (double& bound : bounds)
            stream.real(bound);
        m_ranges[0] = PvGeInterval(bounds[0], bounds[1], kRangeTolerance);
        m_ranges[1] = PvGeInterval(bounds[2], bounds[3], kRangeTolerance);
    }
    stream.logical(m_reversed[0], kReverseWords);
    if (version >= kSecondReversalVersion)
        stream.logical(m_reversed[1], kReverseWords);
    if (version >= kFirstFlagVersion)
        stream.logical(m_flags[0], kTrueFalseWords);
    if (version >= kSecondFlagVersion)
        stream.logical(m_flags[1], kTrueFalseWords);
    if (version >= kBaseFieldsVersion)
        transferBase(stream);
}

namespace {

/// The surface with its u parameter reversed over the same range: the knots mirrored, the rows in reverse order.
std::optional<PvGeNurbSurface> reversedInU(const PvGeNurbSurface& surface)
{
    PvGeNurbNet net = surface.getDefinition();
    const PvGeKnotVector& knots = net.u.knots;
    std::vector<double> mirrored(static_cast<std::size_t>(knots.length()));
    for (int i = 0; i < knots.length(); ++i)
        mirrored[static_cast<std::size_t>(i)] = knots.first() + knots.last() - knots[knots.length() - 1 - i];
    const PvGeNurbNet original = net;
    net.u.knots = PvGeKnotVector(mirrored, knots.tolerance());
    for (int i = 0; i < net.u.count; ++i)
        for (int j = 0; j < net.v.count; ++j) {
            const int from = original.controlPointIndex(net.u.count - 1 - i, j);
            net.controlPoints[net.controlPointIndex(i, j)] = original.controlPoints[from];
            if (!net.weights.empty())
                net.weights[net.controlPointIndex(i, j)] = original.weights[from];
        }
    return surfaceOf(std::move(net));
}

} // namespace

std::optional<PvGeNurbSurface> Off_spl_sur::makeApproximation() const
{
    if (!m_progenitor)
        return std::nullopt;
    std::optional<PvGeNurbSurface> surface = m_progenitor->nurbSurface(m_ranges[0], m_ranges[1]);
    if (surface)
        return offsetControlNet(*surface, m_distance) ? surface : std::nullopt;
    // An elliptical cylinder of unbounded length takes the axial range of the offset's summary, round the whole turn.
    const std::unique_ptr<PvGeSurface> library = m_progenitor->librarySurface();
    const std::vector<double>& knots = summaryKnots(0);
    if (!library || library->type() != PvGeEntityKind::kEllipCylinder || level() != SaveLevel::Summary ||
        knots.empty() || !(knots.back() > knots.front()))
        return std::nullopt;
    surface = m_progenitor->nurbSurface(PvGeInterval(knots.front(), knots.back()),
                                        PvGeInterval(-std::numbers::pi, std::numbers::pi));
    if (!surface || !offsetControlNet(*surface, m_distance))
        return std::nullopt;
    return m_reversed[1] ? reversedInU(*surface) : surface;
}

// ---- Vertex blend ----

namespace {

/// A boundary that lies on a surface, along one of its parameter curves.
class BdyGeom_PCurve : public VblBoundary
{
public:
    std::string_view word(int version) const override { return version >= Version::kLogicalWords ? "pcurve" : "0"; }

protected:
    void transferOwnFields(AUXStream& stream) override
    {
        transferSurfaceDefinition(stream, m_surface);
        m_pcurve.transfer(stream);
        stream.logical(m_reversed, kReverseWords);
        stream.real(m_value);
    }

private:
    std::unique_ptr<Surface> m_surface;
    BS2_Curve m_pcurve;
    bool m_reversed = false;
    double m_value = 0.0;
};

/// A boundary in a plane, along a curve.
class BdyGeom_Plane : public VblBoundary
{
public:
    std::string_view word(int version) const override { return version >= Version::kLogicalWords ? "plane" : "1"; }

protected:
    void transferOwnFields(AUXStream& stream) override
    {
        stream.vector(m_normal);
        for (double& value : m_values)
            stream.real(value);
        transferCurveDefinition(stream, m_curve);
    }

private:
    PvGeVector3d m_normal{0, 0, 0};
    double m_values[2] = {0.0, 0.0};
    std::unique_ptr<Curve> m_curve;
};

/// A boundary along a circle, of a cylinder, torus, pipe or twisted blend.
class BdyGeom_Circle : public VblBoundary
{
public:
    enum class Kind { Cylinder = 0, Torus = 1, Pipe = 2, GivenTwist = 3 };
    std::string_view word(int version) const override { return version >= Version::kLogicalWords ? "circle" : "2"; }

protected:
    void transferOwnFields(AUXStream& stream) override
    {
        transferCurveDefinition(stream, m_curve);
        if (stream.version() == kShortCircleVersion) {
            stream.integer(m_pointFlag);
            if (m_pointFlag != 0)
                stream.position(m_centre);
            transferValues(stream);
            stream.integer(m_flag106);
            return;
        }
        if (stream.version() >= Version::kLogicalWords)
            transferKind(stream);
        else
            stream.integer(m_legacy);
        transferValues(stream);
        stream.logical(m_reversedAgain, kReverseWords);
    }

private:
    static constexpr EnumName kKindNames[] = {{0, "cylinder"}, {1, "torus"}, {2, "pipe"}, {3, "given_twist"}};

    void transferKind(AUXStream& stream)
    {
        stream.enumeration(m_kind, kKindNames);
        switch (static_cast<Kind>(m_kind)) {
        case Kind::Torus: stream.position(m_centre); break;
        case Kind::Pipe:
            m_pcurve.transfer(stream);
            stream.logical(m_reversed, kReverseWords);
            stream.real(m_pcurveValue);
            break;
        case Kind::GivenTwist:
            for (PvGeVector3d& twist : m_twists)
                stream.vector(twist);
            break;
        case Kind::Cylinder: break;
        }
    }

    void transferValues(AUXStream& stream)
    {
        for (double& value : m_values)
            stream.real(value);
    }

    std::unique_ptr<Curve> m_curve;
    std::int32_t m_pointFlag = 0;
    std::int32_t m_flag106 = 0;
    std::int32_t m_legacy = 0;
    int m_kind = static_cast<int>(Kind::Cylinder);
    PvGePoint3d m_centre;
    BS2_Curve m_pcurve;
    bool m_reversed = false;
    double m_pcurveValue = 0.0;
    PvGeVector3d m_twists[2] = {{0, 0, 0}, {0, 0, 0}};
    double m_values[2] = {0.0, 0.0};
    bool m_reversedAgain = false;
};

/// A boundary that has shrunk to a point.
class BdyGeom_DegPoint : public VblBoundary
{
public:
    std::string_view word(int version) const override { return version >= Version::kLogicalWords ? "deg" : "3"; }

protected:
    void transferOwnFields(AUXStream& stream) override
    {
        for (PvGeVector3d& vector : m_vectors)
            stream.vector(vector);
    }

private:
    PvGeVector3d m_vectors[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};

template <class Boundary>
std::unique_ptr<VblBoundary> makeBoundary()
{
    return std::make_unique<Boundary>();
}

struct BoundaryWord {
    std::string_view word;
    std::unique_ptr<VblBoundary> (*make)();
};

constexpr BoundaryWord kBoundaryWords[] = {
    {"2", makeBoundary<BdyGeom_Circle>},   {"circle", makeBoundary<BdyGeom_Circle>},
    {"1", makeBoundary<BdyGeom_Plane>},    {"plane", makeBoundary<BdyGeom_Plane>},
    {"0", makeBoundary<BdyGeom_PCurve>},   {"pcurve", makeBoundary<BdyGeom_PCurve>},
    {"3", makeBoundary<BdyGeom_DegPoint>}, {"deg", makeBoundary<BdyGeom_DegPoint>},
};

} // namespace

VblBoundary::~VblBoundary() = default;

void VblBoundary::transfer(AUXStream& stream)
{
    if (stream.version() != kShortBaseVersion) {
        stream.logical(m_cross, kCrossWords);
        stream.vector(m_baseVector);
        for (bool& smooth : m_smooth)
            stream.logical(smooth, kSmoothWords);
    }
    stream.real(m_baseValue);
    transferOwnFields(stream);
}

void transferVblBoundary(AUXStream& stream, std::unique_ptr<VblBoundary>& boundary)
{
    std::string word{boundary ? boundary->word(stream.version()) : std::string_view{}};
    stream.keyword(word);
    if (stream.isReading()) {
        const auto known = std::ranges::find_if(
            kBoundaryWords, [&](const BoundaryWord& candidate) { return equalsNoCase(candidate.word, word); });
        if (known == std::end(kBoundaryWords))
            fail(ErrorCode::Invalid);
        boundary = known->make();
    } else if (!boundary) {
        fail(ErrorCode::Invalid);
    }
    boundary->transfer(stream);
}

Vbl_spl_sur::Vbl_spl_sur(std::string word) : SplineSurfaceSubtype(std::move(word)) {}

Vbl_spl_sur::~Vbl_spl_sur() = default;

void Vbl_spl_sur::transferFields(AUXStream& stream)
{
    /// The least bytes of a boundary: its word and base value.
    constexpr std::size_t kMinBoundaryBytes = 4;
    auto count = static_cast<std::int32_t>(m_boundaries.size());
    stream.integer(count);
    if (stream.isReading()) {
        static_cast<AUXStreamIn&>(stream).requireBytes(count, kMinBoundaryBytes);
        m_boundaries.clear();
        m_boundaries.resize(static_cast<std::size_t>(count));
    }
    for (std::unique_ptr<VblBoundary>& boundary : m_boundaries)
        transferVblBoundary(stream, boundary);
    stream.integer(m_value);
    double tolerance = fitTolerance();
    stream.real(tolerance);
    setFitTolerance(tolerance);
}

// ---- By word ----

namespace {

template <class Subtype>
std::unique_ptr<SUBTYPE_OBJECT> makeKind(const std::string& word)
{
    return std::make_unique<Subtype>(word);
}

struct SplineSurfaceKind {
    std::string_view shortWord;
    std::string_view longWord;
    std::unique_ptr<SUBTYPE_OBJECT> (*make)(const std::string&);
};

constexpr SplineSurfaceKind kSplineSurfaceKinds[] = {
    {"exactsur", "exact_spl_sur", makeKind<Exact_spl_sur>},
    {"rotsur", "rot_spl_sur", makeKind<Rot_spl_sur>},
    {"sumsur", "sum_spl_sur", makeKind<Sum_spl_sur>},
    {"subsur", "sub_spl_sur", makeKind<Sub_spl_sur>},
    {"tubesur", "tube_spl_sur", makeKind<Tube_spl_sur>},
    {"pipesur", "pipe_spl_sur", makeKind<Pipe_spl_sur>},
    {"vertexblendsur", "VBL_SURF", makeKind<Vbl_spl_sur>},
    {"sweepsur", "sweep_spl_sur", makeKind<Sweep_spl_sur>},
    {"sweep_sur", "sweep_sur", makeKind<Sweep_sur>},
    {"netsur", "net_spl_sur", makeKind<Net_spl_sur>},
    {"offsur", "off_spl_sur", makeKind<Off_spl_sur>},
    {"cylsur", "cyl_spl_sur", makeKind<Cyl_sur>},
    {"rbblnsur", "rb_blend_spl_sur", makeKind<Blend_spl_sur>},
    {"loft_spl_sur", "loft_spl_sur", makeKind<Loft_spl_sur>},
    {"cl_loft_spl_sur", "cl_loft_spl_sur", makeKind<Cl_loft_spl_sur>},
    {"helix_spl_line", "helix_spl_line", makeKind<Helix_spl_line>},
    {"skinsur", "skin_spl_sur", makeKind<Skin_spl_sur>},
    {"lawsur", "law_spl_sur", makeKind<Law_spl_sur>},
    {"swepttapersur", "swept_tpr_spl_sur", makeKind<Swept_taper_spl_sur>},
    {"ruledtapersur", "ruled_tpr_spl_sur", makeKind<Ruled_taper_spl_sur>},
    {"orthosur", "ortho_spl_sur", makeKind<Under_Taper_spl_sur>},
    {"tapersur", "tapersur", makeKind<Under_Taper_spl_sur>},
    {"varblendsplsur", "var_blend_spl_sur", makeKind<Var_blend_spl_sur>},
    {"srfsrfblndsur", "srf_srf_v_bl_spl_sur", makeKind<Srf_srf_v_bl_spl_sur>},
};

} // namespace

std::unique_ptr<SUBTYPE_OBJECT> makeSplineSurfaceSubtype(const std::string& word)
{
    for (const SplineSurfaceKind& kind : kSplineSurfaceKinds)
        if (equalsNoCase(kind.shortWord, word) || equalsNoCase(kind.longWord, word))
            return kind.make(word);
    return nullptr;
}

} // namespace ACIS
