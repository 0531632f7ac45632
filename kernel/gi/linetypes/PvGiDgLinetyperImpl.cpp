#include "kernel/gi/linetypes/PvGiDgLinetyperImpl.h"

#include "kernel/geometry/curves/derived/PvGeExternalCurve3d.h"
#include "kernel/geometry/curves/derived/PvGeOffsetCurve3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiPolyline.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/linetypes/PvGiDgSymbols.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

PV_DEFINE_CLASS(PvGiDgLinetyperImpl, .name = u"PvGiDgLinetyper");

namespace {

using Stroke = PvGiDgLinetypeStroke;
using Component = PvGiDgLinetypeComponent;

constexpr double kZero = 1e-10;
/// How often a walk asks whether the drawing was aborted.
constexpr int kAbortCheckInterval = 10;

bool isZero(double value)
{
    return std::abs(value) <= kZero;
}

/// Whether the linetype's attributes draw it as a continuous line.
bool isContinuous(PvGiAttributes flags)
{
    return flags.has(PvGiAttributes(PvGiAttribute::ByBlock) | PvGiAttribute::ByLayer |
                     PvGiAttribute::LinetypeContinuous);
}

bool carriesPointSymbol(const Stroke& stroke)
{
    return stroke.symbolFlags & Stroke::kSymbolAtPoints;
}

/// The direction of travel turned by +90° about the normal; a perpendicular of the normal where there is none.
PvGeVector3d sideOf(const PvGeVector3d& direction, const PvGeVector3d& normal)
{
    PvGeVector3d side = normal.crossProduct(direction);
    if (side.isZeroLength())
        return normal.perpVector().normal();
    return side.normal();
}

/// Where an inner vertex moves for a unit offset: along the mitre of its two segments.
PvGeVector3d mitreOf(const PvGeVector3d& incoming, const PvGeVector3d& outgoing, const PvGeVector3d& normal)
{
    const PvGeVector3d inSide = sideOf(incoming, normal);
    const PvGeVector3d outSide = sideOf(outgoing, normal);
    PvGeVector3d mitre = inSide + outSide;
    if (mitre.isZeroLength())
        mitre = outSide.crossProduct(-normal);
    if (mitre.isZeroLength())
        return outSide;
    mitre.normalize();
    const PvGeVector3d unitIn = incoming.isZeroLength() ? outgoing.normal() : incoming.normal();
    const double sine = unitIn.crossProduct(mitre).length();
    return isZero(sine) ? mitre : mitre / sine;
}

/// Moves each vertex sideways by `distance`, the inner ones along their mitres.
PvArray<PvGePoint3d> offsetVertices(std::span<const PvGePoint3d> vertices, const PvGeVector3d& normal, double distance)
{
    PvArray<PvGePoint3d> moved(vertices.size());
    const std::size_t last = vertices.size() - 1;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (i > 0 && vertices[i].isEqualTo(vertices[i - 1])) {
            moved[i] = moved[i - 1] + (vertices[i] - vertices[i - 1]);
            continue;
        }
        PvGeVector3d shift;
        if (i == 0)
            shift = sideOf(vertices[1] - vertices[0], normal);
        else if (i == last)
            shift = sideOf(vertices[last] - vertices[last - 1], normal);
        else
            shift = mitreOf(vertices[i] - vertices[i - 1], vertices[i + 1] - vertices[i], normal);
        moved[i] = vertices[i] + shift * distance;
    }
    return moved;
}

/// Keeps the part of an outline where `f`, which is linear, is not negative.
template <class F>
PvArray<PvGePoint3d> clipClosed(std::span<const PvGePoint3d> polygon, F f)
{
    PvArray<PvGePoint3d> kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PvGePoint3d& p = polygon[i];
        const PvGePoint3d& q = polygon[(i + 1) % polygon.size()];
        const double fp = f(p);
        const double fq = f(q);
        if (fp >= 0.0)
            kept.push_back(p);
        if ((fp < 0.0) != (fq < 0.0))
            kept.push_back(p + (q - p) * (fp / (fp - fq)));
    }
    return kept;
}

/// The same for an open side of an outline, which crosses a plane across the stroke at most once.
template <class F>
PvArray<PvGePoint3d> clipOpen(std::span<const PvGePoint3d> line, F f)
{
    PvArray<PvGePoint3d> kept;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const double fp = f(line[i]);
        if (fp >= 0.0)
            kept.push_back(line[i]);
        if (i + 1 < line.size()) {
            const double fq = f(line[i + 1]);
            if ((fp < 0.0) != (fq < 0.0))
                kept.push_back(line[i] + (line[i + 1] - line[i]) * (fp / (fp - fq)));
        }
    }
    return kept;
}

/// Puts the traits of a stroke back when it is drawn, also when drawing throws.
class [[nodiscard]] StrokeTraitsScope
{
public:
    explicit StrokeTraitsScope(PvGiConveyorContext* context) : m_context(context)
    {
        if (!m_context)
            return;
        const PvGiSubEntityTraits& traits = m_context->subEntityTraits();
        m_lineweight = traits.lineWeight();
        m_fill = traits.fillType();
        if (const PvGeVector3d* plane = traits.fillPlane())
            m_plane = *plane;
    }
    StrokeTraitsScope(const StrokeTraitsScope&) = delete;
    StrokeTraitsScope& operator=(const StrokeTraitsScope&) = delete;
    ~StrokeTraitsScope()
    {
        if (!m_context || !m_changed)
            return;
        PvGiSubEntityTraits& traits = m_context->subEntityTraits();
        traits.setLineWeight(m_lineweight);
        traits.setFillType(m_fill);
        traits.setFillPlane(m_plane ? &*m_plane : nullptr);
        m_context->onTraitsModified();
    }

