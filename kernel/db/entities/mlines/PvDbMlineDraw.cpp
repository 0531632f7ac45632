// The part of PvDbMline that draws it: the element lines with their breaks, the joint lines, the caps and the fill.
#include "kernel/db/entities/mlines/PvDbMline.h"

#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/geometry/PvGeTolerance.h"
#include "kernel/gi/PvGiSweptArc.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/conveyor/PvGiPartNotDrawn.h"
#include "kernel/gi/simplifier/PvGiArcSampling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Vertex = PvDbMline::Vertex;
using Element = PvDbMlineStyle::Element;
using StyleFlag = PvDbMlineStyle::Flag;

/// A break parameter within this of zero starts no new piece.
constexpr double kTinyParam = 1e-10;
constexpr double kPi = std::numbers::pi;
/// Drawn for no view, as when it is measured, a round cap's fill keeps within this share of its radius of its arc.
constexpr double kUnviewedCapDeviation = 1e-3;

/// What one end of an open multiline gets.
struct EndCaps {
    bool lineCap = false;
    bool innerArcs = false;
    bool outerArcs = false;
    bool suppressed = false;
};

class MlineDrawer
{
public:
    MlineDrawer(PvGiWorldDraw& draw, const PvDbMline& mline, const PvDbMlineStyle& style,
                std::span<const Vertex> vertices)
        : m_draw(draw), m_geometry(draw.geometry()), m_traits(draw.subEntityTraits()), m_mline(mline), m_style(style),
          m_elements(style.elements()), m_vertices(vertices), m_normal(mline.normal()),
          m_explode(draw.regenType() == PvGiRegenType::Explode)
    {
        const PvFlags<StyleFlag> flags = style.flags();
        const PvFlags<PvDbMline::Flag> own = mline.flags();
        m_noInteriorJoints = m_explode && own.has(PvDbMline::Flag::ExplodeWithoutCapsAndJoints);
        m_start = {flags.has(StyleFlag::StartSquareCap), flags.has(StyleFlag::StartInnerArcs),
                   flags.has(StyleFlag::StartRoundCap),
                   own.has(PvDbMline::Flag::SuppressStartCaps) || m_noInteriorJoints};
        m_end = {flags.has(StyleFlag::EndSquareCap), flags.has(StyleFlag::EndInnerArcs),
                 flags.has(StyleFlag::EndRoundCap), own.has(PvDbMline::Flag::SuppressEndCaps) || m_noInteriorJoints};
        m_fill = flags.has(StyleFlag::Fill);
        m_showMiters = flags.has(StyleFlag::ShowMiters);
    }

    void draw()
    {
        if (!m_explode && m_fill && m_elements.size() >= 2)
            drawFill();
        m_traits.setFillType(PvGiFillType::Never);
        if (!m_mline.isClosed()) {
            drawArcCaps(m_vertices.front(), m_start, m_normal, -m_vertices.front().direction, m_style.startAngle());
            drawArcCaps(m_vertices.back(), m_end, -m_normal, m_vertices.back().direction, kPi - m_style.endAngle());
        }
        drawJointLines();
        drawElementLines();
    }

private:
    std::size_t lastElement() const { return m_elements.size() - 1; }

    /// A vertex that files give fewer entries than the style has elements has no parameters for the others.
    static std::span<const double> paramsOf(const Vertex& vertex, std::size_t element)
    {
        return element < vertex.elementParams.size() ? std::span<const double>(vertex.elementParams[element].segParams)
                                                     : std::span<const double>();
    }

    static double offsetOf(const Vertex& vertex, std::size_t element)
    {
        const std::span<const double> params = paramsOf(vertex, element);
        return params.empty() ? 0.0 : params.front();
    }

    static PvGePoint3d pointOf(const Vertex& vertex, std::size_t element)
    {
        return vertex.position + offsetOf(vertex, element) * vertex.miter;
    }

    void useElement(std::size_t element)
    {
        m_traits.setTrueColor(m_elements[element].color.entityColor());
        m_traits.setLineType(m_elements[element].linetypeId.stub());
    }

