#include "devices/bitmap/PvGsBitmapGeometry.h"

#include "devices/win32/PvExExtendedLineWeightStyleClient.h"
#include "devices/win32/PvGuardBox.h"
#include "devices/win32/PvLinePixels.h"
#include "devices/win32/PvPixelHalfTolerance.h"
#include "kernel/gi/PvGiPolyline.h"
#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kRoundStyle = 2;
/// The surface's axes turn the other way from the eye's: outlines lie in the plane of the picture.
const PvGeVector3d kPictureNormal(0.0, 0.0, 1.0);

/// Lines are cut in double this many pixels beyond the surface before they are placed on its pixels, as on GDI, and a
/// quarter of a pixel off the boundaries of pixels, so that a cut makes no tie of its own. The ends that a cut makes
/// lie far beyond what any line's width brings into the picture.
constexpr double kGuardMargin = 65536.25;

/// A face is cut in double this many pixels beyond the surface before its corners are placed on its pixels, where
/// they are held within 2^30 of it one coordinate at a time: a corner held so would turn a triangle that reaches
/// beyond them, and move its edges across the surface.
constexpr double kFaceGuardMargin = 1 << 28;

/// A pixel's centre lies half a pixel in from its corner.
constexpr double kHalfPixel = 0.5;

/// The pixel of a coordinate of the picture: halves go up, and so does what falls short of a half by round-off.
int placed(double coordinate)
{
    return pvPixelOf(coordinate + kPvPixelHalfTolerance);
}

/// The surface's own coordinates of a point of the picture, y down. Thin lines and points are placed on the pixels
/// that hold them, triangles' corners on the nearest corners of pixels, so that a face fills the pixels whose centres
/// it covers (see PvGsBitmapSurface). Halves go up the surface's y, down the picture's, as on GDI: what lies on the
/// boundary of two rows takes the lower one, and a face whose level edge passes through the middles of a row takes
/// that row at its bottom edge and leaves it at its top one.
struct SurfacePixel {
    int x, y;

    static SurfacePixel ofLine(const PvGePoint3d& p, int height)
    {
        return {placed(p.x - kHalfPixel), height + placed(kHalfPixel - p.y)};
    }
    static SurfacePixel ofArea(const PvGePoint3d& p, int height) { return {placed(p.x), placed(height - p.y)}; }
};

/// Where a point of the picture lies on the surface, between the corners of its pixels: wide lines and round dots
/// fill the pixels whose centres they cover about where they lie, not about the middle of the pixel that holds them,
/// which moved their ends by up to half a pixel each way and gave a dot of an even width a column and a row more.
PvGsBitmapSurface::Place placeOf(const PvGePoint3d& p, int height)
{
    return {p.x, height - p.y};
}

using CapStyle = PvExExtendedLineWeightStyleClient::CapStyle;
using JoinStyle = PvExExtendedLineWeightStyleClient::JoinStyle;

/// Fills the pieces of a wide polyline's outline, with its square or flat ends and joins, into the surface.
class OutlineFiller final : public PvExExtendedLineWeightStyleClient
{
public:
    OutlineFiller(PvGsBitmapSurface& surface, const PvGsBitmapPen& pen)
        : PvExExtendedLineWeightStyleClient(pen.widthInPixels, static_cast<JoinStyle>(pen.joinStyle),
                                            static_cast<CapStyle>(pen.capStyle)),
          m_surface(surface), m_color(pen.color)
    {
        setNormal(kPictureNormal);
    }

protected:
    bool outputPolygon(std::span<const PvGePoint3d> points) override
    {
        // The pieces' corners stay where they lie, not on the nearest corners of pixels, which narrowed a band
        // askew by up to a pixel.
        std::array<PvGsBitmapSurface::Place, 4> corners;
        const std::size_t count = std::min(points.size(), corners.size());
        for (std::size_t i = 0; i < count; ++i)
            corners[i] = placeOf(points[i], m_surface.height());
        m_surface.fillConvexPolygon(std::span(corners).first(count), m_color);
        return true;
    }
    bool outputRoundDot(const PvGePoint3d& center, const PvGeVector3d&, double radius) override
    {
        m_surface.fillDisc(placeOf(center, m_surface.height()), radius, m_color);
        return true;
    }

private:
    PvGsBitmapSurface& m_surface;
    PvGsBitmapColor m_color;
};

PvGsBitmapColor colorOf(const PvCmEntityColor& color, PvGsBitmapColor opacityOf)
{
    return pvBitmapColor(color.red(), color.green(), color.blue(), static_cast<std::uint8_t>(opacityOf >> 24));
}

} // namespace

void PvGsBitmapGeometry::outputPolyline(std::span<const PvGePoint3d> points)
{
    if (points.empty())
        return;
    if (points.size() == 1)
        return drawPoint(toPixels(points[0]));
    auto inPixels = borrowPoints();
    inPixels->clear();
    for (const PvGePoint3d& point : points)
        inPixels->push_back(toPixels(point));
    auto run = borrowPoints();
    // The pieces that the guard keeps are still one line.
    const PvGsBitmapSurface::Stroke stroke(*m_surface, m_pen.color);
    PvGuardBox::around(m_surface->width(), m_surface->height(), kGuardMargin)
        .forEachRunWithin(*inPixels, *run, [&](std::span<const PvGePoint3d> within) { drawPixelPolyline(within); });
}

