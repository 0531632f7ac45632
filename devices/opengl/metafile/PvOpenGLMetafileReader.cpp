#include "devices/opengl/metafile/PvOpenGLMetafileReader.h"

#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLRasterTextures.h"
#include "devices/opengl/metafile/PvOpenGLMetafileWriter.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

constexpr std::size_t kFloatsPerVertex = 3;
/// The wide-line path keeps no more room than this between metafiles.
constexpr std::size_t kKeptWidePoints = 256;
/// The run of thin lines keeps no more room than this between metafiles.
constexpr std::size_t kKeptRunFloats = 1 << 16;
/// A run of thin lines that holds this many floats is drawn before it takes more: few enough draws that each costs
/// little beside its lines, and a bound on what the run and OpenGL's copy of it hold at once.
constexpr std::size_t kDrawnRunFloats = 1 << 18;
constexpr std::size_t kBytesPerColor = 4;
constexpr std::uint32_t kOpaqueAlpha = 0xFF;
/// A point of a far polyline: x, y and z in double.
constexpr std::size_t kFarPointBytes = 3 * sizeof(double);

GLenum capabilityOf(std::uint8_t index)
{
    static constexpr GLenum kCapabilities[] = {GL_CULL_FACE, GL_BLEND, GL_LIGHTING, GL_TEXTURE_2D};
    if (index >= std::size(kCapabilities))
        pvThrowError(PvResult::InvalidInput);
    return kCapabilities[index];
}

std::span<const float> floatsOf(const PvBinaryData& array)
{
    return {reinterpret_cast<const float*>(array.data()), array.size() / sizeof(float)};
}

bool isLineMode(std::uint8_t mode)
{
    return mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP;
}

/// A colour, an array, a lineweight or a line style alone touches nothing in OpenGL, the last two only what wide
/// lines are outlined with; what else may, draws the run of thin lines first.
bool touchesOpenGL(PvOpenGLRecord record)
{
    using enum PvOpenGLRecord;
    return record != Color && record != Segment && record != FarPolyline && record != DrawArrays &&
           record != DrawElements && record != EnableArray && record != DisableArray && record != Lineweight &&
           record != LineStyle && record != TextFaces && record != MaskFaces && record != EndOfPolylines &&
           record != DrawWaitingLines;
}

} // namespace

