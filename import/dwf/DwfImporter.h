/// The importer of the module "PV_Dwf7Import": its properties, and the import that follows one of three roads, a DWF 6
/// package, a DWFx package or a single W2D sheet.
#pragma once

#include "import/dwf/DwfProperties.h"
#include "kernel/db/loading/PvDwfImporter.h"

/// One importer serves one import. The roads are in DwfImportRun.h; this class holds the properties and the reason of
/// a failure.
class DwfImporter final : public PvDwfImporter
{
    PV_DECLARE_CLASS(DwfImporter, PvDwfImporter);

    DwfImporter();

    PvRxDictionary& properties() override { return *m_properties; }
    DwfSettings& settings() { return m_properties->settings; }
    /// A structural failure of the input is Result::BadFile with its reason; errors of the database pass.
    Result import() override;
    PvString failureReason() const override { return m_failureReason; }

private:
    PvSmartPtr<DwfProperties> m_properties;
    PvString m_failureReason;
};
