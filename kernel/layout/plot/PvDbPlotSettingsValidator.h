/// Changes plot settings so that paper, scale and origin stay consistent with each other and with the device.
#pragma once

#include "kernel/layout/plot/PvDbPlotSettings.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidatorPE.h"

#include <mutex>

struct PvPlotMedia;

/// One validator, the host's, serves all drawings and threads. The settings given to a setter are open for write.
///
/// A setter answers InvalidInput for what it refuses. Otherwise it stores the value and answers what
/// `recomputePlotData` does, unless its comment says that it recomputes nothing. Names ignore letter case.
class PvDbPlotSettingsValidator : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbPlotSettingsValidator, PvRxObject);

    /// The validator's own devices: a layout without one has "None". The platform's devices follow them.
    static constexpr PvStringView kNoDevice = u"None";
    static constexpr PvStringView kDwfDevice = u"DWF6 ePlot.pc3";
    /// A paper that no device offers, kept from a drawing.
    static constexpr PvStringView kUserMedia = u"none_user_media";

    /// Asks the platform for its plot style tables again.
    void refreshLists();
    PvArray<PvString> styleSheetList() const;
    PvArray<PvString> deviceList() const;
    /// The canonical names of the papers that the settings' device offers; none for an unknown device.
    PvArray<PvString> mediaNameList(const PvDbPlotSettings& settings) const;
    /// These two are empty when there is no such paper.
    PvString mediaDisplayName(const PvDbPlotSettings& settings, std::size_t index) const;
    PvString mediaDisplayName(const PvDbPlotSettings& settings, PvStringView canonicalName) const;

    /// Without a media name, the paper last asked for if the device has it, or else the device's default.
    PvResult setPlotCfgName(PvDbPlotSettings& settings, PvStringView deviceName, PvStringView mediaName = {}) const;
    /// Takes a display name too.
    PvResult setCanonicalMediaName(PvDbPlotSettings& settings, PvStringView mediaName) const;
    /// Turns the plot by 90 degrees when that makes a paper fit better.
    PvResult setClosestMediaName(PvDbPlotSettings& settings, PvPaperSize size, PvPlotPaperUnits units,
                                 bool matchPrintableArea) const;
    /// When the device or paper is unknown the units are stored all the same, and the answer is InvalidInput.
    PvResult setPlotPaperUnits(PvDbPlotSettings& settings, PvPlotPaperUnits units) const;
    PvResult setPlotRotation(PvDbPlotSettings& settings, PvPlotRotation rotation) const;

    /// Limits are for model space only, and Layout for paper space only.
    PvResult setPlotType(PvDbPlotSettings& settings, PvPlotType type) const;
    /// Throws NoDatabase.
    PvResult setPlotViewName(PvDbPlotSettings& settings, PvStringView viewName) const;
    PvResult setPlotOrigin(PvDbPlotSettings& settings, const PvGePoint2d& origin) const;
    PvResult setPlotCentered(PvDbPlotSettings& settings, bool centered) const;

    PvResult setUseStandardScale(PvDbPlotSettings& settings, bool useStandard) const;
    PvResult setStdScaleType(PvDbPlotSettings& settings, PvStdScaleType type) const;
    PvResult setStdScale(PvDbPlotSettings& settings, double factor) const;
    PvResult setCustomPrintScale(PvDbPlotSettings& settings, PvPrintScale scale) const;

    /// These four recompute nothing.
    void setPlotWindowArea(PvDbPlotSettings& settings, const PvGePoint2d& corner, const PvGePoint2d& opposite) const;
    /// One of `styleSheetList`, or none.
    PvResult setCurrentStyleSheet(PvDbPlotSettings& settings, PvStringView fileName) const;
    void setZoomToPaperOnUpdate(PvDbPlotSettings& settings, bool on) const;
    void resetPlotConfig(PvDbPlotSettings& settings) const;

    /// Derives the scale that fits, the paper image origin and the centred plot origin from the area to plot.
    /// NoDatabase, NullObjectId when the view to plot is missing, or the code of an error met on the way.
    PvResult recomputePlotData(PvDbPlotSettings& settings) const;

private:
    struct Papers;

    /// The protocol extension that the module "PlotSettingsValidator" attaches to this class; the module is started
    /// when it is first needed.
    const PvDbPlotSettingsValidatorPE& platform() const;
    Papers papersOf(const PvDbPlotSettings& settings) const;
    Papers papersOf(const PvDbPlotSettings& settings, PvStringView deviceName) const;
    Papers platformPapersOf(PvStringView deviceName) const;
    /// Measures the margins of a paper of the platform that has none yet; false when they cannot be measured.
    bool measureMargins(const Papers& papers, PvPlotMedia& paper) const;
    PvString defaultMediaOf(PvStringView deviceName, const Papers& papers) const;
    PvResult applyMediaName(PvDbPlotSettings& settings, PvStringView mediaName, bool remember) const;

    mutable std::mutex m_mutex;
    PvArray<PvString> m_styleSheets;
};
