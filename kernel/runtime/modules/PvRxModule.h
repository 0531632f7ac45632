/// A named part of the system that is started on demand.
#pragma once

#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

class PvRxModule : public PvRxObject
{
    PV_DECLARE_CLASS(PvRxModule, PvRxObject);

    /// The name under which the linker loaded it.
    const PvString& moduleName() const { return m_name; }

    /// Registers the module's classes, protocol extensions and services. If it throws, the module is not loaded.
    virtual void initApp() = 0;
    /// Takes back what initApp did.
    virtual void uninitApp() = 0;

private:
    friend class PvRxDynamicLinker;
    PvString m_name;
};

using PvRxModuleEntry = PvSmartPtr<PvRxModule> (*)();

/// The entry function of a module class.
template <class Module>
PvSmartPtr<PvRxModule> pvModuleEntry()
{
    return pvCreate<Module>();
}

/// A row of the host's table of built-in modules: `{u"WinGDI.pvd", pvModuleEntry<PvGdiModule>}`.
struct PvRxStaticModule {
    PvStringView name;
    PvRxModuleEntry entry;
};
