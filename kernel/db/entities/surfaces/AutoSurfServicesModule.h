/// The module "AutoSurfServices": it registers the class of auto-surface bodies by name while it is loaded.
#pragma once

#include "kernel/runtime/PvRxClass.h"
#include "kernel/runtime/modules/PvRxModule.h"

/// The loaders find the class by its name and DXF name whether or not the module is loaded; what the module adds is
/// the class's entry in the class dictionary, which the DWG module leaves to it.
class AutoSurfServicesModule final : public PvRxModule
{
public:
    static constexpr PvStringView kName = u"AutoSurfServices";

    /// ExtendedError when the class is registered already; NotInitializedYet before the DWG module has registered
    /// the body class that it derives from.
    void initApp() override;
    /// NotInitializedYet when the class is not registered.
    void uninitApp() override;

private:
    PvSmartPtr<PvRxModule> m_databaseModule;
};

/// The classes that the module registers.
PvRxClassList pvAutoSurfServicesClasses();