    void set(std::optional<PvLineWeight> lineweight, PvGiFillType fill)
    {
        if (!m_context)
            return;
        PvGiSubEntityTraits& traits = m_context->subEntityTraits();
        if (lineweight)
            traits.setLineWeight(*lineweight);
        traits.setFillType(fill);
        m_context->onTraitsModified();
        m_changed = true;
    }

private:
    PvGiConveyorContext* m_context;
    PvLineWeight m_lineweight = PvLineWeight::W000;
    PvGiFillType m_fill = PvGiFillType::Never;
    std::optional<PvGeVector3d> m_plane;
    bool m_changed = false;
};

} // namespace

/// The curve being walked, by length from its start. Lengths before the start and past the end lie on the tangents
/// there.
struct PvGiDgLinetyperImpl::Path {
    Path(const PvGeCurve3d& walked, double deviationOfCurve)
        : curve(walked), interval(walked.getInterval()), deviation(deviationOfCurve)
    {
        lo = interval.lowerBound();
        hi = interval.upperBound();
        length = hi - kZero < lo ? 0.0 : walked.length(lo, hi, kZero);
        byLength = walked.type() == PvGeEntityKind::kPolyline3d;
    }

    double paramAt(double s) const
    {
        s = std::clamp(s, 0.0, length);
        if (byLength)
            return lo + s;
        if (s >= length)
            return hi;
        return curve.paramAtLength(lo, s, true, kZero);
    }
    PvGeVector3d tangentAt(double s) const
    {
        PvGeVector3d derivative[1];
        curve.evalPoint(paramAt(s), derivative);
        return derivative[0].isZeroLength() ? derivative[0] : derivative[0].normal();
    }
    PvGePoint3d pointAt(double s) const
    {
        if (s < 0.0)
            return curve.evalPoint(lo) + tangentAt(0.0) * s;
        if (s > length)
            return curve.evalPoint(hi) + tangentAt(length) * (s - length);
        return curve.evalPoint(paramAt(s));
    }
    /// The samples between two lengths within the curve, with their lengths.
    void sample(double from, double to, PvArray<PvGePoint3d>& points, PvArray<double>& lengths) const
    {
        PvArray<double> params;
        curve.getSamplePoints(paramAt(from), paramAt(to), deviation, points, &params);
        lengths.resize(points.size());
        if (byLength) {
            for (std::size_t i = 0; i < params.size(); ++i)
                lengths[i] = params[i] - lo;
            return;
        }
        double chord = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            chord += i ? points[i].distanceTo(points[i - 1]) : 0.0;
            lengths[i] = chord;
        }
        const double scale = chord > 0.0 ? (to - from) / chord : 0.0;
        for (double& s : lengths)
            s = from + s * scale;
    }
    /// The inner vertices of a polyline, by length.
    PvArray<double> innerVertices() const
    {
        PvArray<double> at;
        if (!byLength)
            return at;
        const auto& polyline = static_cast<const PvGePolyline3d&>(curve);
        for (int i = 1; i + 1 < polyline.numFitPoints(); ++i)
            at.push_back(polyline.paramAtVertex(i) - lo);
        return at;
    }
    bool isLineSegment() const { return byLength && static_cast<const PvGePolyline3d&>(curve).numFitPoints() == 2; }

    const PvGeCurve3d& curve;
    PvGeInterval interval;
    double deviation;
    double lo = 0.0;
    double hi = 0.0;
    double length = 0.0;
    bool byLength = false;
};

PvGiDgLinetyperImpl::PvGiDgLinetyperImpl()
{
    m_symbolClipper.setDestGeometry(m_symbolTransform);
}

PvGiDgLinetyperImpl::~PvGiDgLinetyperImpl() = default;

void PvGiDgLinetyperImpl::setDrawContext(PvGiConveyorContext* context)
{
    PvGiGeometrySimplifier::setDrawContext(context);
    m_symbolClipper.setDrawContext(context);
}

void PvGiDgLinetyperImpl::setDeviation(const PvGiDeviation& source)
{
    PvGiGeometrySimplifier::setDeviation(source);
    m_symbolClipper.setDeviation(source);
}

void PvGiDgLinetyperImpl::setDeviation(const PvGiDeviationTable& table)
{
    PvGiGeometrySimplifier::setDeviation(table);
    m_symbolClipper.setDeviation(table);
}

// The definition.

bool PvGiDgLinetyperImpl::drawsContinuous() const
{
    return isContinuous(m_flags) || m_isTooDense || m_current->components.empty();
}

bool PvGiDgLinetyperImpl::isDashing() const
{
    return m_enabled && !drawsContinuous();
}

void PvGiDgLinetyperImpl::setCacheEnabled(bool on)
{
    if (std::exchange(m_cacheEnabled, on) != on)
        clearCache();
}

void PvGiDgLinetyperImpl::clearCache()
{
    m_cache.clear();
    m_scratch = {};
    m_current = &m_scratch;
    m_lastId.reset();
}

