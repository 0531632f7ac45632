/// Points a layout's view where its plot settings say, and sizes its device as the sheet, in points.
#pragma once

#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gs/PvGsDCRect.h"
#include "kernel/layout/plot/PvPageSetup.h"
#include "kernel/layout/rendering/PvDbViewCamera.h"

class PvDbDatabase;
class PvGsLayoutHelper;
class PvGsView;

/// A point is 1/72 of an inch.
inline constexpr double kPvPointsPerMillimetre = 72.0 / kMillimetersPerInch;

/// What a plot of a layout gives its view and device.
struct PvLayoutPlotArea {
    /// The printable part of the sheet, in points.
    PvGsDCRect clip;
    /// The field that the view was given, before the device's shape widens it on one axis.
    PvGeVector2d field;
};

/// The view that shows what a plot of the helper's layout covers: a model helper's active view, a paper helper's
/// overall view. Throws NotThatKindOfClass for a helper of another kind or without that view.
PvGsView& pvPlottedView(PvGsLayoutHelper& helper);

/// The helper must show the database's current layout. Gives the model helper's active view, or the paper helper's
/// overall view, the camera of the plot area; gives the device the rectangle of the sheet that the plot covers, turned
/// by the plot's rotation; answers the printable part of the sheet, narrowed to what the plot covers unless the
/// layout itself is plotted. Throws NotThatKindOfClass, or the error of an object that does not open, before it
/// changes anything. A plot of the extents measures the view through `measure`.
PvLayoutPlotArea pvApplyLayoutSettings(PvGsLayoutHelper& helper, PvDbDatabase& database,
                                       const PvViewMeasure& measure = {});
