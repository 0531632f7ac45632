/// Why a file that a drawing draws from could not be read, told to the drawing's host once.
#pragma once

#include "kernel/runtime/PvString.h"

class PvDbDatabase;

/// Tells the drawing's host why the file at `path` could not be read, the first time that the drawing tells of that
/// path: each layout, and each thread that draws one, may read the file again.
void pvDbWarnOfFileOnce(const PvDbDatabase& drawing, PvStringView path, PvStringView why);