PvGiAttributes PvGiDgLinetyperImpl::setLinetype(PvDbStub* id, double scale, double minPatternLength)
{
    if (!(m_lastId && *m_lastId == id && m_lastScale == scale)) {
        m_lastId = id;
        m_lastScale = scale;
        m_keyScale = m_effectiveScale = scale;
        if (m_cacheEnabled) {
            if (const auto found = m_cache.find(id); found != m_cache.end()) {
                m_flags = found->second.linetypeFlags;
                if (!isZero(found->second.scaleRatio - 1.0))
                    m_effectiveScale = found->second.scaleRatio * scale;
                m_current = &found->second;
            } else {
                PvGiDgLinetypeData fresh;
                describe(id, fresh, true);
                m_current = &m_cache.insert_or_assign(id, std::move(fresh)).first->second;
            }
        } else {
            m_current = &m_scratch;
            describe(id, m_scratch, false);
        }
    }

    const double pattern = m_current->patternLength;
    const bool continuous = m_flags.has(PvGiAttribute::LinetypeContinuous);
    m_isTooDense = isZero(pattern) ? continuous : continuous || pattern * m_effectiveScale < minPatternLength;
    return m_flags;
}

void PvGiDgLinetyperImpl::describe(PvDbStub* id, PvGiDgLinetypeData& data, bool reset)
{
    if (reset)
        data = {};
    const PvSmartPtr<PvGiDrawable> drawable = id ? giContext().openDrawable(id) : nullptr;
    if (!drawable) {
        m_flags = PvGiAttribute::LinetypeContinuous;
        data = {};
        data.linetypeFlags = m_flags;
        return;
    }
    m_traits.fill(data, m_effectiveScale);
    m_flags = drawable->setAttributes(&m_traits);
    m_effectiveScale = m_traits.scale();

    if (data.components.empty())
        data.flags |= PvGiDgLinetypeData::kNoComponents;
    else
        data.flags &= ~PvGiDgLinetypeData::kNoComponents;
    if (!m_flags.has(PvGiAttribute::LinetypeContinuous) && !data.components.empty())
        collectSymbols(data);
    if (!isContinuous(m_flags) && data.components.empty())
        m_flags.set(PvGiAttribute::LinetypeContinuous);
    data.scaleRatio = isZero(m_effectiveScale - m_keyScale) ? 1.0 : m_effectiveScale / m_keyScale;
    data.linetypeFlags = m_flags;
}

void PvGiDgLinetyperImpl::collectSymbols(PvGiDgLinetypeData& data)
{
    for (const Component& component : data.components) {
        for (const Stroke& stroke : component.strokes) {
            if (stroke.symbolId)
                data.symbols[stroke.symbolId] = nullptr;
        }
    }
    if (data.symbols.empty())
        return;
    data.flags |= PvGiDgLinetypeData::kHasSymbols;
    for (auto& [symbolId, recording] : data.symbols) {
        const PvSmartPtr<PvGiDrawable> symbol = giContext().openDrawable(symbolId);
        if (!symbol)
            continue;
        PvSmartPtr<PvGiDgSymDrawable> made = pvCreate<PvGiDgSymDrawable>();
        if (made->record(*symbol, giContext()))
            recording = std::move(made);
    }
}

// The primitives.

void PvGiDgLinetyperImpl::takePrimitive(const PvGeVector3d* normal, const PvGeVector3d* extrusion)
{
    m_normal = normal && !normal->isZeroLength() ? normal->normal() : PvGeVector3d::kZAxis;
    if (m_normal.z < -kZero)
        m_normal = -m_normal;
    m_extrusion = extrusion;
}

template <class Draw>
void PvGiDgLinetyperImpl::withoutSegmentMode(Draw draw)
{
    const bool before = std::exchange(m_segmentModeEnabled, false);
    try {
        draw();
    } catch (...) {
        m_segmentModeEnabled = before;
        throw;
    }
    m_segmentModeEnabled = before;
}

void PvGiDgLinetyperImpl::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                       const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    if (points.size() < 2)
        return destGeometry().polylineProc(points, normal, extrusion, baseMarker);
    takePrimitive(normal, extrusion);
    PvGePolyline3d polyline(points);
    if (!apply(polyline))
        destGeometry().polylineProc(points, normal, extrusion, baseMarker);
}

void PvGiDgLinetyperImpl::outputPolyline(std::span<const PvGePoint3d> points)
{
    polylineProc(points, nullptr, nullptr, kPvGiNoMarker);
}

void PvGiDgLinetyperImpl::outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal)
{
    destGeometry().polygonProc(points, normal, nullptr);
}

void PvGiDgLinetyperImpl::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                      const PvGeVector3d* extrusion)
{
    if (points.size() < 2)
        return destGeometry().polygonProc(points, normal, extrusion);
    withoutSegmentMode([&] {
        takePrimitive(normal, extrusion);
        PvArray<PvGePoint3d> closed(points.begin(), points.end());
        closed.push_back(points.front());
        PvGePolyline3d outline(closed);
        if (!apply(outline))
            destGeometry().polygonProc(points, normal, extrusion);
    });
}

void PvGiDgLinetyperImpl::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform,
                                    std::size_t firstSegment, std::size_t segmentCount)
{
    if (drawsContinuous())
        return destGeometry().plineProc(polyline, transform, firstSegment, segmentCount);
    const std::size_t vertices = polyline.vertexCount();
    const std::size_t segments = polyline.isClosed() ? vertices : vertices ? vertices - 1 : 0;
    bool hasArc = false;
    for (std::size_t i = 0; i < segments && !hasArc; ++i)
        hasArc = !isZero(polyline.bulgeAt(i));
    if (!hasArc)
        return PvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, segmentCount);
    withoutSegmentMode([&] { PvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, segmentCount); });
}

void PvGiDgLinetyperImpl::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                     const PvGeVector3d* extrusion)
{
    withoutSegmentMode([&] {
        takePrimitive(&normal, extrusion);
        const PvGeCircArc3d circle(center, normal, radius);
        if (!apply(circle))
            destGeometry().circleProc(center, radius, normal, extrusion);
    });
}

