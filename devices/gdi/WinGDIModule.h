/// The module "WinGDI.pvd", which supplies the GDI device.
#pragma once

#include "kernel/gs/PvGsModule.h"

/// Its bitmap device is ExGsGDIBitmapVectorizeDevice. It has no window device: this system draws offscreen only.
class WinGDIModule final : public PvGsModule
{
    PV_DECLARE_CLASS(WinGDIModule, PvGsModule);

    static constexpr PvStringView kName = u"WinGDI.pvd";

protected:
    PvSmartPtr<PvGsDevice> createBitmapDeviceObject() override;
};
