#include "kernel/gi/conveyor/PvGiMetafiler.h"

#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <array>
#include <cmath>
#include <new>

PV_DEFINE_CLASS(PvGiMetafiler);

void PvGiMetafiler::setMetafile(PvSmartPtr<PvGiGeometryMetafile> metafile)
{
    if (m_metafile)
        flush(false);
    m_tail = nullptr;
    m_metafile = std::move(metafile);
    m_pendingTraits = nullptr;
    m_pendingByBlockTraits = nullptr;
    if (m_metafile) {
        m_traitsRecorder.reset();
        m_byBlockRecorder.reset();
    }
}

void PvGiMetafiler::takeContextTraits()
{
    m_byBlockRecorder.setEnabled(false);
    if (PvGiConveyorContext* context = drawContext())
        setTraits(context->effectiveTraits());
}

void PvGiMetafiler::takeContextTraits(const PvGiSubEntityTraitsData* byBlockTraits)
{
    if (PvGiConveyorContext* context = drawContext())
        setTraits(context->effectiveTraits(), byBlockTraits);
}

bool PvGiMetafiler::setTraits(const PvGiSubEntityTraitsData& traits, const PvGiSubEntityTraitsData* byBlockTraits)
{
    // Hatch strokes under traits that change nothing stay one run. The test remembers nothing, so that what it finds
    // is recorded when geometry follows.
    const PvGiSubEntityTraits* traitsInterface = drawContext() ? &drawContext()->subEntityTraits() : nullptr;
    const bool keepsPolylines = traits.drawFlags.has(PvGiDrawFlag::HatchStrokes) && m_traitsRecorder.hasRecorded() &&
                                m_traitsRecorder.changesToRecord(traits, traitsInterface) == 0;
    flushParts(keepsPolylines ? kFlushShells : kFlushPolylines | kFlushShells);
    if (!m_metafile)
        return false;
    m_pendingTraits = &traits;
    m_pendingByBlockTraits = byBlockTraits;
    return true;
}

void PvGiMetafiler::flush(bool force)
{
    if (force || !m_polylines.empty() || !m_shells.empty())
        flushAll();
}

void PvGiMetafiler::addRecord(std::unique_ptr<PvGiGeometryMetafile::Record> record)
{
    m_tail = m_metafile->append(m_tail, std::move(record));
}

void PvGiMetafiler::flushParts(unsigned parts)
{
    if ((parts & kFlushTraits) && m_pendingTraits) {
        if (m_metafile) {
            const PvGiSubEntityTraits* traitsInterface = drawContext() ? &drawContext()->subEntityTraits() : nullptr;
            m_traitsRecorder.record(*this, *m_pendingTraits, traitsInterface);
            static const PvGiSubEntityTraitsData kNoneGiven;
            m_byBlockRecorder.record(*this, m_pendingByBlockTraits ? *m_pendingByBlockTraits : kNoneGiven, nullptr);
        }
        m_pendingTraits = nullptr;
        m_pendingByBlockTraits = nullptr;
    }
    // Made or not, a record ends its run; the buffers keep their memory for the next.
    if ((parts & kFlushPolylines) && !m_polylines.empty()) {
        const PvScopeExit endRun([this] { m_polylines.clear(); });
        addRecord(RecPolylineArray::make(m_polylines));
    }
    if ((parts & kFlushShells) && !m_shells.empty()) {
        const PvScopeExit endRun([this] { m_shells.clear(); });
        addRecord(std::make_unique<RecShellArray>(m_shells, m_extentsMode, drawContext()));
    }
}

void PvGiMetafiler::takeAttributes(const PvGiEdgeAttributes* edges, const PvGiFaceAttributes* faces,
                                   const PvGiVertexAttributes* vertices)
{
    const std::uint32_t forced = PvGiTraitsRecorderForSubEntityTraits::computeForcedBits(edges, faces, vertices);
    if (forced == 0)
        return;
    m_traitsRecorder.setForcedBits(0);
    m_byBlockRecorder.setEnabled(true);
    // The owner answers by handing its traits to setTraits, and disables the by-block recorder if it has none.
    if (PvGiConveyorContext* context = drawContext())
        context->onTraitsModified();
    const bool tookByBlockTraits = m_byBlockRecorder.isEnabled();
    flushParts(kFlushTraits);
    m_byBlockRecorder.setEnabled(false);
    if (tookByBlockTraits)
        m_traitsRecorder.setForcedBits(forced);
}

void PvGiMetafiler::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                 const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    if (points.empty())
        return;
    flushParts(kFlushTraits | kFlushShells);
    if (!m_polylines.takes(normal, extrusion, baseMarker))
        flushParts(kFlushPolylines);
    try {
        m_polylines.add(points, normal, extrusion, baseMarker);
    } catch (const std::bad_alloc&) {
        // A run half grown would play vertices that were never recorded.
        m_polylines.clear();
        pvThrowError(PvResult::OutOfMemory);
    }
}

void PvGiMetafiler::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                const PvGeVector3d* extrusion)
{
    if (points.empty())
        return;
    flushAll();
    addRecord(RecPolygon::make(points, normal, extrusion));
}

void PvGiMetafiler::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                               const PvGeVector3d* extrusion)
{
    flushAll();
    addRecord(std::make_unique<RecCircle>(center, radius, normal, extrusion));
}

void PvGiMetafiler::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                               const PvGeVector3d* extrusion)
{
    flushAll();
    addRecord(std::make_unique<RecCircle3pt>(first, second, third, extrusion));
}

