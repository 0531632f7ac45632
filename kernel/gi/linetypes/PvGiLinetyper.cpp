#include "kernel/gi/linetypes/PvGiLinetyper.h"

#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiDrawable.h"
#include "kernel/gi/PvGiSweptArc.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/linetypes/PvGiPolylineDashPath.h"
#include "kernel/runtime/PvScopedValue.h"

#include <cmath>

/// Dashes the stage's path, and sends the pieces on. The traits are as they were when it ends.
class PvGiLinetyper::Dasher final : private PvGiLinetypeApplier::SegTaker, private PvGiDashPath::Pen
{
public:
    Dasher(PvGiLinetyper& stage, const PvGeVector3d* normal, const PvGeVector3d* extrusion)
        : m_stage(stage), m_path(stage.m_path), m_context(*stage.drawContext()), m_traits(m_context.subEntityTraits()),
          m_output(stage.destGeometry()), m_normal(normal), m_extrusion(extrusion), m_fill(m_traits.fillType()),
          m_weight(m_traits.lineWeight())
    {}
    Dasher(const Dasher&) = delete;
    Dasher& operator=(const Dasher&) = delete;
    ~Dasher() override { setTraits(m_fill, m_weight); }

    /// Where a pattern of dots does not fit, the ends get one and, with `dotCorners`, the vertices between them. The
    /// pattern is laid along `curveLength` where the path samples a curve that long, and shrunk onto the path.
    void dash(Fit fit, bool dotCorners = false, std::optional<double> curveLength = std::nullopt)
    {
        if (m_path.segments().empty())
            return;
        if (const std::optional<double> shown = m_stage.tooFineAlong(m_path)) {
            m_stage.noteLeftSolid(*shown);
            return m_path.drawDash(0, m_path.length(), *this);
        }
        const double laid = curveLength && pvIsPositive(*curveLength) ? *curveLength : m_path.length();
        m_pathPerLaid = m_path.length() / laid;
        if (m_stage.m_applier->apply(laid, m_stage.m_scale, fit, *this))
            return;
        for (const PvGiDashPath::Segment& segment : m_path.segments().first(dotCorners ? m_path.segments().size() : 1))
            m_path.drawDot(segment.distance, *this);
        if (pvIsPositive(m_path.length()))
            m_path.drawDot(m_path.length(), *this);
    }

    /// For symbols on a path that came without a normal.
    void setPlanePoints(std::span<const PvGePoint3d> points) { m_planePoints = points; }

private:
    /// From where the applier lays a piece to where it lies on the path; the path's end stays its end.
    double onPath(double laid) const { return std::min(laid * m_pathPerLaid, m_path.length()); }
    void addPoint(double at) override { m_path.drawDot(onPath(at), *this); }
    void addSegment(double from, double to) override { m_path.drawDash(onPath(from), onPath(to), *this); }
    bool isAborted() const override { return m_context.regenAbort(); }

    void addShape(double laidAt, const PvGiLinetypeDash& element, double scale) override
    {
        const double at = onPath(laidAt);
        const PvGeVector3d tangent = m_path.directionAt(at);
        if (tangent.isZeroLength())
            return;
        if (!m_normal && !m_planePoints.empty())
            m_planeNormal = pvgeCalculateNormal(std::exchange(m_planePoints, {}));
        const PvGeVector3d normal =
            m_normal ? *m_normal : m_planeNormal.value_or(tangent.crossProduct(tangent.perpVector()));
        m_stage.noteTheEyesAxes();
        m_stage.m_symbols.draw(element, scale,
                               {m_path.pointAt(at), tangent, normal, m_extrusion, m_stage.m_normalOrientsPath},
                               m_stage.m_screenStretch, m_context.context(), m_output);
    }

