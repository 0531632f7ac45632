#include "devices/opengl/metafile/PvOpenGLMetafileWriter.h"

#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLRasterTextures.h"
#include "devices/opengl/PvOpenGLTexels.h"
#include "kernel/geometry/PvGePointBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kOpaqueAlpha = 0xFF;
constexpr std::size_t kFloatsPerVertex = 3;
/// The glyphs of text wait to be drawn together until their shells hold this many vertices, or their triangles and
/// points this many floats.
constexpr std::uint32_t kMostWaitingShellVertices = 1 << 16;
constexpr std::size_t kMostWaitingFloats = 1 << 18;

/// Whether three vertices as stored lie on one line, where a triangle of them covers nothing. Renderers need not
/// agree on such a triangle: one lit the row of pixel middles that it lay along and dropped the triangles drawn with
/// it, so that a fill cut along its edge showed that edge alone.
bool liesOnOneLine(const float* a, const float* b, const float* c)
{
    const double abX = double{b[0]} - a[0], abY = double{b[1]} - a[1], abZ = double{b[2]} - a[2];
    const double acX = double{c[0]} - a[0], acY = double{c[1]} - a[1], acZ = double{c[2]} - a[2];
    return abY * acZ == abZ * acY && abZ * acX == abX * acZ && abX * acY == abY * acX;
}

template <class Value>
std::span<const std::uint8_t> bytesOf(const Value& value)
{
    static_assert(std::is_trivially_copyable_v<Value>);
    return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}

/// Those of the values of an array, in their order.
template <class Value>
std::span<const std::uint8_t> bytesOfAll(std::span<const Value> values)
{
    static_assert(std::is_trivially_copyable_v<Value>);
    return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()};
}

} // namespace

void PvOpenGLMetafileWriter::beginMetafile(PvOpenGLFlatMetafileContainer& container)
{
    m_writer.setContainer(&container);
    m_writer.seek(m_writer.length(), true);
    ++m_stateVersion;
    m_lastCode.reset();
    m_hasOpenPolylines = false;
    // The player starts every metafile with no colour of its own, 1-pixel lines and blending as the frame has it.
    m_color.reset();
    m_lineweight = 0;
    m_linePattern = 0;
    m_fillPattern = 0;
    m_transparency = 0;
    m_highlight = 0;
    m_lineStyle = {};
    m_isBlendOn = false;
    m_isCulling = false;
    m_isTextFaces = false;
    m_isMaskFaces = false;
    m_material = nullptr;
    m_hasGeometry = false;
    m_hasLeftOutFarGeometry = false;
    m_vertexPool.reset();
    // What a stream already holds keeps the origin that it was measured from, and its scale.
    m_origin.reset();
    if (container.size() == 0)
        container.setScale(m_nextScale);
    m_scale = container.scale();
    m_farthest = kFarthestCoordinate / m_scale;
    if (container.size() > 0)
        takeOrigin(container.origin());
    discardPending();
}

std::size_t PvOpenGLMetafileWriter::recordedBytes() const
{
    const PvOpenGLFlatMetafileContainer* const container = m_writer.container();
    if (!container)
        return 0;
    const std::size_t pendingFloats = m_segments.size() + m_points.size() + m_triangles.size() + m_normals.size() +
                                      m_textureCoordinates.size() +
                                      (m_shell && !m_shell->pointArray ? m_shell->points.size() : 0);
    const std::size_t pendingIndices = m_shellTriangles.size() + m_shellEdges.size();
    return m_writer.length() + container->arrayBytes() + pendingFloats * sizeof(float) +
           pendingIndices * sizeof(std::uint32_t) + m_colors.size();
}

bool PvOpenGLMetafileWriter::endMetafile()
{
    endShell();
    flush();
    setLineweightPixels(0);
    setLinePattern(0);
    setFillPattern(0);
    setTransparency(0);
    setHighlight(false);
    setLineStyle({});
    setMaterial(nullptr);
    if (m_isBlendOn)
        writeCapability(PvOpenGLCapability::Blend, false);
    setFaceCulling(false);
    setTextFaces(false);
    setMaskFaces(false);
    m_writer.flush();
    PvOpenGLFlatMetafileContainer& container = *m_writer.container();
    if (!m_hasGeometry) {
        container.clearArrays();
        container.resize(0);
    }
    m_writer.setContainer(nullptr);
    ++m_stateVersion;
    return m_hasGeometry;
}

void PvOpenGLMetafileWriter::discardPending()
{
    m_shell.reset();
    clearBatches();
}