/// Reads the values of records; a stream that ends inside a record is refused rather than read beyond.
class PvOpenGLMetafileReader::Cursor
{
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_position >= m_bytes.size(); }
    std::size_t remaining() const { return m_bytes.size() - m_position; }

    template <class Value>
    Value read()
    {
        static_assert(std::is_trivially_copyable_v<Value>);
        if (m_bytes.size() - m_position < sizeof(Value))
            pvThrowError(PvResult::InvalidInput);
        Value value;
        std::memcpy(&value, m_bytes.data() + m_position, sizeof value);
        m_position += sizeof value;
        return value;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

void PvOpenGLMetafileReader::sendColor(std::uint32_t rgba)
{
    if (m_sentColor == rgba)
        return;
    glColor4ub(static_cast<GLubyte>(rgba), static_cast<GLubyte>(rgba >> 8), static_cast<GLubyte>(rgba >> 16),
               static_cast<GLubyte>(rgba >> 24));
    m_sentColor = rgba;
}

void PvOpenGLMetafileReader::play(const PvOpenGLFlatMetafileContainer& container)
{
    Cursor cursor(container.bytes());
    m_origin = container.origin();
    m_scale = container.scale();
    m_sentColor.reset();
    m_mayFacesWait = m_callback.hidesWithFaces();
    m_faceState.reset();
    m_isBlending.reset();
    resetState();
    // No polyline goes on from one stream into the next.
    closeSubpixelChain();
    m_runFloatsBeforeStream = m_runVertices.size();
    m_runFloatsSinceDrawnBeforeStream = m_runFloatsSinceDrawn;
    try {
        playRecords(container, cursor);
    } catch (...) {
        // What a stream refused midway queued is not drawn.
        m_subpixelChains.forget();
        if (m_blendingChain && m_blendingChain->firstFloat >= m_runFloatsBeforeStream)
            m_blendingChain.reset();
        m_runVertices.resize(m_runFloatsBeforeStream);
        m_runColors.resize(m_runFloatsBeforeStream / kFloatsPerVertex * kBytesPerColor);
        m_runFloatsSinceDrawn = m_runFloatsSinceDrawnBeforeStream;
        // The lines that covered a waiting face may be among those.
        for (WaitingFace& face : m_waitingFaces)
            face.isCovered = false;
        m_isStateChanged = true;
        resetArrays();
        throw;
    }
    resetArrays();
    resetState();
}

void PvOpenGLMetafileReader::finish()
{
    drawLineRun();
    if (m_widePoints.capacity() > kKeptWidePoints)
        m_widePoints = {};
    if (m_pickedVertices.capacity() > kKeptRunFloats)
        m_pickedVertices = {};
    if (m_runVertices.capacity() > kKeptRunFloats) {
        m_runVertices = {};
        m_runColors = {};
    }
    if (m_faceFloats.capacity() > kKeptRunFloats) {
        m_faceFloats = {};
        m_waitingFaces = {};
    }
}

void PvOpenGLMetafileReader::resetArrays()
{
    m_vertexArray.reset();
    m_normalArray.reset();
    m_colorArray.reset();
    m_textureCoordinateArray.reset();
}

void PvOpenGLMetafileReader::playRecords(const PvOpenGLFlatMetafileContainer& container, Cursor& cursor)
{
    const PvArray<PvBinaryData>& arrays = container.arrays();
    const auto arrayAt = [&arrays](std::uint32_t index) -> const PvBinaryData& {
        if (index >= arrays.size())
            pvThrowError(PvResult::InvalidIndex);
        return arrays[index];
    };
    const auto sharedTexelsAt = [&container](std::uint32_t index) -> PvOpenGLRasterRef& {
        if (index >= container.objects().size())
            pvThrowError(PvResult::InvalidIndex);
        PvOpenGLRasterRef* const texels = pvStrictCast<PvOpenGLRasterRef>(container.objects()[index].get());
        if (!texels)
            pvThrowError(PvResult::NotThatKindOfClass);
        return *texels;
    };
    while (!cursor.atEnd()) {
        const auto record = static_cast<PvOpenGLRecord>(cursor.read<std::uint8_t>());
        if (touchesOpenGL(record))
            drawLineRun();
        switch (record) {
        case PvOpenGLRecord::EnableCapability: {
            const auto capability = cursor.read<std::uint8_t>();
            m_isCulling = m_isCulling || capability == static_cast<std::uint8_t>(PvOpenGLCapability::CullFace);
            glEnable(capabilityOf(capability));
            break;
        }
        case PvOpenGLRecord::DisableCapability: glDisable(capabilityOf(cursor.read<std::uint8_t>())); break;
        case PvOpenGLRecord::Color: m_color = cursor.read<std::uint32_t>(); break;
        case PvOpenGLRecord::EnableArray: {
            std::optional<std::uint32_t>& array = arrayOfKind(cursor.read<std::uint8_t>());
            array = cursor.read<std::uint32_t>();
            arrayAt(*array);
            break;
        }
        case PvOpenGLRecord::DisableArray: arrayOfKind(cursor.read<std::uint8_t>()).reset(); break;
        case PvOpenGLRecord::DrawArrays: {
            const auto mode = cursor.read<std::uint8_t>();
            const auto first = cursor.read<std::uint32_t>();
            const auto count = cursor.read<std::uint32_t>();
            drawArrays(container, mode, first, count);
            break;
        }
        case PvOpenGLRecord::DrawElements: {
            const auto mode = cursor.read<std::uint8_t>();
            const auto count = cursor.read<std::uint32_t>();
            const PvBinaryData& indices = arrayAt(cursor.read<std::uint32_t>());
            if (indices.size() != std::size_t{count} * sizeof(std::uint32_t))
                pvThrowError(PvResult::InvalidInput);
            drawElements(container, mode, indices);
            break;
        }
        case PvOpenGLRecord::LinePattern: {
            m_isStateChanged = true;
            const auto kind = cursor.read<std::uint8_t>();
            const auto value = cursor.read<std::uint8_t>();
            if (kind == kPlotStyleLinePattern) {
                m_callback.setLinePattern(value);
                m_hasLinePattern = value != 0;
            } else if (kind == kHighlightLinePattern) {
                m_callback.setHighlight(value != 0);
                m_isHighlighted = value != 0;
            } else
                pvThrowError(PvResult::InvalidInput);
            break;
        }
        case PvOpenGLRecord::FillPattern: {
            m_isStateChanged = true;
            const auto kind = cursor.read<std::uint8_t>();
            const auto value = cursor.read<std::uint8_t>();
            if (kind == kPlotStyleFillPattern)
                m_callback.setFillPattern(value);
            else if (kind == kTransparencyFillPattern)
                m_callback.setTransparency(value);
            else if (kind == kHighlightFillPattern) {
                m_callback.setHighlight(value != 0);
                m_isHighlighted = value != 0;
            } else
                pvThrowError(PvResult::InvalidInput);
            break;
        }
        case PvOpenGLRecord::LineStyle:
            if (cursor.read<std::uint8_t>() != 0) {
                m_callback.setLineStyle({});
            } else {
                const auto end = cursor.read<std::uint8_t>();
                m_callback.setLineStyle({end, cursor.read<std::uint8_t>()});
            }
            break;
        case PvOpenGLRecord::Point: drawPoint(cursor.read<std::array<float, kFloatsPerVertex>>()); break;
        case PvOpenGLRecord::Segment: {
            const auto segment = cursor.read<std::array<float, 2 * kFloatsPerVertex>>();
            if (m_isWide)
                drawWide(GL_LINES, segment);
            else
                addToLineRun(segment);
            break;
        }
        case PvOpenGLRecord::FarPolyline: {
            const auto count = cursor.read<std::uint32_t>();
            if (cursor.remaining() / kFarPointBytes < count)
                pvThrowError(PvResult::InvalidInput);
            m_farPoints.clear();
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto point = cursor.read<std::array<double, 3>>();
                m_farPoints.push_back((PvGePoint3d(point[0], point[1], point[2]) - m_origin) * m_scale);
            }
            drawFarPolyline();
            break;
        }
        case PvOpenGLRecord::Raster: {
            const auto header = cursor.read<PvOpenGLRasterHeader>();
            const auto where = cursor.read<std::uint8_t>();
            const auto index = cursor.read<std::uint32_t>();
            if (where == kRasterTexelsShared) {
                m_callback.drawRaster(header, sharedTexelsAt(index));
                break;
            }
            const PvBinaryData& texels = arrayAt(index);
            if (texels.size() !=
                std::size_t{4} * static_cast<std::uint32_t>(header.width) * static_cast<std::uint32_t>(header.height))
                pvThrowError(PvResult::InvalidInput);
            m_callback.drawRaster(header, texels);
            break;
        }
        case PvOpenGLRecord::EndRaster: m_callback.endRaster(); break;
        case PvOpenGLRecord::Material: {
            m_isStateChanged = true;
            m_hasMaterial = true;
            const PvRxObject* item = nullptr;
            if (cursor.read<std::uint8_t>() != 0) {
                const auto index = cursor.read<std::uint32_t>();
                if (index >= container.objects().size())
                    pvThrowError(PvResult::InvalidIndex);
                item = container.objects()[index].get();
            }
            m_callback.applyMaterial(item);
            break;
        }
        case PvOpenGLRecord::TextFaces: m_isTextFaces = cursor.read<std::uint8_t>() != 0; break;
        case PvOpenGLRecord::MaskFaces: m_isMaskFaces = cursor.read<std::uint8_t>() != 0; break;
        case PvOpenGLRecord::EndOfPolylines: closeSubpixelChain(); break;
        case PvOpenGLRecord::DrawWaitingLines: countLineRunAsDrawn(); break;
        case PvOpenGLRecord::Lineweight:
            if (static_cast<PvOpenGLLineweightKind>(cursor.read<std::uint8_t>()) != PvOpenGLLineweightKind::Pixels)
                pvThrowError(PvResult::InvalidInput);
            m_isWide = m_callback.applyLineweight(cursor.read<std::int16_t>());
            break;
        default:
            // This writer writes no other record, and one that it does not know cannot be skipped.
            pvThrowError(PvResult::InvalidInput);
        }
    }
}

