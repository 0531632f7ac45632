#include "devices/gdi/WinGDIModule.h"

#include "devices/gdi/ExGsGDIBitmapVectorizeDevice.h"

PV_DEFINE_CLASS(WinGDIModule);

PvSmartPtr<PvGsDevice> WinGDIModule::createBitmapDeviceObject()
{
    return pvCreate<ExGsGDIBitmapVectorizeDevice>();
}