void PvOpenGLMetafileWriter::clearBatches()
{
    m_waitingPointFloats = 0;
    m_waitingSegmentFloats = 0;
    m_facesInHand = FacesInHand::None;
    m_isWaiting = false;
    m_batchHasFaces = false;
    m_batchHasPoints = false;
    m_lineBreaks.clear();
    m_drainIfFacesFollow.reset();
    m_shellTriangles.clear();
    m_shellEdges.clear();
    m_segments.clear();
    m_points.clear();
    m_triangles.clear();
    m_normals.clear();
    m_colors.clear();
    m_textureCoordinates.clear();
}

void PvOpenGLMetafileWriter::writeCode(PvOpenGLRecord code)
{
    writeByte(static_cast<std::uint8_t>(code));
    m_lastCode = code;
}

template <class Value>
void PvOpenGLMetafileWriter::writeValue(const Value& value)
{
    m_writer.write(bytesOf(value));
}

void PvOpenGLMetafileWriter::writeByte(std::uint8_t value)
{
    writeValue(value);
}

void PvOpenGLMetafileWriter::writeUint(std::uint32_t value)
{
    writeValue(value);
}

void PvOpenGLMetafileWriter::writeFloats(std::span<const float> values)
{
    m_writer.write(std::span(reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()));
}

void PvOpenGLMetafileWriter::writeCapability(PvOpenGLCapability capability, bool on)
{
    ++m_stateVersion;
    writeCode(on ? PvOpenGLRecord::EnableCapability : PvOpenGLRecord::DisableCapability);
    writeByte(static_cast<std::uint8_t>(capability));
    if (capability == PvOpenGLCapability::Blend)
        m_isBlendOn = on;
}

void PvOpenGLMetafileWriter::setFaceCulling(bool on)
{
    if (m_isCulling == on)
        return;
    flush();
    writeCapability(PvOpenGLCapability::CullFace, on);
    m_isCulling = on;
}

void PvOpenGLMetafileWriter::setTextFaces(bool on)
{
    setFacesFlag(PvOpenGLRecord::TextFaces, on, m_isTextFaces);
}

void PvOpenGLMetafileWriter::setMaskFaces(bool on)
{
    setFacesFlag(PvOpenGLRecord::MaskFaces, on, m_isMaskFaces);
}

void PvOpenGLMetafileWriter::setFacesFlag(PvOpenGLRecord record, bool on, bool& isOn)
{
    if (isOn == on)
        return;
    flush();
    ++m_stateVersion;
    writeCode(record);
    writeByte(on ? 1 : 0);
    isOn = on;
}

void PvOpenGLMetafileWriter::setColor(std::uint32_t rgba)
{
    if (m_color == rgba)
        return;
    flush();
    ++m_stateVersion;
    const bool needsBlend = (rgba >> 24) < kOpaqueAlpha;
    if (needsBlend != m_isBlendOn)
        writeCapability(PvOpenGLCapability::Blend, needsBlend);
    m_color = rgba;
    if (m_lastCode == PvOpenGLRecord::Color) {
        // Nothing was drawn in the former colour.
        m_writer.seek(sizeof rgba, false);
    } else {
        writeCode(PvOpenGLRecord::Color);
    }
    writeUint(rgba);
}

void PvOpenGLMetafileWriter::setLineweightPixels(std::int16_t pixels)
{
    if (m_lineweight == pixels)
        return;
    flush();
    ++m_stateVersion;
    m_lineweight = pixels;
    if (m_lastCode == PvOpenGLRecord::Lineweight) {
        m_writer.seek(sizeof pixels, false);
    } else {
        writeCode(PvOpenGLRecord::Lineweight);
        writeByte(static_cast<std::uint8_t>(PvOpenGLLineweightKind::Pixels));
    }
    writeValue(pixels);
}

void PvOpenGLMetafileWriter::setLinePattern(std::uint8_t pattern)
{
    writePattern(PvOpenGLRecord::LinePattern, kPlotStyleLinePattern, m_linePattern, pattern);
}

void PvOpenGLMetafileWriter::setFillPattern(std::uint8_t pattern)
{
    writePattern(PvOpenGLRecord::FillPattern, kPlotStyleFillPattern, m_fillPattern, pattern);
}

void PvOpenGLMetafileWriter::setTransparency(std::uint8_t level)
{
    writePattern(PvOpenGLRecord::FillPattern, kTransparencyFillPattern, m_transparency, level);
}

void PvOpenGLMetafileWriter::setHighlight(bool on)
{
    const auto flag = static_cast<std::uint8_t>(on ? 1 : 0);
    if (flag == m_highlight)
        return;
    std::uint8_t lineFlag = m_highlight;
    writePattern(PvOpenGLRecord::LinePattern, kHighlightLinePattern, lineFlag, flag);
    writePattern(PvOpenGLRecord::FillPattern, kHighlightFillPattern, m_highlight, flag);
}

