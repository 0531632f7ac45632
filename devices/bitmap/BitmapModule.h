/// The module "WinBitmap.pvd", which supplies the software bitmap device.
#pragma once

#include "kernel/gs/PvGsModule.h"

/// Its bitmap device is ExBitmapDevice. It has no window device: this system draws offscreen only.
class BitmapModule final : public PvGsModule
{
    PV_DECLARE_CLASS(BitmapModule, PvGsModule);

    static constexpr PvStringView kName = u"WinBitmap.pvd";

protected:
    PvSmartPtr<PvGsDevice> createBitmapDeviceObject() override;
};
