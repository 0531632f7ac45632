/// How a drawable tells the view that draws it of what it leaves out of the picture.
#pragma once

#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/runtime/PvError.h"

/// Tells the view that `draw` draws for, where a view does, of a part of the current drawable that could not be drawn,
/// or of all of it: the view warns its host once for each drawable and reason, and the draw goes on.
inline void pvGiReportPartNotDrawn(PvGiCommonDraw& draw, const PvError& reason)
{
    if (auto* const view = dynamic_cast<PvGiConveyorContext*>(&draw))
        view->reportPartNotDrawn(reason);
}