void PvOpenGLMetafileWriter::writePattern(PvOpenGLRecord code, std::uint8_t kind, std::uint8_t& current,
                                          std::uint8_t pattern)
{
    if (current == pattern)
        return;
    flush();
    ++m_stateVersion;
    current = pattern;
    writeCode(code);
    writeByte(kind);
    writeByte(pattern);
}

void PvOpenGLMetafileWriter::setLineStyle(const PvOpenGLLineStyle& style)
{
    if (m_lineStyle == style)
        return;
    flush();
    ++m_stateVersion;
    m_lineStyle = style;
    writeCode(PvOpenGLRecord::LineStyle);
    writeByte(style.isDefault() ? 1 : 0);
    if (!style.isDefault()) {
        writeByte(style.endStyle);
        writeByte(style.joinStyle);
    }
}

void PvOpenGLMetafileWriter::anchorAt(const PvGePoint3d& point)
{
    if (!m_origin)
        chooseOrigin(point);
}

void PvOpenGLMetafileWriter::chooseOrigin(const PvGePoint3d& first)
{
    const bool isFar = m_farGuard && liesWithinReach(first) && !isWithinFarGuard(std::span(&first, 1));
    takeOrigin(isFar ? first.asVector() : PvGeVector3d());
    m_writer.container()->setOrigin(*m_origin);
}

bool PvOpenGLMetafileWriter::losesDigitsOf(std::span<const PvGePoint3d> points) const
{
    if (!m_farGuard || !m_origin || m_origin->isZeroLength())
        return false;
    return std::ranges::any_of(points,
                               [&](const PvGePoint3d& point) { return isWithinFarGuard(std::span(&point, 1)); });
}

void PvOpenGLMetafileWriter::chooseOriginAmong(std::span<const PvGePoint3d> points)
{
    if (m_origin || points.empty())
        return;
    const auto showsInView = [&](const PvGePoint3d& point) { return isWithinFarGuard(std::span(&point, 1)); };
    if (m_farGuard && std::ranges::any_of(points, showsInView)) {
        takeOrigin(PvGeVector3d());
        m_writer.container()->setOrigin(*m_origin);
        return;
    }
    chooseOrigin(points.front());
}

void PvOpenGLMetafileWriter::takeOrigin(const PvGeVector3d& origin)
{
    m_origin = origin;
    m_storesPointsAsGiven = origin.x == 0.0 && origin.y == 0.0 && origin.z == 0.0 && m_scale == 1.0;
}

/// On the path of every vertex: three appends cost less than one insert of three. The point is measured from the
/// stream's origin, which it chooses first, at the stream's scale: as it is, where it is measured from zero at a scale
/// of 1, as most streams are, which it then is to the last bit.
void PvOpenGLMetafileWriter::append(PvArray<float>& to, const PvGePoint3d& point)
{
    const std::array<float, kFloatsPerVertex> stored = storedPoint(point);
    to.push_back(stored[0]);
    to.push_back(stored[1]);
    to.push_back(stored[2]);
}

std::array<float, 3> PvOpenGLMetafileWriter::storedPoint(const PvGePoint3d& point)
{
    if (!m_origin)
        chooseOrigin(point);
    const PvGePoint3d stored = m_storesPointsAsGiven ? point : (point - *m_origin) * m_scale;
    return {static_cast<float>(stored.x), static_cast<float>(stored.y), static_cast<float>(stored.z)};
}

/// Written so that a NaN, which fails every comparison, is out of reach.
bool PvOpenGLMetafileWriter::liesWithinReach(const PvGePoint3d& point) const
{
    return std::abs(point.x) <= m_farthest && std::abs(point.y) <= m_farthest && std::abs(point.z) <= m_farthest;
}

bool PvOpenGLMetafileWriter::allWithinReach(std::span<const PvGePoint3d> points) const
{
    return std::ranges::all_of(points, [this](const PvGePoint3d& point) { return liesWithinReach(point); });
}

bool PvOpenGLMetafileWriter::isWithinReach(std::span<const PvGePoint3d> points)
{
    if (allWithinReach(points))
        return true;
    m_hasLeftOutFarGeometry = true;
    return false;
}

void PvOpenGLMetafileWriter::addPoint(const PvGePoint3d& point)
{
    if (!isWithinReach(std::span(&point, 1)))
        return;
    append(m_points, point);
    m_batchHasPoints = true;
}

