#include "devices/bitmap/BitmapModule.h"

#include "devices/bitmap/ExBitmapDevice.h"

PV_DEFINE_CLASS(BitmapModule);

PvSmartPtr<PvGsDevice> BitmapModule::createBitmapDeviceObject()
{
    return pvCreate<ExBitmapDevice>();
}
