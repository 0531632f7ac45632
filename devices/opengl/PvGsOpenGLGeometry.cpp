#include "devices/opengl/PvGsOpenGLGeometry.h"

#include "devices/opengl/PvOpenGLRasterTextures.h"

#include "devices/opengl/PvOpenGLTexels.h"
#include "devices/opengl/metafile/PvOpenGLMetafileWriter.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGeTolerance.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/materials/PvGiMapperItemEntry.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/simplifier/PvGiImageFrame.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/PvScopedValue.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

/// An image is sampled at no more than this many texels for each pixel that it covers.
constexpr double kTexelsPerPixel = 2.0;
/// How far beyond the view window, past its pen's width, a shell may lie and still be drawn: more than the scissor's
/// box, rounded to whole pixels, shows beyond the window.
constexpr double kPixelsBeyondView = 4.0;
constexpr std::uint32_t kLeastTextureSide = 64;

std::uint32_t rgbOf(std::uint32_t rgba)
{
    return (rgba & 0xFF) << 16 | (rgba & 0xFF00) | (rgba >> 16 & 0xFF);
}

/// How far towards the picture's right and top, in its pixels, a pixel's middle takes its texel: OpenGL gives a face
/// the pixels whose middles lie on its left and bottom edges, not its right and top ones, and so must a texel, or an
/// image mirrored or turned with its edges through the middles of pixels loses its first column or row and doubles
/// another. Far more than floats lose across a texture, far less than a texel that a pixel may show whole.
constexpr double kTexelTieShift = 1.0 / 64;

/// Sets the planes of the header that give a point of eye space its fractions of `across` and `up` from `corner`, as
/// they lie `tieShift` further along the eye's x and y. The frame is inverted scaled up by a power of two where its
/// axes are too short for their products, which would leave it none, and the planes scaled back.
void placeTexturePlanes(PvOpenGLRasterHeader& header, const PvGePoint3d& corner, const PvGeVector3d& across,
                        const PvGeVector3d& up, const PvGeVector3d& normal, double tieShift)
{
    const double scale = pvScaleForProducts(std::max(across.length(), up.length()));
    const PvGeMatrix3d toFrame = PvGeMatrix3d::coordSystem(corner, across * scale, up * scale, normal).inverse();
    for (int column = 0; column < 4; ++column) {
        header.sPlane[column] = toFrame(0, column) * scale;
        header.tPlane[column] = toFrame(1, column) * scale;
        header.imagePlane[column] = toFrame(2, column);
    }
    for (double* plane : {header.sPlane, header.tPlane})
        plane[3] += (plane[0] + plane[1]) * tieShift;
}

} // namespace

void PvGsOpenGLGeometry::setTextureLimits(std::uint32_t largestSide, bool powersOfTwo, std::uint32_t backgroundRgb)
{
    m_largestTexture = std::max(largestSide, 1U);
    m_powersOfTwo = powersOfTwo;
    m_background = backgroundRgb;
}

namespace {

/// OpenGL places in floats, and clips there: a triangle that reaches far beyond the guard is cut to it in double
/// first, so that what shows of a fill a billion times the view's size lies where it does.
void addTriangleCutToGuard(PvOpenGLMetafileWriter& writer, const PvViewGuard& guard,
                           const PvOpenGLMetafileWriter::Corners& triangle, PvArray<PvGuardCutCorner>& cutCorners)
{
    guard.clipTriangle(triangle.points, cutCorners);
    // A fan about the first corner, each of whose triangles carries what the whole one does, in the same shares.
    std::array<PvGePoint3d, 3> points;
    std::array<PvGeVector3d, 3> normals;
    std::array<std::uint32_t, 3> colors;
    std::array<PvGePoint2d, 3> textureCoordinates;
    const PvOpenGLMetafileWriter::Corners piece{.points = points,
                                                .normals = triangle.normals ? &normals : nullptr,
                                                .colors = triangle.colors ? &colors : nullptr,
                                                .textureCoordinates =
                                                    triangle.textureCoordinates ? &textureCoordinates : nullptr};
    const auto take = [&](std::size_t corner, const PvGuardCutCorner& cut) {
        points[corner] = cut.point;
        const std::array<double, 3>& shares = cut.shares;
        if (triangle.normals) {
            const std::array<PvGeVector3d, 3>& given = *triangle.normals;
            normals[corner] = given[0] * shares[0] + given[1] * shares[1] + given[2] * shares[2];
        }
        if (triangle.colors)
            colors[corner] = cut.colorOf(*triangle.colors);
        if (triangle.textureCoordinates) {
            const std::array<PvGePoint2d, 3>& given = *triangle.textureCoordinates;
            textureCoordinates[corner] = PvGePoint2d::kOrigin + given[0].asVector() * shares[0] +
                                         given[1].asVector() * shares[1] + given[2].asVector() * shares[2];
        }
    };
    for (std::size_t i = 2; i < cutCorners.size(); ++i) {
        take(0, cutCorners[0]);
        take(1, cutCorners[i - 1]);
        take(2, cutCorners[i]);
        writer.addTriangle(piece);
    }
}

} // namespace

