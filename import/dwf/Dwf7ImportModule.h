/// The module "PV_Dwf7Import": it makes the importers that turn DWF 6 packages, DWFx packages and W2D sheets into
/// drawings.
#pragma once

#include "import/dwf/DwfImportCommand.h"
#include "kernel/db/loading/PvDwfImporter.h"

class Dwf7ImportModule final : public PvDwfImportModule
{
    PV_DECLARE_CLASS(Dwf7ImportModule, PvDwfImportModule);

    static constexpr PvStringView kName = PvDwfImporter::kModuleName;

    /// Adds "dwfIn" to the registered commands, and removes it.
    void initApp() override;
    void uninitApp() override;
    PvSmartPtr<PvDwfImporter> createImporter() override;

    /// The command "dwfIn" of the group "IMPORTS", for an editor host to offer; the conversion runs no commands.
    PvEdCommand& importCommand() { return m_importCommand; }

private:
    DwfImportCommand m_importCommand;
};
