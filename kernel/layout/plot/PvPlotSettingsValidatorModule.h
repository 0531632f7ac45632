/// The module "PlotSettingsValidator": the platform's plot devices, papers and plot style tables, which it gives the
/// plot settings validator as that class's protocol extension.
#pragma once

#include "kernel/layout/plot/PvDbPlotSettingsValidatorPE.h"
#include "kernel/runtime/modules/PvRxModule.h"
#include "platform/PvPlatformPrinters.h"

/// The printers of the platform, then the PDF device, whose papers are a table; and the plot style tables of the one
/// folder that PVPLOTSTYLEPATHS names. Every query opens and closes its printer.
class PvPlotSettingsValidatorPEImpl final : public PvDbPlotSettingsValidatorPE
{
public:
    static constexpr PvStringView kPdfDevice = u"DWG To PDF.pc3";

    explicit PvPlotSettingsValidatorPEImpl(const PvPrinters& printers = pvSystemPrinters()) : m_printers(printers) {}

    PvResult getDeviceList(PvArray<PvString>& devices) const override;
    PvResult getMediaList(PvStringView device, PvArray<PvPlotMediaRecord>& media, bool measureMargins) const override;
    PvResult getDefaultMedia(PvStringView device, PvString& media) const override;
    PvResult getMediaMargins(PvStringView device, PvPlotMediaRecord& media) const override;
    PvResult getStyleSheetList(PvArray<PvString>& fileNames) const override;

private:
    const PvPrinters& m_printers;
};

class PvPlotSettingsValidatorModule final : public PvRxModule
{
public:
    static constexpr PvStringView kName = u"PlotSettingsValidator";

    PvPlotSettingsValidatorModule();

    /// NotInitializedYet when the database's module has not registered the validator's class.
    void initApp() override;
    void uninitApp() override;

private:
    PvSmartPtr<PvPlotSettingsValidatorPEImpl> m_extension;
    PvSmartPtr<PvRxModule> m_databaseModule;
};
