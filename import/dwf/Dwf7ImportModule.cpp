#include "import/dwf/Dwf7ImportModule.h"

#include "import/dwf/DwfImporter.h"

PV_DEFINE_CLASS(Dwf7ImportModule);

PvSmartPtr<PvDwfImporter> Dwf7ImportModule::createImporter()
{
    return pvCreate<DwfImporter>();
}
