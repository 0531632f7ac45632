/// The module "WinOpenGL.pvd", which supplies the OpenGL device.
#pragma once

#include "kernel/gs/PvGsModule.h"

/// Its bitmap device is ExGsOpenGLBitmapVectorizeDevice. It has no window device: this system draws offscreen only.
class WinOpenGLModule final : public PvGsModule
{
    PV_DECLARE_CLASS(WinOpenGLModule, PvGsModule);

    static constexpr PvStringView kName = u"WinOpenGL.pvd";

    /// Begins to set up OpenGL while whoever loaded the module goes on, with reading a drawing, say.
    void initApp() override;
    /// Waits for that set-up to end, so that nothing of OpenGL is still being set up once the module is gone.
    void uninitApp() override;

protected:
    PvSmartPtr<PvGsDevice> createBitmapDeviceObject() override;
};
