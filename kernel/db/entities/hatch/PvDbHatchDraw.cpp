// How a hatch draws: its loops become rings, and the rings are filled, shaded or stroked with the pattern.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbHatchScaleContextData.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/hatch/PvDbHatchGradient.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeFarFromOrigin.h"
#include "kernel/geometry/PvGeKeepsAxes.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/polygons/PvGeHatchStrokes.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiFillTypeScope.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvWarningHold.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace {

/// The hatches of a drawing whose loops it told of as crossing too often to be filled.
struct TanglesShown : PvWarnedOnce {};

void warnOfTangle(const PvDbHatch& hatch)
{
    if (const PvDbDatabase* drawing = hatch.database()) {
        const PvString name = pvDbObjectIdName(hatch.objectId());
        drawing->warning(pvFormat(u"The hatch %ls crosses itself too often to be filled", name),
                         {&drawing->feature<TanglesShown>(), name});
    }
}

/// Pushes the transforms of a hatch's drawn placement (PvDbHatch::drawnPlacement), the outer first, for as long as it
/// lives.
class PlacementScope
{
public:
    PlacementScope(PvGiGeometry& geometry, const auto& placement)
    {
        if (placement.outer)
            m_outer.emplace(geometry, *placement.outer);
        if (placement.inner)
            m_inner.emplace(geometry, *placement.inner);
    }

private:
    // Popped in the reverse order.
    std::optional<PvGiTransformScope> m_outer;
    std::optional<PvGiTransformScope> m_inner;
};

/// The stroke limit when no host says otherwise.
constexpr std::size_t kDefaultStrokeLimit = 100'000;
/// Without a view to ask, curves are cut this finely for the size of the hatch.
constexpr double kRelativeDeviation = 1e-4;

/// How far around the view's window, in parts of its size each way, the strokes of a pattern made for that window
/// reach.
constexpr double kStrokeWindowMargin = 0.125;

/// A view's window that shows no more than this share of the box of a hatch's loops shows too little of its pattern
/// for the strokes out of sight to be worth making, where the pattern has at least so many lines: those of fewer are
/// made whole, to serve every window.
constexpr double kLittleShownShare = 0.25;
constexpr double kLeastLinesMadeInAWindow = 1000;

/// Whether `window` covers no more than that share of the box of the rings.
bool showsLittleOf(const PvGeExtents2d& window, std::span<const PvGeRing> rings)
{
    PvGeExtents2d box;
    for (const PvGeRing& ring : rings)
        box.addPoints(ring);
    if (!box.isValidExtents())
        return false;
    const auto shownShare = [](double low, double high, double shownLow, double shownHigh) {
        // Across a side along which the box has no length, the window shows all of it or none.
        if (!(high > low))
            return low >= shownLow && low <= shownHigh ? 1.0 : 0.0;
        return std::max(0.0, std::min(high, shownHigh) - std::max(low, shownLow)) / (high - low);
    };
    const PvGePoint2d low = box.minPoint(), high = box.maxPoint();
    const double share = shownShare(low.x, high.x, window.minPoint().x, window.maxPoint().x) *
                         shownShare(low.y, high.y, window.minPoint().y, window.maxPoint().y);
    return share <= kLittleShownShare;
}

/// The draw flags of the strokes. Fills have none of their own: views that remove hidden lines draw nothing of a
/// solid fill's shell.
constexpr PvGiDrawFlags kStrokeFlags{PvGiDrawFlag::HatchStrokes};

/// A bulge smaller than this makes a straight segment.
constexpr double kFlatBulge = 1e-10;
/// An elevation within this of 0 puts the hatch's plane through the origin.
constexpr double kNoElevation = 1e-10;
/// The box of a loop: of its vertices and the arcs that their bulges make, or of its edges.
void addExtents(const PvDbHatchLoop& loop, PvGeExtents2d& box)
{
    const std::size_t count = loop.vertices.size();
    for (const PvGePoint2d& vertex : loop.vertices)
        box.addPoint(vertex);
    if (loop.isPolyline() && loop.bulges.size() >= count && count > 1) {
        const bool closed = !loop.type.has(PvHatchLoopType::kNotClosed);
        for (std::size_t i = 0; i < (closed ? count : count - 1); ++i) {
            const PvGePoint2d& start = loop.vertices[i];
            const PvGePoint2d& end = loop.vertices[(i + 1) % count];
            if (std::abs(loop.bulges[i]) <= kFlatBulge)
                continue;
            if (const std::optional<PvGeCircArc2d> arc = PvGeCircArc2d::fromBulge(start, end, loop.bulges[i]))
                box.addExt(arc->getGeomExtents());
        }
    }
    for (const PvDbHatchEdge& edge : loop.edges) {
        std::visit(
            [&](const auto& curve) {
                using Curve = std::decay_t<decltype(curve)>;
                if constexpr (std::is_same_v<Curve, PvGeLineSeg2d>) {
                    box.addPoint(curve.startPoint());
                    box.addPoint(curve.endPoint());
                } else if constexpr (std::is_same_v<Curve, PvGeCircArc2d> || std::is_same_v<Curve, PvGeEllipArc2d>) {
                    box.addExt(curve.getGeomExtents());
                } else {
                    for (int i = 0; i < curve.numControlPoints(); ++i)
                        box.addPoint(curve.controlPointAt(i));
                }
            },
            edge);
    }
}

/// The box of the hatch's loops, in its plane, arcs and bulges whole.
PvGeExtents2d pvHatchLoopsExtents(const PvDbHatch& hatch)
{
    PvGeExtents2d box;
    for (std::size_t i = 0; i < hatch.numLoops(); ++i)
        addExtents(hatch.loopAt(i), box);
    return box;
}

/// The loop measured from `origin`: the difference of two close points far out keeps every digit of it.
PvDbHatchLoop aboutOrigin(const PvDbHatchLoop& loop, const PvGePoint2d& origin)
{
    PvDbHatchLoop moved = loop;
    if (origin != PvGePoint2d::kOrigin)
        moved.transformBy(PvGeMatrix2d::translation(-origin.asVector()));
    return moved;
}

PvArray<PvGePoint2d> pvHatchLoopSamplePoints(const PvDbHatchLoop& loop, double deviation,
                                             const PvGePoint2d& origin = PvGePoint2d::kOrigin,
                                             const std::optional<PvGeExtents2d>& window = std::nullopt)
{
    PvArray<PvGePoint2d> points;
    for (const PvGeEdge2d& edge : aboutOrigin(loop, origin).tessellated(deviation, window).edges)
        points.push_back(edge.start);
    return points;
}