bool PvOpenGLMetafileWriter::isWithinFarGuard(std::span<const PvGePoint3d> points) const
{
    const PvViewGuard& guard = *m_farGuard;
    const auto isNear = [&](const PvGePoint3d& point) {
        return guard.contains(point) && std::abs(point.z) <= m_farthest;
    };
    if (guard.focalLength)
        return std::ranges::all_of(points, isNear);
    const PvGuardBox& box = guard.box;
    return std::ranges::all_of(
        points, [&](const PvGePoint3d& point) { return box.contains(point) && std::abs(point.z) <= m_farthest; });
}

void PvOpenGLMetafileWriter::addPolyline(std::span<const PvGePoint3d> points)
{
    // Within a guard, which lies well within kFarthestCoordinate, a polyline is within reach.
    if (m_farGuard && points.size() > 1) {
        if (!isWithinFarGuard(points))
            return addFarPolyline(points);
    } else if (!isWithinReach(points)) {
        return;
    }
    // Segments of no length light no pixel: a polyline that stays at one point, as a curve shrunk to one does, is
    // that point.
    if (std::ranges::all_of(points.subspan(1),
                            [&](const PvGePoint3d& point) { return pvGeIsOnePoint(point, points[0]); }))
        return addPoint(points[0]);
    // Edges and segments draw in the order they came.
    if (!m_shellEdges.empty())
        flush();
    m_hasOpenPolylines = true;
    if (points.size() > kLongestBatchedPolyline || (m_lineweight >= kLeastOutlinedLineweight && points.size() > 2)) {
        flush();
        PvArray<float> strip;
        strip.reserve(points.size() * kFloatsPerVertex);
        for (const PvGePoint3d& point : points)
            append(strip, point);
        drawArray(GL_LINE_STRIP, strip);
        return;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        append(m_segments, points[i - 1]);
        append(m_segments, points[i]);
    }
}

void PvOpenGLMetafileWriter::endPolylines()
{
    if (!m_hasOpenPolylines || !isRecording())
        return;
    m_hasOpenPolylines = false;
    if (waitOrFlush())
        return addLineBreak(m_segments.size(), LineBreak::EndsChain);
    writeCode(PvOpenGLRecord::EndOfPolylines);
}

void PvOpenGLMetafileWriter::addFarPolyline(std::span<const PvGePoint3d> points)
{
    const auto isFinite = [](const PvGePoint3d& point) {
        return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
    };
    if (!std::ranges::all_of(points, isFinite)) {
        m_hasLeftOutFarGeometry = true;
        return;
    }
    if (points.size() < 2)
        return;
    // What came before draws first.
    flush();
    writeCode(PvOpenGLRecord::FarPolyline);
    writeUint(static_cast<std::uint32_t>(points.size()));
    for (const PvGePoint3d& point : points)
        writeValue(std::array{point.x, point.y, point.z});
    m_hasGeometry = true;
}

bool PvOpenGLMetafileWriter::beginShell(const ShellVertices& vertices)
{
    endShell();
    if (vertices.points.empty() || !allWithinReach(vertices.points))
        return false;
    const bool isPlain =
        vertices.normals.size() != vertices.points.size() && vertices.colors.size() != vertices.points.size();
    if (m_shell && isPlain && m_shell->count + vertices.points.size() <= kMostWaitingShellVertices) {
        // The shells before it wait to be drawn with it, as glyphs of one text do.
        Shell& shell = *m_shell;
        shell.first = shell.count;
        shell.count += static_cast<std::uint32_t>(vertices.points.size());
        shell.isOpen = true;
        for (const PvGePoint3d& point : vertices.points)
            append(shell.points, point);
        return true;
    }
    flush();
    chooseOriginAmong(vertices.points);
    Shell& shell = m_shell.emplace();
    shell.count = static_cast<std::uint32_t>(vertices.points.size());
    shell.points.reserve(vertices.points.size() * kFloatsPerVertex);
    for (const PvGePoint3d& point : vertices.points)
        append(shell.points, point);
    if (vertices.normals.size() == vertices.points.size()) {
        for (const PvGeVector3d& normal : vertices.normals)
            shell.normals.insert(shell.normals.end(), {static_cast<float>(normal.x), static_cast<float>(normal.y),
                                                       static_cast<float>(normal.z)});
    }
    if (vertices.colors.size() == vertices.points.size()) {
        for (const std::uint32_t rgba : vertices.colors)
            shell.colors.insert(shell.colors.end(),
                                {static_cast<std::uint8_t>(rgba), static_cast<std::uint8_t>(rgba >> 8),
                                 static_cast<std::uint8_t>(rgba >> 16), static_cast<std::uint8_t>(rgba >> 24)});
    }
    return true;
}

