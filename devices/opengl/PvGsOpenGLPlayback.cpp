#include "devices/opengl/PvGsOpenGLPlayback.h"

#include "devices/opengl/ExGsOpenGLVectorizeDevice.h"
#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLImageSamples.h"
#include "devices/opengl/PvOpenGLMaterial.h"
#include "devices/opengl/PvOpenGLRasterTextures.h"
#include "devices/opengl/metafile/PvOpenGLMetafileWriter.h"
#include "devices/win32/PvExExtendedLineWeightStyleClient.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/materials/PvGiMaterialItem.h"
#include "kernel/gi/materials/PvGiMaterialTextureEntry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

/// The width from which lines are outlined rather than drawn by OpenGL, whose wide lines have square ends and which
/// draws smooth ones a pixel too wide.
constexpr int kLeastOutlinedWidth = PvOpenGLMetafileWriter::kLeastOutlinedLineweight;
/// A disc's edges fall within this much of its circle, in pixels, as the pixels whose middles a round dot covers on
/// the other devices lie within the circle itself: an edge that cut deeper would leave out a pixel of a dot far below
/// a pixel that the circle covers.
constexpr double kDiscSagitta = 1.0 / 64;
/// A disc has at least this many edges, and at most the other.
constexpr int kLeastDiscEdges = 8;
constexpr int kMostDiscEdges = 256;

/// The fewest edges of a disc of `radius` pixels that keep within kDiscSagitta of its circle, within the limits, in
/// fours: a corner on each axis reaches the circle where a dot about the middle of a pixel meets the middles beside it.
int discEdges(double radius)
{
    constexpr int kQuarters = 4;
    if (radius <= kDiscSagitta)
        return kLeastDiscEdges;
    const double widestTurn = 2.0 * std::acos(1.0 - kDiscSagitta / radius);
    const int quarter = static_cast<int>(std::ceil(kPvTwoPi / widestTurn / kQuarters));
    return std::clamp(quarter * kQuarters, kLeastDiscEdges, kMostDiscEdges);
}

using Join = PvExExtendedLineWeightStyleClient::JoinStyle;
using Cap = PvExExtendedLineWeightStyleClient::CapStyle;

/// The plot styles' line patterns 1 to 30, as OpenGL stipples: a factor and a pattern of 16 bits.
struct LineStipple {
    GLint factor;
    GLushort pattern;
};
constexpr LineStipple kLineStipples[] = {
    {1, 0x03FF}, {1, 0x0003}, {1, 0x1FF1}, {3, 0x000F}, {3, 0x00FF}, {3, 0x0FFF}, {6, 0x000F}, {6, 0x00FF},
    {6, 0x0FFF}, {3, 0x03FF}, {3, 0x333F}, {3, 0x6FFF}, {3, 0x24FF}, {3, 0x27FF}, {4, 0x5D7F}, {3, 0x0001},
    {4, 0x77BB}, {1, 0x00FF}, {1, 0x5FFF}, {1, 0x57FF}, {1, 0x55FF}, {1, 0x0001}, {3, 0x6FFF}, {4, 0x6DFF},
    {1, 0x5FFF}, {1, 0xFDFA}, {1, 0x57FF}, {1, 0x57DF}, {1, 0x55FF}, {1, 0x55EF},
};

/// Highlighted lines are dashed, and highlighted faces screened, in these.
constexpr LineStipple kHighlightDashes = {3, 0x5555};
constexpr std::uint8_t kHighlightTile[] = {0x22, 0x55, 0x88, 0x55};

/// The plot styles' fill patterns 1 to 8, as tiles of 8 rows of 8 pixels, first row first.
constexpr std::uint8_t kFillTiles[][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xF0, 0x90, 0x90, 0xF0}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF},
    {0xC0, 0xC0, 0x21, 0x12, 0x0C, 0x0C, 0x12, 0x21}, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xC0, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
};

constexpr int kStippleSide = 32;
constexpr int kTileSide = 8;

} // namespace

