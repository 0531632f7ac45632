/// The camera of anything that keeps a view, as a value that a plot can move and widen before a view takes it.
#pragma once

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gi/PvGiFlags.h"

#include <functional>
#include <optional>

class PvGsView;
class PvRxObject;

/// What a view holds, in its eye coordinates, as `PvGsView::viewExtents` measures it: a pass over everything that the
/// view draws. A caller that has measured the view already, and knows that neither the view nor the drawing changed
/// since, may answer what it measured instead. Empty means `PvGsView::viewExtents`.
using PvViewMeasure = std::function<std::optional<PvGeBoundBlock3d>(PvGsView&)>;

struct PvDbViewCamera {
    /// The middle of the picture: the stored target moved by the view's centre offset.
    PvGePoint3d target;
    /// What `target` cannot hold of the middle of a fitted picture far from the origin, along the eye's x and y axes
    /// (PvGsCamera::fieldCentre).
    PvGeVector2d fieldCentre;
    /// From the target to the eye; not necessarily of unit length.
    PvGeVector3d direction = PvGeVector3d::kZAxis;
    PvGeVector3d upVector = PvGeVector3d::kYAxis;
    double fieldWidth = 1;
    double fieldHeight = 1;
    bool isPerspective = false;
    double lensLength = 50;
    PvGiRenderMode renderMode = PvGiRenderMode::Optimized2d;

    /// Through the object's view protocol: NotThatKindOfClass for one that keeps no view.
    static PvDbViewCamera of(const PvRxObject& view);

    /// The camera, the lens and the way of drawing. Leaves the view's rectangle on the device alone.
    void applyTo(PvGsView& view) const;
    /// The camera alone, and the middle of its picture.
    void setViewOf(PvGsView& view) const;

    /// Whether its target lies so far from the origin that a view of its field measures from it
    /// (PvGsCamera::isFarFromOrigin).
    bool isFarFromOrigin() const;
    /// Moves the target along the line of sight into the plane across it through `point`. Far from the origin, what
    /// the moved target cannot hold of the move goes to the centre. A perspective keeps its eye where it is, its field
    /// widening with the distance, and its target where that plane does not lie before the eye.
    void moveIntoPlaneOf(const PvGePoint3d& point);

    /// Looks at the middle of what `content` holds, as this camera sees it, with a field that just covers it; at what
    /// lies in one point with the field as it was. Gives `content` this camera. False, and nothing else changed, when
    /// the content shows nothing.
    bool fitTo(PvGsView& content, const PvViewMeasure& measure = {});
    /// Whether a box in a view's eye lies so far from the eye's origin, across the line of sight or along it, that it
    /// has lost digits of its size and middle to that distance.
    static bool isFarFromEye(const PvGeBoundBlock3d& extents);

private:
    /// Gives `content` this camera, and measures what it holds.
    std::optional<PvGeBoundBlock3d> measureIn(PvGsView& content, const PvViewMeasure& measure) const;
    /// The middle and field of a box in the eye coordinates of `content`.
    void lookAt(const PvGeBoundBlock3d& extents, const PvGsView& content);
    /// In perspective, the eye that sees all of the box through this lens, at the proportions of the field.
    void lookInPerspectiveAt(const PvGeBoundBlock3d& extents, const PvGsView& content);
    /// Widens the field of a perspective whose target moves that far toward the eye so that the eye stays; false, and
    /// nothing changed, where the move reaches the eye.
    bool keepsEyeOnMove(double toward);
    /// Takes the target to a point in the eye coordinates of `content`.
    void aimAt(const PvGePoint3d& middle, const PvGsView& content);
};
