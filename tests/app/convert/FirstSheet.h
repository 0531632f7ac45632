/// The sheet that tests of generated drawings lay their viewports and paper entities on.
#pragma once

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/runtime/PvSmartPtr.h"

class PvDbDatabase;

/// Makes the drawing's first paper layout, "Layout1", current and opens its block to be written; throws where the
/// drawing has none.
PvSmartPtr<PvDbBlockTableRecord> openFirstSheet(PvDbDatabase& drawing);
