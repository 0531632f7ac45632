// A view's settings, and copies of it.

#include "kernel/gs/PvGsView.h"

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsModule.h"
#include "kernel/gs/model/PvGsLocalIds.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDictionary.h"

#include <cmath>

PV_DEFINE_CLASS(PvGsView);

namespace {

constexpr double kDeviationPixels = 0.5;
/// For a view without any pixels.
constexpr double kAnyDeviation = 1e100;
constexpr int kPlainCircleZoom = 100;
constexpr int kMaxCircleZoom = 20000;

double circleRefinement(int zoomPercent)
{
    return zoomPercent > 0 && zoomPercent <= kMaxCircleZoom ? static_cast<double>(zoomPercent) / kPlainCircleZoom : 1.0;
}

} // namespace

PvGsView::PvGsView() = default;

PvGsView::~PvGsView()
{
    if (m_module)
        m_module->notify(&PvGsModuleReactor::viewToBeDestroyed, *this);
    // The device does not hold the view, or it would not end: nothing of it is left there to invalidate.
    m_isInvalid = true;
    eraseAll();
    for (const PvSmartPtr<PvGsLocalIds>& ids : m_localIds)
        ids->removeView(*this);
    if (m_device)
        m_device->onViewDestroyed(*this);
}

bool PvGsView::intersectsDevice() const
{
    const PvGeVector2d size = screenRect().size();
    return m_device && size.x != 0.0 && size.y != 0.0 &&
           m_device->deviceRect().normalized().intersects(viewportDeviceRect());
}

int PvGsView::regenThreadCount() const
{
    constexpr int kDefaultRegenThreads = 4;
    if (!m_device || !m_device->regeneratesOnThreads())
        return 1;
    const PvSmartPtr<PvRxDictionary> properties = m_device->properties();
    // The dictionary may make the value as it is asked: it is held while it is read.
    const PvSmartPtr<PvRxObject> value = properties ? properties->getAt(u"MaxRegenThreads") : nullptr;
    const auto* const wanted = pvCast<PvRxVariant>(value.get());
    return wanted ? std::max(1, static_cast<int>(wanted->getInt16())) : kDefaultRegenThreads;
}

const PvGsModule* PvGsView::graphicsModule() const
{
    return m_module.get();
}

PvGiContext& PvGsView::userGiContext() const
{
    return m_context ? *m_context : PvGiContext::dummy();
}

void PvGsView::setUserGiContext(PvGiContext* context)
{
    m_context = context;
    m_accessor = pvQuery<PvGiIndirectEntityAccessor>(context);
    invalidate();
}

void PvGsView::setMode(PvGiRenderMode mode)
{
    if (supportedMode(mode) == m_mode)
        return;
    m_mode = drawnMode(mode);
    invalidate();
}

PvGiRenderMode PvGsView::drawnMode(PvGiRenderMode mode) const
{
    const PvGiRenderMode supported = supportedMode(mode);
    const bool isPlottedFlat = supported == PvGiRenderMode::Wireframe && userGiContext().isPlotGeneration();
    return isPlottedFlat ? PvGiRenderMode::Optimized2d : supported;
}

PvGiRegenType PvGsView::regenType() const
{
    using enum PvGiRenderMode;
    if (m_mode == BoundingBox)
        return PvGiRegenType::Extents;
    if (m_mode == HiddenLine)
        return PvGiRegenType::HideOrShade;
    if (m_mode >= FlatShaded && m_mode <= GouraudShadedWithWireframe)
        return PvGiRegenType::Render;
    return PvGiRegenType::StandardDisplay;
}

void PvGsView::setLineweightToDcScale(double scale)
{
    if (m_lineweights.table.empty() && m_lineweights.scale == scale)
        return;
    m_lineweights = {.scale = scale};
    invalidate();
}

void PvGsView::setLineweightEnum(std::span<const std::uint8_t> table)
{
    m_lineweights.table = PvArray<std::uint8_t>(table);
    invalidate();
}

void PvGsView::setLinetypeScaleMultiplier(double factor)
{
    if (std::exchange(m_linetypeScale, factor) != factor)
        invalidate();
}

void PvGsView::setAlternateLinetypeScaleMultiplier(double factor)
{
    if (std::exchange(m_alternateLinetypeScale, factor) != factor)
        invalidate();
}

double PvGsView::computeDeviation(PvGiDeviationKind kind, const PvGePoint3d& point) const
{
    const double refinement = kind == PvGiDeviationKind::Circle
                                  ? circleRefinement(userGiContext().circleZoomPercent(m_clientInfo.viewportObjectId))
                                  : 1.0;
    const PvGeVector2d density = getNumPixelsInUnitSquare(point, false);
    const double finest = std::max(density.x, density.y) * refinement;
    const double own = pvIsZero(screenRect().size().x) || pvIsZero(screenRect().size().y) || finest == 0.0
                           ? kAnyDeviation
                           : kDeviationPixels / finest * foreshortening(point);
    // Measured again for the picture that a fit gives, as that picture cuts curves where the view's pixels are coarser.
    return m_fittedPixelSize ? std::min(own, kDeviationPixels * *m_fittedPixelSize / refinement) : own;
}

PvGiDeviationTable PvGsView::deviationsAtTarget() const
{
    PvGiDeviationTable table;
    for (std::size_t kind = 0; kind < table.size(); ++kind)
        table[kind] = computeDeviation(static_cast<PvGiDeviationKind>(kind), target());
    return table;
}