/// The points of a hatch's loops that reach least and farthest along each axis of the space that `loopsToMeasured`
/// places the plane of the loops in, the world or the eye of a turned view that measures it: of the vertices and the
/// ends of edges, the turning points of arcs and elliptical arcs, and the control points of splines, whose curve they
/// enclose.
class LoopReach
{
public:
    explicit LoopReach(const PvGeMatrix3d& loopsToMeasured) : m_loopsToMeasured(loopsToMeasured)
    {
        m_reach.fill(-std::numeric_limits<double>::infinity());
    }

    void addLoop(const PvDbHatchLoop& loop)
    {
        const std::size_t count = loop.vertices.size();
        for (const PvGePoint2d& vertex : loop.vertices)
            add(vertex);
        if (loop.isPolyline() && loop.bulges.size() >= count && count > 1) {
            const bool closed = !loop.type.has(PvHatchLoopType::kNotClosed);
            for (std::size_t i = 0; i < (closed ? count : count - 1); ++i) {
                if (std::abs(loop.bulges[i]) <= kFlatBulge)
                    continue;
                const std::optional<PvGeCircArc2d> arc =
                    PvGeCircArc2d::fromBulge(loop.vertices[i], loop.vertices[(i + 1) % count], loop.bulges[i]);
                // Its ends are the vertices.
                if (arc)
                    addTurns(PvGeEllipArc2d(*arc));
            }
        }
        for (const PvDbHatchEdge& edge : loop.edges) {
            std::visit(
                [&](const auto& curve) {
                    using Curve = std::decay_t<decltype(curve)>;
                    if constexpr (std::is_same_v<Curve, PvGeLineSeg2d>) {
                        add(curve.startPoint());
                        add(curve.endPoint());
                    } else if constexpr (std::is_same_v<Curve, PvGeCircArc2d>) {
                        addArc(PvGeEllipArc2d(curve));
                    } else if constexpr (std::is_same_v<Curve, PvGeEllipArc2d>) {
                        addArc(curve);
                    } else {
                        for (int i = 0; i < curve.numControlPoints(); ++i)
                            add(curve.controlPointAt(i));
                    }
                },
                edge);
        }
    }

    /// The least and the farthest along each axis that the plane does not lie across, each point once, measured from
    /// `origin`.
    PvArray<PvGePoint2d> points(const PvGePoint2d& origin) const
    {
        PvArray<PvGePoint2d> points;
        for (std::size_t extreme = 0; extreme < kExtremes; ++extreme) {
            const PvGePoint2d point = m_farthest[extreme] - origin.asVector();
            const PvGeVector2d along = gradient(extreme / 2);
            // Exactly: a hatch a trillionth across has points closer than any tolerance.
            const auto isSame = [&](const PvGePoint2d& other) { return other.x == point.x && other.y == point.y; };
            if (std::isfinite(m_reach[extreme]) && (along.x != 0 || along.y != 0) &&
                std::ranges::none_of(points, isSame))
                points.push_back(point);
        }
        return points;
    }

private:
    /// The least and the most along each of the three axes.
    static constexpr std::size_t kExtremes = 6;

    /// How far the measured axis reaches along the plane: the gradient of that coordinate of a point of the plane.
    PvGeVector2d gradient(std::size_t axis) const
    {
        return {m_loopsToMeasured(int(axis), 0), m_loopsToMeasured(int(axis), 1)};
    }

    void add(const PvGePoint2d& point)
    {
        for (std::size_t axis = 0; axis < kExtremes / 2; ++axis) {
            const double along = gradient(axis).dotProduct(point.asVector());
            for (const std::size_t extreme : {2 * axis, 2 * axis + 1}) {
                const double signedReach = extreme % 2 == 0 ? -along : along;
                if (signedReach > m_reach[extreme]) {
                    m_reach[extreme] = signedReach;
                    m_farthest[extreme] = point;
                }
            }
        }
    }

    void addArc(const PvGeEllipArc2d& arc)
    {
        add(arc.startPoint());
        add(arc.endPoint());
        addTurns(arc);
    }

    /// Where along the arc the coordinate of each axis turns: at centre + major cos t + minor sin t, that coordinate's
    /// derivative vanishes where tan t is the ratio of the gradient's products with the minor and major vectors, and
    /// half a turn on.
    void addTurns(const PvGeEllipArc2d& arc)
    {
        for (std::size_t axis = 0; axis < kExtremes / 2; ++axis) {
            const PvGeVector2d along = gradient(axis);
            const double turn = std::atan2(along.dotProduct(arc.minorVector()), along.dotProduct(arc.majorVector()));
            for (const double param : {turn, turn + kPvPi}) {
                // Into the turn from the arc's start, whose sweep runs forward.
                const double fromStart = std::fmod(std::fmod(param - arc.startAng(), kPvTwoPi) + kPvTwoPi, kPvTwoPi);
                if (fromStart <= arc.sweep())
                    add(arc.evalPoint(arc.startAng() + fromStart));
            }
        }
    }

    PvGeMatrix3d m_loopsToMeasured;
    std::array<PvGePoint2d, kExtremes> m_farthest;
    std::array<double, kExtremes> m_reach;
};

/// The pattern's lines with their base points measured from `origin`.
PvArray<PvHatchPatternLine> aboutOrigin(PvArray<PvHatchPatternLine> lines, const PvGePoint2d& origin)
{
    if (origin != PvGePoint2d::kOrigin) {
        for (PvHatchPatternLine& line : lines)
            line.basePoint -= origin.asVector();
    }
    return lines;
}

PvGiContextForDbDatabase::HatchPolygonMode polygonModeOf(const PvGiCommonDraw& draw)
{
    const auto* context = pvCast<PvGiContextForDbDatabase>(&draw.context());
    return context ? context->hatchPolygonMode() : PvGiContextForDbDatabase::HatchPolygonMode::kFill;
}

PvArray<PvGePoint3d> inPlane(std::span<const PvGePoint2d> points)
{
    PvArray<PvGePoint3d> flat;
    flat.reserve(points.size());
    for (const PvGePoint2d& point : points)
        flat.push_back({point.x, point.y, 0.0});
    return flat;
}

/// The length of one period of a line's dashes and gaps; 0 for a continuous line.
double periodOf(const PvHatchPatternLine& line)
{
    double period = 0;
    for (const double dash : line.dashes)
        period += std::abs(dash);
    return period;
}

/// Whether a line's dashes and gaps repeat closer together than `spacing`: drawn, the line would look whole. A line of
/// gaps alone draws nothing at any spacing.
bool hasDashesCloserThan(const PvHatchPatternLine& line, double spacing)
{
    const double period = periodOf(line);
    const bool drawsSome = std::ranges::any_of(line.dashes, [](double dash) { return dash >= 0; });
    return drawsSome && period > 0 && period < spacing;
}

