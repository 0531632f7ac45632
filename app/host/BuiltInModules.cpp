#include "app/host/BuiltInModules.h"

#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "import/dwf/Dwf7ImportModule.h"
#include "kernel/db/entities/dimrecompute/PvRecomputeDimBlockModule.h"
#include "kernel/layout/plot/PvPlotSettingsValidatorModule.h"
#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/raster/ExRasterModule.h"
#include "kernel/raster/PvRasterProcessingServicesImpl.h"
#include "kernel/runtime/threads/PvThreadPool.h"

namespace {

constexpr PvRxStaticModule kModules[] = {
    {WinGDIModule::kName, pvModuleEntry<WinGDIModule>},
    {Dwf7ImportModule::kName, pvModuleEntry<Dwf7ImportModule>},
    {PvPsPlotStyleServices::kModuleName, pvModuleEntry<PvPsPlotStyleServices>},
    {PvPlotSettingsValidatorModule::kName, pvModuleEntry<PvPlotSettingsValidatorModule>},
    {WinOpenGLModule::kName, pvModuleEntry<WinOpenGLModule>},
    {PvRecomputeDimBlockModule::kName, pvModuleEntry<PvRecomputeDimBlockModule>},
    {BitmapModule::kName, pvModuleEntry<BitmapModule>},
    {ExRasterModule::kName, pvModuleEntry<ExRasterModule>},
    {PvRasterProcessingServicesImpl::kName, pvModuleEntry<PvRasterProcessingServicesImpl>},
    {ModelerModule::kName, pvModuleEntry<ModelerModule>},
    {PvThreadPool::kName, pvModuleEntry<PvThreadPool>},
};

} // namespace

std::span<const PvRxStaticModule> builtInModules()
{
    return kModules;
}