void PvGiDgLinetyperImpl::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                          const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                          const PvGeVector3d* extrusion)
{
    withoutSegmentMode([&] {
        takePrimitive(&normal, extrusion);
        const double sweep = std::abs(sweepAngle);
        const PvGeVector3d axis = sweepAngle < 0 ? -normal : normal;
        const PvGeCircArc3d arc(center, axis, startVector, radius, 0.0, sweep);
        if (!apply(arc))
            destGeometry().circularArcProc(center, radius, normal, startVector, sweepAngle, type, extrusion);
    });
}

void PvGiDgLinetyperImpl::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints,
                                       PvGiArcType type, const PvGeVector3d* extrusion)
{
    withoutSegmentMode([&] {
        const PvGeVector3d normal = arc.normal();
        takePrimitive(&normal, extrusion);
        if (!apply(arc))
            destGeometry().ellipArcProc(arc, endPoints, type, extrusion);
    });
}

void PvGiDgLinetyperImpl::nurbsProc(const PvGeNurbCurve3d& curve)
{
    withoutSegmentMode([&] {
        takePrimitive(nullptr, nullptr);
        if (!apply(curve))
            destGeometry().nurbsProc(curve);
    });
}

// Laying the components out.

bool PvGiDgLinetyperImpl::apply(const PvGeCurve3d& curve)
{
    if (!curve.getInterval().isBounded())
        throw PvError(PvResult::DegenerateGeometry);
    for (const Component& component : m_current->components) {
        if (!applyComponent(component, curve))
            return false;
    }
    return true;
}

double PvGiDgLinetyperImpl::viewScale(bool useFieldWidth) const
{
    if (!drawContext())
        return m_effectiveScale;
    // A pattern scaled by the view does not grow with the block it is drawn in, as the effective scale does.
    const PvGiViewport& viewport = drawContext()->viewport();
    const double modelScale = viewport.getModelToEyeTransform().scale();
    const double scale = isZero(modelScale) ? m_effectiveScale : m_effectiveScale / modelScale;
    if (!drawContext()->gsView())
        return scale;
    double factor = viewport.linetypeScaleMultiplier();
    if (useFieldWidth) {
        // The field's width for each width of the whole device, whatever part of it the view was given.
        const PvGeExtents2d field = viewport.viewportEyeCorners();
        const PvGeExtents2d shown = viewport.normalizedViewportCorners();
        const double fieldWidth = field.maxPoint().x - field.minPoint().x;
        const double shownWidth = shown.maxPoint().x - shown.minPoint().x;
        factor = isZero(shownWidth) ? fieldWidth : fieldWidth / shownWidth;
    }
    const double alternate = viewport.alternateLinetypeScaleMultiplier();
    return isZero(alternate) ? scale * factor : scale * factor / alternate;
}

double PvGiDgLinetyperImpl::componentScale(const Component& component) const
{
    const bool viewScaled = (component.flags & Component::kViewScaled) &&
                            (m_current->components.size() > 1 ||
                             ((component.flags & Component::kFieldWidthScaled) && component.strokes.size() > 1));
    return viewScaled ? viewScale(component.flags & Component::kFieldWidthScaled) : m_effectiveScale;
}

std::unique_ptr<PvGeCurve3d> PvGiDgLinetyperImpl::offsetPath(const PvGeCurve3d& curve, double distance) const
{
    if (curve.type() == PvGeEntityKind::kPolyline3d) {
        const auto& polyline = static_cast<const PvGePolyline3d&>(curve);
        if (polyline.numFitPoints() < 2)
            return nullptr;
        return std::make_unique<PvGePolyline3d>(offsetVertices(polyline.vertices(), m_normal, distance));
    }
    try {
        const PvGeCurve3d& base = curve.type() == PvGeEntityKind::kExternalCurve3d
                                      ? static_cast<const PvGeExternalCurve3d&>(curve).nativeCurve()
                                      : curve;
        return std::make_unique<PvGeOffsetCurve3d>(base, m_normal, distance);
    } catch (const PvError&) {
        return nullptr;
    }
}