/// How far apart the lines of one family lie, square to them.
double spacingAcross(const PvHatchPatternLine& line)
{
    const PvGeVector2d along(std::cos(line.angle), std::sin(line.angle));
    return std::abs(along.x * line.offset.y - along.y * line.offset.x);
}

/// Whether the lines of the family lie closer together than `spacing`, and the gaps between their dashes are shorter:
/// drawn, they would cover the area as a fill does. Lines that coincide are one line, not an area.
bool coversLikeAFill(const PvHatchPatternLine& line, double spacing)
{
    const double across = spacingAcross(line);
    const auto isShortGap = [&](double dash) { return dash >= 0 || -dash < spacing; };
    return across > kPvTiny && across < spacing && std::ranges::all_of(line.dashes, isShortGap);
}

bool coversLikeAFill(std::span<const PvHatchPatternLine> lines, double spacing)
{
    return std::ranges::any_of(lines, [&](const PvHatchPatternLine& line) { return coversLikeAFill(line, spacing); });
}

/// What a view that cannot show things closer together than `spacing` apart makes of the pattern. One that removes
/// hidden lines draws a fill as a face in the background's colour, or not at all, where the lines would show as ink:
/// it strokes lines that cover the area, as few of them as cover it as the pattern does.
PvHatchFineness finenessOf(std::span<const PvHatchPatternLine> lines, double spacing, bool hidesLines)
{
    const bool covers = coversLikeAFill(lines, spacing);
    return {.fills = covers && !hidesLines,
            .strokesCovering = covers && hidesLines,
            .linesJoined = static_cast<std::size_t>(std::ranges::count_if(
                lines, [&](const PvHatchPatternLine& line) { return hasDashesCloserThan(line, spacing); }))};
}

/// The families that cover the area as a fill does, as a view that cannot show things closer together than `spacing`
/// apart sees them: whole, since it cannot tell their gaps. The other families lie under their ink.
PvArray<PvHatchPatternLine> coveringLines(std::span<const PvHatchPatternLine> lines, double spacing)
{
    PvArray<PvHatchPatternLine> seen;
    for (const PvHatchPatternLine& line : lines) {
        if (coversLikeAFill(line, spacing))
            seen.emplace_back(line).dashes.clear();
    }
    return seen;
}

/// Of each family that covers the area, one line in so many, as many as lie no farther apart than a view that cannot
/// show things closer together than `spacing` apart can tell: stroked with those along the edges that run along them,
/// they ink what the whole family inks, with a stroke a `spacing` across the area where it may have thousands.
std::vector<std::size_t> keptEveryOf(std::span<const PvHatchPatternLine> covering, double spacing)
{
    std::vector<std::size_t> keptEvery;
    keptEvery.reserve(covering.size());
    for (const PvHatchPatternLine& line : covering)
        keptEvery.push_back(static_cast<std::size_t>(std::max(1.0, std::floor(spacing / spacingAcross(line)))));
    return keptEvery;
}

/// The pattern as a view that cannot show things closer together than `spacing` apart draws it: a line whose dashes
/// it cannot tell apart is one stroke across the area, not millions of them.
PvArray<PvHatchPatternLine> withDashesJoined(std::span<const PvHatchPatternLine> lines, double spacing)
{
    PvArray<PvHatchPatternLine> seen(lines);
    for (PvHatchPatternLine& line : seen) {
        if (hasDashesCloserThan(line, spacing))
            line.dashes.clear();
    }
    return seen;
}

/// The lines that a view of that fineness, which cannot show things closer together than `spacing` apart, strokes.
PvArray<PvHatchPatternLine> strokedLines(std::span<const PvHatchPatternLine> lines, const PvHatchFineness& fineness,
                                         double spacing)
{
    if (fineness.strokesCovering)
        return coveringLines(lines, spacing);
    if (fineness.linesJoined > 0)
        return withDashesJoined(lines, spacing);
    return PvArray<PvHatchPatternLine>(lines);
}

/// The part of the plane, about the drawn origin, whose strokes a draw through `viewed` needs where the whole pattern
/// has more strokes than the hatch may have: the window, and a little around it, which wide lines reach into, within
/// `loops`, the box of the loops about the same origin. None where that holds the whole box: such a draw needs the
/// whole pattern, as one without a window does, and every draw that shows the whole hatch, as each of many small
/// references to its block does, is served by what one of them made.
std::optional<PvGeExtents2d> strokeWindowFor(const std::optional<PvGeExtents2d>& viewed, const PvGeExtents2d& loops)
{
    if (!viewed || !loops.isValidExtents())
        return std::nullopt;
    const PvGeVector2d margin = viewed->diagonal() * kStrokeWindowMargin;
    const PvGeExtents2d around(viewed->minPoint() - margin, viewed->maxPoint() + margin);
    if (around.contains(loops))
        return std::nullopt;
    const PvGePoint2d low(std::max(around.minPoint().x, loops.minPoint().x),
                          std::max(around.minPoint().y, loops.minPoint().y));
    const PvGePoint2d high(std::min(around.maxPoint().x, loops.maxPoint().x),
                           std::min(around.maxPoint().y, loops.maxPoint().y));
    // A window beside the loops shows none of their strokes.
    return PvGeExtents2d(low, PvGePoint2d(std::max(low.x, high.x), std::max(low.y, high.y)));
}

} // namespace

std::size_t PvDbHatch::strokeLimit(const PvDbDatabase* drawing)
{
    if (drawing && drawing->appServices())
        return static_cast<std::size_t>(std::max(1, drawing->appServices()->getMAXHATCHDENSITY()));
    return kDefaultStrokeLimit;
}

std::optional<double> PvDbHatch::deviationForDraw(PvGiCommonDraw& draw) const
{
    const PvGeExtents2d box = pvHatchLoopsExtents(*this);
    if (!box.isValidExtents())
        return std::nullopt;
    const double size = box.diagonal().length();
    const double viewDeviation = draw.deviation(PvGiDeviationKind::Curve, PvGePoint3d() + m_normal * m_elevation);
    if (viewDeviation <= 0)
        return std::max(size * kRelativeDeviation, kPvTiny);
    // The view's deviation is the world's; a block that scales the hatch up needs its curves cut finer.
    const double scale = draw.rawGeometry().modelToWorldScaleInPlane(m_normal);
    return scale > kPvTiny ? viewDeviation / scale : viewDeviation;
}

