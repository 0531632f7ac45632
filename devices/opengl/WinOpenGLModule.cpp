#include "devices/opengl/WinOpenGLModule.h"

#include "devices/opengl/ExGsOpenGLBitmapVectorizeDevice.h"

PV_DEFINE_CLASS(WinOpenGLModule);

PvSmartPtr<PvGsDevice> WinOpenGLModule::createBitmapDeviceObject()
{
    return pvCreate<ExGsOpenGLBitmapVectorizeDevice>();
}
