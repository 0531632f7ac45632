/// A page setup as a database object: a named one, or the base of a layout.
#pragma once

#include <optional>

#include "kernel/db/PvDbObject.h"
#include "kernel/db/dependencies/PvFileDependencyRef.h"
#include "kernel/layout/plot/PvPageSetup.h"

/// Device, paper, area and scale depend on each other, so they are set through PvDbPlotSettingsValidator.
class PvDbPlotSettings : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbPlotSettings, PvDbObject);

    using Flag = PvPageSetup::Flag;

    /// All values at once. A change through `editPageSetup` is recorded for undo, but not checked.
    const PvPageSetup& pageSetup() const { return checked(m_setup); }
    PvPageSetup& editPageSetup();

    /// "None" when there is no device.
    PvString getPlotCfgName() const;
    const PvString& getCanonicalMediaName() const { return pageSetup().mediaName; }
    PvPaperSize getPlotPaperSize() const { return pageSetup().paperSize; }
    PvPaperMargins getPlotPaperMargins() const { return pageSetup().margins; }
    PvPlotPaperUnits plotPaperUnits() const { return pageSetup().paperUnits; }
    PvPlotRotation plotRotation() const { return pageSetup().rotation; }

    PvPlotType plotType() const { return pageSetup().plotType; }
    /// Empty when there is no such view.
    PvString getPlotViewName() const;
    PvPlotWindow getPlotWindowArea() const { return pageSetup().window; }
    PvGePoint2d getPlotOrigin() const { return pageSetup().plotOrigin; }
    bool plotCentered() const { return has(Flag::Centered); }

    bool useStandardScale() const { return has(Flag::UseStandardScale); }
    PvStdScaleType stdScaleType() const { return pageSetup().stdScaleType; }
    double getStdScale() const { return pageSetup().stdScale; }
    PvPrintScale getCustomPrintScale() const { return pageSetup().customScale; }

    const PvString& getCurrentStyleSheet() const { return pageSetup().styleSheet; }
    bool showPlotStyles() const { return has(Flag::ShowPlotStyles); }
    void setShowPlotStyles(bool on) { set(Flag::ShowPlotStyles, on); }
    bool plotPlotStyles() const { return has(Flag::PlotPlotStyles); }
    void setPlotPlotStyles(bool on) { set(Flag::PlotPlotStyles, on); }
    bool plotHidden() const { return has(Flag::PlotHidden); }
    void setPlotHidden(bool on) { set(Flag::PlotHidden, on); }
    bool scaleLineweights() const { return has(Flag::ScaleLineweights); }
    bool printLineweights() const { return has(Flag::PrintLineweights); }
    void setPrintLineweights(bool on) { set(Flag::PrintLineweights, on); }
    bool drawViewportsFirst() const { return has(Flag::DrawViewportsFirst); }
    void setDrawViewportsFirst(bool on) { set(Flag::DrawViewportsFirst, on); }
    /// Whether these settings are for model space.
    bool modelType() const { return has(Flag::ModelType); }
    void setModelType(bool on) { set(Flag::ModelType, on); }

    PvShadePlot shadePlot() const { return pageSetup().shadePlot.mode; }
    PvDbObjectId shadePlotId() const { return pageSetup().shadePlotId; }
    /// InvalidInput for the two modes that need an object.
    PvResult setShadePlot(PvShadePlot mode);
    void setShadePlot(PvShadePlot mode, PvDbObjectId id);
    void setShadePlotResLevel(PvShadePlotResLevel level) { editPageSetup().shadePlot.level = level; }
    /// Without a shade plot object, yes; with one, as the visual style that it is draws.
    bool shadePlotIsWireframe() const;
    bool shadePlotIsShaded() const { return !shadePlotIsWireframe(); }

    /// Takes the page setup and extended data of any plot settings. What a layout has besides stays as it is.
    void copyFrom(const PvRxObject& source) override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    /// Keeps the drawing's register of the plotter configuration and plot style table in step.
    void doClose() override;

private:
    bool has(Flag flag) const { return pageSetup().flags.has(flag); }
    void set(Flag flag, bool on) { editPageSetup().flags.set(flag, on); }

    PvPageSetup m_setup;
    PvFileDependencyRef m_plotConfig{PvFileDependencyFeature::kPlotConfig};
    PvFileDependencyRef m_plotStyle{PvFileDependencyFeature::kPlotStyle};
};

using PvDbPlotSettingsPtr = PvSmartPtr<PvDbPlotSettings>;

/// Gives settings that have no paper A4 or Letter, and sets PLIMMIN and PLIMMAX to it. False when they had one.
/// Open for read is enough.
bool pvSetDefaultPlotPaper(PvDbPlotSettings& settings, PvDbDatabase& database);

/// Whether a shade plot object draws in wireframe: a visual style of a wireframe type, or one that draws no faces and
/// edges as isolines; render settings never do. None for an id that is not valid. Throws NotThatKindOfClass for an
/// object that is neither.
std::optional<bool> pvDbShadePlotObjectIsWireframe(PvDbObjectId shadePlotId);