bool PvDbHatch::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    if (draw.regenType() == PvGiRegenType::Extents) {
        drawOutlines(draw, draw.geometry());
        return true;
    }
    if (const PvDbDatabase* drawing = database(); drawing && !drawing->header().getFILLMODE())
        return true;
    if (isAnnotative())
        return false;
    // A view that only measures, to fit itself to what it shows, takes the box of the loops: the fill and the strokes,
    // which may take longer to make than to draw, are made for the draw that shows them, at its own deviation. One that
    // removes hidden lines or shades keeps the fill that it measures, as the faces that hide what lies behind them.
    if (measureLoops(draw) && draw.geometry().measuresForFit() && draw.regenType() == PvGiRegenType::StandardDisplay)
        return true;
    drawHatch(draw, draw.geometry(), nullptr);
    return true;
}

/// A pattern's strokes may stop short of its loops, or be too dense to draw at all, and a fill is cut at the deviation
/// of the view, which may not yet be fitted to the drawing: the view measures the box of the loops, arcs whole, as the
/// hatch's area. A solid half disc in a turned block, measured by its fill cut coarsely, had the rest of its arc cut
/// off when the view was fitted to it. A box turned from the axes that it is measured along, the world's or those of a
/// turned view's eye, reaches beyond its loops, as much as 40% further each way, and so, placed turned, the hatch gives
/// the points of its loops that reach farthest. Under a clip boundary, which does not cut that box, what is drawn
/// measures it.
bool PvDbHatch::measureLoops(PvGiWorldDraw& draw) const
{
    // Far out, about the drawn origin, and placed there as the strokes are: the view measures the placement from its
    // own point, so that the box keeps the digits of its size that its far corners would round away.
    const PvGePoint2d origin = drawnOrigin();
    PvGeExtents2d box;
    for (const PvDbHatchLoop& loop : m_loops)
        addExtents(aboutOrigin(loop, origin), box);
    if (!box.isValidExtents() || draw.subEntityTraits().drawFlags().has(PvGiDrawFlag::InsideClipBoundary))
        return false;
    const std::optional<PvGeMatrix3d> planeToModel = drawnPlaneToWorld(origin);
    const PvGeMatrix3d loopsToMeasured =
        draw.geometry().getModelToExtentsTransform() * planeToModel.value_or(PvGeMatrix3d());
    std::optional<PlacementScope> plane;
    if (origin != PvGePoint2d::kOrigin)
        plane.emplace(draw.geometry(), drawnPlacement(origin));
    const auto measure = [&](const PvGePoint2d& low, const PvGePoint2d& high) {
        PvGeExtents3d area(PvGePoint3d(low.x, low.y, 0), PvGePoint3d(high.x, high.y, 0));
        if (!plane && planeToModel)
            area.transformBy(*planeToModel);
        draw.geometry().setExtents(area);
    };
    if (pvGeKeepsAxes(loopsToMeasured)) {
        measure(box.minPoint(), box.maxPoint());
        return true;
    }
    // A turned box reaches beyond what it holds: the points of the loops that reach farthest are measured instead.
    LoopReach reach(loopsToMeasured);
    for (const PvDbHatchLoop& loop : m_loops)
        reach.addLoop(loop);
    for (const PvGePoint2d& point : reach.points(origin))
        measure(point, point);
    return true;
}

/// An annotative pattern is drawn with the lines of the viewport's annotation scale; a solid fill is the same at
/// every scale.
void PvDbHatch::doViewportDraw(PvGiViewportDraw& draw) const
{
    checkReadAccess();
    const PvDbHatchScaleContextData* data = nullptr;
    std::optional<PvDbDrawnContextData> scale;
    if (!m_solidFill) {
        scale = pvDbContextDataForDraw(draw, *this);
        if (!scale)
            return;
        if (scale->data)
            data = pvStrictCast<PvDbHatchScaleContextData>(scale->data.get());
    }
    drawHatch(draw, draw.geometry(), data);
}

void PvDbHatch::drawOutlines(PvGiCommonDraw& draw, PvGiGeometry& geometry) const
{
    const std::optional<double> deviation = deviationForDraw(draw);
    if (!deviation)
        return;
    const PvGePoint2d origin = drawnOrigin();
    const PlacementScope plane(geometry, drawnPlacement(origin));
    for (const PvDbHatchLoop& loop : m_loops) {
        if (const PvArray<PvGePoint2d> points = pvHatchLoopSamplePoints(loop, *deviation, origin); !points.empty())
            geometry.polygon(inPlane(points));
    }
}

PvArray<PvGeRing> PvDbHatch::ringsAt(double deviation, const std::optional<PvGeExtents2d>& window,
                                     bool* followsWindow) const
{
    return ringsAt(deviation, m_solidFill ? LoopsTaken::kFilled : LoopsTaken::kAll, window, followsWindow);
}

PvArray<PvGeRing> PvDbHatch::ringsAt(double deviation, LoopsTaken taken, const std::optional<PvGeExtents2d>& window,
                                     bool* followsWindow) const
{
    bool follows = false;
    const PvGePoint2d origin = drawnOrigin();
    PvArray<PvGeHatchLoop> loops;
    loops.reserve(m_loops.size());
    for (const PvDbHatchLoop& loop : m_loops) {
        const bool textBox = loop.type.has(PvHatchLoopType::kTextbox) && loop.type.has(PvHatchLoopType::kTextIsland);
        const bool open = loop.type.has(PvHatchLoopType::kNotClosed) || loop.type.has(PvHatchLoopType::kDuplicate);
        if (taken != LoopsTaken::kAll && (open || textBox))
            continue;
        if (taken == LoopsTaken::kFilled && loop.isClosedCurveBridgeLoop(deviation))
            continue;
        bool loopFollows = false;
        loops.push_back(aboutOrigin(loop, origin).tessellated(deviation, window, &loopFollows));
        follows = follows || loopFollows;
    }
    if (followsWindow)
        *followsWindow = follows;
    return pvgeHatchRings(loops, m_style, ringTolerance());
}

std::optional<PvGeExtents2d> PvDbHatch::shownWindowInPlane(PvGiCommonDraw& draw, const PvGePoint2d& origin,
                                                           double deviation) const
{
    // An arc's own sampling steps by no less than a thousandth of a turn, which strays from it by 5e-6 of its radius:
    // a hatch whose loops are cut within the deviation so needs no window, nor makes its picture depend on the view's.
    constexpr double kOwnSamplingStray = 1e-6;
    const PvGeExtents2d box = pvHatchLoopsExtents(*this);
    if (!box.isValidExtents() || !(box.diagonal().length() * kOwnSamplingStray > deviation))
        return std::nullopt;
    draw.followShownWindow();
    return viewedWindowInPlane(draw, origin);
}

