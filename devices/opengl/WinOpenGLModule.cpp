#include "devices/opengl/WinOpenGLModule.h"

#include "devices/opengl/ExGsOpenGLBitmapVectorizeDevice.h"
#include "platform/PvOffscreenGLContext.h"

PV_DEFINE_CLASS(WinOpenGLModule);

void WinOpenGLModule::initApp()
{
    PvGsModule::initApp();
    PvOffscreenGLContext::prepareInBackground();
}

void WinOpenGLModule::uninitApp()
{
    PvOffscreenGLContext::endBackground();
    PvGsModule::uninitApp();
}

PvSmartPtr<PvGsDevice> WinOpenGLModule::createBitmapDeviceObject()
{
    return pvCreate<ExGsOpenGLBitmapVectorizeDevice>();
}