    /// A thin piece is never filled, and a filled one needs no lineweight.
    void beginPiece(const PvGiDashPath::Segment& first) override
    {
        if (first.marker != kPvGiNoMarker)
            m_traits.setSelectionMarker(first.marker);
        const bool filledFlat = m_fill == PvGiFillType::Always && m_context.renderMode() == PvGiRenderMode::Optimized2d;
        if (first.wide)
            setTraits(m_fill, filledFlat ? PvLineWeight::W000 : m_weight);
        else
            setTraits(m_extrusion ? m_fill : PvGiFillType::Never, m_weight);
    }

    void drawPolyline(std::span<const PvGePoint3d> points) override
    {
        m_output.polylineProc(points, m_normal, m_extrusion);
    }

    void drawOutline(std::span<const PvGePoint3d> points) override
    {
        m_output.polygonProc(points, m_normal, m_extrusion);
    }

    void drawArc(const PvGeCircArc3d& arc, double fromAngle, double toAngle) override
    {
        if (pvEqual(toAngle - fromAngle, kPvTwoPi))
            m_output.circleProc(arc.center(), arc.radius(), arc.normal(), m_extrusion);
        else
            m_output.circularArcProc(arc.center(), arc.radius(), arc.normal(), arc.evalPoint(fromAngle) - arc.center(),
                                     toAngle - fromAngle, PvGiArcType::Simple, m_extrusion);
    }

    void drawCurve(double fromParam, double toParam) override
    {
        m_stage.drawCurvePiece(fromParam, toParam, m_extrusion);
    }

    void setTraits(PvGiFillType fill, PvLineWeight weight)
    {
        if (fill == m_traits.fillType() && weight == m_traits.lineWeight())
            return;
        m_traits.setFillType(fill);
        m_traits.setLineWeight(weight);
        m_context.onTraitsModified();
    }

    PvGiLinetyper& m_stage;
    PvGiDashPath& m_path;
    PvGiConveyorContext& m_context;
    PvGiSubEntityTraits& m_traits;
    PvGiConveyorGeometry& m_output;
    const PvGeVector3d* m_normal;
    const PvGeVector3d* m_extrusion;
    std::span<const PvGePoint3d> m_planePoints;
    std::optional<PvGeVector3d> m_planeNormal;
    const PvGiFillType m_fill;
    const PvLineWeight m_weight;
    double m_pathPerLaid = 1;
};

void PvGiLinetyper::setPictureSpace(const std::optional<PvGeMatrix3d>& toPicture)
{
    m_toPicture = toPicture;
    m_fromPicture = toPicture ? toPicture->tryInverse() : std::nullopt;
    m_picturesPlaneIsOurs = !toPicture;
    if (toPicture && m_fromPicture) {
        // The stage's Z may not move a point across the picture: the window, a prism along the picture's Z, is then
        // one along the stage's.
        const PvGeVector3d depth = toPicture->getCsZAxis();
        constexpr double kAcross = 1e-12;
        m_picturesPlaneIsOurs = std::hypot(depth.x, depth.y) <= kAcross * depth.length();
    }
}

std::optional<PvGiSamplingWindow> PvGiLinetyper::samplingWindow() const
{
    std::optional<PvGiSamplingWindow> window = m_picture ? m_picture->windowOfItsView() : std::nullopt;
    if (!window || !m_fromPicture)
        return m_picturesPlaneIsOurs ? window : std::nullopt;
    // Where a depth of the stage's may move a point across the picture, or the picture is a perspective, each curve is
    // seen through the map into the picture's space.
    if (!m_picturesPlaneIsOurs || window->focalLength) {
        window->fromSampled = window->fromSampled ? *window->fromSampled * *m_toPicture : *m_toPicture;
        return window;
    }
    const PvGePoint2d& low = window->inTargetPlane.minPoint();
    const PvGePoint2d& high = window->inTargetPlane.maxPoint();
    PvGeExtents2d ours;
    for (const PvGePoint3d& corner : {PvGePoint3d(low.x, low.y, 0), PvGePoint3d(high.x, low.y, 0),
                                      PvGePoint3d(high.x, high.y, 0), PvGePoint3d(low.x, high.y, 0)})
        ours.addPoint((*m_fromPicture * corner).convert2d());
    return PvGiSamplingWindow{.inTargetPlane = ours};
}