bool PvGiDgLinetyperImpl::applyComponent(const Component& component, const PvGeCurve3d& curve)
{
    m_firstPointSymbol = -1;
    if (component.strokes.empty())
        return true;

    const auto kindOf = [&](const PvGeCurve3d& walked) {
        const PvGeCurve3d& base = walked.type() == PvGeEntityKind::kOffsetCurve3d
                                      ? static_cast<const PvGeOffsetCurve3d&>(walked).curve()
                                      : walked;
        if (base.type() == PvGeEntityKind::kCircArc3d)
            return std::optional(PvGiDeviationKind::Circle);
        if (base.type() == PvGeEntityKind::kEllipArc3d || base.type() == PvGeEntityKind::kNurbCurve3d)
            return std::optional(PvGiDeviationKind::Curve);
        return std::optional<PvGiDeviationKind>();
    };
    const auto pathOf = [&](const PvGeCurve3d& walked) {
        const std::optional<PvGiDeviationKind> kind = kindOf(walked);
        const PvGePoint3d near = walked.evalPoint(walked.getInterval().lowerBound());
        return Path(walked, kind ? deviation(*kind, near) : 0.0);
    };

    const bool isSegment =
        curve.type() == PvGeEntityKind::kPolyline3d && static_cast<const PvGePolyline3d&>(curve).numFitPoints() == 2;
    bool walkedBySegments = false;
    if ((component.flags & Component::kSegmentMode) && m_segmentModeEnabled && !isSegment) {
        if (curve.type() != PvGeEntityKind::kPolyline3d)
            return false;
        const PvArray<PvGePoint3d> vertices = static_cast<const PvGePolyline3d&>(curve).vertices();
        bool laidOut = true;
        {
            // A destination that fails part way leaves the stage laying the next curve as before.
            m_segmentModeEnabled = false;
            m_insideSegment = true;
            const PvScopeExit restore([this] {
                m_segmentModeEnabled = true;
                m_insideSegment = false;
            });
            for (std::size_t i = 1; i < vertices.size() && laidOut; ++i) {
                if (vertices[i].isEqualTo(vertices[i - 1]))
                    continue;
                const PvGePolyline3d segment(std::array{vertices[i - 1], vertices[i]});
                laidOut = applyComponent(component, segment);
            }
        }
        if (!laidOut)
            return false;
        if (std::none_of(component.strokes.begin(), component.strokes.end(), carriesPointSymbol))
            return true;
        walkedBySegments = true;
    }

    std::unique_ptr<PvGeCurve3d> offset;
    if (!isZero(component.offset)) {
        offset = offsetPath(curve, component.offset * m_effectiveScale);
        if (!offset)
            return false;
    }
    const Path path = pathOf(offset ? *offset : curve);

    if (!walkedBySegments) {
        const std::optional<Layout> laid = layout(component, path.length, componentScale(component));
        if (!laid || !walk(component, *laid, path))
            return false;
    }
    if (m_firstPointSymbol >= 0 && !m_insideSegment)
        placePointSymbols(component, path);
    return true;
}

std::optional<PvGiDgLinetyperImpl::Layout> PvGiDgLinetyperImpl::layout(const Component& component, double length,
                                                                       double scale)
{
    if (length <= 0.0 || isZero(length))
        return std::nullopt;
    Layout laid{.strokeScale = scale};

    double stretchableLength = 0.0;
    double pattern = m_current->patternLength;
    if (isZero(pattern)) {
        pattern = 0.0;
        bool rigid = false;
        for (std::size_t i = 0; i < component.strokes.size(); ++i) {
            const Stroke& stroke = component.strokes[i];
            pattern += stroke.length;
            if (stroke.flags & Stroke::kStretchable) {
                ++laid.stretchable;
                stretchableLength += stroke.length;
            }
            if (m_firstPointSymbol < 0 && carriesPointSymbol(stroke))
                m_firstPointSymbol = static_cast<int>(i);
            rigid = rigid || (stroke.flags & Stroke::kRigid);
        }
        if (rigid)
            laid.stretchable = 0;
    }

    const double scaled = pattern * scale;
    if (isZero(scaled))
        return laid;

    double origin = 0.0;
    bool stretch = false;
    if (component.flags & Component::kStretch) {
        if (laid.stretchable != 0) {
            origin = -component.phase;
            stretch = true;
        }
    } else if (!isZero(component.phase)) {
        laid.hasPhase = true;
        laid.phase = component.phase;
        stretch = true;
    } else if (component.flags & Component::kCentered) {
        laid.centered = true;
        const double ratio = length / scaled + kZero;
        double whole = std::floor(ratio);
        const Stroke& first = component.strokes.front();
        const bool plainDash =
            component.strokes.size() == 1 && first.isDash() && !first.symbolId &&
            (first.widthMode == Stroke::kNoWidth || (isZero(first.startWidth) && isZero(first.endWidth)));
        if (plainDash)
            whole = 0;
        else if (whole > kMaxRepetitions)
            return std::nullopt;
        laid.phase = (length - (scaled * whole - scale * first.length)) * 0.5;
        laid.repetitions = whole;
        if (whole == 0) {
            laid.repetitions = 1;
            laid.phase = length;
        } else if (!isZero(ratio - whole)) {
            laid.repetitions = whole + 1;
        }
        return laid;
    }

    if (stretch && laid.stretchable != 0 && (component.flags & (Component::kIterations | Component::kStretch))) {
        const bool fixed = (component.flags & Component::kIterations) || !(component.flags & Component::kStretch);
        double repetitions = fixed ? component.iterations : std::floor(length / scaled - kZero);
        if (repetitions <= 0)
            repetitions = 1;
        // However many iterations a definition asks for, no more are laid than the other modes allow.
        if (repetitions > kMaxRepetitions)
            return std::nullopt;
        double segment = length / repetitions;
        if (segment < scaled) {
            repetitions = 0;
        } else {
            if (component.flags & Component::kStretch)
                segment += origin * stretchableLength * scale / repetitions;
            laid.stretchLength = (segment - (scaled - scale * stretchableLength)) / laid.stretchable;
            if (!isZero(origin)) {
                repetitions = std::ceil(length / segment);
                if (repetitions > kMaxRepetitions)
                    return std::nullopt;
                laid.bounded = true;
            }
            if (laid.hasPhase) {
                repetitions += 1;
                laid.bounded = true;
                laid.phase = std::fmod(laid.phase, segment);
                if (laid.phase < 0)
                    laid.phase += segment;
            }
        }
        laid.repetitions = repetitions;
    }

    if (laid.repetitions == 0) {
        if (length < scaled) {
            laid.repetitions = 1;
            laid.bounded = true;
        } else {
            if (laid.hasPhase) {
                laid.phase = std::fmod(laid.phase, scaled);
                if (laid.phase < 0)
                    laid.phase += scaled;
            }
            // A phase starts the pattern before the curve: the repetitions reach its end from there.
            const double repetitions = std::ceil((length + (laid.hasPhase ? laid.phase : 0.0)) / scaled - kZero);
            if (repetitions > kMaxRepetitions)
                return std::nullopt;
            laid.bounded = true;
            laid.repetitions = repetitions;
        }
    }
    return laid;
}