void PvGsOpenGLGeometry::setGuard(const std::optional<PvViewGuard>& guard)
{
    m_guard = guard;
    m_sharedVerticesWithinGuard = false;
    setCutsToGuard(m_cutsToGuard);
}

void PvGsOpenGLGeometry::setCutsToGuard(bool cutsNow)
{
    m_cutsToGuard = cutsNow;
    m_writer.setFarGuard(m_cutsToGuard || !m_guard ? nullptr : &*m_guard);
}

void PvGsOpenGLGeometry::setPen(const PvOpenGLPen& pen)
{
    if (pen == m_pen)
        return;
    m_pen = pen;
    m_sentPen.reset();
}

/// Only when something is drawn, so that the pen of a drawable that draws nothing costs nothing; once for each
/// triangle and line of a pen that the writer holds already.
void PvGsOpenGLGeometry::sendPen()
{
    if (m_sentPen == m_writer.stateVersion())
        return;
    m_writer.setColor(m_pen.rgba);
    m_writer.setLineweightPixels(static_cast<std::int16_t>(std::clamp(m_pen.widthInPixels, 0, INT16_MAX)));
    m_writer.setLinePattern(m_isUndashed ? 0 : m_pen.linePattern);
    m_writer.setFillPattern(m_pen.fillPattern);
    m_writer.setTransparency(m_pen.transparency);
    m_writer.setHighlight(m_pen.isHighlighted);
    m_writer.setLineStyle(m_pen.lineStyle);
    m_writer.setMaterial(m_pen.material);
    m_writer.setTextFaces(m_pen.isTextFill);
    m_writer.setMaskFaces(m_pen.isMask);
    m_sentPen = m_writer.stateVersion();
}

bool PvGsOpenGLGeometry::isWithinGuard(std::span<const PvGePoint3d> points) const
{
    const PvViewGuard& guard = *m_guard;
    if (guard.focalLength)
        return std::ranges::all_of(points, [&](const PvGePoint3d& point) { return guard.contains(point); });
    const PvGuardBox& box = guard.box;
    return std::ranges::all_of(points, [&](const PvGePoint3d& point) { return box.contains(point); });
}

void PvGsOpenGLGeometry::keepDigitsOf(std::span<const PvGePoint3d> points)
{
    if (m_startsAnotherMetafile && m_writer.losesDigitsOf(points))
        m_startsAnotherMetafile();
}

void PvGsOpenGLGeometry::outputPolyline(std::span<const PvGePoint3d> points)
{
    if (points.empty() || !m_writer.isRecording())
        return;
    keepDigitsOf(points);
    // What may be played in other views is left to the writer, which keeps what leaves the guard in double.
    if (!m_guard || !m_cutsToGuard || points.size() == 1 || isWithinGuard(points)) {
        sendPen();
        m_writer.addPolyline(points);
        return;
    }
    auto run = borrowPoints();
    m_guard->forEachRunWithin(points, *run, [&](std::span<const PvGePoint3d> within) {
        sendPen();
        m_writer.addPolyline(within);
    });
}

std::uint32_t PvGsOpenGLGeometry::cornerColor(const PvCmEntityColor& color) const
{
    return static_cast<std::uint32_t>(color.red()) | static_cast<std::uint32_t>(color.green()) << 8 |
           static_cast<std::uint32_t>(color.blue()) << 16 | (m_pen.rgba & 0xFF000000);
}

bool PvGsOpenGLGeometry::maySharePoints() const
{
    return m_writer.isRecording() && vertexList().size() > kMostVerticesOfUnsharedFaces && !m_isDrawingImage &&
           !m_isDrawingText;
}