PvGiConveyorGeometry& PvGiLinetyper::inputGeometry()
{
    return isDashing() ? *this : destGeometry();
}

void PvGiLinetyper::enable(bool on)
{
    if (std::exchange(m_enabled, on) != on)
        relinkSources();
}

void PvGiLinetyper::setCacheEnabled(bool on)
{
    if (std::exchange(m_cacheEnabled, on) != on)
        clearCache();
}

void PvGiLinetyper::clearCache()
{
    m_applier = nullptr;
    m_applied = {};
    m_recent = {};
    m_lastDeferring = {};
    m_linetypes.clear();
    m_uncached.reset();
    m_symbols.forgetStyles();
    relinkSources();
}

PvGiLinetyper::Linetype PvGiLinetyper::openLinetype(PvDbStub* id) const
{
    const PvSmartPtr<PvGiDrawable> record = id ? giContext().openDrawable(id) : nullptr;
    if (!record)
        return {};
    PvGiLinetypeTraits traits;
    Linetype linetype{.attributes = record->setAttributes(&traits), .scaleRatio = traits.scale};
    for (const PvGiAttribute solid : {PvGiAttribute::ByBlock, PvGiAttribute::ByLayer, PvGiAttribute::LinetypeContinuous,
                                      PvGiAttribute::LinetypeDgn})
        if (linetype.attributes.has(solid))
            return linetype;

    if (traits.linetype.dashes().empty())
        linetype.attributes.set(PvGiAttribute::LinetypeContinuous);
    else
        linetype.applier.emplace(traits.linetype);
    return linetype;
}

const PvGiLinetyper::Linetype& PvGiLinetyper::cachedLinetype(PvDbStub* id)
{
    for (const Recent& recent : m_recent)
        if (recent.linetype && recent.id == id)
            return *recent.linetype;
    auto found = m_linetypes.find(id);
    if (found == m_linetypes.end())
        found = m_linetypes.emplace(id, openLinetype(id)).first;
    // The map's elements stay where they are until it is cleared.
    m_recent[m_olderRecent] = {id, &found->second};
    m_olderRecent = 1 - m_olderRecent;
    return found->second;
}

namespace {

/// A linetype that names another, ByBlock or ByLayer, and asks nothing more of the one that is set.
bool defersOnly(PvGiAttributes attributes)
{
    const bool defers = attributes.has(PvGiAttribute::ByBlock) || attributes.has(PvGiAttribute::ByLayer);
    const bool asksMore =
        attributes.has(PvGiAttribute::LinetypeAlternateScale) || attributes.has(PvGiAttribute::LinetypeDgn);
    return defers && !asksMore;
}

} // namespace

PvGiLinetyper::Answer PvGiLinetyper::setOrFollow(PvDbStub* id, double scale, double minPatternLength)
{
    if (!m_cacheEnabled)
        return {setLinetype(id, scale, minPatternLength), true};
    const bool wasDashing = isDashing();
    const Linetype& linetype = cachedLinetype(id);
    if (defersOnly(linetype.attributes)) {
        m_lastDeferring = {id, linetype.attributes};
        return {linetype.attributes, false};
    }
    return {apply(linetype, wasDashing, scale, minPatternLength), true};
}

PvGiAttributes PvGiLinetyper::setLinetype(PvDbStub* id, double scale, double minPatternLength)
{
    const bool wasDashing = isDashing();
    if (m_cacheEnabled)
        return apply(cachedLinetype(id), wasDashing, scale, minPatternLength);
    // The linetype that the applier belongs to goes as the next one opens.
    m_applier = nullptr;
    m_applied = {};
    return apply(m_uncached.emplace(openLinetype(id)), wasDashing, scale, minPatternLength);
}

