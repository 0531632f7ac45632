/// A view as drawables see it, which notes what they ask.
#pragma once

#include "kernel/gi/PvGiViewport.h"

#include <cstdint>
#include <optional>

class PvGiModelToViewProc;
class PvGiSubEntityTraits;
class PvGsView;

class PvGsViewport final : public PvGiViewport
{
public:
    PvGsViewport(const PvGsView& view, const PvGiModelToViewProc& spaces, const PvGiSubEntityTraits& traits)
        : m_view(view), m_spaces(spaces), m_traits(traits)
    {}

    /// The facts that were asked for since this was last set.
    PvGiViewDependencies dependencies() const { return m_dependencies; }
    void setDependencies(PvGiViewDependencies facts) { m_dependencies = facts; }
    void note(PvGiViewDependencies facts) const { m_dependencies.set(facts); }
    void noteModelTransform() const;

    PvGeMatrix3d getModelToEyeTransform() const override;
    PvGeMatrix3d getEyeToModelTransform() const override;
    PvGeMatrix3d getWorldToEyeTransform() const override;
    PvGeMatrix3d getEyeToWorldTransform() const override;
    std::optional<PvGeMatrix3d> getWorldToDeviceTransform() const override;
    bool isPerspective() const override;
    std::optional<PvGePoint3d> applyPerspective(const PvGePoint3d& point) const override;
    std::optional<PvGePoint3d> applyInversePerspective(const PvGePoint3d& point) const override;
    PvGeVector2d getNumPixelsInUnitSquare(const PvGePoint3d& point, bool withPerspective = true) const override;
    PvGePoint3d cameraPosition() const override;
    PvGePoint3d cameraTarget() const override;
    PvGeVector3d cameraUpVector() const override;
    PvGeVector3d viewDirection() const override;
    std::int32_t viewportNumber() const override;
    std::int16_t windowNumber() const override;
    PvGeExtents2d viewportEyeCorners() const override;
    PvGiFrontAndBackClip frontAndBackClip() const override;
    PvGeExtents2d normalizedViewportCorners() const override;
    double linetypeScaleMultiplier() const override;
    double alternateLinetypeScaleMultiplier() const override;
    double linetypeDetailLength() const override;
    bool isLayerVisible(PvDbStub* layerId) const override;

private:
    const PvGsView& m_view;
    const PvGiModelToViewProc& m_spaces;
    const PvGiSubEntityTraits& m_traits;
    mutable PvGiViewDependencies m_dependencies;

    /// The view's detail length for its camera as it stood: a linetype asks for it for every drawable.
    struct DetailLength {
        std::uint64_t cameraChanges;
        double length;
    };
    mutable std::optional<DetailLength> m_detailLength;
};