void PvOpenGLMetafileReader::drawPoint(const std::array<float, kFloatsPerVertex>& point)
{
    if (widensPoints())
        return drawWide(GL_POINTS, point);
    sendColor(m_color);
    const bool isInEye = m_pointsOnPixels.isOn();
    const std::span<const float> drawn = isInEye ? m_pointsOnPixels.inEye(point) : std::span<const float>(point);
    if (isInEye) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }
    glBegin(GL_POINTS);
    glVertex3fv(drawn.data());
    glEnd();
    if (isInEye)
        glPopMatrix();
}

void PvOpenGLMetafileReader::setFarGuard(const std::optional<PvViewGuard>& guard)
{
    m_farGuard = guard;
}

void PvOpenGLMetafileReader::setPlacement(const PvGeMatrix3d& streamToEye)
{
    m_streamToEye = streamToEye;
    m_eyeToStream.reset();
    m_subpixelChains.setPlacement(streamToEye);
    m_pixelCulling.setPlacement(streamToEye);
    m_pointsOnPixels.setPlacement(streamToEye);
    m_coveredFaces.setPlacement(streamToEye);
    // A stream recorded at another eye scale than the view's, as the cache keeps one from before a zoom, is scaled by
    // the ratio of the two.
    m_callback.setEyeUnitsPerPointUnit(streamToEye.getCsXAxis().length());
}

const PvGeMatrix3d* PvOpenGLMetafileReader::eyeToStream()
{
    if (!m_eyeToStream)
        m_eyeToStream = m_streamToEye.tryInverse();
    return *m_eyeToStream ? &**m_eyeToStream : nullptr;
}

void PvOpenGLMetafileReader::drawFarPolyline()
{
    if (!m_farGuard || !eyeToStream())
        return drawFarRun(m_farPoints);
    for (PvGePoint3d& point : m_farPoints)
        point.transformBy(m_streamToEye);
    drawFarPointsInEye();
}

/// What the guard keeps of far points lies by the view, where floats place it best in the view's own eye space, however
/// far the stream that holds them lies from there; the lines that wait were placed by the stream's matrix.
void PvOpenGLMetafileReader::drawFarPointsInEye()
{
    drawLineRun();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    m_subpixelChains.setPlacement(PvGeMatrix3d());
    m_pixelCulling.setPlacement(PvGeMatrix3d());
    m_pointsOnPixels.setPlacement(PvGeMatrix3d());
    m_coveredFaces.setPlacement(PvGeMatrix3d());
    m_callback.setEyeUnitsPerPointUnit(1.0);
    // A view that fails to draw a wide line leaves the stream's matrix in force for what it draws next.
    const PvScopeExit restore([&] {
        m_subpixelChains.setPlacement(m_streamToEye);
        m_pixelCulling.setPlacement(m_streamToEye);
        m_pointsOnPixels.setPlacement(m_streamToEye);
        m_coveredFaces.setPlacement(m_streamToEye);
        m_callback.setEyeUnitsPerPointUnit(m_streamToEye.getCsXAxis().length());
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    });
    m_farGuard->forEachRunWithin(m_farPoints, m_farRun, [&](std::span<const PvGePoint3d> run) { drawFarRun(run); });
    drawLineRun();
}

/// A run of a few points joins the run of thin segments, or is outlined segment by segment, and a longer one is a
/// strip, as the writer records polylines.
void PvOpenGLMetafileReader::drawFarRun(std::span<const PvGePoint3d> run)
{
    const auto isNear = [](const PvGePoint3d& point) {
        constexpr double kFarthest = PvOpenGLMetafileWriter::kFarthestCoordinate;
        return std::abs(point.x) <= kFarthest && std::abs(point.y) <= kFarthest && std::abs(point.z) <= kFarthest;
    };
    if (run.size() < 2 || !std::ranges::all_of(run, isNear))
        return;
    if (run.size() == 2 && run[0].isEqualTo(run[1])) {
        drawLineRun();
        return drawPoint({static_cast<float>(run[0].x), static_cast<float>(run[0].y), static_cast<float>(run[0].z)});
    }
    m_farFloats.clear();
    for (const PvGePoint3d& point : run)
        m_farFloats.insert(m_farFloats.end(),
                           {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)});
    if (run.size() <= PvOpenGLMetafileWriter::kLongestBatchedPolyline) {
        if (!m_isWide)
            return addStripToLineRun(m_farFloats, false);
        for (std::size_t i = 0; i + 1 < run.size(); ++i)
            drawWide(GL_LINES, std::span<const float>(m_farFloats).subspan(i * kFloatsPerVertex, 2 * kFloatsPerVertex));
        return;
    }
    if (drawsLinesApart(GL_LINE_STRIP, m_farFloats))
        return;
    drawLineRun();
    sendColor(m_color);
    const std::span<const float> drawn =
        m_subpixelChains.isOn() ? linesReachingEnds(GL_LINE_STRIP, m_farFloats, {}, {}).first : m_farFloats;
    const std::optional<PvGeVector3d> nudge = m_subpixelChains.lineNudge();
    if (nudge) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslated(nudge->x, nudge->y, nudge->z);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, drawn.data());
    const auto draw = [&] { glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(drawn.size() / kFloatsPerVertex)); };
    if (blends(m_color))
        m_callback.drawBlendingOnce(draw);
    else
        draw();
    glDisableClientState(GL_VERTEX_ARRAY);
    if (nudge)
        glPopMatrix();
}