/// Fills the pieces of a wide line as fans of triangles, through the playback, which keeps them where the line is
/// drawn again.
class PvGsOpenGLPlayback::Outliner final : public PvExExtendedLineWeightStyleClient
{
public:
    Outliner(PvGsOpenGLPlayback& playback, double width, const PvOpenGLLineStyle& style)
        : PvExExtendedLineWeightStyleClient(width, static_cast<Join>(style.joinStyle),
                                            static_cast<Cap>(style.endStyle)),
          m_playback(playback)
    {}

private:
    bool outputPolygon(std::span<const PvGePoint3d> points) override
    {
        m_playback.addFan(points);
        return true;
    }

    bool outputRoundDot(const PvGePoint3d& center, const PvGeVector3d&, double) override
    {
        if (m_playback.m_keepsFans)
            m_playback.addFan(m_playback.dotCorners(center));
        else
            m_playback.drawDot(center);
        return true;
    }

    PvGsOpenGLPlayback& m_playback;
};

void PvGsOpenGLPlayback::setFrame(double eyeUnitsPerPixel, PvGiRenderMode mode, std::uint32_t background)
{
    m_pixelSize = eyeUnitsPerPixel;
    m_mode = mode;
    m_lineDepths = 0;
    m_background = background | 0xFF000000;
}

void PvGsOpenGLPlayback::setEyeUnitsPerPointUnit(double units)
{
    // A placement that takes the points to nothing, or beyond what doubles hold, keeps the eye's own measure.
    m_eyeUnitsPerPointUnit = units > 0.0 && std::isfinite(units) ? units : 1.0;
}

double PvGsOpenGLPlayback::pointUnitsPerPixel() const
{
    const double units = m_pixelSize / m_eyeUnitsPerPointUnit;
    return std::isfinite(units) && units > 0.0 ? units : m_pixelSize;
}

bool PvGsOpenGLPlayback::applyLineweight(std::int16_t pixels)
{
    m_widthInPixels = std::max<int>(pixels, 1);
    return m_widthInPixels >= kLeastOutlinedWidth;
}

void PvGsOpenGLPlayback::setLinePattern(std::uint8_t pattern)
{
    if (pattern == m_linePattern)
        return;
    m_linePattern = pattern <= std::size(kLineStipples) ? pattern : 0;
    applyLineStipple();
}

void PvGsOpenGLPlayback::setHighlight(bool on)
{
    if (on == m_isHighlighted)
        return;
    m_isHighlighted = on;
    applyLineStipple();
    applyPolygonStipple();
}

void PvGsOpenGLPlayback::applyLineStipple()
{
    if (!m_isHighlighted && m_linePattern == 0) {
        glDisable(GL_LINE_STIPPLE);
        return;
    }
    const LineStipple& stipple = m_isHighlighted ? kHighlightDashes : kLineStipples[m_linePattern - 1];
    glLineStipple(stipple.factor, stipple.pattern);
    glEnable(GL_LINE_STIPPLE);
}

void PvGsOpenGLPlayback::setFillPattern(std::uint8_t pattern)
{
    if (pattern == m_fillPattern)
        return;
    m_fillPattern = pattern <= std::size(kFillTiles) ? pattern : 0;
    applyPolygonStipple();
}

void PvGsOpenGLPlayback::setTransparency(std::uint8_t level)
{
    if (level == m_transparency)
        return;
    m_transparency = level;
    applyPolygonStipple();
}

std::uint8_t PvGsOpenGLPlayback::combinedTransparency() const
{
    return std::max(m_transparency, m_materialTransparency);
}

void PvGsOpenGLPlayback::setMaterialTransparency(std::uint8_t level)
{
    if (level == m_materialTransparency)
        return;
    m_materialTransparency = level;
    applyPolygonStipple();
}

void PvGsOpenGLPlayback::applyMaterial(const PvRxObject* item)
{
    if (!m_device)
        return;
    const PvOpenGLMaterialDataContainer* data = nullptr;
    const PvGiOpenGLMaterialTextureData* texture = nullptr;
    if (item) {
        const auto& material = *pvStrictCast<const PvGiMaterialItem>(item);
        if (material.cachedData())
            data = pvStrictCast<const PvOpenGLMaterialDataContainer>(material.cachedData().get());
        if (material.diffuseTexture() && material.diffuseTexture()->textureData())
            texture = pvStrictCast<const PvGiOpenGLMaterialTextureData>(material.diffuseTexture()->textureData().get());
    }
    m_material = data;
    m_materialTexture = data && data->record.hasTexture() ? texture : nullptr;
    if (!data) {
        pvApplyDefaultOpenGLMaterial();
        setMaterialTransparency(0);
        return;
    }
    pvApplyOpenGLMaterial(data->record);
    setMaterialTransparency(pvMaterialTransparencyLevel(data->record));
}

