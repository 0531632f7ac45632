/// The base of the modules that supply devices, and the start and end of the graphics system beneath them.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/modules/PvRxModule.h"

class PvGsDevice;
class PvGsModule;
class PvGsView;

/// Makes the classes of the graphics system known by name. The calls count: the last release unloads.
void pvGsLoadModule();
/// Throws NotInitializedYet when there is no load to match.
void pvGsReleaseModule();

class PvGsModuleReactor : public PvRxObject
{
public:
    virtual void viewWasCreated(PvGsView&) {}
    /// Only the PvGsView part of the view is left by now.
    virtual void viewToBeDestroyed(PvGsView&) {}
    virtual void moduleToBeUnloaded(PvGsModule&) {}
};

/// Its devices and their views keep it loaded.
class PvGsModule : public PvRxModule
{
    PV_DECLARE_CLASS(PvGsModule, PvRxModule);

    /// A device for a window, and one for a picture in memory. Null when the module has none of that kind.
    PvSmartPtr<PvGsDevice> createDevice();
    PvSmartPtr<PvGsDevice> createBitmapDevice();

    /// Reactors may be added and removed while they are being told something.
    void addReactor(PvGsModuleReactor& reactor);
    void removeReactor(PvGsModuleReactor& reactor);

    void initApp() override;
    void uninitApp() override;

protected:
    virtual PvSmartPtr<PvGsDevice> createDeviceObject() { return nullptr; }
    virtual PvSmartPtr<PvGsDevice> createBitmapDeviceObject() { return nullptr; }

private:
    friend class PvGsDevice;
    friend class PvGsView;

    PvSmartPtr<PvGsDevice> adopt(PvSmartPtr<PvGsDevice> device);

    template <class Subject>
    void notify(void (PvGsModuleReactor::*event)(Subject&), Subject& subject)
    {
        for (const PvSmartPtr<PvGsModuleReactor>& reactor : PvArray(m_reactors)) {
            if (m_reactors.contains(reactor))
                (reactor.get()->*event)(subject);
        }
    }

    PvArray<PvSmartPtr<PvGsModuleReactor>> m_reactors;
};
