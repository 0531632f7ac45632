#include "devices/PvDeviceModules.h"

#include "devices/opengl/WinOpenGLModule.h"

std::span<const PvRxStaticModule> pvDeviceModules()
{
    static constexpr PvRxStaticModule kModules[] = {{WinOpenGLModule::kName, pvModuleEntry<WinOpenGLModule>}};
    return kModules;
}
