/// Where a layout's sheet of paper lies in its paper space, and the part of it that can be printed on; the layout draws
/// them under its sheet on the screen.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <array>

class PvDbLayout;

/// Each rectangle by its corners: lower left, upper left, upper right, lower right, in paper space units.
struct PvDbLayoutPaper {
    std::array<PvGePoint3d, 4> paper;
    std::array<PvGePoint3d, 4> margins;
};

/// The sheet as the plot settings place it: turned by the plot's rotation, shifted by the plot origin, at the plot's
/// scale, in inches when the paper is measured so. A scale of nothing leaves a sheet of no size.
PvDbLayoutPaper pvLayoutPaperGeometry(const PvDbLayout& layout);

/// Grows `extents` by the corners of the sheet.
void pvAddLayoutPaperExtents(const PvDbLayout& layout, PvGeExtents2d& extents);