    bool lookAlike(std::size_t a, std::size_t b) const
    {
        return m_elements[a].color == m_elements[b].color && m_elements[a].linetypeId == m_elements[b].linetypeId;
    }

    /// Explode takes every piece as a line of its own.
    void drawPolyline(std::span<const PvGePoint3d> points)
    {
        if (!m_explode) {
            m_geometry.polyline(points, &m_normal);
            return;
        }
        for (std::size_t i = 1; i < points.size(); ++i)
            m_geometry.polyline(points.subspan(i - 1, 2), &m_normal);
    }

    // Fill

    /// The corners of the fill at an open end move with the start or the end of the outer elements' lines.
    PvGePoint3d startCorner(std::size_t element) const
    {
        const Vertex& first = m_vertices.front();
        const std::span<const double> params = paramsOf(first, element);
        PvGePoint3d corner = pointOf(first, element);
        if (params.size() > 1)
            corner += std::min(params[1], params.back()) * first.direction;
        return corner;
    }

    PvGePoint3d endCorner(std::size_t element) const
    {
        const Vertex& last = m_vertices.back();
        const std::span<const double> params = paramsOf(last, element);
        if (params.size() >= 2)
            return pointOf(last, element) + params.back() * last.direction;
        if (m_vertices.size() >= 2) {
            // The element's last visible piece ended on the previous segment.
            const Vertex& previous = m_vertices[m_vertices.size() - 2];
            const std::span<const double> before = paramsOf(previous, element);
            if (before.size() > 1 && before.size() % 2 == 1)
                return pointOf(previous, element) + before.back() * previous.direction;
        }
        return pointOf(last, element);
    }

    void drawFill()
    {
        m_traits.setFillType(PvGiFillType::Always);
        m_traits.setTrueColor(m_style.fillColor().entityColor());
        const std::size_t outer = lastElement();
        const std::size_t count = m_vertices.size();
        const bool closed = m_mline.isClosed();
        const auto corner = [&](std::size_t vertex, std::size_t element) {
            if (!closed && vertex == 0)
                return startCorner(element);
            if (!closed && vertex == count - 1)
                return endCorner(element);
            return pointOf(m_vertices[vertex], element);
        };
        // The fill has no edges of its own: the elements, joints and caps that the style shows outline it, and a view
        // that draws the edges of faces shows none of the fill's, at the joints least of all.
        constexpr std::int32_t kQuadFace[] = {4, 0, 1, 2, 3};
        constexpr PvGiVisibility kNoEdges[] = {PvGiVisibility::Invisible, PvGiVisibility::Invisible,
                                               PvGiVisibility::Invisible, PvGiVisibility::Invisible};
        const PvGiEdgeAttributes edges{.visibility = kNoEdges};
        const auto quad = [&](std::size_t from, std::size_t to) {
            const PvGePoint3d corners[] = {corner(from, 0), corner(to, 0), corner(to, outer), corner(from, outer)};
            m_geometry.shell({.vertices = corners, .faceList = kQuadFace, .edgeData = &edges});
        };
        for (std::size_t i = 0; i + 1 < count; ++i)
            quad(i, i + 1);
        if (closed) {
            quad(count - 1, 0);
            return;
        }
        drawFillCap(m_vertices.front(), m_start, m_style.startAngle());
        drawFillCap(m_vertices.back(), m_end, m_style.endAngle() + kPi);
    }

    void drawFillCap(const Vertex& vertex, const EndCaps& caps, double angle)
    {
        const bool inner = caps.innerArcs && m_elements.size() >= 4;
        if (caps.suppressed || (!caps.outerArcs && !inner))
            return;
        const std::size_t left = caps.outerArcs ? 0 : 1;
        const double a = offsetOf(vertex, left);
        const double b = offsetOf(vertex, lastElement() - left);
        PvGeVector3d start = vertex.direction;
        start.rotateBy(angle, m_normal);
        drawHalfDisc(vertex.position + (a + b) / 2 * vertex.miter, std::abs(a - b) / 2, start);
    }