std::optional<PvGeExtents2d> PvDbHatch::viewedWindowInPlane(PvGiCommonDraw& draw, const PvGePoint2d& origin) const
{
    const std::optional<PvGiShownWindow> shown = draw.peekShownWindow();
    if (!shown || !shown->picture.isValidExtents())
        return std::nullopt;
    // The plane's point (u, v) reaches the picture at A (u, v) + b, in a parallel view; the picture's corners are
    // taken back through the inverse of A. A perspective divides that by w (u, v) + 1 as well, which is above 0 before
    // the eye: a corner is taken back along its line of sight, which must meet the plane before the eye.
    const PvGeMatrix3d toPicture = shown->modelToPicture * drawnPlaneToWorld(origin).value_or(PvGeMatrix3d());
    const double a = toPicture(0, 0), b = toPicture(0, 1), c = toPicture(1, 0), d = toPicture(1, 1);
    const double e = toPicture(0, 3), f = toPicture(1, 3);
    const double g = toPicture(3, 0), h = toPicture(3, 1), k = toPicture(3, 3);
    const double determinant = a * d - b * c;
    // A plane seen nearly edge on has no window that its loops would gain by.
    constexpr double kEdgeOn = 1e-12;
    const double stretch = std::max({std::abs(a), std::abs(b), std::abs(c), std::abs(d)});
    if (!std::isfinite(determinant) || !(std::abs(determinant) > kEdgeOn * stretch * stretch))
        return std::nullopt;
    const PvGePoint2d low = shown->picture.minPoint();
    const PvGePoint2d high = shown->picture.maxPoint();
    PvGeExtents2d window;
    for (const PvGePoint2d& corner : {low, PvGePoint2d(high.x, low.y), high, PvGePoint2d(low.x, high.y)}) {
        if (g == 0 && h == 0 && k == 1) {
            const double x = corner.x - e;
            const double y = corner.y - f;
            window.addPoint(PvGePoint2d((d * x - b * y) / determinant, (a * y - c * x) / determinant));
            continue;
        }
        // (a - X g) u + (b - X h) v = X k - e, and (c - Y g) u + (d - Y h) v = Y k - f.
        const double a1 = a - corner.x * g, b1 = b - corner.x * h, r1 = corner.x * k - e;
        const double c1 = c - corner.y * g, d1 = d - corner.y * h, r2 = corner.y * k - f;
        const double sightDeterminant = a1 * d1 - b1 * c1;
        if (!(std::abs(sightDeterminant) > kEdgeOn * stretch * stretch))
            return std::nullopt;
        const PvGePoint2d inPlane((d1 * r1 - b1 * r2) / sightDeterminant, (a1 * r2 - c1 * r1) / sightDeterminant);
        if (!(g * inPlane.x + h * inPlane.y + k > 0))
            return std::nullopt;
        window.addPoint(inPlane);
    }
    if (!window.isValidExtents() || !std::isfinite(window.minPoint().x) || !std::isfinite(window.maxPoint().x) ||
        !std::isfinite(window.minPoint().y) || !std::isfinite(window.maxPoint().y))
        return std::nullopt;
    return window;
}

PvGeTolerance PvDbHatch::ringTolerance() const
{
    const PvGeExtents2d box = pvHatchLoopsExtents(*this);
    if (!box.isValidExtents())
        return {};
    const PvGeVector2d size = box.maxPoint() - box.minPoint();
    const double unitsAcross = std::max(size.x, size.y);
    return unitsAcross >= 1 ? PvGeTolerance() : PvGeTolerance(kPvEpsilon * unitsAcross);
}

void PvDbHatch::drawHatch(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbHatchScaleContextData* data) const
{
    if (isClippedOut(draw))
        return;
    const std::optional<double> deviation = deviationForDraw(draw);
    if (!deviation)
        return;
    const std::optional<PvGeExtents2d> window = shownWindowInPlane(draw, drawnOrigin(), *deviation);
    // A pattern with more strokes than the hatch may have is stroked where the view shows it.
    const PvGeExtents2d loops = pvHatchLoopsExtents(*this);
    const PvGeVector2d fromOrigin = drawnOrigin().asVector();
    const std::optional<PvGeExtents2d> strokeWindow =
        m_solidFill ? std::nullopt
                    : strokeWindowFor(viewedWindowInPlane(draw, drawnOrigin()),
                                      PvGeExtents2d(loops.minPoint() - fromOrigin, loops.maxPoint() - fromOrigin));
    if (data && data->isDefaultContextData())
        data = nullptr;
    // Exploded, a gradient becomes a plain solid fill, made for the explode alone: the shading stays in the cache.
    const bool explodesGradient = m_solidFill && m_gradient && draw.regenType() == PvGiRegenType::Explode;
    std::shared_ptr<const PvHatchShell> shell;
    double shellDeviation = *deviation;
    bool fillsInstead = false;
    PvSharedHatchStrokes strokes;
    StrokeMarkers markers = StrokeMarkers::kNumbered;
    if (explodesGradient) {
        shell = makePlainShell(pvgeTriangulateRings(ringsAt(*deviation, window)));
    } else {
        PvDbMtObjectLock lock(this, database());
        const bool isViewed = draw.deviation(PvGiDeviationKind::Curve, PvGePoint3d() + m_normal * m_elevation) > 0;
        const Sight sight = !isViewed                                        ? Sight::kNone
                            : draw.regenType() == PvGiRegenType::HideOrShade ? Sight::kHidingLines
                                                                             : Sight::kFlat;
        evaluateFor(*deviation, window, strokeWindow, data, sight);
        // Strokes made for a window, or a fill in place of a pattern that a window would have stroked, hold only
        // where they were made: the whole pattern, or a fill, looks the same wherever the hatch lies.
        if (m_cache.strokeWindow || m_cache.wholeOverLimit)
            draw.followShownWindow();
        // The shell is the draw's own for as long as it draws it.
        shell = m_cache.fillShell;
        if (m_cache.isTangled)
            warnOfTangle(*this);
        shellDeviation = m_cache.deviation;
        fillsInstead = m_cache.fillInsteadOfPattern;
        if (!m_solidFill && !fillsInstead)
            strokes = data ? data->strokes() : m_cache.strokes;
        // Strokes of a window of a pattern with more strokes than the hatch may have are numbered among none.
        if (m_cache.strokeWindow && m_cache.wholeOverLimit)
            markers = StrokeMarkers::kNone;
    }
    const bool filled = m_solidFill || fillsInstead;
    if ((filled || !backgroundColor().isNone()) && (!shell || shell->faceList.empty()))
        return;

    // Loops, strokes and fills are in the plane's coordinates, about the drawn origin.
    const PlacementScope plane(geometry, drawnPlacement(drawnOrigin()));
    if (shell) {
        const ShellUse use = m_gradient && !explodesGradient ? ShellUse::kShade
                             : filled                        ? ShellUse::kFill
                                                             : ShellUse::kBackground;
        drawShell(draw, geometry, *shell, use, shellDeviation, window);
    }
    if (!filled && strokes)
        drawStrokes(draw, geometry, *strokes, markers);
}

