// How an image draws: its frame, the outline of what it shows, in the world or in each viewport.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"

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

bool PvDbRasterImage::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    if (m_imageDef.isNull() || m_imageDef.isErased())
        return true;
    const PvGiRegenType regen = draw.regenType();
    const bool measuring = regen == PvGiRegenType::ProxyGraphics || regen == PvGiRegenType::Extents;
    if (!measuring && isSetDisplayFlag(kShow))
        return false;
    if (PvDbDatabase* drawing = drawingOf(draw); drawing && !imageFrameVisible(*drawing, draw.context()))
        return true;
    draw.geometry().polyline(frameVertices());
    return true;
}

/// The pixels come from the image's definition, which the drawing holds as it was read and does not load: only the
/// frame is drawn.
void PvDbRasterImage::doViewportDraw(PvGiViewportDraw& draw) const
{
    checkReadAccess();
    std::int16_t setting = kFrameWithoutDrawing;
    PvDbDatabase* drawing = drawingOf(draw);
    if (drawing && !imageFrameVisible(*drawing, draw.context(), &setting))
        return;
    draw.geometry().polyline(frameVertices());
}