void PvOpenGLMetafileWriter::addShellTriangle(const std::array<std::uint32_t, 3>& corners)
{
    if (!isInShell() || std::ranges::any_of(corners, [&](std::uint32_t corner) { return !isShellVertex(corner); }))
        return;
    const std::uint32_t first = m_shell->first;
    const auto stored = [&](std::uint32_t corner) { return &m_shell->points[(corner + first) * kFloatsPerVertex]; };
    if (liesOnOneLine(stored(corners[0]), stored(corners[1]), stored(corners[2])))
        return;
    // Faces draw in the order they came, in the flat mode that tests no depth.
    if (m_facesInHand == FacesInHand::Lone)
        waitOrFlush();
    m_facesInHand = FacesInHand::OfShell;
    m_batchHasFaces = true;
    for (const std::uint32_t corner : corners)
        m_shellTriangles.push_back(corner + first);
}

bool PvOpenGLMetafileWriter::isShellVertex(std::uint32_t corner) const
{
    return corner < m_shell->count - m_shell->first;
}

void PvOpenGLMetafileWriter::addShellEdges(std::span<const std::uint32_t> corners)
{
    if (!isInShell() || corners.size() < 2 ||
        std::ranges::any_of(corners, [&](std::uint32_t corner) { return !isShellVertex(corner); }))
        return;
    // Those of the glyphs that wait draw before it.
    if (m_segments.size() > m_waitingSegmentFloats)
        flush();
    const std::uint32_t first = m_shell->first;
    if (corners.size() > kLongestBatchedPolyline) {
        flush();
        if (first == 0)
            return drawShellLines(GL_LINE_STRIP, corners);
        m_stripCorners.assign(corners.begin(), corners.end());
        for (std::uint32_t& corner : m_stripCorners)
            corner += first;
        drawShellLines(GL_LINE_STRIP, m_stripCorners);
        return;
    }
    for (std::size_t i = 1; i < corners.size(); ++i) {
        m_shellEdges.push_back(corners[i - 1] + first);
        m_shellEdges.push_back(corners[i] + first);
    }
}

void PvOpenGLMetafileWriter::endShell()
{
    if (!isInShell())
        return;
    m_shell->isOpen = false;
    waitOrFlush();
}

/// Faces of TrueType text in one opaque colour, with the points and lines that light their narrow parts, light the
/// same pixels in whatever order they are drawn, with or without depth: each pixel takes that colour where any of them
/// covers it, and the nearest depth of them. So the glyphs of a text may wait to be drawn together, where they draw
/// no edges of shells. Their lines join the run of thin lines, whose chains a face or point drawn between them ends,
/// and which a face or point draws: where a glyph drawn as it ends would have drawn one between its lines and those
/// of the glyph before it, the lines that wait are drawn there. The first glyph to wait has faces, which are drawn
/// before its lines as before those of all.
bool PvOpenGLMetafileWriter::mayWait() const
{
    const bool isPlainShell = !m_shell || (m_shell->normals.empty() && m_shell->colors.empty() && !m_shell->pointArray);
    return m_isTextFaces && !m_isMaskFaces && !m_isBlendOn && isPlainShell && (m_isWaiting || m_batchHasFaces) &&
           m_shellEdges.empty() && m_normals.empty() && m_colors.empty() && m_textureCoordinates.empty() &&
           m_triangles.size() + m_points.size() + m_segments.size() <= kMostWaitingFloats;
}

bool PvOpenGLMetafileWriter::waitOrFlush()
{
    if (!mayWait()) {
        flush();
        return false;
    }
    noteDrainBeforeBatch();
    const std::size_t segments = m_segments.size();
    if (m_batchHasPoints)
        addLineBreak(segments, LineBreak::DrawsLines);
    else
        m_drainIfFacesFollow = segments;
    m_waitingPointFloats = m_points.size();
    m_waitingSegmentFloats = segments;
    m_isWaiting = true;
    m_batchHasFaces = false;
    m_batchHasPoints = false;
    m_facesInHand = FacesInHand::None;
    return true;
}

/// The faces of the batch in hand, drawn as it ended, would have drawn the lines of the glyph before it.
void PvOpenGLMetafileWriter::noteDrainBeforeBatch()
{
    if (m_drainIfFacesFollow && m_batchHasFaces)
        addLineBreak(*m_drainIfFacesFollow, LineBreak::DrawsLines);
    m_drainIfFacesFollow.reset();
}

