/// The device modules that this library builds in, for the host's table of modules.
#pragma once

#include "kernel/runtime/modules/PvRxModule.h"

#include <span>

/// Rows such as {u"WinOpenGL.pvd", pvModuleEntry<WinOpenGLModule>}, for PvRxDynamicLinker::setStaticModuleMap.
std::span<const PvRxStaticModule> pvDeviceModules();