void PvOpenGLMetafileReader::addStripToLineRun(std::span<const float> vertices, bool isClosed)
{
    const std::size_t count = vertices.size() / kFloatsPerVertex;
    if (count < 2)
        return;
    const std::size_t segments = count - 1 + (isClosed ? 1 : 0);
    m_stripSegments.resize(segments * 2 * kFloatsPerVertex);
    float* segment = m_stripSegments.data();
    const auto copyVertex = [&](std::size_t index) {
        segment = std::copy_n(vertices.data() + index * kFloatsPerVertex, kFloatsPerVertex, segment);
    };
    for (std::size_t i = 0; i + 1 < count; ++i) {
        copyVertex(i);
        copyVertex(i + 1);
    }
    if (isClosed) {
        copyVertex(count - 1);
        copyVertex(0);
    }
    addToLineRun(m_stripSegments);
}

void PvOpenGLMetafileReader::addToLineRun(std::span<const float> vertices)
{
    // Segments pair their vertices, so a vertex left over would pair with the next segment's.
    constexpr std::size_t kSegmentFloats = 2 * kFloatsPerVertex;
    const std::size_t wholeSegments = vertices.size() / kSegmentFloats;
    vertices = vertices.first(wholeSegments * kSegmentFloats);
    if (vertices.empty())
        return;
    if (m_runFloatsSinceDrawn + vertices.size() > kDrawnRunFloats)
        drawLineRun();
    else if (m_runVertices.size() + vertices.size() > kDrawnRunFloats)
        sendLineRun();
    if (!m_subpixelChains.isOn())
        return appendToLineRun(vertices, m_color);
    // The segments reach the run as they came, and those that light a chain's pixels right after the chain.
    std::size_t pieceStart = 0;
    for (std::size_t at = 0; at < vertices.size(); at += kSegmentFloats) {
        const float* const segment = vertices.data() + at;
        if (m_subpixelChains.continues(segment, m_color)) {
            m_subpixelChains.extend(segment + kFloatsPerVertex);
            continue;
        }
        if (const std::span<const PvOpenGLSubpixelChains::Segment> lit = m_subpixelChains.close(); !lit.empty()) {
            appendToLineRun(vertices.subspan(pieceStart, at - pieceStart), m_color);
            for (const PvOpenGLSubpixelChains::Segment& dot : lit) {
                appendToLineRun(dot.vertices, dot.color, true);
                noteLighting(dot);
            }
            pieceStart = at;
        }
        m_subpixelChains.begin(segment, segment + kFloatsPerVertex, m_color);
    }
    appendToLineRun(vertices.subspan(pieceStart), m_color);
}

void PvOpenGLMetafileReader::appendToLineRun(std::span<const float> vertices, std::uint32_t color, bool lightsChain)
{
    if (vertices.empty())
        return;
    if (blends(color)) {
        m_runBlends = true;
        return appendBlendingSegments(vertices, color, lightsChain);
    }
    endBlendingChain();
    appendSegments(vertices, color);
}

bool PvOpenGLMetafileReader::blends(std::uint32_t color)
{
    if ((color >> 24) == kOpaqueAlpha)
        return false;
    if (!m_isBlending)
        m_isBlending = glIsEnabled(GL_BLEND) == GL_TRUE;
    return *m_isBlending;
}

/// A chain of one segment waits in the run with the lines before it; one of more is drawn alone once it ends, after
/// them, and what the chains of subpixels light for it is drawn with it.
void PvOpenGLMetafileReader::appendBlendingSegments(std::span<const float> vertices, std::uint32_t color,
                                                    bool lightsChain)
{
    constexpr std::size_t kSegmentFloats = 2 * kFloatsPerVertex;
    if (lightsChain && m_blendingChain && m_blendingChain->color == color) {
        // OpenGL may light some of those pixels for the chain's own segments too.
        m_blendingChain->segments += vertices.size() / kSegmentFloats;
        return appendSegments(vertices, color);
    }
    const auto continuesChain = [&](const float* start) {
        return m_blendingChain && m_blendingChain->color == color &&
               std::equal(start, start + kFloatsPerVertex, m_blendingChain->last.begin());
    };
    std::size_t at = 0;
    while (at + kSegmentFloats <= vertices.size()) {
        if (!continuesChain(vertices.data() + at)) {
            endBlendingChain();
            m_blendingChain =
                BlendingChain{.firstFloat = m_runVertices.size(), .color = color, .last = {}, .segments = 0};
        }
        std::size_t end = at;
        do {
            std::copy_n(vertices.data() + end + kFloatsPerVertex, kFloatsPerVertex, m_blendingChain->last.begin());
            ++m_blendingChain->segments;
            end += kSegmentFloats;
        } while (end + kSegmentFloats <= vertices.size() && continuesChain(vertices.data() + end));
        appendSegments(vertices.subspan(at, end - at), color);
        at = end;
    }
}

void PvOpenGLMetafileReader::endBlendingChain()
{
    if (m_blendingChain && m_blendingChain->segments > 1)
        sendLineRun();
    m_blendingChain.reset();
}

void PvOpenGLMetafileReader::appendSegments(std::span<const float> vertices, std::uint32_t color)
{
    if (m_runVertices.empty())
        m_runColor = color;
    m_runFloatsSinceDrawn += vertices.size();
    m_isRunOneColor = m_isRunOneColor && m_runColor == color;
    m_runVertices.insert(m_runVertices.end(), vertices.begin(), vertices.end());
    m_subpixelChains.placeOnSubpixels(std::span(m_runVertices).last(vertices.size()));
    const std::array<std::uint8_t, kBytesPerColor> bytes = {
        static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8), static_cast<std::uint8_t>(color >> 16),
        static_cast<std::uint8_t>(color >> 24)};
    const std::size_t firstColor = m_runColors.size();
    m_runColors.resize(firstColor + vertices.size() / kFloatsPerVertex * kBytesPerColor);
    for (auto at = m_runColors.begin() + static_cast<std::ptrdiff_t>(firstColor); at != m_runColors.end();)
        at = std::copy(bytes.begin(), bytes.end(), at);
}

