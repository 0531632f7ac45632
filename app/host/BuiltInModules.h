/// The modules that this program carries, by the names under which drawings and the kernel ask for them.
#pragma once

#include "kernel/runtime/modules/PvRxModule.h"

#include <span>

std::span<const PvRxStaticModule> builtInModules();
