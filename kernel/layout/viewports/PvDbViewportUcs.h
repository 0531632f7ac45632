/// The plan view that a layout's sheet is shown in, and the UCS that the current viewport gives the drawing.
#pragma once

#include "kernel/runtime/PvFlags.h"

class PvDbViewport;
class PvGsView;

/// What keeps a sheet's own viewport from looking straight down at the sheet.
enum class PvDbNonPlanView : std::uint32_t {
    Turned = 0x1, ///< It looks another way than down, or is twisted.
    Shaded = 0x2, ///< It is drawn in a render mode of its own.
    Perspective = 0x4,
};

/// None for a null viewport and for one that is not a sheet's own.
PvFlags<PvDbNonPlanView> pvDbOverallViewportNonPlanFlags(const PvDbViewport* viewport);
/// Undoes what the flags name. The viewport must be open for write.
void pvDbViewportResetView(PvDbViewport* viewport, PvFlags<PvDbNonPlanView> flags);
/// Shows a sheet's viewport to the view in plan, whatever the viewport says.
void pvDbApplyPlanViewToGsView(PvGsView* view, const PvDbViewport& overall);

/// A sheet's viewport that became current gives the paper its UCS, and the layout a copy of it; it is put back in plan
/// first. Open for write.
void pvDbSyncPaperUcsFromViewport(PvDbViewport& viewport);
/// A floating viewport that became current gives the model its UCS. Unless `quiet`, the layout's viewports that follow
/// the UCS and are not locked then look down on it in plan and zoom to what they show.
void pvDbSyncModelUcsFromViewport(PvDbViewport& viewport, bool quiet);