/// Before any segment, the faces that are drawn first draw the lines before them. Where lines are drawn, their chains
/// end.
void PvOpenGLMetafileWriter::addLineBreak(std::size_t segmentFloats, LineBreak::Kind kind)
{
    if (segmentFloats == 0)
        return;
    if (!m_lineBreaks.empty() && m_lineBreaks.back().segmentFloats == segmentFloats) {
        LineBreak::Kind& held = m_lineBreaks.back().kind;
        held = std::max(held, kind);
        return;
    }
    m_lineBreaks.push_back({segmentFloats, kind});
}

void PvOpenGLMetafileWriter::writeShellArrays()
{
    Shell& shell = *m_shell;
    if (shell.pointArray)
        return;
    shell.pointArray = addFloatArray(shell.points);
    if (!shell.normals.empty())
        shell.normalArray = addFloatArray(shell.normals);
    if (!shell.colors.empty())
        shell.colorArray = m_writer.container()->addArray(shell.colors);
}

void PvOpenGLMetafileWriter::drawShellLines(std::uint8_t mode, std::span<const std::uint32_t> indices)
{
    writeShellArrays();
    PvOpenGLFlatMetafileContainer& container = *m_writer.container();
    enableArray(PvOpenGLArrayKind::Vertices, *m_shell->pointArray);
    const std::uint32_t indexArray = container.addArray(bytesOfAll(indices));
    writeCode(PvOpenGLRecord::DrawElements);
    writeByte(mode);
    writeUint(static_cast<std::uint32_t>(indices.size()));
    writeUint(indexArray);
    disableArray(PvOpenGLArrayKind::Vertices);
    m_hasGeometry = true;
}

void PvOpenGLMetafileWriter::drawShellTriangles()
{
    writeShellArrays();
    Shell& shell = *m_shell;
    PvOpenGLFlatMetafileContainer& container = *m_writer.container();
    enableArray(PvOpenGLArrayKind::Vertices, *shell.pointArray);
    if (shell.normalArray)
        enableArray(PvOpenGLArrayKind::Normals, *shell.normalArray);
    if (shell.colorArray)
        enableArray(PvOpenGLArrayKind::Colors, *shell.colorArray);
    const std::uint32_t indexArray = container.addArray(bytesOfAll<std::uint32_t>(m_shellTriangles));
    writeCode(PvOpenGLRecord::DrawElements);
    writeByte(GL_TRIANGLES);
    writeUint(static_cast<std::uint32_t>(m_shellTriangles.size()));
    writeUint(indexArray);
    if (shell.colorArray)
        disableArray(PvOpenGLArrayKind::Colors);
    if (shell.normalArray)
        disableArray(PvOpenGLArrayKind::Normals);
    disableArray(PvOpenGLArrayKind::Vertices);
    m_shellTriangles.clear();
    m_hasGeometry = true;
}

void PvOpenGLMetafileWriter::addTriangle(const Corners& corners)
{
    if (!isWithinReach(corners.points))
        return;
    chooseOriginAmong(corners.points);
    const std::array<std::array<float, kFloatsPerVertex>, 3> stored{
        storedPoint(corners.points[0]), storedPoint(corners.points[1]), storedPoint(corners.points[2])};
    if (liesOnOneLine(stored[0].data(), stored[1].data(), stored[2].data()))
        return;
    if (m_facesInHand == FacesInHand::OfShell)
        waitOrFlush();
    // A run of triangles carries the same attributes throughout.
    const bool hadNormals = !m_normals.empty();
    const bool hadColors = !m_colors.empty();
    const bool hadTextureCoordinates = !m_textureCoordinates.empty();
    if (!m_triangles.empty() &&
        (hadNormals != (corners.normals != nullptr) || hadColors != (corners.colors != nullptr) ||
         hadTextureCoordinates != (corners.textureCoordinates != nullptr)))
        flush();
    m_facesInHand = FacesInHand::Lone;
    m_batchHasFaces = true;
    for (std::size_t i = 0; i < 3; ++i) {
        for (const float coordinate : stored[i])
            m_triangles.push_back(coordinate);
        if (corners.normals) {
            const PvGeVector3d& normal = (*corners.normals)[i];
            m_normals.insert(m_normals.end(), {static_cast<float>(normal.x), static_cast<float>(normal.y),
                                               static_cast<float>(normal.z)});
        }
        if (corners.colors) {
            const std::uint32_t rgba = (*corners.colors)[i];
            m_colors.insert(m_colors.end(),
                            {static_cast<std::uint8_t>(rgba), static_cast<std::uint8_t>(rgba >> 8),
                             static_cast<std::uint8_t>(rgba >> 16), static_cast<std::uint8_t>(rgba >> 24)});
        }
        if (corners.textureCoordinates) {
            const PvGePoint2d& uv = (*corners.textureCoordinates)[i];
            m_textureCoordinates.insert(m_textureCoordinates.end(),
                                        {static_cast<float>(uv.x), static_cast<float>(uv.y)});
        }
    }
}