PvGiAttributes PvGiLinetyper::apply(const Linetype& linetype, bool wasDashing, double scale, double minPatternLength)
{
    const bool isApplied =
        &linetype == m_applied.linetype && scale == m_applied.scale && minPatternLength == m_finestPattern;
    if (isApplied)
        return linetype.attributes;
    if (m_cacheEnabled)
        m_applied = {&linetype, scale};
    m_scale = scale * linetype.scaleRatio;
    m_finestPattern = minPatternLength;
    // Nearer the eye of a perspective than its plane of depth 0, any pattern shows longer.
    const double mostShown =
        linetype.applier ? linetype.applier->patternLength() * m_scale * m_screenStretch.most() : 0;
    const bool dashed = linetype.applier && (m_screenStretch.isPerspective() || mostShown >= minPatternLength);
    m_applier = dashed ? &*linetype.applier : nullptr;
    m_hasPattern = static_cast<bool>(linetype.applier);
    m_writesSymbols = m_hasPattern && linetype.applier->hasSymbols();
    if (m_hasPattern && !dashed)
        noteLeftSolid(mostShown);
    if (isDashing() != wasDashing)
        relinkSources();
    return linetype.attributes;
}

void PvGiLinetyper::dashPoints(std::span<const PvGePoint3d> points, Fit fit, const PvGeVector3d* normal,
                               const PvGeVector3d* extrusion)
{
    m_path.clear();
    m_path.addPolyline(points);
    Dasher dasher(*this, normal, extrusion);
    dasher.setPlanePoints(points);
    dasher.dash(fit, fit == Fit::Centered, std::exchange(m_polylineCurveLength, std::nullopt));
}

void PvGiLinetyper::dashArc(const PvGeCircArc3d& arc, const PvGeVector3d& normal, const PvGeVector3d* extrusion)
{
    m_path.clear();
    m_path.addArc(arc);
    Dasher(*this, &normal, extrusion).dash(arc.isClosed() ? Fit::WholePatterns : Fit::Centered);
}

void PvGiLinetyper::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                 const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    if (!isDashing() || points.size() < 2)
        destGeometry().polylineProc(points, normal, extrusion, baseMarker);
    else
        dashPoints(points, m_polylineFit, normal ? normal : m_polylineNormal, extrusion);
}

/// The edges of a mesh or shell are dashed one by one.
void PvGiLinetyper::outputPolyline(std::span<const PvGePoint3d> points)
{
    for (std::size_t i = 1; i < points.size(); ++i)
        polylineProc(points.subspan(i - 1, 2), nullptr, nullptr, kPvGiNoMarker);
}

template <class Draw>
void PvGiLinetyper::fillInSecondaryColor(Draw draw)
{
    PvGiSubEntityTraits& traits = drawContext()->subEntityTraits();
    {
        const PvGiTraitsScope restore(traits);
        traits.setTrueColor(traits.secondaryTrueColor());
        traits.setLineWeight(PvLineWeight::W000);
        drawContext()->onTraitsModified();
        draw();
    }
    drawContext()->onTraitsModified();
}

/// A polygon's outline is centred on it, but that of a circle that this stage sampled and the simplifier filled holds
/// whole patterns, and runs the way of its ring, as the ring does unfilled.
void PvGiLinetyper::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                const PvGeVector3d* extrusion)
{
    const auto forward = [&] { destGeometry().polygonProc(points, normal, extrusion); };
    const FillMode mode = resolveFillMode();
    if (!isDashing() || points.size() < 2 || (mode.faces && !mode.inSecondaryColor))
        return forward();
    if (mode.faces)
        fillInSecondaryColor(forward);

    const auto outline = borrowPoints();
    outline->assign(points.begin(), points.end());
    if (points.size() > 2 && points.front() != points.back())
        outline->push_back(points.front());
    if (m_ringTurn && pvComputePolygonAreaVector(*outline).dotProduct(*m_ringTurn) < 0)
        std::reverse(outline->begin(), outline->end());
    dashPoints(*outline, m_polylineFit, normal, extrusion);
}