/// Only where the faces carry what their vertices do: corners lit by the normals of their own, unmapped, and no
/// face of a colour, layer, material or transparency of its own, each of which would end the shell's draw.
bool PvGsOpenGLGeometry::beginSharedVertices(const PvGiFaceAttributes* faceData)
{
    const std::span<const PvGePoint3d> vertices = vertexList();
    if (!maySharePoints())
        return false;
    if (faceData && (!faceData->colors.empty() || !faceData->trueColors.empty() || !faceData->layers.empty() ||
                     !faceData->materials.empty() || !faceData->transparencies.empty()))
        return false;
    const PvGiVertexAttributes* const attributes = vertexAttributes();
    const bool hasNormals = attributes && attributes->normals.size() == vertices.size();
    if (m_litFaces && (!m_smoothsFaces || !hasNormals || m_mapper))
        return false;
    keepDigitsOf(vertices);
    m_sharedColors.clear();
    if (attributes && attributes->trueColors.size() == vertices.size()) {
        for (const PvCmEntityColor& color : attributes->trueColors)
            m_sharedColors.push_back(cornerColor(color));
    }
    sendPen();
    if (!m_writer.beginShell({.points = vertices,
                              .normals = m_litFaces ? attributes->normals : std::span<const PvGeVector3d>(),
                              .colors = m_sharedColors}))
        return false;
    m_sharedVertices = vertices.data();
    // Tested once for the shell, where each triangle would test the corners that it shares with its neighbours.
    m_sharedVerticesWithinGuard = m_guard && m_cutsToGuard && isWithinGuard(vertices);
    return true;
}

/// The shell stays for the edges, until the shell or mesh ends.
template <class Draw>
void PvGsOpenGLGeometry::drawWithSharedVertices(const PvGiFaceAttributes* faceData, Draw draw)
{
    endSharedVertices();
    beginSharedVertices(faceData);
    draw();
}

bool PvGsOpenGLGeometry::isSharingVertices() const
{
    return m_sharedVertices && vertexList().data() == m_sharedVertices && m_writer.isInShell();
}

bool PvGsOpenGLGeometry::beginSharedPoints()
{
    if (isSharingVertices())
        return true;
    endSharedVertices();
    if (!maySharePoints())
        return false;
    keepDigitsOf(vertexList());
    if (!m_writer.beginShell({.points = vertexList()}))
        return false;
    m_sharedVertices = vertexList().data();
    m_sharedVerticesWithinGuard = false;
    return true;
}

void PvGsOpenGLGeometry::endSharedVertices()
{
    if (!m_sharedVertices)
        return;
    m_sharedVertices = nullptr;
    m_sharedVerticesWithinGuard = false;
    m_writer.endShell();
}

template <class Draw>
void PvGsOpenGLGeometry::drawEdgesWithSharedPoints(Draw draw)
{
    const bool wasSharing = isSharingVertices();
    beginSharedPoints();
    const PvScopeExit end([this, wasSharing] {
        if (!wasSharing)
            endSharedVertices();
    });
    draw();
}

void PvGsOpenGLGeometry::shellProc(const PvGiShell& shell)
{
    if (liesBeyondView(shell))
        return;
    const PvScopeExit end([this] { endSharedVertices(); });
    PvGiGeometrySimplifier::shellProc(shell);
}

/// Each side is tested on its own, so that a vertex that is not finite, which fails every comparison, keeps the shell.
bool PvGsOpenGLGeometry::liesBeyondView(const PvGiShell& shell) const
{
    if (!m_viewWindow || shell.faceData || shell.edgeData || m_isDrawingImage || shell.vertices.empty())
        return false;
    const double margin = (std::max(m_pen.widthInPixels, 1) + kPixelsBeyondView) * pixelSize();
    const PvGePoint2d low = m_viewWindow->minPoint(), high = m_viewWindow->maxPoint();
    const auto allOf = [&](auto isBeyond) { return std::ranges::all_of(shell.vertices, isBeyond); };
    return allOf([&](const PvGePoint3d& p) { return p.x < low.x - margin; }) ||
           allOf([&](const PvGePoint3d& p) { return p.x > high.x + margin; }) ||
           allOf([&](const PvGePoint3d& p) { return p.y < low.y - margin; }) ||
           allOf([&](const PvGePoint3d& p) { return p.y > high.y + margin; });
}

