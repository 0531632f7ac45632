#include "devices/bitmap/ExGsBitmapVectorizeView.h"

#include "devices/bitmap/PvGsBitmapVectorizeDevice.h"
#include "devices/win32/PvFramebufferBox.h"
#include "devices/win32/PvOwnerDrawnImage.h"
#include "devices/win32/PvSoftwareRenderMode.h"
#include "devices/win32/PvSoftwareScene.h"
#include "kernel/geometry/polygons/PvGeRingSweep.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(ExGsBitmapVectorizeView);

namespace {

constexpr std::uint32_t kOpaque = 0xFF;
/// A pixel's centre lies half a pixel in from its corner.
constexpr double kHalfPixel = 0.5;

} // namespace

PvSmartPtr<PvGiRasterImage> ExGsBitmapVectorizeView::getSnapShot(const PvGsDCRect& area)
{
    if (!pvCast<PvGsBitmapVectorizeDevice>(device()))
        pvThrowError(PvResult::NotApplicable);
    return deviceSnapshotInViewport(area);
}

PvGiRenderMode ExGsBitmapVectorizeView::supportedMode(PvGiRenderMode mode) const
{
    const auto* const software = pvCast<PvGsBitmapVectorizeDevice>(device());
    return pvSoftwareRenderMode(mode, software && software->enableSoftwareHLR);
}

std::unique_ptr<PvGsBaseVectorizer> ExGsBitmapVectorizeView::createVectorizer()
{
    return std::make_unique<PvGsBitmapVectorizer>(*this);
}

PvGsBitmapVectorizer::PvGsBitmapVectorizer(PvGsView& view) : PvGsBaseVectorizer(view)
{
    dashFollowsPictureOf(&m_geometry);
    textsShowOnPixelsOf(&m_geometry);
}

PvGsBitmapVectorizeDevice* PvGsBitmapVectorizer::device() const
{
    return pvCast<PvGsBitmapVectorizeDevice>(view().device());
}

void PvGsBitmapVectorizer::beginViewVectorization()
{
    PvGsBaseVectorizer::beginViewVectorization();
    output().setDestGeometry(m_geometry);
    m_geometry.setDrawContext(this);
    m_geometry.setDeviation(eyeDeviation());
    if (isExtentsPass())
        return;
    m_perspective.insertBetween(output(), m_geometry, *this, eyeDeviation(), view());
    if (removesHiddenLines())
        m_hiddenLines.insertBetween(m_perspective.output(output()), m_geometry, *this, eyeDeviation());
}

bool PvGsBitmapVectorizer::removesHiddenLines() const
{
    const PvGsBitmapVectorizeDevice* const bitmap = device();
    return bitmap && bitmap->enableSoftwareHLR && PvGsBaseVectorizer::renderMode() == PvGiRenderMode::HiddenLine;
}

void PvGsBitmapVectorizer::endViewVectorization()
{
    m_hiddenLines.drawVisible(m_perspective.output(output()));
    m_perspective.remove(output());
    output().disconnect();
    unclip();
    PvGsBaseVectorizer::endViewVectorization();
}

/// The frame of a viewport lies on its border, which its own clipping would cut.
void PvGsBitmapVectorizer::drawViewportFrame()
{
    m_hiddenLines.drawVisible(m_perspective.output(output()));
    unclip();
    PvGsBaseVectorizer::drawViewportFrame();
}

void PvGsBitmapVectorizer::unclip()
{
    if (PvGsBitmapVectorizeDevice* const bitmap = device()) {
        bitmap->surface().clearMask();
        bitmap->surface().resetClipRect();
    }
}

