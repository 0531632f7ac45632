/// One way to read and set the camera of anything that keeps a view: a viewport entity, a tiled viewport, a named
/// view, or a graphics-system view. Each keeps its camera in its own terms; this protocol speaks in the terms of the
/// graphics system, so that a view can be copied from any of them to any other.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/tables/views/PvUCSInfo.h"
#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gs/PvGsCamera.h"
#include "kernel/runtime/PvRxObject.h"

#include <optional>
#include <span>

/// How much wider than what it shows a view zoomed to its extents is.
inline constexpr double kPvZoomExtentsMargin = 1.02;

/// Where a perspective sees a box from, as near as its lens lets it.
struct PvPerspectiveFit {
    /// In the eye coordinates of the box.
    PvGePoint3d eye;
    /// The field whose proportions the fit keeps, across and up: the one that was given, or the box's where that has
    /// no width or height.
    PvGeVector2d field;
    /// Of that field, in its units: at a distance L from the eye, the fitted field is L / focalLength times as wide and
    /// high as that one.
    double focalLength = 0;
};
/// The eye from which a perspective of this lens length (in mm of a 35 mm camera) and the proportions of this field
/// sees all of `extents`, in eye coordinates, its edges touching them.
PvPerspectiveFit pvFitPerspective(const PvGeBoundBlock3d& extents, double lens, double fieldWidth, double fieldHeight);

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
    /// Null for the style of the render mode.
    virtual PvDbObjectId visualStyle(const PvRxObject& view) const = 0;
    virtual void setVisualStyle(PvRxObject& view, PvDbObjectId style) const = 0;
    /// Appends the layers frozen in this view only; a view that freezes none adds nothing.
    virtual void frozenLayers(const PvRxObject& view, PvDbObjectIdArray& layers) const;
    /// Replaces them; a view that cannot freeze layers of its own ignores this.
    virtual void setFrozenLayers(PvRxObject& view, std::span<const PvDbObjectId> layers) const;

    // The UCS. A view without one of its own answers the world and takes none.
    virtual bool hasUcs(const PvRxObject& view) const;
    /// None unless the UCS is a side of the base UCS of `database` (which may be null).
    virtual PvDbOrthographicView orthographicUcs(const PvRxObject& view, const PvDbDatabase* database) const;
    virtual void setUcs(PvRxObject& view, const PvUcsAxes& axes) const;
    virtual void setUcs(PvRxObject& view, PvDbObjectId ucsRecord) const;
    virtual void setUcs(PvRxObject& view, PvDbOrthographicView type, const PvDbDatabase* database) const;
    /// Null when the UCS was not taken from a record.
    virtual PvDbObjectId ucsName(const PvRxObject& view) const;
    virtual PvUcsAxes getUcs(const PvRxObject& view) const;
    virtual double elevation(const PvRxObject& view) const;
    virtual void setElevation(PvRxObject& view, double elevation) const;
    /// Takes the UCS and elevation of `source`, if it has a UCS: as a side of the base UCS, a record or axes.
    void setUcs(PvRxObject& view, const PvRxObject& source) const;

    // Extents and plotting.
    /// The box of what the view shows, in its eye coordinates; nothing when it shows nothing.
    /// Measuring a graphics-system view runs a pass over its drawables.
    virtual std::optional<PvGeBoundBlock3d> viewExtents(PvRxObject& view) const;
    /// What a plot of the view covers; the view's extents unless the view knows better.
    virtual std::optional<PvGeBoundBlock3d> plotExtents(PvRxObject& view) const { return viewExtents(view); }
    /// Looks at the middle of `extents` (in eye coordinates; the view's own extents when null), with a field that
    /// covers them, widened by `factor` for a parallel view. False, and nothing changed, when there is nothing.
    bool zoomExtents(PvRxObject& view, const PvGeBoundBlock3d* extents, double factor) const;
    /// The object whose plot data (scale, style sheet, shading) a plot of this view uses; null when none.
    virtual PvDbObjectPtr plotDataObject(const PvRxObject& view, PvDbOpenMode mode) const;

    /// Copies the camera, lens, clipping and elevation of `source`, and its rectangle on the device when the source has
    /// one of its own, and its render mode and visual style. A database view given the camera of a graphics-system
    /// view that looks the same way keeps its stored target and takes the pan as its offset.
    virtual void setView(PvRxObject& view, const PvRxObject& source) const;

    /// Origin at the target; axes the view's x, its up vector and the direction.
    PvGeMatrix3d eyeToWorld(const PvRxObject& view) const;
    virtual PvGeMatrix3d worldToEye(const PvRxObject& view) const { return eyeToWorld(view).inverse(); }