void PvGsOpenGLGeometry::meshProc(const PvGiMesh& mesh)
{
    const PvScopeExit end([this] { endSharedVertices(); });
    PvGiGeometrySimplifier::meshProc(mesh);
}

void PvGsOpenGLGeometry::drawShellEdges(const PvGiShell& shell)
{
    drawEdgesWithSharedPoints([&] { PvGiGeometrySimplifier::drawShellEdges(shell); });
}

void PvGsOpenGLGeometry::drawMeshEdges(const PvGiMesh& mesh)
{
    drawEdgesWithSharedPoints([&] { PvGiGeometrySimplifier::drawMeshEdges(mesh); });
}

/// What would not join the run of segments as a line, a lone point or two equal ones, goes the way of points.
void PvGsOpenGLGeometry::outputIndexedPolyline(Indices indices)
{
    const std::span<const PvGePoint3d> vertices = vertexList();
    const auto isVertex = [&](std::int32_t index) {
        return index >= 0 && static_cast<std::size_t>(index) < vertices.size();
    };
    const bool isPoint =
        indices.size() == 1 || (indices.size() == 2 && isVertex(indices[0]) && isVertex(indices[1]) &&
                                vertices[std::size_t(indices[0])].isEqualTo(vertices[std::size_t(indices[1])]));
    if (!isSharingVertices() || isPoint || !std::ranges::all_of(indices, isVertex))
        return PvGiGeometrySimplifier::outputIndexedPolyline(indices);
    if (indices.empty())
        return;
    sendPen();
    m_edgeCorners.assign(indices.begin(), indices.end());
    m_writer.addShellEdges(m_edgeCorners);
}

/// A shell whose faces or vertices carry normals says which side of it is its outside; one without them is seen
/// from both sides.
void PvGsOpenGLGeometry::drawShellFaces(const PvGiShell& shell)
{
    const bool hasNormals = (shell.faceData && !shell.faceData->normals.empty()) ||
                            (shell.vertexData && !shell.vertexData->normals.empty());
    const bool culls = m_cullsBackFaces && m_litFaces && hasNormals && m_writer.isRecording();
    if (culls)
        m_writer.setFaceCulling(true);
    const PvScopeExit uncull([this, culls] {
        if (culls)
            m_writer.setFaceCulling(false);
    });
    drawWithSharedVertices(shell.faceData, [&] { PvGiGeometrySimplifier::drawShellFaces(shell); });
}

void PvGsOpenGLGeometry::drawMeshFaces(const PvGiMesh& mesh)
{
    drawWithSharedVertices(mesh.faceData, [&] { PvGiGeometrySimplifier::drawMeshFaces(mesh); });
}

double PvGsOpenGLGeometry::pixelSizeOver(Indices face) const
{
    const double atTarget = PvGiGeometrySimplifier::pixelSizeOver(face);
    if (!drawContext() || !(atTarget > 0.0))
        return atTarget;
    const PvGiViewport& viewport = drawContext()->viewport();
    if (!viewport.isPerspective())
        return atTarget;
    // The face comes in the eye's coordinates, whose eye looks down the depth from its positive side.
    const PvGePoint3d* farthest = nullptr;
    for (PvGiFaceListReader loops(face); const auto loop = loops.nextLoop();) {
        for (const std::int32_t corner : loop->corners) {
            const PvGePoint3d& point = pvGiEntry(vertexList(), static_cast<std::size_t>(corner));
            if (!farthest || point.z < farthest->z)
                farthest = &point;
        }
    }
    if (!farthest)
        return atTarget;
    // A pixel's step across at the target, as it projects at that depth.
    const std::optional<PvGePoint3d> from = viewport.applyPerspective(*farthest);
    const std::optional<PvGePoint3d> to = viewport.applyPerspective(*farthest + PvGeVector3d(atTarget, 0.0, 0.0));
    if (!from || !to)
        return atTarget;
    const double shown = std::hypot(to->x - from->x, to->y - from->y);
    return shown > 0.0 ? atTarget * atTarget / shown : atTarget;
}

