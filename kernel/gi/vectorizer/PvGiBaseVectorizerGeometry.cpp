// From the primitives that a drawable emits to those of the conveyor.

#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/runtime/PvError.h"

namespace {

struct TextSize {
    double height;
    double widthFactor;
    double obliquingAngle;
};

/// Folds the size, and the mirroring of the style, into the two axes of the text.
void setTextAxes(PvGiText& text, const PvGeVector3d& normal, const PvGeVector3d& direction, const TextSize& size,
                 const PvGiTextStyle& style)
{
    // Only a text of no height at all is drawn a unit high: one a hundred-billionth high is drawn so in a block that
    // a reference scales up to a unit.
    const double height = size.height == 0 ? 1.0 : size.height;
    const double widthFactor = pvIsZero(size.widthFactor) ? 1.0 : size.widthFactor;

    PvGeVector3d up = normal.crossProduct(direction);
    up.tryNormalize();
    text.u = direction.normal() * (height * widthFactor);
    text.v = up * height;
    if (style.isBackward())
        text.u.negate();
    if (style.isUpsideDown())
        text.v.negate();

    const double angle = size.obliquingAngle;
    if (pvIsNonZero(angle) && std::min(angle, kPvTwoPi - angle) <= PvGiTextStyle::kMaxObliquingAngle)
        text.v += text.u * (std::tan(angle) / widthFactor);
}

} // namespace

bool PvGiBaseVectorizer::beginPrimitive()
{
    if (!effectivelyVisible() || regenAbort())
        return false;
    onTraitsModified();
    m_modelToView.settleModelSide();
    return true;
}

/// Null without thickness, and for a normal that points nowhere. A thickness of any size but 0 is one: that of a
/// drawing a trillionth across is a trillionth of a unit.
const PvGeVector3d* PvGiBaseVectorizer::extrusionAlong(const PvGeVector3d& normal)
{
    const double depth = effectiveTraits().thickness;
    if (depth == 0.0)
        return nullptr;
    const double length = normal.length();
    if (length <= kPvTiny)
        return nullptr;
    m_extrusion = normal * (depth / length);
    return &m_extrusion;
}

const PvGeVector3d* PvGiBaseVectorizer::extrusionThrough(const PvGePoint3d& first, const PvGePoint3d& second,
                                                         const PvGePoint3d& third)
{
    return extrusionAlong((second - first).crossProduct(third - first));
}

void PvGiBaseVectorizer::polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                  PvGiMarker baseMarker)
{
    if (points.empty() || !beginPrimitive())
        return;

    const PvGeVector3d* const extrusion = normal ? extrusionAlong(*normal) : nullptr;
    if (baseMarker <= 0 || !m_drawContextFlags.has(PvGiDrawContextFlag::PolylineMarkers))
        return modelGeometry().polylineProc(points, normal, extrusion, baseMarker);

    const std::size_t pieceSize = std::min<std::size_t>(points.size(), 2);
    for (std::size_t i = 0; i + pieceSize <= points.size(); ++i) {
        setSelectionMarker(baseMarker + static_cast<PvGiMarker>(i));
        modelGeometry().polylineProc(points.subspan(i, pieceSize), normal, extrusion);
    }
}

void PvGiBaseVectorizer::polygon(std::span<const PvGePoint3d> points)
{
    if (!points.empty() && beginPrimitive())
        modelGeometry().polygonProc(points);
}

void PvGiBaseVectorizer::pline(const PvGiPolyline& polyline, std::size_t firstSegment, std::size_t segmentCount)
{
    if (beginPrimitive())
        modelGeometry().plineProc(polyline, nullptr, firstSegment, segmentCount);
}

void PvGiBaseVectorizer::worldLine(const PvGePoint3d& start, const PvGePoint3d& end)
{
    if (!beginPrimitive())
        return;
    const PvGeMatrix3d toModel = getWorldToModelTransform();
    const PvGePoint3d points[] = {toModel * start, toModel * end};
    modelGeometry().polylineProc(points);
}

void PvGiBaseVectorizer::xline(const PvGePoint3d& first, const PvGePoint3d& second)
{
    if (beginPrimitive())
        modelGeometry().xlineProc(first, second - first);
}

void PvGiBaseVectorizer::ray(const PvGePoint3d& base, const PvGePoint3d& through)
{
    if (beginPrimitive())
        modelGeometry().rayProc(base, through - base);
}

void PvGiBaseVectorizer::circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal)
{
    if (beginPrimitive())
        modelGeometry().circleProc(center, radius, normal, extrusionAlong(normal));
}

void PvGiBaseVectorizer::circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third)
{
    if (beginPrimitive())
        modelGeometry().circleProc(first, second, third, extrusionThrough(first, second, third));
}

void PvGiBaseVectorizer::circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                     const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type)
{
    if (beginPrimitive())
        modelGeometry().circularArcProc(center, radius, normal, startVector, sweepAngle, type, extrusionAlong(normal));
}

void PvGiBaseVectorizer::circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                     PvGiArcType type)
{
    if (beginPrimitive())
        modelGeometry().circularArcProc(start, through, end, type, extrusionThrough(start, through, end));
}

void PvGiBaseVectorizer::ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type)
{
    if (beginPrimitive())
        modelGeometry().ellipArcProc(arc, endPoints, type);
}

void PvGiBaseVectorizer::nurbs(const PvGeNurbCurve3d& curve)
{
    if (beginPrimitive())
        modelGeometry().nurbsProc(curve);
}