void PvOpenGLMetafileReader::closeSubpixelChain()
{
    for (const PvOpenGLSubpixelChains::Segment& dot : m_subpixelChains.close()) {
        appendToLineRun(dot.vertices, dot.color, true);
        noteLighting(dot);
    }
    endBlendingChain();
}

void PvOpenGLMetafileReader::noteLighting(const PvOpenGLSubpixelChains::Segment& segment)
{
    // The faces that came last, the one whose edges these are among them.
    constexpr std::size_t kFacesLookedAt = 4;
    const std::size_t count = m_waitingFaces.size();
    for (std::size_t face = count - std::min(count, kFacesLookedAt); face < count; ++face) {
        WaitingFace& waiting = m_waitingFaces[face];
        if (waiting.cover && !waiting.isCovered && m_coveredFaces.covers(segment.vertices.data(), *waiting.cover))
            waiting.isCovered = true;
    }
}

void PvOpenGLMetafileReader::drawLineRun()
{
    closeSubpixelChain();
    sendLineRun();
    m_runFloatsSinceDrawn = 0;
    m_runFloatsSinceDrawnBeforeStream = 0;
}

/// OpenGL draws the run with what follows, in the order the lines were recorded, as it would have drawn it here. What
/// the stream queued so far stays queued should it fail.
void PvOpenGLMetafileReader::countLineRunAsDrawn()
{
    closeSubpixelChain();
    m_runFloatsSinceDrawn = 0;
    m_runFloatsSinceDrawnBeforeStream = 0;
    m_runFloatsBeforeStream = m_runVertices.size();
}

/// Thin segments of one or many colours reach OpenGL as one draw, in the order they were recorded, after the faces that
/// wait in the run and that no lines after them cover. Where depth is tested and written, the faces are opaque and no
/// line before one blends, each pixel keeps the nearest fragment drawn on it, whatever the order: faces lie behind
/// their own edges by OpenGL's offset, and only a line that lies exactly at a face's offset depth could tell the orders
/// apart.
void PvOpenGLMetafileReader::sendLineRun()
{
    // OpenGL's state may change once the run is drawn.
    m_faceState.reset();
    m_isBlending.reset();
    const std::optional<BlendingChain> chain = std::exchange(m_blendingChain, std::nullopt);
    m_runBlends = false;
    if (m_runVertices.empty() && m_waitingFaces.empty())
        return;
    sendWaitingFaces();
    if (chain && chain->segments > 1) {
        sendLines(0, chain->firstFloat);
        sendColor(chain->color);
        m_callback.drawBlendingOnce([&] { sendLines(chain->firstFloat, m_runVertices.size(), chain->color); });
    } else {
        sendLines(0, m_runVertices.size());
    }
    m_floatsSinceFence += m_runVertices.size() + m_faceFloats.size();
    m_waitingFaces.clear();
    m_faceFloats.clear();
    m_runFloatsBeforeStream = 0;
    m_runVertices.clear();
    m_runColors.clear();
    m_isRunOneColor = true;
    boundRunsInFlight();
}

/// The faces that lines do not cover are moved together, so that those of one colour go in one draw.
void PvOpenGLMetafileReader::sendWaitingFaces()
{
    if (m_waitingFaces.empty())
        return;
    std::size_t kept = 0;
    std::size_t batchStart = 0;
    std::optional<std::uint32_t> batchColor;
    const auto sendBatch = [&] {
        if (!batchColor || kept == batchStart)
            return;
        sendColor(*batchColor);
        m_callback.beginHidingFaces();
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, m_faceFloats.data() + batchStart);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>((kept - batchStart) / kFloatsPerVertex));
        ++m_waitingFaceDraws;
        glDisableClientState(GL_VERTEX_ARRAY);
        m_callback.endHidingFaces();
        batchStart = kept;
    };
    float* const floats = m_faceFloats.data();
    for (std::size_t face = 0; face < m_waitingFaces.size(); ++face) {
        const WaitingFace& waiting = m_waitingFaces[face];
        if (waiting.isCovered) {
            ++m_coveredFaceCount;
            continue;
        }
        if (batchColor != waiting.color) {
            sendBatch();
            batchColor = waiting.color;
        }
        const std::size_t end =
            face + 1 < m_waitingFaces.size() ? m_waitingFaces[face + 1].firstFloat : m_faceFloats.size();
        if (kept != waiting.firstFloat)
            std::copy(floats + waiting.firstFloat, floats + end, floats + kept);
        kept += end - waiting.firstFloat;
    }
    sendBatch();
}

void PvOpenGLMetafileReader::sendLines(std::size_t from, std::size_t to, std::optional<std::uint32_t> color)
{
    if (to <= from)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m_runVertices.data());
    if (!color && m_isRunOneColor)
        color = m_runColor;
    if (color) {
        sendColor(*color);
    } else {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(kBytesPerColor, GL_UNSIGNED_BYTE, 0, m_runColors.data());
    }
    // A segment that starts exactly on the middle of a pixel lights that pixel in OpenGL or not by which way it leaves
    // it. Moved a little across and down, it lights it whichever way it runs, and steps from it as the other
    // devices step.
    const std::optional<PvGeVector3d> nudge = m_subpixelChains.lineNudge();
    if (nudge) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslated(nudge->x, nudge->y, nudge->z);
    }
    glDrawArrays(GL_LINES, static_cast<GLint>(from / kFloatsPerVertex),
                 static_cast<GLsizei>((to - from) / kFloatsPerVertex));
    ++m_lineRunDraws;
    if (nudge)
        glPopMatrix();
    glDisableClientState(GL_VERTEX_ARRAY);
    if (!color) {
        // The colour array leaves OpenGL's current colour undefined.
        glDisableClientState(GL_COLOR_ARRAY);
        m_sentColor.reset();
    }
}

