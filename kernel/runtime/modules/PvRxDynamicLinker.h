/// Starts and stops modules by name.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/modules/PvRxModule.h"
#include "kernel/runtime/threads/PvMutexAux.h"

/// Every module is built in: a name, which may come from a drawing, never loads code from a file. Names ignore case,
/// surrounding spaces and the extension ".pvm", so an application's name is also its module's.
class PvRxDynamicLinker
{
public:
    /// Replaces the table of built-in modules. Its names must outlive it.
    void setStaticModuleMap(std::span<const PvRxStaticModule> modules);

    /// The module, started if this is its first use. An unknown name is FileNotFound or, when silent, null.
    PvSmartPtr<PvRxModule> loadModule(PvStringView name, bool silent = true);
    /// The same for a module that the table may lack, or may know by another name.
    PvSmartPtr<PvRxModule> loadOrCreateModule(PvStringView name, PvRxModuleEntry entry);
    /// Null unless it is loaded already.
    PvSmartPtr<PvRxModule> findModule(PvStringView name) const;

    /// Stops the module, unless someone still holds a reference to it. Tells whether it is unloaded now.
    bool unloadModule(PvStringView name);
    /// Stops all that nobody holds, each before those that it loaded. Tells whether none is left.
    bool unloadUnreferenced();

private:
    PvSmartPtr<PvRxModule> start(const PvRxStaticModule& module);

    PvArray<PvRxStaticModule> m_builtIn;
    PvArray<PvSmartPtr<PvRxModule>> m_loaded;
    mutable PvMutexAux m_mutex;
};

PvRxDynamicLinker& pvDynamicLinker();