void PvGiLinetyper::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                              std::size_t segmentCount)
{
    const std::size_t all = polyline.segmentCount();
    if (!isDashing() || all == 0)
        return destGeometry().plineProc(polyline, transform, firstSegment, segmentCount);
    const std::size_t end = segmentCount == 0 ? all : std::min(all, firstSegment + segmentCount);
    const PvGePoint3d start = transform ? *transform * polyline.point3dAt(0) : polyline.point3dAt(0);
    const PvGiPolylineDashPath segments(polyline, transform, deviation(PvGiDeviationKind::Curve, start),
                                        hasDrawContextFlags(PvGiDrawContextFlag::PlineMarkers));
    const PvGeVector3d normal = segments.normal();
    const std::optional<PvGeVector3d> extrusion = segments.extrusion();
    Dasher dasher(*this, &normal, extrusion ? &*extrusion : nullptr);

    if (!segments.isContinuous(firstSegment, end)) {
        for (std::size_t segment = firstSegment; segment < end && isDashing(); ++segment) {
            m_path.clear();
            segments.append(segment, true, m_path);
            dasher.dash(Fit::Centered);
        }
        return;
    }

    // Round a whole ring the pattern starts at the second vertex.
    const bool isRing = polyline.isClosed() && firstSegment == 0 && end == all;
    m_path.clear();
    for (std::size_t segment = firstSegment; segment < end; ++segment)
        segments.append(isRing ? (segment + 1) % all : segment, false, m_path);
    const bool isClosed =
        firstSegment < end && m_path.segments().front().start.point == m_path.segments().back().end.point;
    dasher.dash(isClosed ? Fit::WholePatterns : Fit::Centered);
}

void PvGiLinetyper::setDrawableSpace(const PvGeMatrix3d& toStage)
{
    m_fromDrawableSpace = toStage;
    m_fromDrawableSpace.setTranslation({});
    m_intoDrawableSpace = m_fromDrawableSpace.tryInverse().value_or(PvGeMatrix3d());
}

/// A dashed circle's pattern starts where the axes of its plane put them in the space in which it is drawn, and runs
/// counter-clockwise about its normal there, as those of its arcs and ellipses do: a block's turn or mirror, and the
/// view's, carry it round with the circle, where the axes of the stage's space would leave it in place.
PvGeCircArc3d PvGiLinetyper::ringOf(const PvGePoint3d& center, double radius, const PvGeVector3d& normal) const
{
    PvGeVector3d axis = normal;
    if (!isDashing() || !axis.tryNormalize())
        return PvGiGeometrySimplifier::ringOf(center, radius, normal);
    const PvGeVector3d drawnNormal = m_intoDrawableSpace * axis;
    if (drawnNormal.isZeroLength())
        return PvGiGeometrySimplifier::ringOf(center, radius, normal);
    PvGeVector3d start = (m_fromDrawableSpace * drawnNormal.perpVector()).orthoProject(axis);
    if (!start.tryNormalize())
        return PvGiGeometrySimplifier::ringOf(center, radius, normal);
    const bool mirrors = m_fromDrawableSpace.det() < 0;
    return {center, mirrors ? -axis : axis, start, std::abs(radius)};
}

void PvGiLinetyper::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                               const PvGeVector3d* extrusion)
{
    if (m_analyticCircles && isDashing() && !normal.isZeroLength())
        return dashArc(ringOf(center, radius, normal), normal, extrusion);
    const PvScopedValue wholePatterns(m_polylineFit, Fit::WholePatterns);
    const PvScopedValue curveLength(m_polylineCurveLength, std::optional(kPvTwoPi * std::abs(radius)));
    const PvGeVector3d turn = ringOf(center, radius, normal).normal();
    const PvScopedValue ringTurn(m_ringTurn, &turn);
    PvGiGeometrySimplifier::circleProc(center, radius, normal, extrusion);
}

void PvGiLinetyper::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                    const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                    const PvGeVector3d* extrusion)
{
    const PvScopedValue orientedByNormal(m_normalOrientsPath, true);
    if (m_analyticCircles && isDashing() && !normal.isZeroLength() && !startVector.isZeroLength())
        dashArc(pvGiSweptArc(center, radius, normal, startVector, sweepAngle), normal, extrusion);
    else
        sampleCurveOfLength(type == PvGiArcType::Simple ? std::abs(radius * sweepAngle) : 0, [&] {
            PvGiGeometrySimplifier::circularArcProc(center, radius, normal, startVector, sweepAngle, type, extrusion);
        });
}