void PvGiMetafiler::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                    const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                    const PvGeVector3d* extrusion)
{
    flushAll();
    addRecord(std::make_unique<RecCircularArc>(center, radius, normal, startVector, sweepAngle, type, extrusion));
}

void PvGiMetafiler::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                    PvGiArcType type, const PvGeVector3d* extrusion)
{
    flushAll();
    addRecord(std::make_unique<RecCircularArc3pt>(start, through, end, type, extrusion));
}

void PvGiMetafiler::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                                 const PvGeVector3d* extrusion)
{
    flushAll();
    addRecord(std::make_unique<RecEllipArc>(arc, endPoints, type, extrusion));
}

std::optional<PvGiSamplingWindow> PvGiMetafiler::samplingWindowOf(const PvGeEllipArc3d& arc, double, double,
                                                                  double) const
{
    return m_windowOfView ? m_windowOfView->forArc(arc) : std::nullopt;
}

void PvGiMetafiler::meshProc(const PvGiMesh& mesh)
{
    takeAttributes(mesh.edgeData, mesh.faceData, mesh.vertexData);
    flushAll();
    addRecord(std::make_unique<RecMesh>(mesh));
}

void PvGiMetafiler::shellProc(const PvGiShell& shell)
{
    takeAttributes(shell.edgeData, shell.faceData, shell.vertexData);
    recordShell(shell, {});
}

void PvGiMetafiler::ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds)
{
    takeAttributes(nullptr, outline.faceData, nullptr);
    recordShell(outline, vertexKinds);
}

void PvGiMetafiler::glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles)
{
    if (triangles.faces.empty())
        return shellProc(outline);
    takeAttributes(outline.edgeData, outline.faceData, outline.vertexData);
    recordShell(outline, {}, &triangles);
}

void PvGiMetafiler::recordShell(const PvGiShell& shell, std::span<const std::uint8_t> vertexKinds,
                                const PvGiGlyphTriangles* triangles)
{
    flushParts(kFlushTraits | kFlushPolylines);
    try {
        if (triangles ? m_shells.add(shell, *triangles) : m_shells.add(shell, vertexKinds))
            return;
    } catch (const std::bad_alloc&) {
        m_shells.clear();
        pvThrowError(PvResult::OutOfMemory);
    }
    flushParts(kFlushShells);
    addRecord(std::make_unique<RecShell>(shell));
}

void PvGiMetafiler::rasterImageProc(const PvGiPlacedImage& image)
{
    flushAll();
    PvGiPlacedImage stored = image;
    // Two points are opposite corners, none the whole image: either way the record keeps four corners.
    std::array<PvGePoint2d, 4> corners;
    if (image.boundary.empty() && image.image) {
        const double w = image.image->widthInPixels(), h = image.image->heightInPixels();
        corners = {PvGePoint2d(-0.5, -0.5), PvGePoint2d(-0.5, h - 0.5), PvGePoint2d(w - 0.5, h - 0.5),
                   PvGePoint2d(w - 0.5, -0.5)};
        stored.boundary = corners;
    } else if (image.boundary.size() == 2) {
        const PvGePoint2d p0 = image.boundary[0], p1 = image.boundary[1];
        corners = {p0, PvGePoint2d(p0.x, p1.y), p1, PvGePoint2d(p1.x, p0.y)};
        stored.boundary = corners;
    }
    const PvSmartPtr<PvGiRasterImage> adjusted = image.image ? adjustedImage(image) : nullptr;
    if (adjusted) {
        stored.image = adjusted.get();
        stored.brightness = PvGiPlacedImage::kNeutral;
        stored.contrast = PvGiPlacedImage::kNeutral;
        stored.fade = 0.0;
    }
    addRecord(std::make_unique<RecRasterImage>(stored));
}

/// The image with its brightness, contrast and fade applied, in its own layout; null when they change nothing, when
/// the image has two colours (whose devices colour them), or when no conversion module can apply them: the record
/// then keeps them for its playback.
PvSmartPtr<PvGiRasterImage> PvGiMetafiler::adjustedImage(const PvGiPlacedImage& placed) const
{
    constexpr double kIgnored = 1e-10;
    const bool isNeutral = std::abs(placed.brightness - PvGiPlacedImage::kNeutral) <= kIgnored &&
                           std::abs(placed.contrast - PvGiPlacedImage::kNeutral) <= kIgnored &&
                           std::abs(placed.fade) <= kIgnored;
    const PvGiRasterImage& image = *placed.image;
    constexpr std::uint32_t kTwoColors = 1;
    if (isNeutral || image.bitsPerPixel() == kTwoColors)
        return nullptr;
    pvDynamicLinker().loadModule(u"RasterProcessor");
    if (!pvQuery<PvRasterConvertPE>(&image))
        return nullptr;
    PvGiRasterImageDesc layout(image.widthInPixels(), image.heightInPixels(), image.bitsPerPixel(), image.resolution());
    layout.setPixelLayout(image.pixelLayout());
    layout.setScanLineAlignment(image.scanLineAlignment());
    // Fade blends towards the background of the picture being drawn.
    const PvColorRef background = drawContext() ? drawContext()->context().paletteBackground() : 0;
    return image.convertedCopy({.adjust = true,
                                .brightness = placed.brightness,
                                .contrast = placed.contrast,
                                .fade = placed.fade,
                                .backgroundColor = background},
                               layout);
}

void PvGiMetafiler::metafileProc(const PvGiPlacedMetafile& metafile)
{
    flushAll();
    addRecord(std::make_unique<RecMetafile>(metafile));
}
