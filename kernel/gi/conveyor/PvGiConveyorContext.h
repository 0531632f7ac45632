/// The state of the drawing in progress, as the stages of a conveyor see it.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiDeviation.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"

class PvError;
class PvGiPathNode;
class PvGiViewport;
class PvGsView;

class PvGiConveyorContext
{
public:
    virtual ~PvGiConveyorContext() = default;

    virtual PvGiContext& context() const = 0;
    virtual bool regenAbort() const = 0;
    virtual PvGiDrawContextFlags drawContextFlags() const = 0;

    virtual const PvGiViewport& viewport() const = 0;
    /// Null when the geometry is not for a view.
    virtual const PvGsView* gsView() const = 0;
    /// The view's, and Optimized2d without one.
    virtual PvGiRenderMode renderMode() const = 0;

    /// A stage that changes these calls onTraitsModified before it emits, and again once it has put them back.
    virtual PvGiSubEntityTraits& subEntityTraits() = 0;
    /// The traits with ByLayer and ByBlock resolved.
    virtual const PvGiSubEntityTraitsData& effectiveTraits() = 0;
    /// False when the layer hides the geometry.
    virtual bool effectivelyVisible() = 0;
    /// Called before every primitive: the moment for a device to take up the effective traits.
    virtual void onTraitsModified() = 0;
    /// Called before every text.
    virtual void onTextProcessing(const PvGePoint3d& position, const PvGeVector3d& u, const PvGeVector3d& v) = 0;

    /// Null outside any drawable.
    virtual const PvGiDrawable* currentDrawable() const = 0;
    /// The same with the drawables around it, and with the current selection marker.
    virtual const PvGiPathNode* currentPath() = 0;

    /// Where the ByBlock values of what a recording plays resolve, set by the recording's own records; null where
    /// nothing plays recordings.
    virtual PvGiSubEntityTraits* playbackByBlockTraits() { return nullptr; }
    /// While a recording plays: from the world that it was recorded in to the world where it shows, which differ for
    /// a block's shared graphics and for what was recorded before the view moved sideways. The identity elsewhere.
    virtual PvGeMatrix3d playbackPlacement() const { return {}; }

    /// Tells of a part of the current drawable that could not be drawn, while the rest is: a view warns its host, once
    /// for each drawable and reason; geometry for anything else goes without it.
    virtual void reportPartNotDrawn(const PvError&) {}

    virtual const PvGiDeviation& worldDeviation() const = 0;
    virtual const PvGiDeviation& modelDeviation() const = 0;
    virtual const PvGiDeviation& eyeDeviation() const = 0;
};