void PvGsBitmapVectorizer::prepareDisplay()
{
    PvGsBaseVectorizer::prepareDisplay();
    PvGsBitmapVectorizeDevice* const bitmap = device();
    if (isExtentsPass() || !bitmap)
        return;
    m_geometry.setSurface(bitmap->surface());
    m_geometry.setEyeToPixels(eyeToPixelsMatrix());
    m_hiddenLines.followPictureOf(m_geometry);
    // Both keep red in the low byte.
    m_geometry.setBackground(static_cast<PvGsBitmapColor>(bitmap->getBackgroundColor()));
    m_geometry.setPalette(bitmap->logicalPalette());
    m_geometry.setDrawContext(this);
    clipToViewport();
    maskClipRegion();
}

void PvGsBitmapVectorizer::displayViewportScene()
{
    if (!device() || isExtentsPass())
        return PvGsBaseVectorizer::displayViewportScene();
    // The geometry takes the mode in which it fills from its context.
    pvDisplaySoftwareViewportScene(*this, m_hiddenLines, [this](bool on) {
        m_isDrawingScene = on;
        m_geometry.setDrawContext(this);
        if (on)
            m_perspective.bypass(output());
        else
            m_perspective.rejoin(output());
    });
}

void PvGsBitmapVectorizer::clipToViewport()
{
    PvGsBitmapSurface& surface = device()->surface();
    const PvGsDevice& gsDevice = *view().device();
    const std::optional<PvFramebufferBox> box =
        pvFramebufferBox(gsDevice.deviceRect(), surface.width(), surface.height(), view().viewportDeviceCorners());
    if (!box) {
        surface.setClipRect(0, 0, -1, -1);
        return;
    }
    surface.setClipRect(box->left, box->bottom, box->left + box->width - 1, box->bottom + box->height - 1);
}

void PvGsBitmapVectorizer::maskClipRegion()
{
    PvGsBitmapSurface& surface = device()->surface();
    const PvArray<PvGeRing>& contours = view().viewportClipRegion();
    const PvGsBitmapSurface::ClipRect clip = surface.clipRect();
    const int columns = clip.xMax - clip.xMin + 1;
    const int rows = clip.rowMax - clip.rowMin + 1;
    // A rectangle a pixel thin or less is left unmasked.
    if (contours.empty() || columns <= 1 || rows <= 1) {
        m_clipMask.clear();
        surface.clearMask();
        return;
    }
    const PvGsDevice& gsDevice = *view().device();
    const PvGsDCRect& rect = gsDevice.deviceRect();
    const double scaleX = gsDevice.width() / double(rect.max.x - rect.min.x);
    const double scaleY = gsDevice.height() / double(rect.max.y - rect.min.y);
    PvArray<PvGeRing> inPixels;
    for (const PvGeRing& contour : contours) {
        PvGeRing& ring = inPixels.emplace_back();
        for (const PvGePoint2d& corner : contour)
            ring.push_back({(corner.x - rect.min.x) * scaleX, (corner.y - rect.min.y) * scaleY});
    }

    m_clipMask.assign(std::size_t(columns) * std::size_t(rows), 0);
    // A pixel is inside where its centre is.
    PvGeRingSweep sweep(inPixels, PvGeVector2d(1.0, 0.0));
    for (int row = 0; row < rows; ++row) {
        const std::span<const PvGeRingSweep::Crossing> crossings = sweep.crossingsAt(clip.rowMin + row + kHalfPixel);
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const int first = std::max(int(std::ceil(crossings[i].position - kHalfPixel)), clip.xMin);
            const int end = std::min(int(std::ceil(crossings[i + 1].position - kHalfPixel)), clip.xMax + 1);
            for (int x = first; x < end; ++x)
                m_clipMask[std::size_t(row) * std::size_t(columns) + std::size_t(x - clip.xMin)] = 1;
        }
    }
    surface.setMask(m_clipMask, clip.xMin, clip.rowMin, columns, rows);
}

std::optional<std::pair<PvGiPixelOffsets, PvGiPixelOffsets>> PvGsBitmapVectorizer::pixelOffsetsInDrawingOrder() const
{
    if (!isDeviceInPixels())
        return std::nullopt;
    return std::pair(PvGiPixelOffsets::Whole, PvGiPixelOffsets::WholeAndHalf);
}

