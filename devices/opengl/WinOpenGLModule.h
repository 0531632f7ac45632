/// The module "WinOpenGL.pvd", which supplies the OpenGL device.
#pragma once

#include "kernel/gs/PvGsModule.h"

/// Its bitmap device is ExGsOpenGLBitmapVectorizeDevice. It has no window device: this system draws offscreen only.
class WinOpenGLModule final : public PvGsModule
{
    PV_DECLARE_CLASS(WinOpenGLModule, PvGsModule);

    static constexpr PvStringView kName = u"WinOpenGL.pvd";

protected:
    PvSmartPtr<PvGsDevice> createBitmapDeviceObject() override;
};
