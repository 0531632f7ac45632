/// The values that say on what paper, at what scale and with which styles a layout is plotted.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/PvString.h"

// Files store the numbers of these enumerations, and may hold others.

enum class PvPlotPaperUnits : std::int16_t { Inches, Millimeters, Pixels };
enum class PvPlotRotation : std::int16_t { Degrees0, Degrees90, Degrees180, Degrees270 };
enum class PvPlotType : std::int16_t { Display, Extents, Limits, View, Window, Layout };
enum class PvShadePlot : std::int16_t { AsDisplayed, Wireframe, Hidden, Rendered, VisualStyle, RenderPreset };
enum class PvShadePlotResLevel : std::int16_t { Draft, Preview, Normal, Presentation, Maximum, Custom };
/// An index into `pvStandardScales()`.
enum class PvStdScaleType : std::int16_t { ScaledToFit = 0, OneToOne = 16 };

inline constexpr double kMillimetersPerInch = 25.4;

/// What one unit of a paper is in the millimetres that plot settings store; pixels stay pixels.
constexpr double pvMillimetersPerPaperUnit(PvPlotPaperUnits units)
{
    return units == PvPlotPaperUnits::Inches ? kMillimetersPerInch : 1;
}

struct PvPaperSize {
    double width = 0;
    double height = 0;

    bool operator==(const PvPaperSize&) const = default;
};

/// The strips along the edges of the unrotated paper that cannot be printed on.
struct PvPaperMargins {
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;

    bool operator==(const PvPaperMargins&) const = default;
};

/// So many paper units for so many drawing units.
struct PvPrintScale {
    double numerator = 1;
    double denominator = 1;

    bool operator==(const PvPrintScale&) const = default;
};

struct PvPlotWindow {
    PvGePoint2d min;
    PvGePoint2d max;
};

struct PvShadePlotQuality {
    PvShadePlot mode = PvShadePlot::AsDisplayed;
    PvShadePlotResLevel level = PvShadePlotResLevel::Normal;
    std::int16_t customDpi = 300;

    bool operator==(const PvShadePlotQuality&) const = default;
};

/// Lengths on paper are in millimetres whatever `paperUnits` says, except on papers that are measured in pixels.
struct PvPageSetup {
    /// The bits of DXF group 70.
    enum class Flag : std::uint16_t {
        ShowPlotStyles = 0x2,
        Centered = 0x4,
        PlotHidden = 0x8,
        UseStandardScale = 0x10,
        PlotPlotStyles = 0x20,
        ScaleLineweights = 0x40,
        PrintLineweights = 0x80,
        DrawViewportsFirst = 0x200,
        ModelType = 0x400,
        ZoomToPaperOnUpdate = 0x1000,
    };

    /// How the device "None" is stored.
    static constexpr PvStringView kNoDevice = u"none_device";

    PvString name;
    PvFlags<Flag> flags{Flag::UseStandardScale, Flag::PlotPlotStyles, Flag::PrintLineweights, Flag::DrawViewportsFirst};

    PvString deviceName = kNoDevice;
    PvString mediaName;
    /// The paper last asked for by name, which a change of device tries to keep. No drawing file holds it.
    PvString preferredMediaName;
    PvPaperSize paperSize;
    PvPaperMargins margins;
    PvPlotPaperUnits paperUnits = PvPlotPaperUnits::Inches;
    PvPlotRotation rotation = PvPlotRotation::Degrees0;

    PvPlotType plotType = PvPlotType::Layout;
    PvPlotWindow window;
    PvDbObjectId plotViewId;
    PvGePoint2d plotOrigin;
    PvGePoint2d paperImageOrigin;

    PvStdScaleType stdScaleType = PvStdScaleType::OneToOne;
    double stdScale = 1;
    PvPrintScale customScale;

    PvString styleSheet;
    PvShadePlotQuality shadePlot;
    /// A visual style or render settings.
    PvDbObjectId shadePlotId;

    bool isScaledToFit() const
    {
        return flags.has(Flag::UseStandardScale) && stdScaleType == PvStdScaleType::ScaledToFit;
    }
    bool isSideways() const { return rotation == PvPlotRotation::Degrees90 || rotation == PvPlotRotation::Degrees270; }
    /// Paper units for one drawing unit.
    double scale() const;
    /// What the margins leave of the paper, along the x and y of the plot.
    PvPaperSize printableSize() const;
};
