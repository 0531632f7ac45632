// How an image draws: its frame, the outline of what it shows, in the world or in each viewport, and its pixels in
// viewports that look straight at it.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/entities/images/PvDbRasterImageDef.h"
#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/conveyor/PvGiPartNotDrawn.h"
#include "kernel/gi/raster/PvGiRasterImage.h"

namespace {

/// The raster variables' frame settings.
enum FrameSetting : std::int16_t {
    kNoFrame = 0,
    kFrameOverImage = 1,
    kFrameUnderImage = 2,
    kFrameOverImageExceptInPlots = 3,
};
/// What the frame setting is taken to be when the drawing has no raster variables, or no drawing is known.
constexpr std::int16_t kFrameOfDrawingWithoutSettings = kFrameOverImage;
constexpr std::int16_t kFrameWithoutDrawing = -1;

PvDbDatabase* drawingOf(const PvGiCommonDraw& draw)
{
    return pvCast<PvDbDatabase>(draw.context().database());
}

} // namespace

bool PvDbRasterImage::imageFrameVisible(PvDbDatabase& database, const PvGiContext& context, std::int16_t* setting)
{
    const PvSmartPtr<PvDbRasterVariables> variables = pvDbFindRasterVariables(database);
    const std::int16_t frame = variables ? variables->imageFrame() : kFrameOfDrawingWithoutSettings;
    if (setting)
        *setting = frame;
    switch (frame) {
    case kFrameOverImage:
    case kFrameUnderImage: return true;
    case kFrameOverImageExceptInPlots: return !context.isPlotGeneration();
    default: return false;
    }
}

PvSmartPtr<PvDbRasterImageDef> PvDbRasterImage::openDefinition() const
{
    PvDbObjectPtr object;
    m_imageDef.openObject(object);
    return pvStrictCast<PvDbRasterImageDef>(object);
}

/// An image whose definition is missing has no file to show, and draws nothing: the view is told what it lacks.
bool PvDbRasterImage::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    if (!openDefinition()) {
        pvGiReportPartNotDrawn(draw, PvError(PvResult::NullObjectId));
        return true;
    }
    const PvGiRegenType regen = draw.regenType();
    const bool measuring = regen == PvGiRegenType::ProxyGraphics || regen == PvGiRegenType::Extents;
    if (!measuring && isSetDisplayFlag(kShow))
        return false;
    if (PvDbDatabase* drawing = drawingOf(draw); drawing && !imageFrameVisible(*drawing, draw.context()))
        return true;
    draw.geometry().polyline(frameVertices());
    return true;
}

namespace {

/// Whether the image's sides lie along the axes of the picture, in either order: only then are its pixels shown,
/// unless the image asks to be shown at any angle. The sides are compared by their directions, whatever their size.
bool isAlignedWithView(const PvGiViewportDraw& draw, PvGeVector3d u, PvGeVector3d v)
{
    const PvGeMatrix3d toEye = draw.viewport().getModelToEyeTransform();
    u.transformBy(toEye);
    v.transformBy(toEye);
    if (!(u.normalizeGetLength() > 0 && v.normalizeGetLength() > 0))
        return false;
    return (u.isParallelTo(PvGeVector3d::kXAxis) && v.isParallelTo(PvGeVector3d::kYAxis)) ||
           (v.isParallelTo(PvGeVector3d::kXAxis) && u.isParallelTo(PvGeVector3d::kYAxis));
}

} // namespace

/// In pixel coordinates, what the pixels are cut to: nothing unless the image uses its boundary.
PvArray<PvGePoint2d> PvDbRasterImage::pixelClipBoundary() const
{
    if (!isSetDisplayFlag(kClip))
        return {};
    return isClipInverted() ? invertedClipPolygon() : PvArray<PvGePoint2d>(m_clipBoundary);
}