PvGeMatrix3d PvGsBitmapVectorizer::eyeToPixelsMatrix() const
{
    const PvGsDevice& gsDevice = *view().device();
    return pvDeviceToFramebufferMatrix(gsDevice.deviceRect(), gsDevice.width(), gsDevice.height()) *
           PvPerspectiveStages::projectedToScreenMatrix(view());
}

PvGiRenderMode PvGsBitmapVectorizer::renderMode() const
{
    if (m_isDrawingScene)
        return PvGiRenderMode::Optimized2d;
    return pvSoftwareRenderMode(PvGsBaseVectorizer::renderMode(), removesHiddenLines());
}

void PvGsBitmapVectorizer::ownerDrawDc(const PvGiPlacedSelfDrawable& placed)
{
    PvGsBitmapVectorizeDevice* const bitmap = device();
    // A selection asks where things lie: nothing paints for it.
    if (!bitmap || isExtentsPass() || selectionTarget() ||
        PvGsBaseVectorizer::renderMode() >= PvGiRenderMode::HiddenLine || !beginPrimitive())
        return;
    onTraitsModified();
    const PvGsView& gsView = view();
    const PvOwnerDrawnFrame frame{.modelToEye = modelToView().modelToEyeMatrix(),
                                  .eyeToPixels = eyeToPixelsMatrix(),
                                  .viewField = {{-gsView.fieldWidth() / 2, -gsView.fieldHeight() / 2},
                                                {gsView.fieldWidth() / 2, gsView.fieldHeight() / 2}},
                                  .pictureWidth = bitmap->surface().width(),
                                  .pictureHeight = bitmap->surface().height()};
    pvOwnerDrawDcViaGdiBitmap(placed, frame, *this, eyeConnector().destGeometry());
}

void PvGsBitmapVectorizer::onTraitsModified()
{
    PvGsBaseVectorizer::onTraitsModified();
    if (isMeasuring() || isExtentsPass())
        return;
    m_hiddenLines.setFacesHide(!isDrawingSeeThroughSection());
    m_geometry.setPen(penOfTraits());
}

PvGsBitmapPen PvGsBitmapVectorizer::penOfTraits()
{
    const PvGiSubEntityTraitsData& traits = effectiveTraits();
    const PvPsPlotStyleData style = effectivePlotStyle();
    const bool isFlat = renderMode() == PvGiRenderMode::Optimized2d;
    // A plot with plot styles draws opaque, as plotters do; every other view blends by the traits' transparency.
    const bool plots = isFlat && arePlotStylesActive();
    const auto opacity = static_cast<std::uint8_t>(plots ? kOpaque : traits.transparency.alpha());

    const PvGsLineweights& weights = view().lineweights();
    const double pixels =
        style.lineweight >= 0.0 ? weights.millimetresToPixels(style.lineweight) : weights.toPixels(traits.lineWeight);
    const PvGiContext::LineweightStyle drawingStyle = context().lineweightStyle();
    PvGsBitmapPen pen{.color = pvBitmapColor(style.color.red(), style.color.green(), style.color.blue(), opacity),
                      .widthInPixels = PvGsLineweights::penWidth(pixels),
                      .capStyle = drawingStyle.endStyle,
                      .joinStyle = drawingStyle.joinStyle,
                      .widePoints = drawingStyle.atPoints};
    // Plot styles set their own ends and joins, in the flat mode that plots with them.
    constexpr int kLastStyle = 3;
    if (isFlat && style.endStyle >= 0 && style.endStyle <= kLastStyle)
        pen.capStyle = style.endStyle;
    if (isFlat && style.joinStyle >= 0 && style.joinStyle <= kLastStyle)
        pen.joinStyle = style.joinStyle;
    return pen;
}