bool PvGsOpenGLPlayback::beginTexturedFaces()
{
    if (!m_device || !m_materialTexture || m_texture != 0)
        return false;
    pvBindOpenGLMaterialTexture(m_material->record, *m_materialTexture, *m_device);
    return true;
}

void PvGsOpenGLPlayback::endTexturedFaces()
{
    glDisable(GL_TEXTURE_2D);
}

bool PvGsOpenGLPlayback::beginMaskColor()
{
    if (m_mode <= PvGiRenderMode::Optimized2d)
        return false;
    m_offsetsFaces = glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE;
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-kFaceOffsetFactor, -kFaceOffsetUnits);
    glDepthMask(GL_FALSE);
    return true;
}

void PvGsOpenGLPlayback::beginMaskDepth()
{
    glPolygonOffset(kFaceOffsetFactor, kFaceOffsetUnits);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

void PvGsOpenGLPlayback::endMask()
{
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (!m_offsetsFaces)
        glDisable(GL_POLYGON_OFFSET_FILL);
}

/// A tile repeated over the 32 rows of 32 pixels of an OpenGL stipple, whose rows run from the bottom. The screen of
/// a transparency is the opacity pattern of a material texture entry.
void PvGsOpenGLPlayback::applyPolygonStipple()
{
    if (!hasPolygonStipple()) {
        glDisable(GL_POLYGON_STIPPLE);
        return;
    }
    std::array<std::uint8_t, kTileSide> tile{};
    if (m_isHighlighted) {
        for (std::size_t row = 0; row < tile.size(); ++row)
            tile[row] = kHighlightTile[row % std::size(kHighlightTile)];
    } else if (m_fillPattern) {
        std::copy(std::begin(kFillTiles[m_fillPattern - 1]), std::end(kFillTiles[m_fillPattern - 1]), tile.begin());
    } else {
        // The screen that a material's texture entry makes of the opacity, a texel a bit from the lowest.
        const double opacity = (255 - combinedTransparency()) / 255.0;
        tile = PvGiMaterialTextureEntry::stippleRow(PvGiMaterialTextureEntry::stippleLevel(opacity));
    }
    GLubyte stipple[kStippleSide * kStippleSide / 8];
    for (int row = 0; row < kStippleSide; ++row) {
        for (int column = 0; column < kStippleSide / 8; ++column)
            stipple[row * kStippleSide / 8 + column] = tile[static_cast<std::size_t>(row % kTileSide)];
    }
    glPolygonStipple(stipple);
    glEnable(GL_POLYGON_STIPPLE);
}

void PvGsOpenGLPlayback::setLineStyle(const PvOpenGLLineStyle& style)
{
    m_lineStyle = style;
}

template <class Draw>
void PvGsOpenGLPlayback::drawUnstippled(Draw draw)
{
    if (hasPolygonStipple())
        glDisable(GL_POLYGON_STIPPLE);
    draw();
    if (hasPolygonStipple())
        glEnable(GL_POLYGON_STIPPLE);
}

/// A line that is drawn again, unseen, to clear the marks of where it blended is outlined once: its fans are kept as
/// they are drawn, and drawn again as they were.
void PvGsOpenGLPlayback::drawWidePolyline(std::span<const PvGePoint3d> points)
{
    drawUnstippled([&] {
        drawOnceCovered(
            [&](bool isDrawnAgain) {
                m_keepsFans = isDrawnAgain;
                m_outline.corners.clear();
                m_outline.fanEnds.clear();
                Outliner outliner(*this, m_widthInPixels * pointUnitsPerPixel(), m_lineStyle);
                outliner.generate(points);
                m_keepsFans = false;
            },
            [&] {
                std::size_t first = 0;
                for (const std::size_t end : m_outline.fanEnds) {
                    drawFan(std::span(m_outline.corners).subspan(first, end - first));
                    first = end;
                }
            });
    });
}

void PvGsOpenGLPlayback::drawBlendingOnce(const std::function<void()>& draw)
{
    drawOnceCovered([&](bool) { draw(); }, draw);
}

void PvGsOpenGLPlayback::addFan(std::span<const PvGePoint3d> corners)
{
    drawFan(corners);
    if (m_keepsFans) {
        m_outline.corners.insert(m_outline.corners.end(), corners.begin(), corners.end());
        m_outline.fanEnds.push_back(m_outline.corners.size());
    }
}

void PvGsOpenGLPlayback::drawFan(std::span<const PvGePoint3d> corners)
{
    glBegin(GL_TRIANGLE_FAN);
    for (const PvGePoint3d& corner : corners)
        glVertex3dv(&corner.x);
    glEnd();
}

namespace {

/// The stencil state that confines drawing, as the view left it.
struct StencilState {
    GLboolean isEnabled;
    GLint function, reference, valueMask, writeMask, fail, depthFail, pass;

    static StencilState current()
    {
        StencilState state{};
        state.isEnabled = glIsEnabled(GL_STENCIL_TEST);
        glGetIntegerv(GL_STENCIL_FUNC, &state.function);
        glGetIntegerv(GL_STENCIL_REF, &state.reference);
        glGetIntegerv(GL_STENCIL_VALUE_MASK, &state.valueMask);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &state.writeMask);
        glGetIntegerv(GL_STENCIL_FAIL, &state.fail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &state.depthFail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &state.pass);
        return state;
    }
    void restore() const
    {
        glStencilFunc(static_cast<GLenum>(function), reference, static_cast<GLuint>(valueMask));
        glStencilMask(static_cast<GLuint>(writeMask));
        glStencilOp(static_cast<GLenum>(fail), static_cast<GLenum>(depthFail), static_cast<GLenum>(pass));
        if (!isEnabled)
            glDisable(GL_STENCIL_TEST);
    }
};

} // namespace

