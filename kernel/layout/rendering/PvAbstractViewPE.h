/// One way to read and set the camera of anything that keeps a view: a viewport entity, a tiled viewport, a named
/// view, or a graphics-system view. Each keeps its camera in its own terms; this protocol speaks in the terms of the
/// graphics system, so that a view can be copied from any of them to any other.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvRxObject.h"

/// Stateless: every operation takes the object that keeps the view. The target is the middle of the picture, the
/// direction runs from it to the eye, and the field is measured in the plane through the target.
class PvAbstractViewPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvAbstractViewPE, PvRxObject);

    /// The extension of the object's class. Throws NotThatKindOfClass for an object that keeps no view.
    static const PvAbstractViewPE& of(const PvRxObject& view);

    /// The rectangle on the device, as fractions of it.
    virtual PvGePoint2d lowerLeftCorner(const PvRxObject& view) const = 0;
    virtual PvGePoint2d upperRightCorner(const PvRxObject& view) const = 0;
    virtual void setViewport(PvRxObject& view, const PvGePoint2d& lowerLeft, const PvGePoint2d& upperRight) const = 0;

    virtual PvGePoint3d target(const PvRxObject& view) const = 0;
    virtual PvGeVector3d direction(const PvRxObject& view) const = 0;
    virtual PvGeVector3d upVector(const PvRxObject& view) const = 0;
    virtual double fieldWidth(const PvRxObject& view) const = 0;
    virtual double fieldHeight(const PvRxObject& view) const = 0;
    virtual bool isPerspective(const PvRxObject& view) const = 0;
    /// The pan that the object keeps apart from its target, in view units; none for a graphics-system view.
    virtual PvGeVector2d viewOffset(const PvRxObject& view) const = 0;
    virtual double viewTwist(const PvRxObject& view) const = 0;
    /// `offset`, when given, is the pan of `target` from the target that the object is to keep.
    virtual void setView(PvRxObject& view, const PvGePoint3d& target, const PvGeVector3d& direction,
                         const PvGeVector3d& upVector, double fieldWidth, double fieldHeight, bool isPerspective,
                         const PvGeVector2d* offset = nullptr) const = 0;

    virtual double lensLength(const PvRxObject& view) const = 0;
    virtual void setLensLength(PvRxObject& view, double length) const = 0;
    virtual bool isFrontClipOn(const PvRxObject& view) const = 0;
    virtual void setFrontClipOn(PvRxObject& view, bool on) const = 0;
    virtual bool isBackClipOn(const PvRxObject& view) const = 0;
    virtual void setBackClipOn(PvRxObject& view, bool on) const = 0;
    virtual bool isFrontClipAtEye(const PvRxObject& view) const = 0;
    virtual void setFrontClipAtEye(PvRxObject& view, bool on) const = 0;
    /// From the target along the direction.
    virtual double frontClipDistance(const PvRxObject& view) const = 0;
    virtual void setFrontClipDistance(PvRxObject& view, double distance) const = 0;
    virtual double backClipDistance(const PvRxObject& view) const = 0;
    virtual void setBackClipDistance(PvRxObject& view, double distance) const = 0;
    virtual PvGiRenderMode renderMode(const PvRxObject& view) const = 0;
    virtual void setRenderMode(PvRxObject& view, PvGiRenderMode mode) const = 0;

    /// Copies the camera, lens and clipping of `source`, and its rectangle on the device when the source has one of
    /// its own. A graphics-system view also takes the source's way of drawing.
    virtual void setView(PvRxObject& view, const PvRxObject& source) const;

    /// Origin at the target; axes the view's x, its up vector and the direction.
    PvGeMatrix3d eyeToWorld(const PvRxObject& view) const;
    PvGeMatrix3d worldToEye(const PvRxObject& view) const { return eyeToWorld(view).inverse(); }

protected:
    /// Whether the rectangle on the device belongs to the view, so that a copy takes it.
    virtual bool keepsDeviceRectangle() const { return true; }
};
