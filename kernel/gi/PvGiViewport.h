/// What a drawable may ask about the viewport it is drawn for.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/PvGiFlags.h"

#include <optional>

class PvGiContextualColors;

/// The distances of the clipping planes that are switched on, along the eye's Z axis.
struct PvGiFrontAndBackClip {
    std::optional<double> front;
    std::optional<double> back;
};

/// The answers given here are those for drawing without a view; a view's vectorizer overrides them.
class PvGiViewport
{
public:
    virtual ~PvGiViewport() = default;

    /// The viewport of a vectorizer that has no view.
    static const PvGiViewport& dummy();

    virtual PvGeMatrix3d getModelToEyeTransform() const { return {}; }
    virtual PvGeMatrix3d getEyeToModelTransform() const { return {}; }
    virtual PvGeMatrix3d getWorldToEyeTransform() const { return {}; }
    virtual PvGeMatrix3d getEyeToWorldTransform() const { return {}; }

    /// From world coordinates to device units; nothing without a view.
    virtual std::optional<PvGeMatrix3d> getWorldToDeviceTransform() const { return std::nullopt; }

    virtual bool isPerspective() const { return false; }
    /// Nothing when the view is parallel or the point cannot be projected.
    virtual std::optional<PvGePoint3d> applyPerspective(const PvGePoint3d&) const { return std::nullopt; }
    virtual std::optional<PvGePoint3d> applyInversePerspective(const PvGePoint3d&) const { return std::nullopt; }

    /// Pixels per drawing unit, across and up, at a world point; zero without a view.
    virtual PvGeVector2d getNumPixelsInUnitSquare(const PvGePoint3d&, bool /*withPerspective*/ = true) const
    {
        return {};
    }

    virtual PvGePoint3d cameraPosition() const { return {}; }
    virtual PvGePoint3d cameraTarget() const { return {0.0, 0.0, 1.0}; }
    virtual PvGeVector3d cameraUpVector() const { return {0.0, 1.0, 0.0}; }
    /// The eye's Z axis in world coordinates: in a view, the unit vector from the target to the camera.
    virtual PvGeVector3d viewDirection() const { return cameraTarget() - cameraPosition(); }

    virtual std::int32_t viewportNumber() const { return -1; }
    virtual std::int16_t windowNumber() const { return -1; }
    virtual PvGeExtents2d viewportEyeCorners() const { return {{0.0, 0.0}, {100.0, 100.0}}; }
    virtual PvGiFrontAndBackClip frontAndBackClip() const { return {}; }

    /// The viewport's corners as fractions of the part of the device that the view was given: all of it by default.
    virtual PvGeExtents2d normalizedViewportCorners() const { return {{0.0, 0.0}, {1.0, 1.0}}; }

    virtual double linetypeScaleMultiplier() const { return 1.0; }
    /// The multiplier of linetypes that are not to be scaled by the view's own one.
    virtual double alternateLinetypeScaleMultiplier() const { return 1.0; }
    /// A pattern shorter than this is too fine to see.
    virtual double linetypeDetailLength() const { return 1.0; }
    /// False for a layer that is frozen in this viewport.
    virtual bool isLayerVisible(PvDbStub*) const { return true; }
    virtual const PvGiContextualColors* contextualColors() const { return nullptr; }
};