std::uint32_t PvOpenGLMetafileWriter::addFloatArray(std::span<const float> values)
{
    return m_writer.container()->addArray(bytesOfAll(values));
}

std::uint32_t PvOpenGLMetafileWriter::addToVertexPool(std::span<const float> vertices)
{
    PvOpenGLFlatMetafileContainer& container = *m_writer.container();
    if (!m_vertexPool || container.arrays()[*m_vertexPool].size() + vertices.size_bytes() > kLargestVertexPoolBytes) {
        m_vertexPool = addFloatArray(vertices);
        return 0;
    }
    const std::size_t first = container.arrays()[*m_vertexPool].size() / (kFloatsPerVertex * sizeof(float));
    container.appendToArray(*m_vertexPool, bytesOfAll(vertices));
    return static_cast<std::uint32_t>(first);
}

void PvOpenGLMetafileWriter::enableArray(PvOpenGLArrayKind kind, std::uint32_t index)
{
    writeCode(PvOpenGLRecord::EnableArray);
    writeByte(static_cast<std::uint8_t>(kind));
    writeUint(index);
}

void PvOpenGLMetafileWriter::disableArray(PvOpenGLArrayKind kind)
{
    writeCode(PvOpenGLRecord::DisableArray);
    writeByte(static_cast<std::uint8_t>(kind));
}

/// A draw of more vertices than the shared array holds is drawn as draws that it does hold, each of whole triangles,
/// segments or points; a strip's pieces share their ends.
void PvOpenGLMetafileWriter::drawInPieces(std::uint8_t mode, std::span<const float> vertices)
{
    const std::size_t group = mode == GL_TRIANGLES ? 3 : mode == GL_LINES ? 2 : 1;
    const std::size_t shared = mode == GL_LINE_STRIP ? 1 : 0;
    const std::size_t most = kLargestVertexPoolBytes / (kFloatsPerVertex * sizeof(float)) / group * group;
    const std::size_t count = vertices.size() / kFloatsPerVertex;
    for (std::size_t first = 0;; first += most - shared) {
        const std::size_t taken = std::min(most, count - first);
        drawArray(mode, vertices.subspan(first * kFloatsPerVertex, taken * kFloatsPerVertex));
        if (first + taken >= count)
            return;
    }
}

void PvOpenGLMetafileWriter::drawArray(std::uint8_t mode, std::span<const float> vertices,
                                       const ArrayAttributes& attributes)
{
    const auto& [normals, colors, textureCoordinates] = attributes;
    // Vertices without attributes share one array, which grows geometrically: a draw allocates nothing of its own.
    const bool hasAttributes = !normals.empty() || !colors.empty() || !textureCoordinates.empty();
    const bool splits = mode == GL_TRIANGLES || mode == GL_LINES || mode == GL_POINTS || mode == GL_LINE_STRIP;
    if (!hasAttributes && splits && vertices.size_bytes() > kLargestVertexPoolBytes) {
        drawInPieces(mode, vertices);
        return;
    }
    const std::uint32_t first = hasAttributes ? 0 : addToVertexPool(vertices);
    enableArray(PvOpenGLArrayKind::Vertices, hasAttributes ? addFloatArray(vertices) : *m_vertexPool);
    if (!normals.empty())
        enableArray(PvOpenGLArrayKind::Normals, addFloatArray(normals));
    if (!colors.empty())
        enableArray(PvOpenGLArrayKind::Colors, m_writer.container()->addArray(colors));
    if (!textureCoordinates.empty())
        enableArray(PvOpenGLArrayKind::TextureCoordinates, addFloatArray(textureCoordinates));
    writeCode(PvOpenGLRecord::DrawArrays);
    writeByte(mode);
    writeUint(first);
    writeUint(static_cast<std::uint32_t>(vertices.size() / kFloatsPerVertex));
    if (!textureCoordinates.empty())
        disableArray(PvOpenGLArrayKind::TextureCoordinates);
    if (!colors.empty())
        disableArray(PvOpenGLArrayKind::Colors);
    if (!normals.empty())
        disableArray(PvOpenGLArrayKind::Normals);
    disableArray(PvOpenGLArrayKind::Vertices);
    m_hasGeometry = true;
}

