/// What the view's linetype stage asks of a stage that applies DGN line styles.
#pragma once

#include "kernel/gi/PvGiDeviation.h"
#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/runtime/PvRxObject.h"

class PvGiConveyorContext;
class PvGiDrawableTraits;

/// A DGN line style is a linetype that the ordinary linetyper refuses (it answers PvGiAttribute::LinetypeDgn). Only a
/// module that knows such styles registers a class by the name "PvGiDgLinetyper"; the stage is made through it, the
/// first time that a view meets one.
class PvGiDgLinetyper : public PvRxObject, public PvGiConveyorOutput
{
    PV_DECLARE_CLASS(PvGiDgLinetyper, PvRxObject);

    /// The name of the class that makes the stage.
    static constexpr PvStringView kClassName = u"PvGiDgLinetyper";
    /// NotInitializedYet when no class has that name, NotThatKindOfClass when it makes something else.
    static PvSmartPtr<PvGiDgLinetyper> createObject();

    virtual PvGiAttributes setLinetype(PvDbStub* id, double scale, double minPatternLength) = 0;
    virtual void clearCache() = 0;
    virtual void enableCache() = 0;
    virtual void disableCache() = 0;
    virtual bool isCacheEnabled() const = 0;
    virtual void enable(bool on) = 0;
    virtual bool isEnabled() const = 0;
    virtual bool isDashing() const = 0;
    virtual void setAnalyticCircles(bool on) = 0;
    virtual bool analyticCircles() const = 0;
    virtual void setAnalyticCurves(bool on) = 0;
    virtual bool analyticCurves() const = 0;
    virtual void setDrawContext(PvGiConveyorContext* context) = 0;
    virtual void setDeviation(const PvGiDeviation& source) = 0;
    virtual void setDeviation(const PvGiDeviationTable& table) = 0;
    /// Where sources are to draw: the stage itself while it dashes, else its destination.
    virtual PvGiConveyorGeometry& activeGeometry() = 0;
    /// The description of the current line style.
    virtual PvGiDrawableTraits& dgLinetypeTraits() = 0;
};