bool PvOpenGLMetafileReader::waitsInLineRun(std::span<const float> vertices, std::span<const std::uint32_t> indices)
{
    if (!m_mayFacesWait || !m_coveredFaces.isOn() || m_isTextFaces || m_isMaskFaces || m_runBlends ||
        (m_normalArray && m_callback.isShaded()))
        return false;
    const std::uint32_t color = m_callback.faceColor(m_color);
    if (color == m_color || (color >> 24) != kOpaqueAlpha)
        return false;
    if (!m_faceState) {
        // A nearer fragment takes a pixel from a face where depth is tested and written, and a thin line lights each
        // pixel that it lights whole. An opaque face replaces what it covers where OpenGL blends too, and the lines
        // that blend keep the faces after them from waiting.
        GLboolean writesDepth = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writesDepth);
        GLint depthTest = GL_NEVER;
        glGetIntegerv(GL_DEPTH_FUNC, &depthTest);
        GLfloat offsetFactor = 0;
        if (glIsEnabled(GL_POLYGON_OFFSET_FILL))
            glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offsetFactor);
        const bool keepsNearest =
            glIsEnabled(GL_DEPTH_TEST) && writesDepth == GL_TRUE && (depthTest == GL_LEQUAL || depthTest == GL_LESS);
        m_faceState = FaceState{.letsFacesWait = keepsNearest && !glIsEnabled(GL_TEXTURE_2D) &&
                                                 !glIsEnabled(GL_LINE_STIPPLE) && !glIsEnabled(GL_LINE_SMOOTH),
                                .offsetFactor = std::max(0.0, double{offsetFactor})};
    }
    if (!m_faceState->letsFacesWait)
        return false;
    const std::size_t floats =
        (indices.empty() ? vertices.size() / kFloatsPerVertex : indices.size()) * kFloatsPerVertex;
    if (m_faceFloats.size() + floats > kDrawnRunFloats)
        drawLineRun();
    // Drawn here, the face would have drawn the lines before it.
    countLineRunAsDrawn();
    const std::size_t first = m_faceFloats.size();
    if (indices.empty()) {
        m_faceFloats.insert(m_faceFloats.end(), vertices.begin(), vertices.end());
    } else {
        for (const std::uint32_t index : indices) {
            const float* const vertex = vertices.data() + std::size_t{index} * kFloatsPerVertex;
            m_faceFloats.insert(m_faceFloats.end(), vertex, vertex + kFloatsPerVertex);
        }
    }
    m_waitingFaces.push_back({.firstFloat = first,
                              .color = color,
                              .cover = m_coveredFaces.coverOf(vertices, indices, m_faceState->offsetFactor),
                              .isCovered = false});
    return true;
}

/// A renderer that rasterizes in threads of its own takes lines faster than it draws them, and keeps all that wait:
/// the memory of a large drawing's frame would grow with its lines. So every full run's worth of lines is sent on at
/// once, and the oldest of more than a few such batches that are not drawn yet is waited for. A batch of fewer lines
/// is not: each send costs the renderer a pass over the whole frame. Without sync objects nothing is bounded.
void PvOpenGLMetafileReader::boundRunsInFlight()
{
    if (m_floatsSinceFence < kDrawnRunFloats)
        return;
    m_floatsSinceFence = 0;
    const GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!fence)
        return;
    glFlush();
    if (m_runsInFlight.size() == kRunsInFlight) {
        glClientWaitSync(m_runsInFlight.front(), 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(m_runsInFlight.front());
        m_runsInFlight.pop_front();
    }
    m_runsInFlight.push_back(fence);
}

void PvOpenGLMetafileReader::endFrame()
{
    finish();
    for (const GLsync fence : m_runsInFlight)
        glDeleteSync(fence);
    m_runsInFlight.clear();
}

std::optional<std::uint32_t>& PvOpenGLMetafileReader::arrayOfKind(std::uint8_t kind)
{
    switch (static_cast<PvOpenGLArrayKind>(kind)) {
    case PvOpenGLArrayKind::Vertices: return m_vertexArray;
    case PvOpenGLArrayKind::Normals: return m_normalArray;
    case PvOpenGLArrayKind::Colors: return m_colorArray;
    case PvOpenGLArrayKind::TextureCoordinates: return m_textureCoordinateArray;
    }
    pvThrowError(PvResult::InvalidInput);
}

void PvOpenGLMetafileReader::resetState()
{
    // What wide lines are outlined with touches nothing in OpenGL.
    m_isWide = m_callback.applyLineweight(0);
    m_callback.setLineStyle({});
    // A stream that failed midway may have left its faces culled.
    if (std::exchange(m_isCulling, false))
        glDisable(GL_CULL_FACE);
    m_isTextFaces = false;
    m_isMaskFaces = false;
    if (!std::exchange(m_isStateChanged, false))
        return;
    drawLineRun();
    m_callback.setLinePattern(0);
    m_hasLinePattern = false;
    m_isHighlighted = false;
    m_callback.setFillPattern(0);
    m_callback.setTransparency(0);
    m_callback.setHighlight(false);
    if (std::exchange(m_hasMaterial, false))
        m_callback.applyMaterial(nullptr);
}

void PvOpenGLMetafileReader::drawArrays(const PvOpenGLFlatMetafileContainer& container, std::uint8_t mode,
                                        std::uint32_t first, std::uint32_t count)
{
    if (!m_vertexArray)
        return;
    const std::span<const float> all = floatsOf(container.arrays()[*m_vertexArray]);
    if ((std::uint64_t{first} + count) * kFloatsPerVertex > all.size())
        pvThrowError(PvResult::InvalidInput);
    const std::span<const float> vertices = all.subspan(first * kFloatsPerVertex, count * kFloatsPerVertex);
    if (drawsLinesApart(mode, vertices))
        return;
    drawWithArrays(container, mode, first, count, {});
}

bool PvOpenGLMetafileReader::drawsLinesApart(std::uint8_t mode, std::span<const float> vertices)
{
    if ((m_isWide && isLineMode(mode)) || (mode == GL_POINTS && widensPoints())) {
        drawWide(mode, vertices);
        return true;
    }
    if (mode == GL_LINES && !m_colorArray) {
        addToLineRun(vertices);
        return true;
    }
    // A pattern runs on along a strip, and starts again at each segment of GL_LINES.
    if ((mode == GL_LINE_STRIP || mode == GL_LINE_LOOP) && !m_colorArray && !m_hasLinePattern && !m_isHighlighted) {
        addStripToLineRun(vertices, mode == GL_LINE_LOOP);
        return true;
    }
    return false;
}

