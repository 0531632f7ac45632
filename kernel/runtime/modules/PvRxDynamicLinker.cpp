#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include "kernel/runtime/PvError.h"

namespace {

PvString bareName(PvStringView name)
{
    constexpr PvStringView kExtension = u".pvm";
    const PvString trimmed = PvString(name).trimmed();
    return trimmed.endsWithNoCase(kExtension) ? trimmed.left(trimmed.getLength() - std::ssize(kExtension)) : trimmed;
}

bool namesSameModule(PvStringView a, PvStringView b)
{
    return bareName(a).equalsNoCase(bareName(b));
}

} // namespace

void PvRxDynamicLinker::setStaticModuleMap(std::span<const PvRxStaticModule> modules)
{
    const PvMutexAuxLock lock(m_mutex);
    m_builtIn.assign(modules.begin(), modules.end());
}

PvSmartPtr<PvRxModule> PvRxDynamicLinker::loadModule(PvStringView name, bool silent)
{
    const PvMutexAuxLock lock(m_mutex);
    if (PvSmartPtr<PvRxModule> loaded = findModule(name))
        return loaded;
    for (const PvRxStaticModule& module : m_builtIn) {
        if (namesSameModule(module.name, name))
            return start(module);
    }
    if (silent)
        return nullptr;
    throw PvError_FileException(PvResult::FileNotFound, name);
}

PvSmartPtr<PvRxModule> PvRxDynamicLinker::loadOrCreateModule(PvStringView name, PvRxModuleEntry entry)
{
    const PvMutexAuxLock lock(m_mutex);
    if (PvSmartPtr<PvRxModule> loaded = loadModule(name); loaded || !entry)
        return loaded;
    for (const PvRxStaticModule& module : m_builtIn) {
        if (module.entry == entry)
            return loadModule(module.name);
    }
    return start({name, entry});
}

PvSmartPtr<PvRxModule> PvRxDynamicLinker::findModule(PvStringView name) const
{
    const PvMutexAuxLock lock(m_mutex);
    for (const PvSmartPtr<PvRxModule>& module : m_loaded) {
        if (namesSameModule(module->moduleName(), name))
            return module;
    }
    return nullptr;
}

bool PvRxDynamicLinker::unloadModule(PvStringView name)
{
    constexpr int kListAndLocalReferences = 2;
    const PvMutexAuxLock lock(m_mutex);
    const PvSmartPtr<PvRxModule> module = findModule(name);
    if (!module)
        return true;
    if (module->numRefs() > kListAndLocalReferences)
        return false;
    module->uninitApp();
    m_loaded.remove(module);
    return true;
}

bool PvRxDynamicLinker::unloadUnreferenced()
{
    const PvMutexAuxLock lock(m_mutex);
    // Stopping a module may free or unload any other, so each search starts anew from the latest.
    const auto isUnreferenced = [](const PvSmartPtr<PvRxModule>& module) { return module->numRefs() == 1; };
    for (;;) {
        const auto found = std::find_if(m_loaded.rbegin(), m_loaded.rend(), isUnreferenced);
        if (found == m_loaded.rend())
            return m_loaded.empty();
        unloadModule((*found)->moduleName());
    }
}

PvSmartPtr<PvRxModule> PvRxDynamicLinker::start(const PvRxStaticModule& module)
{
    PvSmartPtr<PvRxModule> started = module.entry();
    started->m_name = module.name;

    // Listed while it starts, so that modules which need each other do not start each other for ever.
    m_loaded.push_back(started);
    try {
        started->initApp();
    } catch (...) {
        m_loaded.remove(started);
        throw;
    }

    // Listed for good after all that it loaded, so that it stops before they do.
    m_loaded.remove(started);
    m_loaded.push_back(started);
    return started;
}

PvRxDynamicLinker& pvDynamicLinker()
{
    static PvRxDynamicLinker linker;
    return linker;
}
