// Text and shapes, which the context's fonts draw back into the simplifier, and the outlines of TrueType characters.

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/simplifier/PvGiTraitsGuards.h"
#include "kernel/runtime/PvScopedValue.h"

namespace {

using namespace PvGiOutlinePoint;

/// The one kind of shape font whose closed strokes follow the fill type of the text.
bool keepsFill(const PvFont* font)
{
    return font && font->flags().has(PvFont::Flag::SymbolsAt200);
}

/// TrueType text is filled where the context fills it, and tells the device so.
auto trueTypeTraits(const PvGiContext& context)
{
    return [fills = context.fillTtf()](PvGiSubEntityTraits& traits) {
        traits.setFillType(fills ? PvGiFillType::Always : PvGiFillType::Never);
        traits.setDrawFlag(PvGiDrawFlag::TrueTypeFill);
    };
}

/// Passes on what a shape font draws: strokes, arcs and circles, with the fill of the shape text. Its shells are the
/// outline glyphs that the built-in font takes from an installed face for the characters it lacks, and are filled as
/// TrueType text is, so that such a character looks as it does in a TrueType text of the same drawing.
class ShapeTextGlyphs final : public PvGiEmptyGeometry
{
public:
    ShapeTextGlyphs(PvGiGeometrySimplifier& destination, PvGiConveyorContext* traits, const PvGiContext& context)
        : m_destination(destination), m_traits(traits), m_context(context)
    {}

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                      PvGiMarker marker) override
    {
        m_destination.polylineProc(points, normal, extrusion, marker);
    }
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                     const PvGeVector3d* extrusion) override
    {
        m_destination.polygonProc(points, normal, extrusion);
    }
    void circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                    const PvGeVector3d* extrusion) override
    {
        m_destination.circleProc(center, radius, normal, extrusion);
    }
    void circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                    const PvGeVector3d* extrusion) override
    {
        m_destination.circleProc(first, second, third, extrusion);
    }
    void circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                         const PvGeVector3d& start, double sweep, PvGiArcType type,
                         const PvGeVector3d* extrusion) override
    {
        m_destination.circularArcProc(center, radius, normal, start, sweep, type, extrusion);
    }
    void circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end, PvGiArcType type,
                         const PvGeVector3d* extrusion) override
    {
        m_destination.circularArcProc(start, through, end, type, extrusion);
    }
    void ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> ends, PvGiArcType type,
                      const PvGeVector3d* extrusion) override
    {
        m_destination.ellipArcProc(arc, ends, type, extrusion);
    }
    void shellProc(const PvGiShell& glyph) override
    {
        pvGiDrawWithTraits(m_traits, trueTypeTraits(m_context), [&] { m_destination.shellProc(glyph); });
    }
    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles) override
    {
        pvGiDrawWithTraits(m_traits, trueTypeTraits(m_context), [&] { m_destination.glyphProc(outline, triangles); });
    }

private:
    PvGiGeometrySimplifier& m_destination;
    PvGiConveyorContext* m_traits;
    const PvGiContext& m_context;
};

int bezierStepCount(std::span<const PvGePoint3d, 4> p, double deviation)
{
    constexpr double kSizeFactor = 0.05;
    constexpr int kStepsWithoutDeviation = 1000;
    constexpr double kFinestRelativeStep = 1e-5;
    constexpr double kFinestStep = 5e-10;
    constexpr int kFewestSteps = 2;

    if (!(deviation > 0))
        return kStepsWithoutDeviation;
    const double size =
        kSizeFactor * std::sqrt((p[1] - p[0]).lengthSqrd() + (p[2] - p[1]).lengthSqrd() + (p[3] - p[2]).lengthSqrd());
    const double steps = std::ceil(size / std::max({deviation, size * kFinestRelativeStep, kFinestStep}));
    return steps > kFewestSteps ? static_cast<int>(steps) : kFewestSteps;
}

/// Appends one contour of a character to the points of those before it.
class ContourFlattener
{
public:
    ContourFlattener(PvArray<PvGePoint3d>& points, double deviation)
        : m_points(points), m_first(points.size()), m_deviation(deviation)
    {}

    void addPlain(std::span<const PvGePoint3d> vertices)
    {
        m_points.append(vertices);
        if (endsOnFirstPoint())
            m_points.pop_back();
    }