bool PvGiDgLinetyperImpl::walk(const Component& component, const Layout& laid, const Path& path)
{
    const double end = path.length;
    if (isZero(component.length)) {
        drawStroke(path, 0.0, end, component.strokes.front(), std::nullopt, std::nullopt);
        return true;
    }

    const double k = laid.strokeScale;
    double phase = laid.phase;
    double cur = 0.0;
    int countdown = kAbortCheckInterval;
    std::optional<double> startClamp;
    const auto repetitions = static_cast<std::int64_t>(laid.repetitions);
    for (std::int64_t c = 0; c < repetitions; ++c) {
        const bool lastRepetition = c + 1 == repetitions;
        for (std::size_t i = 0; i < component.strokes.size(); ++i) {
            const Stroke& stroke = component.strokes[i];
            if (--countdown == 0) {
                if (drawContext() && drawContext()->regenAbort())
                    return false;
                countdown = kAbortCheckInterval;
            }

            double d = k * stroke.length;
            const bool centeredEnd = laid.centered && i == 0 && (c == 0 || lastRepetition);
            if (centeredEnd)
                d = laid.phase;
            else if ((stroke.flags & Stroke::kStretchable) && !isZero(laid.stretchLength))
                d = laid.stretchLength;

            if (laid.hasPhase) {
                if (isZero(phase)) {
                    startClamp.reset();
                } else if (d > phase) {
                    startClamp = cur;
                    cur -= phase;
                    phase = 0.0;
                } else {
                    phase -= d;
                    continue;
                }
            }

            const double next = isZero(stroke.length) && !centeredEnd ? cur : cur + d;
            const std::optional<double> endClamp =
                laid.bounded && next > end ? std::optional(end) : std::optional<double>();
            if (stroke.isDash() && !isZero(stroke.length)) {
                if (next > cur)
                    drawStroke(path, cur, next, stroke, endClamp, startClamp);
            } else if (stroke.isDash()) {
                drawDot(path, cur);
            }
            const bool placesOnDash = m_firstPointSymbol < 0 || static_cast<int>(i) < m_firstPointSymbol;
            if (stroke.symbolId && stroke.symbolPosition != Stroke::kNowhere && placesOnDash && cur < next)
                placeSymbol(path, cur, next, stroke, endClamp, startClamp);

            cur = next;
            if (next >= end || (centeredEnd && lastRepetition && c > 0))
                return true;
        }
    }
    return true;
}

void PvGiDgLinetyperImpl::placePointSymbols(const Component& component, const Path& path)
{
    for (std::size_t i = static_cast<std::size_t>(m_firstPointSymbol); i < component.strokes.size(); ++i) {
        const Stroke& stroke = component.strokes[i];
        if (!stroke.symbolId)
            continue;
        if (stroke.symbolFlags & Stroke::kSymbolAtStart) {
            placeSymbol(path, 0.0, 0.0, stroke, std::nullopt, std::nullopt);
        } else if (stroke.symbolFlags & Stroke::kSymbolAtEnd) {
            placeSymbol(path, path.length, path.length, stroke, std::nullopt, std::nullopt);
        } else if ((stroke.symbolFlags & Stroke::kSymbolAtVertices) && m_segmentModeEnabled && !path.isLineSegment()) {
            for (const double at : path.innerVertices())
                placeSymbol(path, at, at, stroke, std::nullopt, std::nullopt);
        }
    }
    m_firstPointSymbol = -1;
}

// Drawing the strokes.

void PvGiDgLinetyperImpl::drawDot(const Path& path, double at)
{
    const std::array dot{path.pointAt(at)};
    destGeometry().polylineProc(dot, &m_normal, m_extrusion, kPvGiNoMarker);
}

void PvGiDgLinetyperImpl::drawStroke(const Path& path, double from, double to, const Stroke& stroke,
                                     std::optional<double> endClamp, std::optional<double> startClamp)
{
    const double first = std::max(startClamp.value_or(from), 0.0);
    const double last = std::min(endClamp.value_or(to), path.length);
    if (last < first)
        return;
    StrokeTraitsScope traits(drawContext());

    const bool wide =
        stroke.widthMode != Stroke::kNoWidth &&
        (!isZero(stroke.startWidth) || (!isZero(stroke.endWidth) && (stroke.flags & Stroke::kWidthGrows)));
    PvArray<PvGePoint3d> samples;
    PvArray<double> lengths;
    path.sample(first, last, samples, lengths);
    if (!wide) {
        if (!m_extrusion)
            traits.set(std::nullopt, PvGiFillType::Never);
        destGeometry().polylineProc(samples, &m_normal, m_extrusion, kPvGiNoMarker);
        return;
    }

    // A stroke cut by a clamp is built whole, on the tangents past the cut, and then cut: the taper follows the
    // whole stroke.
    if (endClamp && to > last) {
        samples.push_back(path.pointAt(to));
        lengths.push_back(to);
    }
    if (startClamp && from < first) {
        samples.insert(samples.begin(), path.pointAt(from));
        lengths.insert(lengths.begin(), from);
    }
    PvArray<PvGePoint3d> outline = wideOutline(samples, lengths, stroke, from, to);
    const auto cutAt = [&](double at, double sense) {
        const PvGePoint3d point = path.pointAt(at);
        const PvGeVector3d tangent = path.tangentAt(at) * sense;
        return [point, tangent](const PvGePoint3d& p) { return (point - p).dotProduct(tangent); };
    };
    const bool open = stroke.capMode == Stroke::kOpen;
    const std::size_t half = outline.size() / 2;
    PvArray<PvGePoint3d> right(outline.begin(), outline.begin() + static_cast<std::ptrdiff_t>(half));
    PvArray<PvGePoint3d> left(outline.begin() + static_cast<std::ptrdiff_t>(half), outline.end());
    if (endClamp && to > last) {
        const auto keep = cutAt(last, 1.0);
        outline = clipClosed(outline, keep);
        right = clipOpen(right, keep);
        left = clipOpen(left, keep);
    }
    if (startClamp && from < first) {
        const auto keep = cutAt(first, -1.0);
        outline = clipClosed(outline, keep);
        right = clipOpen(right, keep);
        left = clipOpen(left, keep);
    }

    if (open) {
        if (!m_extrusion)
            traits.set(std::nullopt, PvGiFillType::Never);
        destGeometry().polylineProc(right, &m_normal, m_extrusion, kPvGiNoMarker);
        destGeometry().polylineProc(left, &m_normal, m_extrusion, kPvGiNoMarker);
        return;
    }
    traits.set(PvLineWeight::W000, PvGiFillType::Always);
    destGeometry().polygonProc(outline, &m_normal, m_extrusion);
}