protected:
    /// Whether the rectangle on the device belongs to the view, so that a copy takes it.
    virtual bool keepsDeviceRectangle() const { return true; }
    /// Whether the view keeps its camera as the graphics system does, with no pan apart from its target.
    virtual bool isGraphicsSystemView() const { return false; }

private:
    /// The pan of a graphics-system view `source` over `view`, which looks the same way: kept as the view's offset
    /// so that its stored target stays. Nothing when the two look different ways.
    std::optional<PvGeVector2d> panOver(const PvRxObject& view, const PvAbstractViewPE& from,
                                        const PvRxObject& source) const;
};

class PvGsView;

/// The drawing aids that viewport entities and the records of tiled viewports and named views keep beside their view:
/// the UCS modes, the grid, the snap and the graphics-system view that shows them. A named view keeps none of them
/// and answers the defaults.
class PvDbAbstractViewportData : public PvAbstractViewPE
{
    PV_DECLARE_CLASS(PvDbAbstractViewportData, PvAbstractViewPE);

    /// The extension of the object's class. Throws NotThatKindOfClass for an object that keeps no viewport data.
    static const PvDbAbstractViewportData& of(const PvRxObject& view);

    /// Gives `view` the drawing aids of `source`; the graphics-system view stays.
    void copyViewportData(PvRxObject& view, const PvRxObject& source) const;

    virtual bool isUcsPerViewport(const PvRxObject& view) const = 0;
    virtual void setUcsPerViewport(PvRxObject& view, bool on) const = 0;
    virtual bool isUcsFollow(const PvRxObject& view) const = 0;
    virtual void setUcsFollow(PvRxObject& view, bool on) const = 0;
    virtual std::int16_t circleSides(const PvRxObject& view) const = 0;
    virtual void setCircleSides(PvRxObject& view, std::int16_t sides) const = 0;

    virtual bool isGridOn(const PvRxObject& view) const = 0;
    virtual void setGridOn(PvRxObject& view, bool on) const = 0;
    virtual PvGeVector2d gridIncrement(const PvRxObject& view) const = 0;
    virtual void setGridIncrement(PvRxObject& view, const PvGeVector2d& spacing) const = 0;
    virtual bool isGridBoundToLimits(const PvRxObject& view) const = 0;
    virtual void setGridBoundToLimits(PvRxObject& view, bool on) const = 0;
    virtual bool isGridAdaptive(const PvRxObject& view) const = 0;
    virtual void setGridAdaptive(PvRxObject& view, bool on) const = 0;
    virtual bool isGridSubdivisionRestricted(const PvRxObject& view) const = 0;
    virtual void setGridSubdivisionRestricted(PvRxObject& view, bool on) const = 0;
    virtual bool isGridFollow(const PvRxObject& view) const = 0;
    virtual void setGridFollow(PvRxObject& view, bool on) const = 0;
    virtual std::int16_t gridMajor(const PvRxObject& view) const = 0;
    virtual void setGridMajor(PvRxObject& view, std::int16_t lines) const = 0;

    virtual bool isUcsIconVisible(const PvRxObject& view) const = 0;
    virtual void setUcsIconVisible(PvRxObject& view, bool on) const = 0;
    virtual bool isUcsIconAtOrigin(const PvRxObject& view) const = 0;
    virtual void setUcsIconAtOrigin(PvRxObject& view, bool on) const = 0;

    virtual bool isSnapOn(const PvRxObject& view) const = 0;
    virtual void setSnapOn(PvRxObject& view, bool on) const = 0;
    virtual bool isSnapIsometric(const PvRxObject& view) const = 0;
    virtual void setSnapIsometric(PvRxObject& view, bool on) const = 0;
    virtual double snapAngle(const PvRxObject& view) const = 0;
    virtual void setSnapAngle(PvRxObject& view, double angle) const = 0;
    virtual PvGePoint2d snapBase(const PvRxObject& view) const = 0;
    virtual void setSnapBase(PvRxObject& view, const PvGePoint2d& base) const = 0;
    virtual PvGeVector2d snapIncrement(const PvRxObject& view) const = 0;
    virtual void setSnapIncrement(PvRxObject& view, const PvGeVector2d& spacing) const = 0;
    virtual std::int16_t snapIsoPair(const PvRxObject& view) const = 0;
    virtual void setSnapIsoPair(PvRxObject& view, std::int16_t pair) const = 0;

    /// Not held: the view lives as long as the device that shows the object.
    virtual PvGsView* gsView(const PvRxObject& view) const = 0;
    virtual void setGsView(PvRxObject& view, PvGsView* gsView) const = 0;
};