/// A circle through three points is dashed as one of its centre and radius is.
void PvGiLinetyper::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                               const PvGeVector3d* extrusion)
{
    const std::optional<PvGeCircArc3d> circle = PvGeCircArc3d::throughPoints(first, second, third);
    if (!circle || !isDashing())
        return PvGiGeometrySimplifier::circleProc(first, second, third, extrusion);
    if (m_analyticCircles)
        return dashArc({circle->center(), circle->normal(), circle->refVec(), circle->radius()}, circle->normal(),
                       extrusion);
    const PvScopedValue wholePatterns(m_polylineFit, Fit::WholePatterns);
    const PvScopedValue curveLength(m_polylineCurveLength, std::optional(kPvTwoPi * circle->radius()));
    PvGiGeometrySimplifier::circleProc(first, second, third, extrusion);
}

/// An arc through three points is dashed as one of its centre, radius and sweep is.
void PvGiLinetyper::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                    PvGiArcType type, const PvGeVector3d* extrusion)
{
    const std::optional<PvGeCircArc3d> arc = PvGeCircArc3d::throughPoints(start, through, end);
    if (!arc || !isDashing())
        return PvGiGeometrySimplifier::circularArcProc(start, through, end, type, extrusion);
    const PvScopedValue orientedByNormal(m_normalOrientsPath, true);
    if (m_analyticCircles)
        return dashArc(*arc, arc->normal(), extrusion);
    sampleCurveOfLength(type == PvGiArcType::Simple ? arc->radius() * (arc->endAng() - arc->startAng()) : 0,
                        [&] { PvGiGeometrySimplifier::circularArcProc(start, through, end, type, extrusion); });
}

/// The closing lines of a chord or a sector are not dashed on the way of a curve, as for circular arcs. A whole ellipse
/// holds whole patterns either way, as a circle does: centred on its outline, two part dashes would meet at its start.
void PvGiLinetyper::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                                 const PvGeVector3d* extrusion)
{
    const PvScopedValue orientedByNormal(m_normalOrientsPath, true);
    if (!m_analyticCurves || !isDashing()) {
        const PvScopedValue wholePatterns(m_polylineFit, arc.isClosed() ? Fit::WholePatterns : m_polylineFit);
        const bool laidAlong = isDashing() && type == PvGiArcType::Simple && endPoints.empty();
        return sampleCurveOfLength(laidAlong ? arc.length(arc.startAng(), arc.endAng()) : 0,
                                   [&] { PvGiGeometrySimplifier::ellipArcProc(arc, endPoints, type, extrusion); });
    }
    m_curve = arc;
    const PvGeVector3d normal = arc.normal();
    dashCurve(arc, &normal, extrusion);
}

/// A spline dashed as polylines has no normal of its own, so its symbols face the viewer, in the stage's space: the
/// eye's z, or in a block's own space the normal that the screen shows face on, which a block turned over by its normal
/// turns away from the block's z; dashed as itself it takes its plane's, if it lies in one.
void PvGiLinetyper::nurbsProc(const PvGeNurbCurve3d& curve)
{
    if (m_analyticCurves && isDashing()) {
        m_curve = curve;
        const std::optional<PvGePlane> plane = curve.isPlanar();
        const std::optional<PvGeVector3d> normal = plane ? std::optional(plane->normal()) : std::nullopt;
        return dashCurve(curve, normal ? &*normal : nullptr, nullptr);
    }
    const PvGeVector3d towardsViewer = m_screenStretch.towardsViewer();
    const PvScopedValue normal(m_polylineNormal, &towardsViewer);
    const PvScopedValue wholePatterns(m_polylineFit, curve.isClosed() ? Fit::WholePatterns : m_polylineFit);
    PvGiGeometrySimplifier::nurbsProc(curve);
}