    void addCurved(std::span<const PvGePoint3d> vertices, std::span<const std::uint8_t> kinds)
    {
        std::size_t bezierPoints = 0;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            if ((kinds[i] & kLineTo) || isEmpty()) {
                add(vertices[i]);
                bezierPoints = 0;
            } else if ((kinds[i] & kBezierTo) && ++bezierPoints == 3) {
                addBezier(std::array{m_points.back(), vertices[i - 2], vertices[i - 1], vertices[i]});
                bezierPoints = 0;
            }
            while ((kinds[i] & kClose) && endsOnFirstPoint())
                m_points.pop_back();
        }
    }

private:
    static bool isSame(const PvGePoint3d& a, const PvGePoint3d& b) { return a.asVector() == b.asVector(); }
    bool isEmpty() const { return m_points.size() == m_first; }
    bool endsOnFirstPoint() const { return !isEmpty() && isSame(m_points.back(), m_points[m_first]); }

    void add(const PvGePoint3d& point)
    {
        if (isEmpty() || !isSame(point, m_points.back()))
            m_points.push_back(point);
    }

    void addBezier(std::span<const PvGePoint3d, 4> p)
    {
        const int steps = bezierStepCount(p, m_deviation);
        for (int step = 1; step < steps; ++step) {
            const double t = static_cast<double>(step) / steps;
            const double s = 1 - t;
            add(p[0] + (p[1] - p[0]) * (3 * t * s * s) + (p[2] - p[0]) * (3 * t * t * s) + (p[3] - p[0]) * (t * t * t));
        }
        add(p[3]);
    }

    PvArray<PvGePoint3d>& m_points;
    const std::size_t m_first;
    const double m_deviation;
};

/// A contour's vertices follow one another from its first, even where a mirroring has reversed its other indices.
template <class T>
std::span<const T> entriesOf(const PvGiLoop& contour, std::span<const T> entries)
{
    const auto first = static_cast<std::size_t>(contour.corners.front());
    if (first > entries.size() || contour.corners.size() > entries.size() - first)
        pvThrowError(PvResult::InvalidIndex);
    return entries.subspan(first, contour.corners.size());
}

bool isCurved(std::span<const std::uint8_t> kinds)
{
    return std::any_of(kinds.begin() + 1, kinds.end(), [](std::uint8_t kind) { return kind & kBezierTo; });
}

} // namespace

void PvGiGeometrySimplifier::textProc(const PvGiText& text)
{
    if (!m_context || !text.style)
        return;
    m_context->onTextProcessing(text.position, text.u, text.v);

    PvGiContext& context = giContext();
    if (m_renderMode == PvGiRenderMode::Optimized2d && context.quickTextMode())
        return drawQuickText(text);
    const PvGiGeometrySimplifier& picture = m_textsPicture ? *m_textsPicture : *this;
    if (const std::optional<ShownTextBox> shown = picture.textBoxShown(text))
        return drawTextBox(text, *shown);

    if (text.style->isShxFont()) {
        PvGiFillTraitsGuard fill(m_context);
        if (!text.extrusion && !keepsFill(text.style->font()))
            fill.stopFilling();
        ShapeTextGlyphs glyphs(*this, m_context, context);
        return context.drawText(glyphs, text);
    }

    const PvScopedValue trueType(m_isDrawingTrueTypeText, true);
    pvGiDrawWithTraits(m_context, trueTypeTraits(context), [&] { context.drawText(*this, text); });
}

void PvGiGeometrySimplifier::drawQuickText(const PvGiText& text)
{
    const PvGeExtents3d box = text.extents ? *text.extents : pvGiTextBox(text, giContext());
    if (!box.isValidExtents())
        return;
    const PvGePoint3d origin = text.position + text.u * box.minPoint().x + text.v * box.minPoint().y;
    const PvGeVector3d along = text.u * box.diagonal().x;
    const PvGeVector3d up = text.v * box.diagonal().y;

    PvGiFillTraitsGuard fill(m_context);
    if (fill.wasFilled())
        fill.stopFilling();
    polygonProc(std::array{origin, origin + up, origin + along + up, origin + along}, nullptr,
                text.style->isShxFont() ? text.extrusion : nullptr);
}

PvGiTextShown PvGiGeometrySimplifier::textShown(const PvGiText&, const PvGiTextOnPixels& placed) const
{
    return placed.isBelowAPixel() ? PvGiTextShown::BoxPixels : PvGiTextShown::Characters;
}

