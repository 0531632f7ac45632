/// The papers that a plot device offers, and the standard scales that plot settings number.
#pragma once

#include "kernel/layout/plot/PvPageSetup.h"

#include <span>

/// One paper of a device. Sizes and margins are in the paper's own units.
struct PvPlotMedia {
    /// The name that plot settings store. What users see has blanks for its underscores.
    PvStringView canonicalName;
    double width = 0;
    double height = 0;
    PvPlotPaperUnits units = PvPlotPaperUnits::Millimeters;
    PvPaperMargins margins;
    /// What users see, where it is not the canonical name with blanks: a device's own name for its paper.
    PvStringView shownName;

    PvString displayName() const;
    bool isPixels() const { return units == PvPlotPaperUnits::Pixels; }
    /// In millimetres, or pixels for a paper of pixels.
    PvPaperSize sizeInPaperUnits() const;
    PvPaperMargins marginsInPaperUnits() const;
};

struct PvStandardScale {
    double numerator = 1;
    double denominator = 1;
    /// As files store it, which for some is not quite the quotient.
    double factor = 1;
};

/// The device of a layout that has none, "None", and the DWF and PDF devices, whose papers need no printer.
std::span<const PvPlotMedia> pvNoDevicePapers();
std::span<const PvPlotMedia> pvDwfDevicePapers();
std::span<const PvPlotMedia> pvPdfDevicePapers();

/// Indexed by PvStdScaleType: 0 is scaled to fit, 16 is 1:1.
std::span<const PvStandardScale> pvStandardScales();