/// The simplifier samples the curve into one polyline, whose pattern is laid along `length` when that is positive.
template <class Sample>
void PvGiLinetyper::sampleCurveOfLength(double length, Sample sample)
{
    const PvScopedValue curveLength(m_polylineCurveLength, length > 0 ? std::optional(length) : std::nullopt);
    sample();
}

void PvGiLinetyper::dashCurve(const PvGeCurve3d& curve, const PvGeVector3d* normal, const PvGeVector3d* extrusion)
{
    const PvGeInterval range = curve.getInterval();
    curve.getSamplePoints(range, deviation(PvGiDeviationKind::Curve, curve.evalPoint(range.lowerBound())),
                          m_curvePoints, &m_curveParams);
    m_path.clear();
    m_path.addCurve(m_curvePoints, m_curveParams);
    Dasher dasher(*this, normal, extrusion);
    if (!normal)
        dasher.setPlanePoints(m_curvePoints);
    dasher.dash(curve.isClosed() ? Fit::WholePatterns : Fit::Centered);
    m_curve = std::monostate();
}

void PvGiLinetyper::drawCurvePiece(double fromParam, double toParam, const PvGeVector3d* extrusion)
{
    if (const auto* ellipse = std::get_if<PvGeEllipArc3d>(&m_curve)) {
        PvGeEllipArc3d piece = *ellipse;
        piece.setAngles(fromParam, toParam);
        destGeometry().ellipArcProc(piece, {}, PvGiArcType::Simple, extrusion);
    } else if (const auto* spline = std::get_if<PvGeNurbCurve3d>(&m_curve)) {
        PvGeNurbCurve3d piece = *spline;
        piece.hardTrimByParams(fromParam, toParam);
        destGeometry().nurbsProc(piece);
    }
}

/// A path of no length is a dot, whatever the pattern; one of any other length is judged by its own, as that of a
/// drawing a trillionth across is. In perspective it is judged where it shows longest, nearest the eye: a line that
/// runs away from the eye shows its dashes there, however fine they grow in the distance.
std::optional<double> PvGiLinetyper::tooFineAlong(const PvGiDashPath& path) const
{
    const double length = path.length();
    if (!(m_finestPattern > 0) || !(length > 0))
        return std::nullopt;
    const double stretch = m_screenStretch.isPerspective() ? path.mostStretchShown(m_screenStretch)
                                                           : path.lengthOnScreen(m_screenStretch) / length;
    const double shown = m_applier->patternLength() * m_scale * stretch;
    return shown < m_finestPattern ? std::optional(shown) : std::nullopt;
}

bool PvGiLinetyper::dashesEdgesOf(const PvGiEdgeAttributes* edges) const
{
    return (isDashing() || (edges && !edges->linetypes.empty())) &&
           drawContext()->renderMode() == PvGiRenderMode::Optimized2d;
}

void PvGiLinetyper::meshProc(const PvGiMesh& mesh)
{
    if (dashesEdgesOf(mesh.edgeData) && !resolveFillMode().faces)
        PvGiGeometrySimplifier::meshProc(mesh);
    else
        destGeometry().meshProc(mesh);
}

template <class PassOn>
void PvGiLinetyper::drawShell(const PvGiShell& shell, PassOn passOn)
{
    const bool outlined = drawContext()->effectiveTraits().drawFlags.has(PvGiDrawFlag::SecondaryColorShell);
    if (!dashesEdgesOf(shell.edgeData) || (resolveFillMode().faces && !outlined))
        return passOn();
    if (outlined)
        fillInSecondaryColor(passOn);
    setVertexData(shell.vertices, shell.vertexData);
    drawShellEdges(shell);
    setVertexData({});
}

void PvGiLinetyper::shellProc(const PvGiShell& shell)
{
    drawShell(shell, [&] { destGeometry().shellProc(shell); });
}

void PvGiLinetyper::glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles)
{
    drawShell(outline, [&] { destGeometry().glyphProc(outline, triangles); });
}