/// Faces, and lines through a shell's vertices: those go where lines drawn from their own vertices go, to the run of
/// thin lines or to the outlines of wide ones, with the vertices that their indices pick.
void PvOpenGLMetafileReader::drawElements(const PvOpenGLFlatMetafileContainer& container, std::uint8_t mode,
                                          const PvBinaryData& indexBytes)
{
    if (mode != GL_TRIANGLES && !isLineMode(mode))
        pvThrowError(PvResult::InvalidInput);
    if (!m_vertexArray || indexBytes.empty())
        return;
    const std::span<const std::uint32_t> indices(reinterpret_cast<const std::uint32_t*>(indexBytes.data()),
                                                 indexBytes.size() / sizeof(std::uint32_t));
    const std::span<const float> all = floatsOf(container.arrays()[*m_vertexArray]);
    const std::uint64_t vertexCount = all.size() / kFloatsPerVertex;
    if (std::ranges::any_of(indices, [&](std::uint32_t index) { return index >= vertexCount; }))
        pvThrowError(PvResult::InvalidInput);
    if (isLineMode(mode)) {
        m_pickedVertices.resize(indices.size() * kFloatsPerVertex);
        float* picked = m_pickedVertices.data();
        for (const std::uint32_t index : indices)
            picked = std::copy_n(all.data() + std::size_t{index} * kFloatsPerVertex, kFloatsPerVertex, picked);
        if (drawsLinesApart(mode, m_pickedVertices))
            return;
    }
    drawWithArrays(container, mode, 0, static_cast<std::uint32_t>(vertexCount), indices);
}

/// An opaque colour blends into what lies below it as it would draw without blending, as OpenGL's factors of the
/// source's alpha make it: a fragment of it on a pixel that one of it lit already changes nothing there. A texture
/// would colour the fragment by where it falls.
bool PvOpenGLMetafileReader::lightsAlikeAgain() const
{
    return ((m_color >> 24) == kOpaqueAlpha || !glIsEnabled(GL_BLEND)) && !glIsEnabled(GL_TEXTURE_2D);
}

void PvOpenGLMetafileReader::drawWithArrays(const PvOpenGLFlatMetafileContainer& container, std::uint8_t mode,
                                            std::uint32_t first, std::uint32_t count,
                                            std::span<const std::uint32_t> indices)
{
    const std::span<const float> vertices =
        floatsOf(container.arrays()[*m_vertexArray]).subspan(first * kFloatsPerVertex, count * kFloatsPerVertex);
    // Without the triangles that would change no pixel. A draw left with none is not made, and the thin lines before
    // it count as drawn, as it would have drawn them: they wait on in their run, so that a grid of faces each smaller
    // than a pixel, as a block inserted thousands of times shows, costs a draw of lines only where a face is drawn.
    if (mode == GL_TRIANGLES) {
        if (const auto covering = m_pixelCulling.trianglesCoveringPixels(vertices, indices)) {
            if (covering->empty()) {
                countLineRunAsDrawn();
                return;
            }
            indices = *covering;
        }
        if (waitsInLineRun(vertices, indices))
            return;
    }
    drawLineRun();
    const bool isFaces = !isLineMode(mode) && mode != GL_POINTS;
    const bool hides = isFaces && !m_isTextFaces && m_callback.faceColor(m_color) != m_color;
    sendColor(hides ? m_callback.faceColor(m_color) : m_color);
    std::optional<std::span<const float>> normals;
    if (m_normalArray) {
        normals = floatsOf(container.arrays()[*m_normalArray]);
        if (normals->size() < (std::size_t{first} + count) * kFloatsPerVertex)
            pvThrowError(PvResult::InvalidInput);
    }
    // Faces without normals, those of images among them, are not lit.
    const bool lights = isFaces && normals && m_callback.isShaded();
    if (lights) {
        glEnable(GL_LIGHTING);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, normals->data() + first * kFloatsPerVertex);
    }
    // Corners of their own colours keep them, but for faces that hide in the hidden-line mode.
    const bool colorsCorners = m_colorArray && !hides;
    std::span<const std::uint8_t> colors;
    if (colorsCorners) {
        const PvBinaryData& all = container.arrays()[*m_colorArray];
        if (all.size() < (std::size_t{first} + count) * kBytesPerColor)
            pvThrowError(PvResult::InvalidInput);
        colors = std::span(all.data() + std::size_t{first} * kBytesPerColor, std::size_t{count} * kBytesPerColor);
    }
    std::span<const float> drawn = vertices;
    if (isLineMode(mode) && mode != GL_LINE_LOOP && m_subpixelChains.isOn()) {
        std::tie(drawn, colors) = linesReachingEnds(mode, vertices, colors, indices);
        indices = {};
        count = static_cast<std::uint32_t>(drawn.size() / kFloatsPerVertex);
    }
    // Without the points that would change no pixel.
    if (mode == GL_POINTS && !colorsCorners && lightsAlikeAgain()) {
        if (const auto lighting = m_pixelCulling.pointsLightingPixels(vertices, glIsEnabled(GL_DEPTH_TEST))) {
            drawn = *lighting;
            count = static_cast<std::uint32_t>(drawn.size() / kFloatsPerVertex);
        }
    }
    // Points go where the other devices light them, in the eye space.
    const bool isInEye = mode == GL_POINTS && m_pointsOnPixels.isOn();
    if (isInEye)
        drawn = m_pointsOnPixels.inEye(drawn);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, drawn.data());
    if (colorsCorners) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(kBytesPerColor, GL_UNSIGNED_BYTE, 0, colors.data());
    }
    // Texture coordinates matter only where a material has bound a texture, in the lit modes.
    const bool maps = lights && m_textureCoordinateArray && m_callback.beginTexturedFaces();
    if (maps) {
        const std::span<const float> uv = floatsOf(container.arrays()[*m_textureCoordinateArray]);
        if (uv.size() < (std::size_t{first} + count) * 2)
            pvThrowError(PvResult::InvalidInput);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, uv.data() + std::size_t{first} * 2);
    }
    // Lines move as the run of thin lines moves them, whose pixels they light.
    const std::optional<PvGeVector3d> nudge =
        isLineMode(mode) ? m_subpixelChains.lineNudge() : std::optional<PvGeVector3d>();
    if (nudge || isInEye) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        if (nudge)
            glTranslated(nudge->x, nudge->y, nudge->z);
        else
            glLoadIdentity();
    }
    const auto draw = [&] {
        if (indices.empty())
            glDrawArrays(mode, 0, static_cast<GLsizei>(count));
        else
            glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    };
    // Faces hide in the hidden-line mode, those already in the colour in which they hide among them.
    const bool isHiding = isFaces && !m_isTextFaces && m_callback.hidesWithFaces();
    if (isHiding)
        m_callback.beginHidingFaces();
    if (isFaces && m_isMaskFaces && m_callback.beginMaskColor()) {
        draw();
        m_callback.beginMaskDepth();
        draw();
        m_callback.endMask();
    } else if (isLineMode(mode) && mode != GL_LINES && blends(m_color)) {
        // A strip is one primitive; the segments of GL_LINES are each their own.
        m_callback.drawBlendingOnce(draw);
    } else {
        draw();
    }
    if (isHiding)
        m_callback.endHidingFaces();
    if (nudge || isInEye)
        glPopMatrix();
    if (maps) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        m_callback.endTexturedFaces();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    if (colorsCorners) {
        // The colour array leaves OpenGL's current colour undefined.
        glDisableClientState(GL_COLOR_ARRAY);
        m_sentColor.reset();
    }
    if (lights) {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisable(GL_LIGHTING);
    }
}

