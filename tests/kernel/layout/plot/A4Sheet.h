/// A sheet whose plot values are easy to work out by hand.
#pragma once

#include "kernel/layout/plot/PvPageSetup.h"

/// An A4 sheet lying on its side, 297 by 210 millimetres, without margins, that plots the layout at 1:1 from the
/// sheet's corner.
inline void setA4LayoutPlot(PvPageSetup& setup)
{
    setup.paperSize = {297, 210};
    setup.margins = {};
    setup.paperUnits = PvPlotPaperUnits::Millimeters;
    setup.plotType = PvPlotType::Layout;
    setup.plotOrigin = {};
    setup.paperImageOrigin = {};
    setup.flags.set(PvPageSetup::Flag::UseStandardScale);
    setup.stdScaleType = PvStdScaleType::OneToOne;
    setup.stdScale = 1;
}