std::optional<PvGiGeometrySimplifier::ShownTextBox> PvGiGeometrySimplifier::textBoxShown(const PvGiText& text) const
{
    if (!m_context || !text.style || !(m_pixelSize > 0.0) || text.extrusion)
        return std::nullopt;
    const PvGeExtents3d box = text.extents ? *text.extents : pvGiTextBox(text, giContext());
    // A text that draws nothing measures as a box of no size.
    if (!box.isValidExtents() || box.minPoint() == box.maxPoint())
        return std::nullopt;
    const std::optional<PvGiTextOnPixels> placed = textOnPixels(text, box);
    const PvGiTextShown shown = placed ? textShown(text, *placed) : PvGiTextShown::Characters;
    if (shown == PvGiTextShown::Characters)
        return std::nullopt;
    // So drawn at this size only: a recording of it is made again for a view of another field.
    m_context->viewport().viewportEyeCorners();
    return ShownTextBox{.box = box, .shown = shown};
}

/// In perspective the box's corners are projected, which notes the perspective and the eye as what the drawing
/// followed: where the text stands in the eye's space sets how far away it shows.
std::optional<PvGiTextOnPixels> PvGiGeometrySimplifier::textOnPixels(const PvGiText& text,
                                                                     const PvGeExtents3d& box) const
{
    const PvGeVector3d diagonal = box.diagonal();
    const PvGeVector3d along = text.u * diagonal.x;
    const PvGeVector3d up = text.v * diagonal.y;
    const PvGiViewport& viewport = m_context->viewport();
    if (!viewport.isPerspective())
        return PvGiTextOnPixels(vectorInPixels(along), vectorInPixels(up), vectorInPixels(text.v));
    viewport.getWorldToEyeTransform();
    const auto toPixels = [&](const PvGePoint3d& point) -> std::optional<PvGePoint3d> {
        const std::optional<PvGePoint3d> projected = viewport.applyPerspective(point);
        if (!projected)
            return std::nullopt;
        return PvGePoint3d::kOrigin + vectorInPixels(projected->asVector());
    };
    const PvGePoint3d corner = text.position + text.u * box.minPoint().x + text.v * box.minPoint().y;
    return PvGiTextOnPixels::projected(corner, along, up, text.position, text.v, toPixels);
}

/// The box is filled whatever the text's fill, as the box that a recording keeps of a text.
void PvGiGeometrySimplifier::drawTextBox(const PvGiText& text, const ShownTextBox& shown)
{
    const PvGeVector3d diagonal = shown.box.diagonal();
    const PvGeVector3d along = text.u * diagonal.x;
    const PvGeVector3d up = text.v * diagonal.y;
    const PvGePoint3d corner = text.position + text.u * shown.box.minPoint().x + text.v * shown.box.minPoint().y;
    if (shown.shown == PvGiTextShown::BoxPixels)
        return pvGiDrawBoxPixels(*this, corner, along, up);
    const std::array outline{corner, corner + up, corner + along + up, corner + along};
    pvGiDrawWithTraits(
        m_context, [](PvGiSubEntityTraits& traits) { traits.setFillType(PvGiFillType::Always); },
        [&] { polygonProc(outline, nullptr, nullptr); });
}

void PvGiGeometrySimplifier::shapeProc(const PvGiShape& shape)
{
    if (!m_context || !shape.style)
        return;
    m_context->onTextProcessing(shape.position, shape.u, shape.v);
    PvGiFillTraitsGuard fill(m_context);
    if (!shape.extrusion)
        fill.stopFilling();
    giContext().drawShape(*this, shape);
}

/// A contour that crosses itself is left so: the crossings are found if and when the shell is filled.
void PvGiGeometrySimplifier::flattenOutline(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds,
                                            PvArray<PvGePoint3d>& points, PvArray<std::int32_t>& faceList) const
{
    if (outline.vertices.empty())
        return;
    const double allowed = deviation(PvGiDeviationKind::Curve, outline.vertices.front());
    for (PvGiFaceListReader contours(outline.faceList); const auto contour = contours.nextLoop();) {
        const auto first = static_cast<std::int32_t>(points.size());
        const std::span<const std::uint8_t> kinds = entriesOf(*contour, vertexKinds);
        ContourFlattener flattener(points, allowed);
        if (isCurved(kinds))
            flattener.addCurved(entriesOf(*contour, outline.vertices), kinds);
        else
            flattener.addPlain(entriesOf(*contour, outline.vertices));

        const auto end = static_cast<std::int32_t>(points.size());
        faceList.push_back(contour->isHole ? first - end : end - first);
        for (std::int32_t index = first; index < end; ++index)
            faceList.push_back(index);
    }
}

void PvGiGeometrySimplifier::ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds)
{
    if (outline.vertices.empty())
        return;
    const auto points = m_points.borrow();
    const auto faceList = m_indices.borrow();
    flattenOutline(outline, vertexKinds, *points, *faceList);
    shellProc({.vertices = *points, .faceList = *faceList, .faceData = outline.faceData});
}