/// Strokes and fills far out are measured from the middle of the loops, and placed there as they are drawn: what
/// turns them into the eye then measures that placement from the view's own far point, and keeps their digits.
PvGePoint2d PvDbHatch::drawnOrigin() const
{
    const PvGeExtents2d box = pvHatchLoopsExtents(*this);
    if (!box.isValidExtents())
        return PvGePoint2d::kOrigin;
    const PvGePoint2d low = box.minPoint(), high = box.maxPoint();
    const double size = std::max(high.x - low.x, high.y - low.y);
    const double reach = std::max({std::abs(low.x), std::abs(low.y), std::abs(high.x), std::abs(high.y)});
    return pvGeIsFarFromOrigin(reach, size) ? low + (high - low) / 2 : PvGePoint2d::kOrigin;
}

std::optional<PvGeMatrix3d> PvDbHatch::drawnPlaneToWorld(const PvGePoint2d& origin) const
{
    PvGeMatrix3d toWorld;
    const double elevation = std::abs(m_elevation) > kNoElevation ? m_elevation : 0.0;
    if (elevation != 0 || origin != PvGePoint2d::kOrigin)
        toWorld = PvGeMatrix3d::translation({origin.x, origin.y, elevation});
    if (!m_normal.isEqualTo(PvGeVector3d::kZAxis))
        toWorld = PvGeMatrix3d::planeToWorld(m_normal) * toWorld;
    if (toWorld.isIdentity())
        return std::nullopt;
    return toWorld;
}

PvDbHatch::DrawnPlacement PvDbHatch::drawnPlacement(const PvGePoint2d& origin) const
{
    if (origin == PvGePoint2d::kOrigin || m_normal.isEqualTo(PvGeVector3d::kZAxis))
        return {.outer = drawnPlaneToWorld(origin), .inner = std::nullopt};
    const double elevation = std::abs(m_elevation) > kNoElevation ? m_elevation : 0.0;
    return {.outer = PvGeMatrix3d::planeToWorld(m_normal),
            .inner = PvGeMatrix3d::translation({origin.x, origin.y, elevation})};
}

/// The graphics marks what is drawn under a clip boundary; the hatch then pushes the box of its loops as one more,
/// without its outline, and hears whether anything of it is left to see.
bool PvDbHatch::isClippedOut(PvGiCommonDraw& draw) const
{
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    if (!traits.drawFlags().has(PvGiDrawFlag::InsideClipBoundary))
        return false;
    const PvGeExtents2d box = pvHatchLoopsExtents(*this);
    if (!box.isValidExtents())
        return false;
    const PvGiClipBoundary boundary{.normal = m_normal,
                                    .point = {0, 0, m_elevation},
                                    .points = {box.minPoint(), box.maxPoint()},
                                    .toClipSpace = planeToWorld().inverse()};
    PvGiGeometry& raw = draw.rawGeometry();
    traits.setDrawFlags(traits.drawFlags() | PvGiDrawFlag::HideClipOutline);
    bool pushed = false;
    try {
        raw.pushClipBoundary(boundary);
        pushed = true;
    } catch (const PvError&) {
        // A box that the graphics cannot clip by leaves nothing of the hatch to be drawn.
    }
    traits.setDrawFlags(traits.drawFlags().without(PvGiDrawFlag::HideClipOutline));
    const bool clippedOut = !pushed || traits.drawFlags().has(PvGiDrawFlag::ClippedOut);
    if (pushed)
        raw.popClipBoundary();
    return clippedOut;
}

/// A solid fill and a fill in place of a pattern take the hatch's colour, a gradient its own at each vertex, and the
/// background under a pattern the background colour.
void PvDbHatch::drawShell(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvHatchShell& shell, ShellUse use,
                          double deviation, const std::optional<PvGeExtents2d>& window) const
{
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    const PvCmEntityColor before = traits.trueColor();
    const PvGiFillTypeScope fill(traits, PvGiFillType::Always);
    const std::optional<PvDbHatchGradient> gradient =
        use == ShellUse::kShade
            ? PvDbHatchGradient::fromHatch(m_gradientName, m_angle, m_gradientShift, m_gradientColors)
            : std::nullopt;
    if (gradient)
        traits.setTrueColor(gradient->firstColor());
    else if (use == ShellUse::kBackground)
        traits.setTrueColor(backgroundColor().entityColor());
    using enum PvGiContextForDbDatabase::HatchPolygonMode;
    const PvGiContextForDbDatabase::HatchPolygonMode mode = gradient ? kFill : polygonModeOf(draw);
    const bool boundaryDrawn = mode != kFill && drawBoundary(geometry, deviation, window);
    if (!boundaryDrawn || mode == kBoundaryThenFill) {
        const PvGiVertexAttributes colors{.trueColors = shell.colors};
        const PvGiEdgeAttributes edges{.visibility = shell.edgeVisibility};
        geometry.shell({.vertices = shell.vertices,
                        .faceList = shell.faceList,
                        .edgeData = shell.edgeVisibility.empty() ? nullptr : &edges,
                        .vertexData = gradient && !shell.colors.empty() ? &colors : nullptr});
    }
    traits.setTrueColor(before);
}

/// One loop is drawn as a polygon; several as the shell that their rings make, unless a text box or an outer loop
/// that the style treats apart is among them, which leave the fill to be drawn.
bool PvDbHatch::drawBoundary(PvGiGeometry& geometry, double deviation, const std::optional<PvGeExtents2d>& window) const
{
    if (m_loops.size() == 1) {
        if (const PvArray<PvGePoint2d> points =
                pvHatchLoopSamplePoints(m_loops.front(), deviation, drawnOrigin(), window);
            !points.empty())
            geometry.polygon(inPlane(points));
        return true;
    }
    const auto anyLoop = [&](PvHatchLoopType type) {
        return std::ranges::any_of(m_loops, [&](const PvDbHatchLoop& loop) { return loop.type.has(type); });
    };
    if (anyLoop(PvHatchLoopType::kTextbox) || (m_style != PvHatchStyle::kNormal && anyLoop(PvHatchLoopType::kExternal)))
        return false;
    const PvGeTriangulation triangles = pvgeTriangulateRings(ringsAt(deviation, LoopsTaken::kClosed, window));
    if (triangles.triangles.empty())
        return false;
    const PvArray<PvGePoint3d> vertices = inPlane(triangles.points);
    const PvArray<std::int32_t> faceList = triangles.faceList();
    geometry.shell({.vertices = vertices, .faceList = faceList});
    return true;
}