void PvGiBaseVectorizer::mesh(const PvGiMesh& mesh)
{
    if (mesh.rows <= 0 || mesh.columns <= 0)
        return;
    if (mesh.vertices.size() < static_cast<std::size_t>(mesh.rows) * static_cast<std::size_t>(mesh.columns))
        throw PvError(PvResult::InvalidInput);
    if (beginPrimitive())
        modelGeometry().meshProc(mesh);
}

void PvGiBaseVectorizer::shell(const PvGiShell& shell)
{
    if (beginPrimitive())
        modelGeometry().shellProc(shell);
}

void PvGiBaseVectorizer::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                              PvStringView characters, bool raw, const PvGiTextStyle& style)
{
    if (!beginPrimitive())
        return;

    PvGiText text{.position = position, .characters = characters, .raw = raw};
    setTextAxes(text, normal, direction, {style.textSize(), style.xScale(), style.obliquingAngle()}, style);

    // What the axes now carry must not be applied a second time.
    m_textStyle = style;
    m_textStyle.setTextSize(1.0);
    m_textStyle.setXScale(1.0);
    m_textStyle.setObliquingAngle(0.0);
    m_textStyle.setBackward(false);
    m_textStyle.setUpsideDown(false);
    emitText(text, normal);
}

void PvGiBaseVectorizer::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                              double height, double widthFactor, double obliquingAngle, PvStringView characters)
{
    if (!beginPrimitive())
        return;

    m_textStyle = m_context->getDefaultTextStyle();
    PvGiText text{.position = position, .characters = characters, .raw = true};
    setTextAxes(text, normal, direction, {height, widthFactor, obliquingAngle}, m_textStyle);
    m_textStyle.setTextSize(1.0);
    emitText(text, normal);
}

void PvGiBaseVectorizer::emitText(PvGiText text, const PvGeVector3d& normal)
{
    onTextProcessing(text.position, text.u, text.v);
    text.style = &m_textStyle;
    text.extrusion = extrusionAlong(normal);
    modelGeometry().textProc(text);
}

void PvGiBaseVectorizer::polylineEye(std::span<const PvGePoint3d> points)
{
    if (!points.empty() && beginPrimitive())
        m_eyeConnector.destGeometry().polylineProc(points);
}

void PvGiBaseVectorizer::polygonEye(std::span<const PvGePoint3d> points)
{
    if (!points.empty() && beginPrimitive())
        m_eyeConnector.destGeometry().polygonProc(points);
}

void PvGiBaseVectorizer::polylineDc(std::span<const PvGePoint3d> points)
{
    if (!points.empty() && beginPrimitive())
        m_deviceEntry.destGeometry().polylineProc(points);
}

void PvGiBaseVectorizer::polygonDc(std::span<const PvGePoint3d> points)
{
    if (!points.empty() && beginPrimitive())
        m_deviceEntry.destGeometry().polygonProc(points);
}

void PvGiBaseVectorizer::rasterImageDc(const PvGiPlacedImage& image)
{
    if (beginPrimitive())
        modelGeometry().rasterImageProc(image);
}

void PvGiBaseVectorizer::metafileDc(const PvGiPlacedMetafile& metafile)
{
    if (beginPrimitive())
        modelGeometry().metafileProc(metafile);
}

void PvGiBaseVectorizer::pushClipBoundary(const PvGiClipBoundary& boundary)
{
    const bool hidesOutline = drawFlags().has(PvGiDrawFlag::HideClipOutline);
    if (!hidesOutline && (boundary.drawBoundary || m_flags.has(PvGiVectorizerFlag::DrawInvisible)))
        drawClipOutline(boundary);

    const bool wasClippedOut = m_modelToView.isClippedOut();
    m_modelToView.pushClipBoundary(boundary);
    if (m_modelToView.isClippedOut() == wasClippedOut)
        return;

    m_modelToView.modelInput().removeSourceNode(m_modelConnector);
    m_modelToView.eyeInput().removeSourceNode(m_eyeConnector);
    m_modelConnector.disconnect();
    m_eyeConnector.disconnect();
    if (hidesOutline)
        setDrawFlag(PvGiDrawFlag::ClippedOut);
}

void PvGiBaseVectorizer::popClipBoundary()
{
    const bool wasClippedOut = m_modelToView.isClippedOut();
    m_modelToView.popClipBoundary();
    if (m_modelToView.isClippedOut() == wasClippedOut)
        return;

    if (drawFlags().has(PvGiDrawFlag::InsideClipBoundary))
        setDrawFlags(drawFlags().without({PvGiDrawFlag::HideClipOutline, PvGiDrawFlag::ClippedOut}));
    m_modelToView.modelInput().addSourceNode(m_modelConnector);
    m_modelToView.eyeInput().addSourceNode(m_eyeConnector);
}

void PvGiBaseVectorizer::drawClipOutline(const PvGiClipBoundary& boundary)
{
    const PvGeMatrix3d toModel = boundary.clipToModel();
    const auto drawLoop = [&](std::span<const PvGePoint2d> loop) {
        PvGiBaseVectorizer::polyline(pvGiClosedOutline(loop, toModel));
    };
    if (boundary.outline.empty())
        drawLoop(boundary.points);
    for (const PvArray<PvGePoint2d>& loop : boundary.outline)
        drawLoop(loop);
}
