#include "kernel/gs/vectorizer/PvGsViewport.h"

#include "kernel/gi/conveyor/PvGiModelToViewProc.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/gs/PvGsView.h"

using Fact = PvGiViewDependency;

void PvGsViewport::noteModelTransform() const
{
    if (!m_traits.drawFlags().has(PvGiDrawFlag::HatchStrokes))
        note(Fact::ModelTransform);
}

PvGeMatrix3d PvGsViewport::getModelToEyeTransform() const
{
    note(Fact::EyeTransform);
    noteModelTransform();
    return m_spaces.modelToEyeMatrix();
}

PvGeMatrix3d PvGsViewport::getEyeToModelTransform() const
{
    note(Fact::EyeTransform);
    noteModelTransform();
    return m_spaces.eyeToModelMatrix();
}

PvGeMatrix3d PvGsViewport::getWorldToEyeTransform() const
{
    note(Fact::EyeTransform);
    return m_spaces.worldToEyeMatrix();
}

PvGeMatrix3d PvGsViewport::getEyeToWorldTransform() const
{
    note(Fact::EyeTransform);
    return m_spaces.eyeToWorldMatrix();
}

bool PvGsViewport::isPerspective() const
{
    return m_view.isPerspective();
}

std::optional<PvGePoint3d> PvGsViewport::applyPerspective(const PvGePoint3d& point) const
{
    if (isPerspective())
        note(Fact::Perspective);
    return m_view.applyPerspective(point);
}

std::optional<PvGePoint3d> PvGsViewport::applyInversePerspective(const PvGePoint3d& point) const
{
    if (isPerspective())
        note(Fact::Perspective);
    return m_view.applyInversePerspective(point);
}

std::optional<PvGeMatrix3d> PvGsViewport::getWorldToDeviceTransform() const
{
    // Like the size of a pixel, it follows the eye and the device's size.
    note(Fact::RenderMode);
    note(Fact::EyeTransform);
    return m_view.worldToDeviceMatrix();
}

PvGeVector2d PvGsViewport::getNumPixelsInUnitSquare(const PvGePoint3d& point, bool withPerspective) const
{
    note(Fact::RenderMode);
    if (isPerspective())
        note(Fact::EyeTransform);
    return m_view.getNumPixelsInUnitSquare(point, withPerspective);
}

PvGePoint3d PvGsViewport::cameraPosition() const
{
    note(Fact::CameraPosition);
    return m_view.position();
}

PvGePoint3d PvGsViewport::cameraTarget() const
{
    note(Fact::CameraTarget);
    return m_view.target();
}

PvGeVector3d PvGsViewport::cameraUpVector() const
{
    note(Fact::CameraUpVector);
    return m_view.upVector();
}

PvGeVector3d PvGsViewport::viewDirection() const
{
    note(Fact::ViewDirection);
    return m_view.eyeVector();
}

std::int32_t PvGsViewport::viewportNumber() const
{
    return m_view.viewportNumber();
}

std::int16_t PvGsViewport::windowNumber() const
{
    return static_cast<std::int16_t>(m_view.clientViewInfo().windowId);
}

PvGeExtents2d PvGsViewport::viewportEyeCorners() const
{
    note(Fact::ViewportCorners);
    return m_view.viewportEyeCorners();
}

PvGiFrontAndBackClip PvGsViewport::frontAndBackClip() const
{
    note(Fact::FrontAndBackClip);
    return m_view.frontAndBackClip();
}

PvGeExtents2d PvGsViewport::normalizedViewportCorners() const
{
    note(Fact::ViewportCorners);
    const PvGsDCRectDouble& corners = m_view.viewport();
    return {corners.min, corners.max};
}

double PvGsViewport::linetypeScaleMultiplier() const
{
    return m_view.linetypeScaleMultiplier();
}

double PvGsViewport::alternateLinetypeScaleMultiplier() const
{
    return m_view.alternateLinetypeScaleMultiplier();
}

double PvGsViewport::linetypeDetailLength() const
{
    note(Fact::RenderMode);
    const std::uint64_t cameraChanges = m_view.changeCount();
    if (!m_detailLength || m_detailLength->cameraChanges != cameraChanges)
        m_detailLength = DetailLength{cameraChanges, m_view.linetypeDetailLength()};
    return m_detailLength->length;
}

bool PvGsViewport::isLayerVisible(PvDbStub* layerId) const
{
    const bool isVisible = m_view.isLayerVisible(layerId);
    m_dependencies.set(Fact::FrozenLayers, !isVisible);
    return isVisible;
}
