/// One way to read and set what a plot of a view takes from the object that holds its plot data: the scale, the plot
/// style table and the shading. A floating viewport keeps its own; a layout's sheet and model plot by their page setup.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/layout/plot/PvPageSetup.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

/// Stateless: every operation takes the object that holds the plot data. Page setups take no scale or style table
/// through it: those belong to the page.
class PvDbAbstractPlotData : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbAbstractPlotData, PvRxObject);

    /// The extension of the object's class, found through its parents. Throws NotThatKindOfClass for an object
    /// that holds no plot data.
    static const PvDbAbstractPlotData& of(const PvRxObject& holder);

    /// Gives `holder` the scale, style table, shading and hidden-line plotting of `source`.
    void copyPlotData(PvRxObject& holder, const PvRxObject& source) const;

    virtual bool useStandardScale(const PvRxObject& holder) const = 0;
    /// Paper units per drawing unit.
    virtual double customScale(const PvRxObject& holder) const = 0;
    /// Throws InvalidInput for a scale of none.
    virtual void setCustomScale(PvRxObject& holder, double scale) const = 0;
    virtual PvStdScaleType stdScaleType(const PvRxObject& holder) const = 0;
    virtual void setStdScaleType(PvRxObject& holder, PvStdScaleType type) const = 0;
    virtual PvString plotStyleSheet(const PvRxObject& holder) const = 0;
    virtual void setPlotStyleSheet(PvRxObject& holder, const PvString& name) const = 0;

    virtual PvShadePlot shadePlot(const PvRxObject& holder) const = 0;
    /// The visual style or render settings of a shade plot by them.
    virtual PvDbObjectId shadePlotId(const PvRxObject& holder) const = 0;
    /// Throws the error with which the holder refuses the mode.
    virtual void setShadePlot(PvRxObject& holder, PvShadePlot mode) const = 0;
    virtual void setShadePlot(PvRxObject& holder, PvShadePlot mode, PvDbObjectId id) const = 0;
    virtual bool plotHidden(const PvRxObject& holder) const = 0;
    virtual void setPlotHidden(PvRxObject& holder, bool on) const = 0;
    /// Whether the shade plot draws lines only. NotThatKindOfClass when it names an object that is neither a visual
    /// style nor render settings.
    virtual bool shadePlotIsWireframe(const PvRxObject& holder) const = 0;
    bool shadePlotIsShaded(const PvRxObject& holder) const { return !shadePlotIsWireframe(holder); }
    /// Whether the holder plots model space; a viewport always does.
    virtual bool modelType(const PvRxObject& holder) const = 0;
    virtual void setModelType(PvRxObject& holder, bool on) const = 0;
};

/// The page-setup scale that a viewport's standard scale is, and back. A page scale with no viewport scale of its own
/// is one to one.
PvStdScaleType pvDbPlotScaleOfViewportScale(int viewportScale);
int pvDbViewportScaleOfPlotScale(PvStdScaleType plotScale);