PvSmartPtr<PvGsView> PvGsView::cloneView(bool withParameters, bool withDrawables)
{
    if (!m_device)
        return nullptr;

    PvSmartPtr<PvGsView> copy = m_device->createView(m_clientInfo);
    if (withParameters)
        viewParameters(*copy);
    if (withDrawables) {
        for (const PvGsDrawableHolder& holder : m_drawables)
            copy->addHolder({holder.persistentId, holder.transientDrawable, holder.model});
    }
    return copy;
}

void PvGsView::viewParameters(PvGsView& target) const
{
    target.setMode(m_mode);
    target.copyCamera(*this);
    target.m_border = m_border;
    target.m_isBorderVisible = m_isBorderVisible;
    target.m_clearColor = m_clearColor;
    target.m_frozenLayers = m_frozenLayers;
    target.m_needsRegeneration = true;
    target.m_lineweights = m_lineweights;
    target.m_linetypeScale = m_linetypeScale;
    target.m_alternateLinetypeScale = m_alternateLinetypeScale;
    target.m_isVisible = m_isVisible;
}

PvSmartPtr<PvGiRasterImage> PvGsView::getSnapShot(const PvGsDCRect&)
{
    throw PvError(PvResult::NotImplementedYet);
}

PvSmartPtr<PvGiRasterImage> PvGsView::deviceSnapshotInViewport(const PvGsDCRect& area)
{
    if (!m_device)
        pvThrowError(PvResult::InvalidInput);
    return m_device->snapshotWithin(area, viewportDeviceRect());
}

namespace {

/// The view's field as a box from -1/2 to 1/2 across and up, with the eye vector for depth.
PvGeMatrix3d fieldToWorld(const PvGsView& view)
{
    return PvGeMatrix3d().setCoordSystem(view.position(), view.xAxis() * view.fieldWidth(),
                                         view.upVector() * view.fieldHeight(), view.eyeVector());
}

/// From that box to the view's corners on the device.
PvGeMatrix3d fieldToDevice(const PvGsDCRectDouble& corners)
{
    const PvGeVector2d size = corners.size();
    const PvGePoint2d center = corners.min + size / 2;
    return PvGeMatrix3d::translation({center.x, center.y, 0}) * PvGeMatrix3d::scaling(PvGeScale3d(size.x, size.y, 1));
}

/// Either may run backwards on either axis.
bool encloses(const PvGsDCRectDouble& outer, const PvGsDCRectDouble& inner)
{
    const auto within = [](double outerFrom, double outerTo, double innerFrom, double innerTo) {
        return std::min(outerFrom, outerTo) <= std::min(innerFrom, innerTo) &&
               std::max(innerFrom, innerTo) <= std::max(outerFrom, outerTo);
    };
    return within(outer.min.x, outer.max.x, inner.min.x, inner.max.x) &&
           within(outer.min.y, outer.max.y, inner.min.y, inner.max.y);
}

} // namespace

void PvGsView::onWorldToEyeChanged()
{
    /// The far end of a perspective view's volume: none.
    constexpr double kFarDistance = 1e20;
    constexpr std::size_t kSidePlanes = 4;

    m_isCullingWholeField = true;
    if (!m_device || !m_device->options().has(PvGsDevice::Option::CullingVolumes)) {
        m_cullingVolume.reset();
        return;
    }
    const PvGsView* overall = m_device->overallView();
    const bool isDependent = m_clientInfo.flags.has(PvGsClientViewInfo::Flag::Dependent) &&
                             !m_clientInfo.flags.has(PvGsClientViewInfo::Flag::Overall);
    if (isDependent && !isPerspective() && overall && overall != this && overall->m_cullingVolume) {
        if (!takeOverallCullingVolume(*overall))
            m_cullingVolume.reset();
        return;
    }
    if (isPerspective()) {
        const double focal = focalLength();
        const PvGsCullingVolume::Pose pose{target() + eyeVector() * focal, -eyeVector(), upVector()};
        m_cullingVolume = PvGsCullingVolume::frustumByAspect(pose, 2 * std::atan(fieldHeight() / focal / 2),
                                                             pixelAspect(), kSidePlanes, focal, kFarDistance);
    } else {
        m_cullingVolume = PvGsCullingVolume::ortho({position(), -eyeVector(), upVector()}, fieldWidth(), fieldHeight());
    }
}

bool PvGsView::takeOverallCullingVolume(const PvGsView& overall)
{
    const PvGsDCRectDouble corners = viewportDeviceCorners();
    const PvGsDCRectDouble overallCorners = overall.viewportDeviceCorners();
    const std::optional<PvGeMatrix3d> deviceToField = fieldToDevice(corners).tryInverse();
    const std::optional<PvGeMatrix3d> worldToOverallField = fieldToWorld(overall).tryInverse();
    if (corners.size().x == 0 || corners.size().y == 0 || !deviceToField || !worldToOverallField)
        return false;
    m_isCullingWholeField = encloses(overallCorners, corners);
    m_cullingVolume = overall.m_cullingVolume;
    m_cullingVolume->transformBy(fieldToWorld(*this) * *deviceToField * fieldToDevice(overallCorners) *
                                 *worldToOverallField);
    return true;
}