/// A lone point or segment is a record of its own; runs are arrays, and those of a shell's edges index pairs. What
/// waited is drawn as each glyph drawn as it ended would have lit it: the points of the glyphs that waited before the
/// lines of all, those lines with the lines that waited drawn where those glyphs drew them, and the edges, lines and
/// points of the last after them.
void PvOpenGLMetafileWriter::flush()
{
    noteDrainBeforeBatch();
    if (!m_shellTriangles.empty())
        drawShellTriangles();
    if (!m_triangles.empty())
        drawArray(GL_TRIANGLES, m_triangles,
                  {.normals = m_normals, .colors = m_colors, .textureCoordinates = m_textureCoordinates});
    const std::span<const float> points = m_points;
    const std::span<const float> segments = m_segments;
    const bool hasLines = !m_segments.empty() || !m_shellEdges.empty();
    const std::size_t pointsBeforeLines = hasLines ? m_waitingPointFloats : points.size();
    drawPoints(points.first(pointsBeforeLines));
    std::size_t drawnSegments = 0;
    for (const LineBreak& lineBreak : m_lineBreaks) {
        drawSegments(segments.subspan(drawnSegments, lineBreak.segmentFloats - drawnSegments));
        writeCode(lineBreak.kind == LineBreak::DrawsLines ? PvOpenGLRecord::DrawWaitingLines
                                                          : PvOpenGLRecord::EndOfPolylines);
        drawnSegments = lineBreak.segmentFloats;
    }
    drawSegments(segments.subspan(drawnSegments, m_waitingSegmentFloats - drawnSegments));
    if (!m_shellEdges.empty())
        drawShellLines(GL_LINES, m_shellEdges);
    drawSegments(segments.subspan(m_waitingSegmentFloats));
    drawPoints(points.subspan(pointsBeforeLines));
    clearBatches();
    // A shell that ended waits no more.
    if (m_shell && !m_shell->isOpen)
        m_shell.reset();
}

void PvOpenGLMetafileWriter::drawSegments(std::span<const float> segments)
{
    if (segments.size() == 2 * kFloatsPerVertex) {
        writeCode(PvOpenGLRecord::Segment);
        writeFloats(segments);
        m_hasGeometry = true;
    } else if (!segments.empty()) {
        drawArray(GL_LINES, segments);
    }
}

void PvOpenGLMetafileWriter::drawPoints(std::span<const float> points)
{
    if (points.size() == kFloatsPerVertex) {
        writeCode(PvOpenGLRecord::Point);
        writeFloats(points);
        m_hasGeometry = true;
    } else if (!points.empty()) {
        drawArray(GL_POINTS, points);
    }
}

PvOpenGLRasterHeader PvOpenGLMetafileWriter::fromOrigin(const PvOpenGLRasterHeader& header)
{
    if (!m_origin)
        chooseOrigin(PvGePoint3d());
    // A plane's value at a point is its value at the point measured from the origin, plus its value at the origin;
    // the point is stored at the stream's scale, which its slopes divide out.
    PvOpenGLRasterHeader measured = header;
    for (double* plane : {measured.sPlane, measured.tPlane, measured.imagePlane}) {
        plane[3] += plane[0] * m_origin->x + plane[1] * m_origin->y + plane[2] * m_origin->z;
        for (std::size_t axis = 0; axis < kFloatsPerVertex; ++axis)
            plane[axis] /= m_scale;
    }
    return measured;
}

void PvOpenGLMetafileWriter::drawRaster(const PvOpenGLRasterHeader& header, const PvOpenGLTexels& texels)
{
    flush();
    writeCode(PvOpenGLRecord::Raster);
    writeValue(fromOrigin(header));
    writeByte(kRasterTexelsInArray);
    writeUint(m_writer.container()->addArray(texels.rgba));
}

void PvOpenGLMetafileWriter::drawRaster(const PvOpenGLRasterHeader& header, const PvOpenGLRasterRef& texels)
{
    flush();
    writeCode(PvOpenGLRecord::Raster);
    writeValue(fromOrigin(header));
    writeByte(kRasterTexelsShared);
    writeUint(m_writer.container()->addObject(PvSmartPtr<PvRxObject>(const_cast<PvOpenGLRasterRef*>(&texels))));
}

void PvOpenGLMetafileWriter::setMaterial(const PvRxObject* item)
{
    if (m_material == item)
        return;
    flush();
    ++m_stateVersion;
    m_material = item;
    writeCode(PvOpenGLRecord::Material);
    writeByte(item ? 1 : 0);
    if (item)
        writeUint(m_writer.container()->addObject(PvSmartPtr<PvRxObject>(const_cast<PvRxObject*>(item))));
}

void PvOpenGLMetafileWriter::endRaster()
{
    flush();
    writeCode(PvOpenGLRecord::EndRaster);
}