void PvGsBitmapGeometry::drawPixelPolyline(std::span<const PvGePoint3d> inPixels)
{
    const bool round = m_pen.capStyle == kRoundStyle && m_pen.joinStyle == kRoundStyle;
    if (m_pen.widthInPixels >= 2 && !round) {
        OutlineFiller(*m_surface, m_pen).generate(inPixels);
        return;
    }
    const int height = m_surface->height();
    if (m_pen.widthInPixels > 1) {
        for (std::size_t i = 1; i < inPixels.size(); ++i) {
            m_surface->fillWideLine(placeOf(inPixels[i - 1], height), placeOf(inPixels[i], height), m_pen.widthInPixels,
                                    m_pen.color);
        }
        return;
    }
    for (std::size_t i = 1; i < inPixels.size(); ++i)
        drawThinLine(inPixels[i - 1], inPixels[i]);
}

void PvGsBitmapGeometry::drawThinLine(const PvGePoint3d& from, const PvGePoint3d& to)
{
    // On the surface's rows, counted down from its top: pixel (x, row) there is (x, row + 1) to drawLine.
    const int height = m_surface->height();
    pvForEachLinePixel({from.x, height - from.y}, {to.x, height - to.y}, m_surface->width(), height,
                       [&](int x, int row) { m_surface->setLinePixel(x, row + 1, m_pen.color); });
}

void PvGsBitmapGeometry::drawPoint(const PvGePoint3d& point)
{
    if (m_pen.widePoints && m_pen.widthInPixels > 1) {
        m_surface->fillDisc(placeOf(point, m_surface->height()), m_pen.widthInPixels * 0.5, m_pen.color);
    } else {
        const SurfacePixel at = SurfacePixel::ofLine(point, m_surface->height());
        m_surface->setPixel(at.x, at.y, m_pen.color);
    }
}

void PvGsBitmapGeometry::outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d*)
{
    const std::span<const PvGePoint3d> vertices = vertexList();
    std::array<PvGePoint3d, 3> points;
    for (std::size_t i = 0; i < 3; ++i)
        points[i] = toPixels(pvGiEntry(vertices, static_cast<std::size_t>(corners[i])));
    // A textured face takes its texels by the mapping at each pixel, not from its corners.
    const PvGiVertexAttributes* attributes = vertexAttributes();
    const bool isShaded = !m_surface->hasTexture() && attributes && !attributes->trueColors.empty();
    std::array<PvGsBitmapColor, 3> colors{};
    if (isShaded) {
        for (std::size_t i = 0; i < 3; ++i)
            colors[i] = colorOf(pvGiEntry(attributes->trueColors, static_cast<std::size_t>(corners[i])), m_pen.color);
    }
    const PvGuardBox guard = PvGuardBox::around(m_surface->width(), m_surface->height(), kFaceGuardMargin);
    if (std::ranges::all_of(points, [&](const PvGePoint3d& point) { return guard.contains(point); }))
        return fillPixelTriangle(points, isShaded ? &colors : nullptr);
    // A fan about the first corner of what the guard keeps, each piece with the colours of its corners' shares.
    guard.clipTriangle(points, m_cutCorners);
    std::array<PvGsBitmapColor, 3> pieceColors{};
    for (std::size_t i = 2; i < m_cutCorners.size(); ++i) {
        const std::array<const PvGuardCutCorner*, 3> piece{&m_cutCorners[0], &m_cutCorners[i - 1], &m_cutCorners[i]};
        for (std::size_t corner = 0; corner < 3; ++corner) {
            points[corner] = piece[corner]->point;
            pieceColors[corner] = piece[corner]->colorOf(colors);
        }
        fillPixelTriangle(points, isShaded ? &pieceColors : nullptr);
    }
}

void PvGsBitmapGeometry::fillPixelTriangle(const std::array<PvGePoint3d, 3>& points,
                                           const std::array<PvGsBitmapColor, 3>* colors)
{
    SurfacePixel at[3];
    for (std::size_t i = 0; i < 3; ++i)
        at[i] = SurfacePixel::ofArea(points[i], m_surface->height());
    const auto opacity = static_cast<std::uint8_t>(m_pen.color >> 24);
    if (m_surface->hasTexture()) {
        m_surface->fillTriangleTextured(at[0].x, at[0].y, points[0], at[1].x, at[1].y, points[1], at[2].x, at[2].y,
                                        points[2], opacity);
        return;
    }
    if (colors) {
        m_surface->fillTriangleGouraud(at[0].x, at[0].y, (*colors)[0], at[1].x, at[1].y, (*colors)[1], at[2].x, at[2].y,
                                       (*colors)[2], opacity);
        return;
    }
    m_surface->fillTriangle(at[0].x, at[0].y, at[1].x, at[1].y, at[2].x, at[2].y, m_pen.color);
}

