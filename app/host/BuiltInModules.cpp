#include "app/host/BuiltInModules.h"

#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "import/dwf/Dwf7ImportModule.h"
#include "kernel/db/entities/dimrecompute/PvRecomputeDimBlockModule.h"
#include "kernel/db/entities/surfaces/AutoSurfServicesModule.h"
#include "kernel/layout/plot/PvPlotSettingsValidatorModule.h"
#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/raster/ExRasterModule.h"
#include "kernel/raster/PvRasterProcessingServicesImpl.h"
#include "kernel/runtime/threads/PvThreadPool.h"

namespace {

/// In the order of the application's table; "ThreadPool" comes after, for the threads that loading may use.
constexpr PvRxStaticModule kModules[] = {
    {WinGDIModule::kName, pvModuleEntry<WinGDIModule>},
    {Dwf7ImportModule::kName, pvModuleEntry<Dwf7ImportModule>},
    {BitmapModule::kName, pvModuleEntry<BitmapModule>},
    {AutoSurfServicesModule::kName, pvModuleEntry<AutoSurfServicesModule>},
    {PvPlotSettingsValidatorModule::kName, pvModuleEntry<PvPlotSettingsValidatorModule>},
    {PvPsPlotStyleServices::kModuleName, pvModuleEntry<PvPsPlotStyleServices>},
    {WinOpenGLModule::kName, pvModuleEntry<WinOpenGLModule>},
    {ModelerModule::kName, pvModuleEntry<ModelerModule>},
    {PvRecomputeDimBlockModule::kName, pvModuleEntry<PvRecomputeDimBlockModule>},
    {PvRasterProcessingServicesImpl::kName, pvModuleEntry<PvRasterProcessingServicesImpl>},
    {ExRasterModule::kName, pvModuleEntry<ExRasterModule>},
    {PvThreadPool::kName, pvModuleEntry<PvThreadPool>},
};
} // namespace

std::span<const PvRxStaticModule> builtInModules()
{
    return kModules;
}