    /// The fill of a round cap: a half disc whose arc the cap's outer arcs draw, and whose diameter lies across the
    /// end of the fill. Like the rest of the fill it has no edges, so that a view that draws the edges of faces shows
    /// no line across the cap where a sector would show its radii.
    void drawHalfDisc(const PvGePoint3d& centre, double radius, const PvGeVector3d& start)
    {
        if (!(radius > 0))
            return;
        m_capPoints.clear();
        pvGiAppendArcSamples(PvGeEllipArc3d(pvGiSweptArc(centre, radius, m_normal, start, kPi)),
                             capDeviation(centre, radius), m_capPoints);
        m_capFace.assign(1, static_cast<std::int32_t>(m_capPoints.size()));
        for (std::size_t i = 0; i < m_capPoints.size(); ++i)
            m_capFace.push_back(static_cast<std::int32_t>(i));
        m_capEdges.assign(m_capPoints.size(), PvGiVisibility::Invisible);
        const PvGiEdgeAttributes edges{.visibility = m_capEdges};
        m_geometry.shell({.vertices = m_capPoints, .faceList = m_capFace, .edgeData = &edges});
    }

    /// The view's deviation for circles, in the multiline's own units where a block scales it, as the view samples the
    /// arcs of the caps.
    double capDeviation(const PvGePoint3d& centre, double radius) const
    {
        const double viewed = m_draw.deviation(PvGiDeviationKind::Circle, centre);
        if (!(viewed > 0))
            return radius * kUnviewedCapDeviation;
        const double scale = m_draw.rawGeometry().modelToWorldScaleInPlane(m_normal);
        return scale > kPvTiny ? viewed / scale : viewed;
    }

    // Caps and joints

    /// The half arcs that join pairs of elements at an end, the outer pair first, then inwards.
    void drawArcCaps(const Vertex& vertex, const EndCaps& caps, const PvGeVector3d& axis, const PvGeVector3d& tip,
                     double angle)
    {
        const std::size_t count = m_elements.size();
        const bool outer = caps.outerArcs && count >= 2;
        const bool inner = caps.innerArcs && count >= 4;
        if (caps.suppressed || (!outer && !inner))
            return;
        for (std::size_t left = caps.outerArcs ? 0 : 1; left < count - 1 - left; ++left) {
            if (left > 0 && !caps.innerArcs)
                break;
            drawArcPair(vertex, left, count - 1 - left, axis, tip, angle);
        }
    }

    void drawArcPair(const Vertex& vertex, std::size_t left, std::size_t right, const PvGeVector3d& axis,
                     const PvGeVector3d& tip, double angle)
    {
        const double a = offsetOf(vertex, left);
        const double b = offsetOf(vertex, right);
        const PvGePoint3d centre = vertex.position + (a + b) / 2 * vertex.miter;
        const double radius = std::abs(a - b) / 2;
        if (lookAlike(left, right)) {
            useElement(left);
            PvGeVector3d start = tip;
            start.rotateBy(angle, axis);
            m_geometry.circularArc(centre, radius, -axis, start, kPi);
            return;
        }
        // Two arcs meet at the tip of the cap; a mirrored multiline has its elements the other way round.
        const bool mirrored = m_mline.scale() < 0;
        useElement(left);
        if (mirrored)
            m_geometry.circularArc(centre, radius, axis, tip, angle);
        else
            m_geometry.circularArc(centre, radius, -axis, tip, kPi - angle);
        useElement(right);
        if (mirrored)
            m_geometry.circularArc(centre, radius, -axis, tip, kPi - angle);
        else
            m_geometry.circularArc(centre, radius, axis, tip, angle);
    }

    bool hasJointLine(std::size_t index) const
    {
        const bool closed = m_mline.isClosed();
        const bool first = index == 0;
        const bool last = index == m_vertices.size() - 1;
        if (!first && !last)
            return m_showMiters && !m_noInteriorJoints;
        return (first && !m_start.suppressed && (closed ? m_showMiters : m_start.lineCap)) ||
               (last && !m_end.suppressed && (closed ? m_showMiters : m_end.lineCap));
    }