/// Stroke i of the whole pattern carries the selection marker i + 1, by which it is named as a part of the hatch, in a
/// view of the whole and in one whose strokes were made for its window alone. Those made without the whole pattern's
/// numbers, which has more strokes than the hatch may have and so none to look up, carry none: a pick there finds the
/// hatch, not another stroke.
void PvDbHatch::drawStrokes(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvHatchStrokes& strokes,
                            StrokeMarkers markers) const
{
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    const PvGiDrawFlagsScope flags(traits, kStrokeFlags);
    const std::size_t count = std::min(strokes.starts.size(), strokes.ends.size());
    // The marker that a draw starts with, which names no part.
    constexpr PvGiMarker kWholeHatch = 0;
    if (markers == StrokeMarkers::kNone && count > 0)
        traits.setSelectionMarker(kWholeHatch);
    for (std::size_t i = 0; i < count; ++i) {
        if (markers == StrokeMarkers::kNumbered) {
            const std::size_t number = i < strokes.numbers.size() ? strokes.numbers[i] : i;
            traits.setSelectionMarker(static_cast<PvGiMarker>(number + 1));
        }
        const PvGePoint3d ends[] = {{strokes.starts[i].x, strokes.starts[i].y, 0.0},
                                    {strokes.ends[i].x, strokes.ends[i].y, 0.0}};
        geometry.polyline(ends);
    }
}

void PvDbHatch::evaluateFor(double deviation, const std::optional<PvGeExtents2d>& window,
                            const std::optional<PvGeExtents2d>& strokeWindow, const PvDbHatchScaleContextData* data,
                            Sight sight) const
{
    // Strokes made at the draw's deviation serve it, unless its sight would fill the pattern or join its dashes
    // otherwise than the one they were made for: the picture must not depend on which view drew the hatch first.
    const auto seenAsChosen = [&] {
        const PvArray<PvHatchPatternLine> lines = data ? data->pattern() : patternLinesForDraw();
        return finenessOf(lines, deviation, sight == Sight::kHidingLines) == m_cache.fineness;
    };
    const bool servesOtherwise = m_cache.serves(deviation, window) && m_cache.madeFor == data &&
                                 (sight == Sight::kNone || m_solidFill || seenAsChosen());
    // What was made for a window serves only draws through the same window; what was made without one serves every
    // draw, unless it was made so because the whole pattern has too many strokes: another window of the same hatch,
    // such as another reference to its block shows, need not find that out again.
    const bool servesAsChosen =
        servesOtherwise && (m_cache.strokeWindow == strokeWindow || (!m_cache.strokeWindow && !m_cache.wholeOverLimit));
    const bool wholeOverLimit = servesOtherwise && m_cache.wholeOverLimit;
    if (!servesAsChosen) {
        m_cache.deviation = deviation;
        m_cache.window = window;
        if (data)
            data->invalidateStrokes(true);
        else
            m_cache.invalidate();
    }
    if (!(data ? data->strokesValid() : m_cache.strokesValid))
        evaluate(data, strokeLimit(database()), sight, strokeWindow, wholeOverLimit);
}

PvResult PvDbHatch::evaluate(const PvDbHatchScaleContextData* data, std::size_t limit, Sight sight,
                             const std::optional<PvGeExtents2d>& strokeWindow, bool wholeOverLimit,
                             const std::optional<PvHatchFineness>& seenAs) const
{
    m_cache.fillShell.reset();
    m_cache.strokeWindow.reset();
    m_cache.wholeOverLimit = false;
    m_cache.fillInsteadOfPattern = false;
    m_cache.fineness = {};
    m_cache.madeFor = data;
    PvHatchStrokes strokes;
    // Whatever the outcome, it stands until the hatch changes: a hatch that cannot be stroked is not tried again
    // at every draw.
    const auto keep = [&] {
        strokes.starts.shrink_to_fit();
        strokes.ends.shrink_to_fit();
        strokes.numbers.shrink_to_fit();
        if (data) {
            data->setStrokes(std::move(strokes));
        } else {
            m_cache.strokes = std::make_shared<const PvHatchStrokes>(std::move(strokes));
            m_cache.strokesValid = true;
        }
    };
    const PvArray<PvGeRing> rings = ringsAt(m_cache.deviation, m_cache.window, &m_cache.followsWindow);
    if (rings.empty()) {
        keep();
        return PvResult::Ok;
    }
    const PvDbDatabase* drawing = database();
    PvResult result = PvResult::Ok;
    if (!m_solidFill) {
        const PvArray<PvHatchPatternLine> lines =
            aboutOrigin(data ? data->pattern() : patternLinesForDraw(), drawnOrigin());
        // A pattern with one family of lines denser than the limit is left out whether or not a view would show its
        // lines apart; lines that would cover the area anyway are filled as they would show, and need not be stroked,
        // and lines whose dashes the view cannot tell apart are stroked whole.
        result = pvgeCheckHatchPattern(lines, rings, limit);
        if (seenAs)
            m_cache.fineness = *seenAs;
        else if (sight != Sight::kNone)
            m_cache.fineness = finenessOf(lines, m_cache.deviation, sight == Sight::kHidingLines);
        if (result == PvResult::Ok && m_cache.fineness.fills) {
            m_cache.fillInsteadOfPattern = true;
        } else if (result == PvResult::Ok) {
            const PvArray<PvHatchPatternLine> stroked = strokedLines(lines, m_cache.fineness, m_cache.deviation);
            const std::vector<std::size_t> keptEvery =
                m_cache.fineness.strokesCovering ? keptEveryOf(stroked, m_cache.deviation) : std::vector<std::size_t>{};
            // A window that shows little of the loops needs few of a large pattern's strokes, which are made alone.
            const bool inWindowAlone = strokeWindow && !wholeOverLimit && showsLittleOf(*strokeWindow, rings) &&
                                       pvgeHatchLinesAcross(stroked, rings) >= kLeastLinesMadeInAWindow;
            // Those are numbered as among the whole pattern's strokes, by which a pick names one, and walking the
            // whole pattern for that finds out whether it has too many.
            result = wholeOverLimit
                         ? PvResult::ExtendedError
                         : makeStrokes(rings, stroked, keptEvery, inWindowAlone ? strokeWindow : std::nullopt, limit,
                                       strokes, StrokeNumbers::kWhole);
            if (result == PvResult::Ok && inWindowAlone)
                m_cache.strokeWindow = strokeWindow;
            if (result == PvResult::ExtendedError) {
                // Far more strokes than the view shows: those that it shows are made, without numbers. What comes of
                // them, or of the whole pattern where there is no window, serves only draws through the same window.
                m_cache.wholeOverLimit = true;
                m_cache.strokeWindow = strokeWindow;
                if (strokeWindow)
                    result = makeStrokes(rings, stroked, keptEvery, strokeWindow, limit, strokes);
            }
            if (result == PvResult::ExtendedError || result == PvResult::OutOfMemory) {
                // The strokes ran past the limit, or past memory, on the way: the area is filled instead.
                m_cache.fillInsteadOfPattern = true;
                result = PvResult::Ok;
            }
        }
        if (result != PvResult::Ok) {
            // The host hears why the pattern is left out.
            if (drawing)
                drawing->warning(result, objectId());
            keep();
            return result;
        }
    }
    if (m_solidFill || m_cache.fillInsteadOfPattern || !backgroundColor().isNone())
        m_cache.fillShell = makeFillShell(rings);
    keep();
    return result;
}

