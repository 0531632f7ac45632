#include "devices/bitmap/ExGsBitmapVectorizeView.h"

#include "devices/bitmap/PvGsBitmapVectorizeDevice.h"
#include "devices/opengl/PvFramebufferBox.h"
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
    auto* const bitmap = pvCast<PvGsBitmapVectorizeDevice>(device());
    if (!bitmap)
        pvThrowError(PvResult::NotApplicable);
    const PvGsDCRect inView = area.normalized().intersectWith(viewportDeviceRect().normalized());
    if (inView.isNull())
        pvThrowError(PvResult::InvalidInput);
    return bitmap->getSnapShot(inView);
}

std::unique_ptr<PvGsBaseVectorizer> ExGsBitmapVectorizeView::createVectorizer()
{
    return std::make_unique<PvGsBitmapVectorizer>(*this);
}

PvGsBitmapVectorizer::PvGsBitmapVectorizer(PvGsView& view) : PvGsBaseVectorizer(view) {}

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
}

void PvGsBitmapVectorizer::endViewVectorization()
{
    output().disconnect();
    PvGsBaseVectorizer::endViewVectorization();
}

void PvGsBitmapVectorizer::prepareDisplay()
{
    PvGsBaseVectorizer::prepareDisplay();
    PvGsBitmapVectorizeDevice* const bitmap = device();
    if (isExtentsPass() || !bitmap)
        return;
    m_geometry.setSurface(bitmap->surface());
    m_geometry.setEyeToPixels(eyeToPixelsMatrix());
    m_geometry.setDrawContext(this);
    clipToViewport();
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

PvGeMatrix3d PvGsBitmapVectorizer::eyeToPixelsMatrix() const
{
    const PvGsDevice& gsDevice = *view().device();
    const PvGsDCRect& rect = gsDevice.deviceRect();
    const double width = gsDevice.width();
    const double height = gsDevice.height();
    const double spanX = rect.max.x - rect.min.x;
    const double spanY = rect.max.y - rect.min.y;
    // The device rectangle's first corner is the lower left of the picture, whichever way its axes run.
    PvGeMatrix3d toPixels;
    toPixels(0, 0) = width / spanX;
    toPixels(0, 3) = -rect.min.x * width / spanX - kHalfPixel;
    toPixels(1, 1) = -height / spanY;
    toPixels(1, 3) = height + rect.min.y * height / spanY + kHalfPixel;
    toPixels(2, 2) = 0.0;
    return toPixels * view().eyeToScreenMatrix();
}

PvGiRenderMode PvGsBitmapVectorizer::renderMode() const
{
    const PvGiRenderMode mode = PvGsBaseVectorizer::renderMode();
    return mode >= PvGiRenderMode::HiddenLine ? PvGiRenderMode::Wireframe : mode;
}

void PvGsBitmapVectorizer::onTraitsModified()
{
    PvGsBaseVectorizer::onTraitsModified();
    if (isMeasuring() || isExtentsPass())
        return;
    m_geometry.setPen(penOfTraits());
}

PvGsBitmapPen PvGsBitmapVectorizer::penOfTraits()
{
    const PvGiSubEntityTraitsData& traits = effectiveTraits();
    const PvPsPlotStyleData style = effectivePlotStyle();
    const bool isFlat = renderMode() == PvGiRenderMode::Optimized2d;
    const auto opacity = static_cast<std::uint8_t>(isFlat ? traits.transparency.alpha() : kOpaque);

    const PvGsLineweights& weights = view().lineweights();
    const double pixels =
        style.lineweight >= 0.0 ? weights.millimetresToPixels(style.lineweight) : weights.toPixels(traits.lineWeight);
    const PvGiContext::LineweightStyle drawingStyle = context().lineweightStyle();
    PvGsBitmapPen pen{.color = pvBitmapColor(style.color.red(), style.color.green(), style.color.blue(), opacity),
                      .widthInPixels = std::max(1, static_cast<int>(std::lround(pixels))),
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
