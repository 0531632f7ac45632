/// What the plot settings validator asks of the platform: its plot devices, their papers and margins, and the plot
/// style tables that can be chosen. The module "PlotSettingsValidator" attaches it to the validator's class.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>
#include <limits>

/// One paper of a device. Sizes and margins are in the record's units.
struct PvPlotMediaRecord {
    /// A margin that has not been measured.
    static constexpr double kUnmeasured = -std::numeric_limits<double>::infinity();
    enum class Units : std::int32_t { Inches = 0, Millimeters = 1 };

    /// What plot settings store; the local name is what the device shows.
    PvString canonicalName;
    PvString localName;
    double width = 0;
    double height = 0;
    double leftMargin = kUnmeasured;
    double topMargin = kUnmeasured;
    double rightMargin = kUnmeasured;
    double bottomMargin = kUnmeasured;
    Units units = Units::Millimeters;
};

/// Every operation answers a result code and fills or appends to what the caller owns; none throws.
class PvDbPlotSettingsValidatorPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbPlotSettingsValidatorPE, PvRxObject);

    /// Appends the names of the devices.
    virtual PvResult getDeviceList(PvArray<PvString>& devices) const = 0;
    /// Appends the papers of a device, with their margins when `measureMargins` asks for them.
    virtual PvResult getMediaList(PvStringView device, PvArray<PvPlotMediaRecord>& media,
                                  bool measureMargins) const = 0;
    /// The local name of the paper that the device takes when none is asked for.
    virtual PvResult getDefaultMedia(PvStringView device, PvString& media) const = 0;
    /// Measures the margins of the paper of the record's local name.
    virtual PvResult getMediaMargins(PvStringView device, PvPlotMediaRecord& media) const = 0;
    /// Appends the file names of the plot style tables.
    virtual PvResult getStyleSheetList(PvArray<PvString>& fileNames) const = 0;
};