/// A gradient that names no kind that we know, or has too few colours, fills flat; so does one whose shading would
/// take more than the stroke limit allows.
std::shared_ptr<const PvHatchShell> PvDbHatch::makeFillShell(std::span<const PvGeRing> rings) const
{
    const PvGeTriangulation triangles = pvgeTriangulateRings(rings);
    if (!triangles.isComplete) {
        m_cache.isTangled = true;
        warnOfTangle(*this);
    }
    if (m_gradient) {
        const std::optional<PvDbHatchGradient> gradient =
            PvDbHatchGradient::fromHatch(m_gradientName, m_angle, m_gradientShift, m_gradientColors);
        if (gradient) {
            if (std::optional<PvHatchShell> shaded =
                    gradient->shade(rings, triangles, m_cache.deviation, strokeLimit(database())))
                return std::make_shared<const PvHatchShell>(std::move(*shaded));
            m_cache.fillInsteadOfPattern = true;
        }
    }
    return makePlainShell(triangles);
}

std::shared_ptr<const PvHatchShell> PvDbHatch::makePlainShell(const PvGeTriangulation& triangles)
{
    auto shell = std::make_shared<PvHatchShell>();
    shell->vertices = inPlane(triangles.points);
    shell->faceList = triangles.faceList();
    shell->edgeVisibility.reserve(3 * triangles.triangles.size());
    for (const PvGeTriangle& triangle : triangles.triangles) {
        for (const PvGiVisibility edge : pvHatchEdgeVisibility(triangle))
            shell->edgeVisibility.push_back(edge);
    }
    return shell;
}

PvResult PvDbHatch::makeStrokes(std::span<const PvGeRing> rings, std::span<const PvHatchPatternLine> lines,
                                std::span<const std::size_t> keptEvery, const std::optional<PvGeExtents2d>& window,
                                std::size_t limit, PvHatchStrokes& strokes, StrokeNumbers numbers) const
{
    strokes = {};
    if (lines.empty())
        return PvResult::Ok;
    // The strokes are kept until the pattern is known to stay within the limit.
    PvResult result = PvResult::Ok;
    try {
        if (window && numbers == StrokeNumbers::kWhole) {
            result = pvgeGenerateNumberedHatchStrokesInWindow(
                lines, keptEvery, rings, window, limit,
                [&](const PvGePoint2d& start, const PvGePoint2d& end, std::size_t number) {
                    strokes.starts.push_back(start);
                    strokes.ends.push_back(end);
                    strokes.numbers.push_back(number);
                },
                ringTolerance());
        } else {
            result = pvgeGenerateHatchStrokesInWindow(
                lines, keptEvery, rings, window, limit,
                [&](const PvGePoint2d& start, const PvGePoint2d& end) {
                    strokes.starts.push_back(start);
                    strokes.ends.push_back(end);
                },
                ringTolerance());
        }
    } catch (const PvError& error) {
        result = error.code();
    }
    if (result != PvResult::Ok)
        strokes = {};
    return result;
}

/// Evaluated without a view, at the deviation that the hatch's size gives, and left for a draw to make again at its
/// own: a draw's view says how finely it must be cut.
PvSharedHatchStrokes PvDbHatch::evaluatedStrokes() const
{
    if (m_solidFill)
        return nullptr;
    const PvSmartPtr<PvDbHatchScaleContextData> data = currentScaleData();
    const PvDbMtObjectLock lock(this, database());
    // Strokes made in a view's window alone are not the whole pattern's, which are made as that view saw the pattern,
    // so that the numbers that its strokes carry name the same strokes here.
    if (m_cache.strokeWindow)
        evaluateWithoutView(data.get(), strokeLimit(database()), m_cache.fineness);
    else if (!(data ? data->strokesValid() : m_cache.strokesValid))
        evaluateWithoutView(data.get(), strokeLimit(database()));
    return data ? data->strokes() : m_cache.strokes;
}

PvResult PvDbHatch::generateStrokes(std::size_t limit) const
{
    checkReadAccess();
    const PvSmartPtr<PvDbHatchScaleContextData> data = currentScaleData();
    const PvDbMtObjectLock lock(this, database());
    return evaluateWithoutView(data.get(), limit);
}

/// Evaluated without a view, at the deviation that the hatch's size gives, and left for a draw to make again at its
/// own: a draw's view says how finely it must be cut.
PvResult PvDbHatch::evaluateWithoutView(const PvDbHatchScaleContextData* data, std::size_t limit,
                                        const std::optional<PvHatchFineness>& seenAs) const
{
    PvGiNullDraw noView;
    const std::optional<double> deviation = deviationForDraw(noView);
    if (!deviation)
        return PvResult::Ok;
    const double drawn = m_cache.deviation;
    if (drawn == PvHatchCache::kNoDeviation)
        m_cache.deviation = *deviation;
    const PvResult result = evaluate(data, limit, Sight::kNone, std::nullopt, false, seenAs);
    m_cache.deviation = drawn;
    return result;
}

PvSmartPtr<PvDbHatchScaleContextData> PvDbHatch::currentScaleData() const
{
    const PvSmartPtr<PvDbObjectContextData> data = currentContextData();
    if (!data || data->isDefaultContextData())
        return nullptr;
    return pvCast<PvDbHatchScaleContextData>(data);
}

std::size_t PvDbHatch::strokeCount() const
{
    checkReadAccess();
    const PvSharedHatchStrokes strokes = evaluatedStrokes();
    return strokes ? std::min(strokes->starts.size(), strokes->ends.size()) : 0;
}
