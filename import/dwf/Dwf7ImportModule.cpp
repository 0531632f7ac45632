#include "import/dwf/Dwf7ImportModule.h"

#include "import/dwf/DwfImporter.h"
#include "kernel/runtime/editor/PvEdCommandStack.h"

PV_DEFINE_CLASS(Dwf7ImportModule);

PvSmartPtr<PvDwfImporter> Dwf7ImportModule::createImporter()
{
    return pvCreate<DwfImporter>();
}

void Dwf7ImportModule::initApp()
{
    pvRegisteredCommands().addCommand(m_importCommand);
}

void Dwf7ImportModule::uninitApp()
{
    pvRegisteredCommands().removeCommand(DwfImportCommand::kGroupName, DwfImportCommand::kGlobalName);
}
