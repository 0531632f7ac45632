#include "kernel/gs/PvGsModule.h"

#include "kernel/gi/PvGiModule.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/gs/properties/PvGsBackgroundProperties.h"
#include "kernel/gs/properties/PvGsRenderSettingsProperties.h"
#include "kernel/gs/properties/PvGsViewportProperties.h"
#include "kernel/gs/properties/PvGsVisualStyleProperties.h"
#include "kernel/gs/vectorizer/PvGsMetafileRecorder.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

PV_DEFINE_CLASS(PvGsModule, .isAbstract = true);

namespace {

constexpr PvStringView kCoreModuleName = u"ZU_Da.dll";

constexpr const PvRxClass* kClasses[] = {
    PvGsModule::classDescriptor(),
    PvGsDevice::classDescriptor(),
    PvGsView::classDescriptor(),
    PvGsModel::classDescriptor(),
    PvGsBaseModel::classDescriptor(),
    PvGsNestedMetafile::classDescriptor(),
    PvGsProperties::classDescriptor(),
    PvGsBackgroundProperties::classDescriptor(),
    PvGsVisualStyleProperties::classDescriptor(),
    PvGsViewportProperties::classDescriptor(),
    PvGsRenderEnvironmentProperties::classDescriptor(),
    PvGsRenderSettingsProperties::classDescriptor(),
    PvGsBackground::classDescriptor(),
};

class PvGsModuleObject final : public PvRxModule
{
public:
    void initApp() override
    {
        pvGiLoadModule();
        pvClassDictionary().add(kClasses);
        try {
            pvGsMtServicesInit();
        } catch (...) {
            pvClassDictionary().remove(kClasses);
            pvGiUnloadModule();
            throw;
        }
    }

    void uninitApp() override
    {
        pvGsMtServicesUninit();
        pvClassDictionary().remove(kClasses);
        pvGiUnloadModule();
    }
};

/// One for each load that is not yet matched.
PvArray<PvSmartPtr<PvRxModule>>& references()
{
    static PvArray<PvSmartPtr<PvRxModule>> held;
    return held;
}

} // namespace

void pvGsLoadModule()
{
    references().push_back(pvDynamicLinker().loadOrCreateModule(kCoreModuleName, pvModuleEntry<PvGsModuleObject>));
}

void pvGsReleaseModule()
{
    if (references().empty())
        throw PvError(PvResult::NotInitializedYet);
    references().pop_back();
    pvDynamicLinker().unloadModule(kCoreModuleName);
}

PvSmartPtr<PvGsDevice> PvGsModule::createDevice()
{
    return adopt(createDeviceObject());
}

PvSmartPtr<PvGsDevice> PvGsModule::createBitmapDevice()
{
    return adopt(createBitmapDeviceObject());
}

PvSmartPtr<PvGsDevice> PvGsModule::adopt(PvSmartPtr<PvGsDevice> device)
{
    if (device)
        device->m_module = this;
    return device;
}

void PvGsModule::addReactor(PvGsModuleReactor& reactor)
{
    if (!m_reactors.contains(&reactor))
        m_reactors.push_back(&reactor);
}

void PvGsModule::removeReactor(PvGsModuleReactor& reactor)
{
    m_reactors.remove(&reactor);
}

void PvGsModule::initApp()
{
    pvGsLoadModule();
}

void PvGsModule::uninitApp()
{
    notify(&PvGsModuleReactor::moduleToBeUnloaded, *this);
    pvGsReleaseModule();
}
