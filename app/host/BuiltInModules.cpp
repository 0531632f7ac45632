#include "app/host/BuiltInModules.h"

#include "kernel/layout/plot/PvPsPlotStyleServices.h"

namespace {

constexpr PvRxStaticModule kModules[] = {
    {PvPsPlotStyleServices::kModuleName, pvModuleEntry<PvPsPlotStyleServices>},
};

} // namespace

std::span<const PvRxStaticModule> builtInModules()
{
    return kModules;
}