/// A translucent line blends each pixel once, as one stroke of a pen, where its pieces, joins and ends overlap, as a
/// thin one where it crosses or closes over itself: the
/// pixels that it covers are marked in a stencil bit of their own as it draws them, and it draws only where none is
/// marked yet; it then draws again, unseen, to clear the marks. Only where the view confines drawing by the equality
/// of its stencil bits, or not at all; other lines, and opaque ones, are drawn once as they come.
template <class Draw, class DrawAgain>
void PvGsOpenGLPlayback::drawOnceCovered(Draw draw, DrawAgain drawAgain)
{
    constexpr GLfloat kOpaque = 1.0F;
    GLfloat color[4]{};
    glGetFloatv(GL_CURRENT_COLOR, color);
    if (glIsEnabled(GL_BLEND) != GL_TRUE || color[3] >= kOpaque)
        return draw(false);
    // A view of depth keeps the depths of what it drew while something is drawn over it, as an overlay is.
    if (glIsEnabled(GL_DEPTH_TEST) != GL_TRUE && !holdsDepths())
        return drawOnceAtItsDepth(draw);
    const StencilState confined = StencilState::current();
    if (confined.isEnabled && confined.function != GL_EQUAL)
        return draw(false);
    const GLuint marks = confined.isEnabled ? static_cast<GLuint>(confined.valueMask) : 0;
    const GLint marked = confined.isEnabled ? confined.reference & static_cast<GLint>(marks) : 0;
    glEnable(GL_STENCIL_TEST);
    glStencilMask(kCoveredBit);
    glStencilFunc(GL_EQUAL, marked, marks | kCoveredBit);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    draw(true);
    // Unseen, where it covered them, the marks are cleared and the view's own bits written as the view writes them
    // where a line is drawn: a line nearer than a face that hides clears the bit that marks the face nearest there.
    const bool isWrittenByView = confined.isEnabled && confined.pass == GL_REPLACE;
    const GLuint writtenByView = isWrittenByView ? static_cast<GLuint>(confined.writeMask) & ~kCoveredBit : 0;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilMask(kCoveredBit | writtenByView);
    glStencilFunc(GL_NOTEQUAL, confined.reference & ~static_cast<GLint>(kCoveredBit), kCoveredBit);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    drawAgain();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    confined.restore();
}