bool PvGsOpenGLGeometry::addSharedTriangle(std::span<const std::int32_t, 3> corners)
{
    // A face that brings vertices of its own draws from those, and one that the guard cuts from the corners it cuts.
    if (!m_sharedVertices || vertexList().data() != m_sharedVertices || !m_writer.isInShell())
        return false;
    if (m_guard && m_cutsToGuard && !m_sharedVerticesWithinGuard) {
        const std::span<const PvGePoint3d> vertices = vertexList();
        const std::array<PvGePoint3d, 3> points{pvGiEntry(vertices, static_cast<std::size_t>(corners[0])),
                                                pvGiEntry(vertices, static_cast<std::size_t>(corners[1])),
                                                pvGiEntry(vertices, static_cast<std::size_t>(corners[2]))};
        if (cutsFaceToGuard(points))
            return false;
    }
    if (m_litFaces) {
        const std::span<const PvGePoint3d> vertices = vertexList();
        const auto at = [&](std::size_t i) { return pvGiEntry(vertices, static_cast<std::size_t>(corners[i])); };
        const PvGeVector3d turn = (at(1) - at(0)).crossProduct(at(2) - at(0));
        for (std::size_t i = 0; i < 3; ++i) {
            if (pvGiEntry(vertexAttributes()->normals, static_cast<std::size_t>(corners[i])).dotProduct(turn) < 0.0)
                return false;
        }
    }
    m_writer.addShellTriangle({static_cast<std::uint32_t>(corners[0]), static_cast<std::uint32_t>(corners[1]),
                               static_cast<std::uint32_t>(corners[2])});
    return true;
}

void PvGsOpenGLGeometry::outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d*)
{
    if (!m_writer.isRecording())
        return;
    const bool isLit = m_litFaces && !m_isDrawingImage && !m_isDrawingText;
    std::array<PvGePoint3d, 3> points;
    for (std::size_t i = 0; i < 3; ++i)
        points[i] = pvGiEntry(vertexList(), static_cast<std::size_t>(corners[i]));
    if (!isSharingVertices())
        keepDigitsOf(points);
    sendPen();
    if (addSharedTriangle(corners))
        return;
    const PvGiVertexAttributes* const attributes = vertexAttributes();

    PvOpenGLMetafileWriter::Corners triangle{.points = points};
    std::array<PvGeVector3d, 3> normals;
    if (isLit) {
        // Two-sided lighting turns the normal to the side that is seen, which it tells by the turn of the corners:
        // so each normal must lie on the side that the turn gives, whichever way the face's own one points.
        // The normals go as units: OpenGL squares them in floats, which take a face a billion units across, or a
        // billionth, past their range or to nothing, and light it as if it faced nowhere.
        const PvGeVector3d turn = (points[1] - points[0]).crossProduct(points[2] - points[0]);
        const bool smooths = m_smoothsFaces && attributes && !attributes->normals.empty();
        for (std::size_t i = 0; i < 3; ++i) {
            PvGeVector3d given = smooths ? pvGiEntry(attributes->normals, static_cast<std::size_t>(corners[i])) : turn;
            given.normalizeGetLength(0.0);
            normals[i] = given.dotProduct(turn) < 0.0 ? -given : given;
        }
        triangle.normals = &normals;
    }
    std::array<PvGePoint2d, 3> textureCoordinates;
    if (triangle.normals && m_mapper) {
        std::array<PvGePoint3d, 3> inModel;
        for (std::size_t i = 0; i < 3; ++i)
            inModel[i] = m_eyeToModel * points[i];
        m_mapper->mapTriangle(inModel, textureCoordinates);
        triangle.textureCoordinates = &textureCoordinates;
    }
    std::array<std::uint32_t, 3> colors;
    if (attributes && !attributes->trueColors.empty() && !m_isDrawingImage) {
        for (std::size_t i = 0; i < 3; ++i)
            colors[i] = cornerColor(pvGiEntry(attributes->trueColors, static_cast<std::size_t>(corners[i])));
        triangle.colors = &colors;
    }
    if (cutsFaceToGuard(points))
        return addTriangleCutToGuard(m_writer, *m_guard, triangle, m_cutCorners);
    m_writer.addTriangle(triangle);
}

bool PvGsOpenGLGeometry::cutsFaceToGuard(std::span<const PvGePoint3d> points) const
{
    return m_guard && m_cutsToGuard && !isWithinGuard(points);
}

void PvGsOpenGLGeometry::setDrawingText(bool on)
{
    if (std::exchange(m_isUndashed, on) != on)
        m_sentPen.reset();
}