PvArray<PvGePoint3d> PvGiDgLinetyperImpl::wideOutline(std::span<const PvGePoint3d> samples,
                                                      std::span<const double> lengths, const Stroke& stroke,
                                                      double from, double to) const
{
    // Samples that coincide are one.
    PvArray<PvGePoint3d> points;
    PvArray<double> at;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!points.empty() && samples[i].isEqualTo(points.back()))
            continue;
        points.push_back(samples[i]);
        at.push_back(lengths[i]);
    }
    if (points.size() < 2) {
        const PvGeVector3d along = (to - from) > 0.0 ? PvGeVector3d::kXAxis : PvGeVector3d::kXAxis;
        points.push_back(points.empty() ? PvGePoint3d() : points.back() + along * kZero);
        at.push_back(to);
    }

    const double scale = m_effectiveScale;
    const double hs = stroke.startWidth * 0.5 * scale;
    double he = stroke.endWidth * 0.5 * scale;
    if ((he > hs && !(stroke.flags & Stroke::kWidthGrows)) || (he < hs && !(stroke.flags & Stroke::kWidthShrinks)))
        he = hs;
    const bool leftDrawn = stroke.widthMode == Stroke::kLeft || stroke.widthMode == Stroke::kBoth;
    const bool rightDrawn = stroke.widthMode == Stroke::kRight || stroke.widthMode == Stroke::kBoth;
    const bool extended = stroke.capMode == Stroke::kExtended;

    double uFirst = at.front();
    double span = at.back() - at.front();
    if (extended) {
        if (!isZero(hs)) {
            uFirst -= hs;
            span += hs;
        }
        if (!isZero(he))
            span += he;
    }

    const std::size_t n = points.size();
    PvArray<PvGeVector3d> sides(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0)
            sides[i] = sideOf(points[1] - points[0], m_normal);
        else if (i + 1 == n)
            sides[i] = sideOf(points[n - 1] - points[n - 2], m_normal);
        else
            sides[i] = mitreOf(points[i] - points[i - 1], points[i + 1] - points[i], m_normal);
    }
    const auto halfWidth = [&](std::size_t i) {
        if (i == 0)
            return hs;
        if (i + 1 == n)
            return he;
        return isZero(span) ? hs : hs + (at[i] - uFirst) / span * (he - hs);
    };

    PvArray<PvGePoint3d> right(n), left(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = halfWidth(i);
        right[i] = rightDrawn && !isZero(w) ? points[i] - sides[i] * w : points[i];
        left[i] = leftDrawn && !isZero(w) ? points[i] + sides[i] * w : points[i];
    }
    const PvGeVector3d startDirection = (points[1] - points[0]).normal();
    const PvGeVector3d endDirection = (points[n - 1] - points[n - 2]).normal();
    if (extended) {
        right.front() -= startDirection * hs;
        left.front() -= startDirection * hs;
        right.back() += endDirection * he;
        left.back() += endDirection * he;
    }

    // Round ends.
    const auto arcPoints = [&](std::size_t count) -> std::size_t {
        if (stroke.capMode == Stroke::kArc16)
            return 16;
        if (stroke.capMode == Stroke::kArc8)
            return 8;
        if (stroke.capMode == Stroke::kArc10)
            return 10;
        return count;
    };
    const bool round = stroke.capMode == Stroke::kArc16 || stroke.capMode == Stroke::kArc8 ||
                       stroke.capMode == Stroke::kArc10 || stroke.capMode == Stroke::kArcByDeviation;
    const double sweep = leftDrawn && rightDrawn ? std::numbers::pi : std::numbers::pi / 2;
    const auto cap = [&](const PvGePoint3d& centre, const PvGeVector3d& ahead, const PvGeVector3d& side, double w,
                         PvArray<PvGePoint3d>& into) {
        // From the right side (or the front) round the end to the left side (or the front), seen as the outline
        // runs; at the start `ahead` points backwards and the sides swap.
        const double dev = deviation(PvGiDeviationKind::Circle, centre);
        const std::size_t byDeviation =
            dev > 0.0 && dev < w ? static_cast<std::size_t>(std::ceil(sweep / (2.0 * std::acos(1.0 - dev / w)))) + 1
                                 : 8;
        const std::size_t count = std::max<std::size_t>(arcPoints(byDeviation), 2);
        const double startAngle = rightDrawn ? 0.0 : std::numbers::pi / 2;
        for (std::size_t j = 0; j < count; ++j) {
            const double angle = startAngle + sweep * static_cast<double>(j) / static_cast<double>(count - 1);
            into.push_back(centre + (-side * std::cos(angle) + ahead * std::sin(angle)) * w);
        }
    };

    PvArray<PvGePoint3d> outline(right.begin(), right.end());
    if (round && !isZero(he))
        cap(points.back(), endDirection, sides.back(), he, outline);
    for (std::size_t i = n; i-- > 0;)
        outline.push_back(left[i]);
    if (round && !isZero(hs))
        cap(points.front(), -startDirection, -sides.front(), hs, outline);
    return outline;
}