namespace {

constexpr std::size_t kMatrixSide = 4;
/// OpenGL's matrix, column by column.
using GlMatrix = std::array<GLdouble, kMatrixSide * kMatrixSide>;

/// The projection's matrix, with its depth row made its last times the normalized depth that lies at `depth` of the
/// depth range from 0 to 1: every point then lies at that depth, as it does in a depth range of that depth alone.
GlMatrix projectionAtDepth(const GlMatrix& projection, double depth)
{
    constexpr std::size_t kSide = kMatrixSide;
    constexpr std::size_t kDepthRow = 2;
    constexpr std::size_t kLastRow = 3;
    const double normalized = 2.0 * depth - 1.0;
    GlMatrix atDepth = projection;
    for (std::size_t column = 0; column < kSide; ++column)
        atDepth[column * kSide + kDepthRow] = normalized * projection[column * kSide + kLastRow];
    return atDepth;
}

} // namespace

/// In the flat mode, where nothing else tests depth, a translucent line is drawn at a depth of its own, nearer than
/// every line before it in the frame, and only where it is nearer than what the pixel holds: once on each pixel, in a
/// single draw, whatever confines drawing. The depths are cleared at the first line of a frame and when they run out.
/// Where the projection's depth cuts nothing, it puts the line at its depth, rather than a depth range of its own: a
/// renderer that rasterizes in threads of its own keeps a copy of its state of fragments, the depth range among them
/// and tens of kilobytes, for each draw of a new state until it has drawn it, and a frame of thousands of translucent
/// lines took tens of megabytes for them.
template <class Draw>
void PvGsOpenGLPlayback::drawOnceAtItsDepth(Draw draw)
{
    if (m_lineDepths == 0 || m_lineDepths == kMostLineDepths) {
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        m_lineDepths = 0;
    }
    ++m_lineDepths;
    GLboolean writesDepth = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writesDepth);
    GLint function = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    GLdouble range[2] = {0.0, 1.0};
    glGetDoublev(GL_DEPTH_RANGE, range);
    const bool isWholeRange = range[0] == 0.0 && range[1] == 1.0;
    const bool isProjected = !m_depthCuts && isWholeRange;
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    GlMatrix projection{};
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    const auto project = [matrixMode](const GlMatrix& matrix) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(matrix.data());
        glMatrixMode(static_cast<GLenum>(matrixMode));
    };

    const double depth = 1.0 - m_lineDepths * kLineDepthStep;
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    if (isProjected)
        project(projectionAtDepth(projection, depth));
    else
        glDepthRange(depth, depth);
    glEnable(GL_DEPTH_TEST);
    draw(false);
    glDisable(GL_DEPTH_TEST);
    if (isProjected)
        project(projection);
    else
        glDepthRange(range[0], range[1]);
    glDepthFunc(static_cast<GLenum>(function));
    glDepthMask(writesDepth);
}

void PvGsOpenGLPlayback::drawWidePoint(const PvGePoint3d& point)
{
    drawUnstippled([&] { drawDot(point); });
}

PvGsOpenGLPlayback::Disc PvGsOpenGLPlayback::disc() const
{
    const int edges = discEdges(m_widthInPixels / 2.0);
    return {.radius = m_widthInPixels * pointUnitsPerPixel() / 2.0, .edges = edges, .step = kPvTwoPi / edges};
}

PvGePoint3d PvGsOpenGLPlayback::Disc::corner(const PvGePoint3d& center, int i) const
{
    return {center.x + radius * std::cos(i * step), center.y + radius * std::sin(i * step), center.z};
}

std::span<const PvGePoint3d> PvGsOpenGLPlayback::dotCorners(const PvGePoint3d& center)
{
    const Disc shape = disc();
    m_dotCorners.clear();
    m_dotCorners.push_back(center);
    for (int i = 0; i <= shape.edges; ++i)
        m_dotCorners.push_back(shape.corner(center, i));
    return m_dotCorners;
}