/// The name of a file that gave no picture, across the middle of the image, cut as its pixels would be.
void PvDbRasterImage::drawFileName(PvGiViewportDraw& draw, const PvString& name) const
{
    PvGeVector3d u, v;
    PvGePoint3d origin;
    getOrientation(origin, u, v);
    if (name.isEmpty() || u.isZeroLength() || v.isZeroLength())
        return;
    PvGiTextStyle style;
    if (!pvGiTextStyleFromDb(database()->getTextStyleStandardId(), style))
        return;
    style.setTextSize(u.length() / double(name.size()));
    const PvGiTextExtents box = draw.context().textExtentsBox(style, name, {});
    const double halfWidth = (box.max.x - box.min.x) / 2.0;
    const PvGeVector3d along = u.normal();
    const PvGeVector3d up = v.normal();
    const PvGePoint3d start = origin + u / 2.0 + v / 2.0 - along * halfWidth - up * (style.textSize() / 2.0);
    const PvGeVector3d normal = along.crossProduct(up).normal();
    std::optional<PvGiClipBoundary> clip;
    if (PvArray<PvGePoint2d> boundary = pixelClipBoundary(); boundary.size() >= 2) {
        if (boundary.size() == 2) // The clip takes a rectangle by its lowest and highest corners.
            boundary = {{std::min(boundary[0].x, boundary[1].x), std::min(boundary[0].y, boundary[1].y)},
                        {std::max(boundary[0].x, boundary[1].x), std::max(boundary[0].y, boundary[1].y)}};
        else if (boundary.back().isEqualTo(boundary.front()))
            boundary.pop_back();
        clip = PvGiClipBoundary{.normal = normal,
                                .point = origin,
                                .points = std::move(boundary),
                                .toClipSpace = pixelToModelTransform().inverse()};
    }
    const PvGiClipScope clipped(draw.geometry(), clip ? &*clip : nullptr);
    draw.geometry().text(start, normal, along, name, true, style);
}

/// The pixels come from the image's definition, which reads its file the first time it is asked; without them the
/// frame shows, and in a display the name of the file that is missing.
void PvDbRasterImage::doViewportDraw(PvGiViewportDraw& draw) const
{
    checkReadAccess();
    std::int16_t setting = kFrameWithoutDrawing;
    PvDbDatabase* drawing = drawingOf(draw);
    const bool framed = !drawing || imageFrameVisible(*drawing, draw.context(), &setting);
    const bool shown = isSetDisplayFlag(kShow);
    PvArray<PvGePoint3d> frame;
    if (framed || shown)
        frame = frameVertices();
    if (framed && setting == kFrameUnderImage)
        draw.geometry().polyline(frame);
    if (shown)
        drawPixels(draw);
    if (framed && setting != kFrameUnderImage)
        draw.geometry().polyline(frame);
}

void PvDbRasterImage::drawPixels(PvGiViewportDraw& draw) const
{
    const PvSmartPtr<PvDbRasterImageDef> definition = openDefinition();
    if (!definition || !definition->isImageLoaded())
        return;
    const PvSmartPtr<PvGiRasterImage> image = definition->loadedImage(true);
    if (!image) {
        if (draw.regenType() == PvGiRegenType::StandardDisplay && drawingOf(draw))
            drawFileName(draw, definition->sourcePath());
        return;
    }
    if (!isSetDisplayFlag(kShowUnaligned) && !isAlignedWithView(draw, m_uPerPixel, m_vPerPixel))
        return;
    const PvArray<PvGePoint2d> boundary = pixelClipBoundary();
    draw.geometry().rasterImageDc({.origin = m_origin,
                                   .u = m_uPerPixel,
                                   .v = m_vPerPixel,
                                   .image = image.get(),
                                   .boundary = boundary,
                                   .transparent = isSetDisplayFlag(kTransparent),
                                   .brightness = double(m_brightness),
                                   .contrast = double(m_contrast),
                                   .fade = double(m_fade)});
}