    void drawJointLines()
    {
        if (m_elements.size() < 2)
            return;
        const std::size_t outer = lastElement();
        for (std::size_t i = 0; i < m_vertices.size(); ++i) {
            if (!hasJointLine(i))
                continue;
            const PvGePoint3d from = pointOf(m_vertices[i], 0);
            const PvGePoint3d to = pointOf(m_vertices[i], outer);
            if (lookAlike(0, outer)) {
                useElement(0);
                const PvGePoint3d line[] = {from, to};
                drawPolyline(line);
                continue;
            }
            const PvGePoint3d middle = from + (to - from) / 2;
            const PvGePoint3d firstHalf[] = {from, middle};
            const PvGePoint3d secondHalf[] = {middle, to};
            useElement(0);
            drawPolyline(firstHalf);
            useElement(outer);
            drawPolyline(secondHalf);
        }
    }

    // Element lines

    void flush(std::size_t element)
    {
        if (m_points.empty())
            return;
        useElement(element);
        drawPolyline(m_points);
        m_points.clear();
    }

    /// The parameters after the first alternate between the ends and the starts of the visible pieces.
    void drawElementLine(std::size_t element)
    {
        m_points.clear();
        bool penDown = true;
        for (const Vertex& vertex : m_vertices) {
            const std::span<const double> params = paramsOf(vertex, element);
            if (params.empty())
                continue;
            const PvGePoint3d point = pointOf(vertex, element);
            if (params.size() == 1) {
                if (penDown)
                    m_points.push_back(point);
                continue;
            }
            if (std::abs(params[1]) > kTinyParam && !m_points.empty() && penDown) {
                m_points.push_back(point);
                flush(element);
            }
            const std::size_t last = params.size() - 1;
            for (std::size_t j = 1; j <= last; ++j) {
                m_points.push_back(point + params[j] * vertex.direction);
                if (j % 2 == 0)
                    flush(element);
            }
            penDown = last % 2 == 1;
        }
        if (!m_points.empty() && m_mline.isClosed())
            m_points.push_back(pointOf(m_vertices.front(), element));
        flush(element);
    }

    void drawElementLines()
    {
        for (std::size_t element = 0; element < m_elements.size(); ++element)
            drawElementLine(element);
    }

    PvGiWorldDraw& m_draw;
    PvGiWorldGeometry& m_geometry;
    PvGiSubEntityTraits& m_traits;
    const PvDbMline& m_mline;
    const PvDbMlineStyle& m_style;
    std::span<const Element> m_elements;
    std::span<const Vertex> m_vertices;
    const PvGeVector3d m_normal;
    const bool m_explode;
    bool m_noInteriorJoints = false;
    bool m_fill = false;
    bool m_showMiters = false;
    EndCaps m_start;
    EndCaps m_end;
    PvArray<PvGePoint3d> m_points;
    PvArray<PvGePoint3d> m_capPoints;
    PvArray<std::int32_t> m_capFace;
    PvArray<PvGiVisibility> m_capEdges;
};

} // namespace

/// A style whose element count has changed since the geometry was computed is drawn from geometry computed for the
/// draw alone: drawing changes nothing in the entity, so views may draw it at once. A multiline whose style is missing
/// draws nothing, and the view is told so.
bool PvDbMline::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    if (m_vertices.empty())
        return true;
    const auto style = m_styleId.openObject<PvDbMlineStyle>();
    if (!style) {
        pvGiReportPartNotDrawn(draw, PvError(PvResult::MLineStyleIsInvalid));
        return true;
    }
    const std::size_t elementCount = style->elements().size();
    if (elementCount != m_numElements) {
        const PvArray<Vertex> vertices = computedVertices(*style, elementCount);
        drawWith(draw, *style, vertices);
    } else {
        drawWith(draw, *style, m_vertices);
    }
    return true;
}

void PvDbMline::drawWith(PvGiWorldDraw& draw, const PvDbMlineStyle& style, std::span<const Vertex> vertices) const
{
    if (style.elements().empty())
        return;
    MlineDrawer(draw, *this, style, vertices).draw();
}