void PvGsBitmapGeometry::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform,
                                   std::size_t firstSegment, std::size_t segmentCount)
{
    // Of some thickness, its faces lie over one another, and each blends.
    if (polyline.thickness() != 0.0)
        return PvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, segmentCount);
    const PvGsBitmapSurface::Stroke shape(*m_surface, m_pen.color);
    PvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, segmentCount);
}

void PvGsBitmapGeometry::drawShellFaces(const PvGiShell& shell)
{
    const PvGsBitmapSurface::Face filled(*m_surface);
    PvGiGeometrySimplifier::drawShellFaces(shell);
}

void PvGsBitmapGeometry::drawMeshFaces(const PvGiMesh& mesh)
{
    const PvGsBitmapSurface::Face filled(*m_surface);
    PvGiGeometrySimplifier::drawMeshFaces(mesh);
}

void PvGsBitmapGeometry::meshProc(const PvGiMesh& mesh)
{
    PvGiGeometrySimplifier::meshProc(mesh);
    const FillMode mode = resolveFillMode();
    const bool hasVertexColors = mesh.vertexData && !mesh.vertexData->trueColors.empty();
    if (simplifierRenderMode() == PvGiRenderMode::Optimized2d && mode.faces && !mode.edges && !hasVertexColors)
        drawMeshWires(mesh);
}

void PvGsBitmapGeometry::beginRasterImage(const PvGiPlacedImage& image)
{
    // Its area may come in faces of its own, where its boundary crosses itself: they fill one face.
    m_surface->beginFace();
    const double width = image.image->widthInPixels();
    const double height = image.image->heightInPixels();
    // As the picture shows them: a pixel's place in the image does not depend on its depth.
    const auto flat = [](const PvGeVector3d& vector) { return PvGeVector3d(vector.x, vector.y, 0.0); };
    const PvGeVector3d across = flat(m_eyeToPixels * (image.u * width));
    const PvGeVector3d up = flat(m_eyeToPixels * (image.v * height));
    constexpr double kTolerance = 1e-10;
    if (std::max(across.length(), up.length()) <= kTolerance || std::abs(across.crossProduct(up).z) <= kTolerance)
        return;
    // Only the pixels that the picture shows, however far the image is magnified or reduced.
    PvGePoint3d corner = m_eyeToPixels * image.origin;
    PvGeVector3d shownAcross = across;
    PvGeVector3d shownUp = up;
    const std::optional<PvOpenGLPixelWindow> window =
        pvPixelWindowInPicture(corner, across, up, image.image->widthInPixels(), image.image->heightInPixels(),
                               m_surface->width(), m_surface->height());
    if (window) {
        corner += across * (window->column / width) + up * (window->row / height);
        shownAcross = across * (window->columns / width);
        shownUp = up * (window->rows / height);
    }
    const double covered = std::max(shownAcross.length(), shownUp.length());

    constexpr std::uint32_t kRgb = 0xFFFFFF;
    const std::uint32_t background = pvSwapRedAndBlue(m_background & kRgb);
    // A texel that is clear in part is drawn whole, as the GDI device draws it, at any size: only a clear one leaves
    // what lies beneath.
    m_texels = m_texelMemo.texelsOf(
        image, {.largestSide = pvTexelSideToCover(covered),
                .window = window,
                .foreground = pvSwapRedAndBlue(m_pen.color & kRgb),
                .background = background,
                .twoColorBackground =
                    drawContext() ? pvTwoColorBackground(image, drawContext()->subEntityTraits(), m_palette, background)
                                  : background,
                .opaqueUnlessClear = true});
    // From the picture to the image's unit square: the inverse of the square's placement. A pixel that shows a texel
    // whole takes the one under its middle as its face's corners round, halves right and down the picture: an edge
    // through the middle, or within the tolerance of a half of it, leaves the pixel to the texel left of it or above
    // it, where the face keeps it, else the last pixel that the face keeps would take a texel beyond the edge and the
    // first one's texel would show nowhere. A pixel that takes the mean of the texels under it has no tie to break.
    const bool showsTexelsWhole = shownAcross.length() >= m_texels->width && shownUp.length() >= m_texels->height;
    const double tieShift = showsTexelsWhole ? kPvPixelHalfTolerance : 0.0;
    PvGeMatrix3d placement;
    placement.setCoordSystem(corner + PvGeVector3d(tieShift, -tieShift, 0.0), shownAcross, shownUp,
                             PvGeVector3d::kZAxis);
    m_surface->setTexture({.rgba = m_texels->rgba,
                           .width = int(m_texels->width),
                           .height = int(m_texels->height),
                           .mapping = placement.inverse(),
                           .isTransparent = m_texels->hasAlpha});
}

void PvGsBitmapGeometry::endRasterImage()
{
    m_surface->endFace();
    m_surface->clearTexture();
    m_texels.reset();
}