// Symbols.

void PvGiDgLinetyperImpl::placeSymbol(const Path& path, double from, double to, const Stroke& stroke,
                                      std::optional<double> endClamp, std::optional<double> startClamp)
{
    const auto found = m_current->symbols.find(stroke.symbolId);
    if (found == m_current->symbols.end() || !found->second)
        return;
    const PvSmartPtr<PvGiDrawable> held = found->second;
    const auto& symbol = static_cast<const PvGiDgSymDrawable&>(*held);
    // A symbol scaled by nothing, or scaled to nothing, is not placed.
    const double placementScale = stroke.symbolScale != 0.0 ? m_effectiveScale / stroke.symbolScale : 0.0;
    if (!std::isfinite(placementScale) || isZero(placementScale))
        return;

    const bool atPoint = isZero(to - from);
    const PvGePoint3d p0 = path.pointAt(from);
    const PvGePoint3d p1 = atPoint ? p0 + path.tangentAt(from) : path.pointAt(to);
    PvGeVector3d direction = p1 - p0;
    direction = direction.isZeroLength() ? PvGeVector3d::kXAxis : direction.normal();

    PvGePoint3d origin = p0;
    switch (stroke.symbolPosition) {
    case Stroke::kAtDashStart: origin = p0; break;
    case Stroke::kAtDashEnd: origin = p1; break;
    case Stroke::kAtDashMiddle: origin = p0 + (p1 - p0) * 0.5; break;
    default:
        if (stroke.symbolFlags & Stroke::kSymbolAtStart) {
            origin = p0;
        } else if (stroke.symbolFlags & Stroke::kSymbolAtEnd) {
            origin = p0 - direction * placementScale;
        } else if (stroke.symbolFlags & Stroke::kSymbolAtVertices) {
            const PvGeVector3d incoming = p0 - path.pointAt(from - kZero * 1e4);
            const PvGeVector3d outgoing = path.pointAt(from + kZero * 1e4) - p0;
            const PvGeVector3d in = incoming.isZeroLength() ? incoming : incoming.normal();
            const PvGeVector3d out = outgoing.isZeroLength() ? outgoing : outgoing.normal();
            const PvGeVector3d bisector = in + out;
            if (!bisector.isZeroLength())
                direction = bisector.normal();
        }
        break;
    }

    const PvGeVector3d& n = m_normal;
    PvGeVector3d x = (stroke.symbolFlags & Stroke::kSymbolAbsolute) ? n.perpVector().normal() : direction;
    PvGeVector3d y = n.crossProduct(x);
    if (y.isZeroLength()) {
        x = n.perpVector().normal();
        y = n.crossProduct(x);
    }
    y.normalize();
    if (!isZero(stroke.symbolRotation)) {
        x.rotateBy(stroke.symbolRotation, n);
        y.rotateBy(stroke.symbolRotation, n);
    }
    const PvGeMatrix3d placement = PvGeMatrix3d::translation(origin.asVector()) *
                                   PvGeMatrix3d().setCoordSystem({}, x, y, n) *
                                   PvGeMatrix3d::translation({stroke.symbolOffsetX * m_effectiveScale,
                                                              stroke.symbolOffsetY * m_effectiveScale, 0}) *
                                   PvGeMatrix3d::scaling(placementScale);
    m_symbolTransform.setTransform(placement);
    m_symbolTransform.setDestGeometry(destGeometry());

    const bool keepColors = stroke.symbolFlags & Stroke::kSymbolKeepsColors;
    const bool keepLineweights = stroke.symbolFlags & Stroke::kSymbolKeepsLineweights;
    PvGiConveyorContext* context = drawContext();
    if (!context)
        return;
    if (!endClamp && !startClamp) {
        symbol.replay(m_symbolTransform, *context, keepColors, keepLineweights);
        return;
    }

    // Cut where the dash was cut; elsewhere the boundary reaches past the whole symbol.
    const PvGeExtents3d& box = symbol.symbolExtents();
    const double h = (box.maxPoint() - box.minPoint()).length() * 0.5 * placementScale;
    const PvGeVector3d side = n.crossProduct(x);
    const PvGePoint3d endPoint = endClamp ? path.pointAt(*endClamp) : p1 + x * h;
    const PvGePoint3d startPoint = startClamp ? path.pointAt(*startClamp) : p0 - x * h;
    const PvGeMatrix3d toSymbol = placement.inverse();
    std::array<PvGePoint2d, 4> boundary;
    const std::array corners{endPoint + side * h, startPoint + side * h, startPoint - side * h, endPoint - side * h};
    for (std::size_t i = 0; i < corners.size(); ++i)
        boundary[i] = (toSymbol * corners[i]).convert2d();
    m_symbolClipper.setBoundary(boundary);
    symbol.replay(m_symbolClipper, *context, keepColors, keepLineweights);
}
