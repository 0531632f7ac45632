/// Whether graphics recorded in one eye space play in another as they stand: the test that the node cache and the
/// vectorizers share, for a view of any size.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"

/// Whether `a` and `b` take the world alike into the eye of a view whose field is `fieldSize` across: their axes, of
/// unit length, within the global tolerance, and their origins within a ten-billionth of the field. A view's field is
/// the size of what it shows, a trillionth of a unit or a trillion, whose places a fixed tolerance would take for one
/// or tell apart by their rounding.
bool pvGsIsSameEyeSpace(const PvGeMatrix3d& a, const PvGeMatrix3d& b, double fieldSize);

/// The distance within which points of the world are one place in a view whose field is `fieldSize` across.
double pvGsSameLengthInField(double fieldSize);