void PvGsOpenGLGeometry::textProc(const PvGiText& text)
{
    const PvScopedValue asText(m_isDrawingText, true);
    const bool outer = m_isUndashed;
    setDrawingText(true);
    const PvScopeExit restore([&] { setDrawingText(outer); });
    PvGiGeometrySimplifier::textProc(text);
}

void PvGsOpenGLGeometry::shapeProc(const PvGiShape& shape)
{
    const PvScopedValue asText(m_isDrawingText, true);
    PvGiGeometrySimplifier::shapeProc(shape);
}

void PvGsOpenGLGeometry::beginRasterImage(const PvGiPlacedImage& image)
{
    if (!m_writer.isRecording())
        return;
    const std::optional<PvGeVector3d> normal = pvGiImageNormal(image);
    const double width = image.image->widthInPixels();
    const double height = image.image->heightInPixels();
    if (!normal || width <= 0.0 || height <= 0.0)
        return;

    // Only the pixels of the window that shows, where the view shows a part: a scan far wider than any texture keeps
    // its pixels, however far it is magnified.
    std::optional<PvOpenGLPixelWindow> pixels;
    if (m_imageWindow)
        pixels = pvPixelsBetween(m_imageWindow->minPoint(), m_imageWindow->maxPoint(), image.image->widthInPixels(),
                                 image.image->heightInPixels());
    const double columns = pixels ? pixels->columns : width;
    const double rows = pixels ? pixels->rows : height;
    // No more texels than the image covers pixels, about: a larger texture would only be sampled more sparsely.
    const double coveredPixels = std::max(image.u.length() * columns, image.v.length() * rows) / pixelSize();
    const auto wanted = static_cast<std::uint32_t>(
        std::min(std::ceil(coveredPixels * kTexelsPerPixel), static_cast<double>(m_largestTexture)));
    const PvOpenGLTexelSettings settings{
        .largestSide = std::max(wanted, std::min(kLeastTextureSide, m_largestTexture)),
        .window = pixels,
        .powersOfTwo = m_powersOfTwo,
        .foreground = rgbOf(m_pen.rgba),
        .background = m_background,
        .twoColorBackground =
            drawContext() ? pvTwoColorBackground(image, drawContext()->subEntityTraits(), m_palette, m_background)
                          : m_background,
        .opaqueUnlessClear = true,
        .isFiltered = true};
    const bool isBitonal = image.image->bitsPerPixel() == 1;
    if (m_imageWindow) {
        const PvOpenGLTexels windowed = pvOpenGLTexelsOf(image, settings);
        if (windowed.rgba.empty())
            return;
        return drawImageWindow(image, *normal, windowed, *pixels);
    }
    PvSmartPtr<PvOpenGLRasterRef> shared;
    PvOpenGLTexels texels;
    if (m_rasterTextures) {
        const PvOpenGLRasterDescription description = PvOpenGLRasterDescription::of(image, settings);
        shared = m_rasterTextures->find(description);
        if (!shared) {
            texels = pvOpenGLTexelsOf(image, settings);
            if (texels.rgba.empty())
                return;
            shared = m_rasterTextures->add(description, std::move(texels), isBitonal);
        }
    } else {
        texels = pvOpenGLTexelsOf(image, settings);
        if (texels.rgba.empty())
            return;
    }

    PvOpenGLRasterHeader header = shared ? shared->header()
                                         : PvOpenGLRasterHeader{.width = static_cast<std::int32_t>(texels.width),
                                                                .height = static_cast<std::int32_t>(texels.height),
                                                                .isBitonal = isBitonal ? 1 : 0,
                                                                .hasAlpha = texels.hasAlpha ? 1 : 0};
    header.keepsTexelEdges = isBitonal || m_keepsTexelEdges ? 1 : 0;
    // Texture coordinates from eye space: the image's own frame, in fractions of its width and height. Only a texel
    // that keeps its edges and covers a pixel or more shows whole where it ties with its neighbour; a blend does not
    // tie.
    const bool showsTexelsWhole = header.keepsTexelEdges && image.u.length() * width >= pixelSize() * header.width &&
                                  image.v.length() * height >= pixelSize() * header.height;
    placeTexturePlanes(header, image.origin, image.u * width, image.v * height, *normal,
                       showsTexelsWhole ? kTexelTieShift * pixelSize() : 0.0);
    m_writer.anchorAt(image.origin);
    if (shared)
        m_writer.drawRaster(header, *shared);
    else
        m_writer.drawRaster(header, texels);
    m_isDrawingImage = true;
}