void PvGsOpenGLPlayback::drawDot(const PvGePoint3d& center)
{
    const Disc shape = disc();
    glBegin(GL_TRIANGLE_FAN);
    glVertex3dv(&center.x);
    for (int i = 0; i <= shape.edges; ++i) {
        const PvGePoint3d corner = shape.corner(center, i);
        glVertex3dv(&corner.x);
    }
    glEnd();
}

/// Faces hide in the background colour in the hidden-line mode, but for those of an image, which its texture
/// colours.
std::uint32_t PvGsOpenGLPlayback::faceColor(std::uint32_t current) const
{
    return m_mode == PvGiRenderMode::HiddenLine && !m_texture ? m_background : current;
}

bool PvGsOpenGLPlayback::hidesWithFaces() const
{
    return m_mode == PvGiRenderMode::HiddenLine;
}

void PvGsOpenGLPlayback::beginHidingFaces()
{
    if (m_stencilMarks && !m_texture)
        glStencilFunc(GL_EQUAL, static_cast<GLint>(*m_stencilMarks | kHiddenFaceBit), *m_stencilMarks);
}

void PvGsOpenGLPlayback::endHidingFaces()
{
    if (m_stencilMarks && !m_texture)
        glStencilFunc(GL_EQUAL, static_cast<GLint>(*m_stencilMarks), *m_stencilMarks);
}

bool PvGsOpenGLPlayback::holdsDepths() const
{
    return m_mode > PvGiRenderMode::Optimized2d;
}

bool PvGsOpenGLPlayback::isShaded() const
{
    return m_mode >= PvGiRenderMode::FlatShaded && m_mode <= PvGiRenderMode::GouraudShadedWithWireframe;
}

void PvGsOpenGLPlayback::drawRaster(const PvOpenGLRasterHeader& header, std::span<const std::uint8_t> texels)
{
    endRaster();
    m_isDrawingImage = true;
    glGenTextures(1, &m_texture);
    m_ownsTexture = true;
    glBindTexture(GL_TEXTURE_2D, m_texture);
    pvUploadRasterTexels(static_cast<std::uint32_t>(header.width), static_cast<std::uint32_t>(header.height), texels,
                         header.isBitonal != 0, header.hasAlpha != 0,
                         header.reducesAsEnlarged != 0 ? std::optional(header.keepsTexelEdges != 0) : std::nullopt);
    placeTexture(header);
}

void PvGsOpenGLPlayback::drawRaster(const PvOpenGLRasterHeader& header, PvOpenGLRasterRef& texels)
{
    if (!m_device) {
        drawRaster(header, texels.texels().texels.rgba);
        return;
    }
    endRaster();
    m_isDrawingImage = true;
    m_texture = m_device->rasterTextures().bindTexture(texels);
    m_ownsTexture = false;
    placeTexture(header);
}

/// Lays the bound texture on the faces that follow, through the planes of the header.
void PvGsOpenGLPlayback::placeTexture(const PvOpenGLRasterHeader& header)
{
    // The texels are the colours: an image does not take its entity's colour, which may be that of the paper. It takes
    // its entity's transparency, the alpha of the colour, which the flat mode blends as it blends the entity's faces.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    // Set at each placement: one texture may serve places that keep the edges of its texels and places that do not. A
    // reduced one has no edges to keep, and its samples blend the texels about them.
    const std::optional<PvImageSamples> samples = pvImageSamplesOf(header);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, header.keepsTexelEdges && !samples ? GL_NEAREST : GL_LINEAR);
    if (header.hasAlpha) {
        glEnable(GL_ALPHA_TEST);
        // A reduced pixel is as opaque as the share of its samples that show, each of them whole.
        glAlphaFunc(GL_GREATER, 0.0F);
    }
    pvTextureImageByItsPlanes(header);
    m_isSamplingImage = samples && pvBeginImageSamples(m_texture, header, *samples);
}

void PvGsOpenGLPlayback::endRaster()
{
    if (!std::exchange(m_isDrawingImage, false))
        return;
    if (std::exchange(m_isSamplingImage, false))
        pvEndImageSamples();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_ALPHA_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (m_ownsTexture && m_texture != 0)
        glDeleteTextures(1, &m_texture);
    m_texture = 0;
}