std::pair<std::span<const float>, std::span<const std::uint8_t>>
PvOpenGLMetafileReader::linesReachingEnds(std::uint8_t mode, std::span<const float> vertices,
                                          std::span<const std::uint8_t> colors, std::span<const std::uint32_t> indices)
{
    m_endedVertices.clear();
    m_endedColors.clear();
    const auto add = [&](const float* point, const std::uint8_t* color) {
        m_endedVertices.insert(m_endedVertices.end(), point, point + kFloatsPerVertex);
        if (!colors.empty())
            m_endedColors.insert(m_endedColors.end(), color, color + kBytesPerColor);
    };
    const auto take = [&](std::size_t vertex) {
        add(vertices.data() + vertex * kFloatsPerVertex,
            colors.empty() ? nullptr : colors.data() + vertex * kBytesPerColor);
    };
    if (indices.empty()) {
        for (std::size_t vertex = 0; vertex < vertices.size() / kFloatsPerVertex; ++vertex)
            take(vertex);
    } else {
        for (const std::uint32_t index : indices)
            take(index);
    }
    const auto vertexAt = [&](std::size_t vertex) { return m_endedVertices.data() + vertex * kFloatsPerVertex; };
    const std::size_t count = m_endedVertices.size() / kFloatsPerVertex;
    if (mode == GL_LINES) {
        // A pattern starts again at each segment: each end moves along its own.
        for (std::size_t segment = 0; segment + 1 < count; segment += 2) {
            m_subpixelChains.reachPastPixel(vertexAt(segment), vertexAt(segment + 1));
            m_subpixelChains.reachPastPixel(vertexAt(segment + 1), vertexAt(segment));
        }
        return {m_endedVertices, m_endedColors};
    }
    if (count < 2)
        return {m_endedVertices, m_endedColors};
    // A strip starts from the middle of its first pixel and ends past the edge of its last, from its middle, so that it
    // leaves both, wherever in them its ends lie. What is added takes the colour of the end that it joins.
    using Color = std::array<std::uint8_t, kBytesPerColor>;
    const auto colorOf = [&](std::size_t vertex) {
        Color color{};
        if (!m_endedColors.empty())
            std::copy_n(m_endedColors.data() + vertex * kBytesPerColor, kBytesPerColor, color.begin());
        return color;
    };
    if (const std::optional<std::array<float, 3>> last = m_subpixelChains.middleOfPixelAt(vertexAt(count - 1))) {
        const Color color = colorOf(count - 1);
        add(last->data(), color.data());
        add(last->data(), color.data());
        m_subpixelChains.reachPastPixel(vertexAt(count - 2), vertexAt(count + 1));
    }
    if (const std::optional<std::array<float, 3>> first = m_subpixelChains.middleOfPixelAt(vertexAt(0))) {
        const Color color = colorOf(0);
        m_endedVertices.insert(m_endedVertices.begin(), first->begin(), first->end());
        if (!m_endedColors.empty())
            m_endedColors.insert(m_endedColors.begin(), color.begin(), color.end());
    }
    return {m_endedVertices, m_endedColors};
}

void PvOpenGLMetafileReader::drawWide(std::uint8_t mode, std::span<const float> vertices)
{
    // Thin lines before it stay below it.
    drawLineRun();
    sendColor(m_color);
    m_widePoints.clear();
    for (std::size_t i = 0; i + kFloatsPerVertex <= vertices.size(); i += kFloatsPerVertex)
        m_widePoints.emplace_back(vertices[i], vertices[i + 1], vertices[i + 2]);
    if (mode == GL_POINTS) {
        for (const PvGePoint3d& point : m_widePoints)
            m_callback.drawWidePoint(point);
    } else if (mode == GL_LINES) {
        for (std::size_t i = 0; i + 1 < m_widePoints.size(); i += 2)
            m_callback.drawWidePolyline(std::span(m_widePoints).subspan(i, 2));
    } else {
        if (mode == GL_LINE_LOOP && !m_widePoints.empty())
            m_widePoints.push_back(m_widePoints.front());
        m_callback.drawWidePolyline(m_widePoints);
    }
}