void PvGsOpenGLGeometry::drawImageWindow(const PvGiPlacedImage& image, const PvGeVector3d& normal,
                                         const PvOpenGLTexels& texels, const PvOpenGLPixelWindow& pixels)
{
    const PvGeExtents2d& window = *m_imageWindow;
    const PvGeVector3d across = image.u * image.image->widthInPixels();
    const PvGeVector3d up = image.v * image.image->heightInPixels();
    const PvGeVector2d fractions = window.maxPoint() - window.minPoint();
    const auto sideOf = [&](double eyeLength) {
        const double wanted = std::ceil(eyeLength / pixelSize() * kTexelsPerPixel);
        auto side = static_cast<std::uint32_t>(std::clamp(wanted, 1.0, static_cast<double>(m_largestTexture)));
        if (m_powersOfTwo)
            side = std::min(std::bit_ceil(side), m_largestTexture);
        return side;
    };
    const std::uint32_t width = sideOf(across.length() * fractions.x);
    const std::uint32_t height = sideOf(up.length() * fractions.y);

    // Each texel of the window takes what the whole image's texture would show at its centre, worked out in double
    // however far the image is magnified: the texel under it where the image keeps the edges of its pixels, else the
    // blend of the nearest four between their middles, as OpenGL blends an enlarged texture, up to its edges.
    const bool isBitonal = image.image->bitsPerPixel() == 1;
    const bool keepsTexelEdges = isBitonal || m_keepsTexelEdges;
    const PvOpenGLTexelSampling columns{.first = pixels.column,
                                        .count = pixels.columns,
                                        .imagePixels = image.image->widthInPixels(),
                                        .texels = texels.width,
                                        .keepsEdges = keepsTexelEdges};
    const PvOpenGLTexelSampling rows{.first = pixels.row,
                                     .count = pixels.rows,
                                     .imagePixels = image.image->heightInPixels(),
                                     .texels = texels.height,
                                     .keepsEdges = keepsTexelEdges};
    constexpr double kHalf = 0.5;
    m_columnBlends.resize(width);
    for (std::uint32_t column = 0; column < width; ++column)
        m_columnBlends[column] = columns.at(window.minPoint().x + (column + kHalf) / width * fractions.x);
    PvOpenGLTexels windowTexels{.width = width, .height = height, .hasAlpha = texels.hasAlpha};
    windowTexels.rgba.resize(std::size_t(width) * height * kPvOpenGLBytesPerTexel);
    std::uint8_t* to = windowTexels.rgba.data();
    for (std::uint32_t row = 0; row < height; ++row) {
        const PvOpenGLTexelBlend vertical = rows.at(window.minPoint().y + (row + kHalf) / height * fractions.y);
        for (std::uint32_t column = 0; column < width; ++column, to += kPvOpenGLBytesPerTexel)
            pvBlendTexels(texels, m_columnBlends[column], vertical, to);
    }

    // Planes anchored at the window's corner, which lies by the view: they resolve its texels in floats. The window
    // has more texels than the picture pixels that it covers: where those resample pixels that each cover a picture
    // pixel or more, they are filtered as the whole image's texture, enlarged, is.
    const PvGePoint3d corner = image.origin + across * window.minPoint().x + up * window.minPoint().y;
    const bool isEnlarged = image.u.length() >= pixelSize() && image.v.length() >= pixelSize();
    PvOpenGLRasterHeader header{.width = static_cast<std::int32_t>(width),
                                .height = static_cast<std::int32_t>(height),
                                .isBitonal = isBitonal ? 1 : 0,
                                .hasAlpha = texels.hasAlpha ? 1 : 0,
                                .keepsTexelEdges = keepsTexelEdges ? 1 : 0,
                                .reducesAsEnlarged = isEnlarged ? 1 : 0};
    placeTexturePlanes(header, corner, across * fractions.x, up * fractions.y, normal,
                       keepsTexelEdges && isEnlarged ? kTexelTieShift * pixelSize() : 0.0);
    m_writer.anchorAt(corner);
    m_writer.drawRaster(header, windowTexels);
    m_isDrawingImage = true;
}

void PvGsOpenGLGeometry::endRasterImage()
{
    if (!m_isDrawingImage)
        return;
    m_isDrawingImage = false;
    m_writer.endRaster();
}
