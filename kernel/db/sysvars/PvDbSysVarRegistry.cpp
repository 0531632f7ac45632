#include "kernel/db/sysvars/PvDbSysVarRegistry.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/sysvars/PvDbSysVarRegistrations.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRuntime.h"

#include <unordered_map>

PV_DEFINE_CLASS(PvSysVarInfo);
PV_DEFINE_CLASS(PvSysVarFormat);

namespace {

/// Holds no reference: the system registry owns the dictionary while this points at it.
std::atomic<PvRxDictionary*> g_sysVarDictionary = nullptr;

/// The same records by name, for lookups that would otherwise compare names along the dictionary's tree. Filled by
/// the registrations, which all run at the start, and read only after it.
using SysVarIndex = std::unordered_map<PvString, PvSmartPtr<PvSysVarInfo>, PvNoCaseHash, PvNoCaseEqual>;

SysVarIndex& sysVarIndex()
{
    static SysVarIndex index;
    return index;
}

PvRxDictionary* putNewDictionary(PvStringView name)
{
    auto dictionary = pvCreate<PvRxDictionary>(PvRxDictionary::Keys::IgnoreCase);
    pvSystemRegistry().putAt(name, dictionary);
    return dictionary.get();
}

PvRxDictionary& sysVarDictionary()
{
    PvRxDictionary* dictionary = g_sysVarDictionary.load(std::memory_order_acquire);
    if (!dictionary)
        throw PvError(PvResult::NotInitializedYet);
    return *dictionary;
}

} // namespace

void pvDbSysVarsInit()
{
    sysVarIndex().clear();
    g_sysVarDictionary.store(putNewDictionary(kPvSysVarDictionaryName), std::memory_order_release);
    putNewDictionary(kPvSetVarDictionaryName);
    pvDbRegisterDimSysVars();
    pvDbRegisterHeaderSysVars();
}

void pvDbSysVarsUninit()
{
    g_sysVarDictionary.store(nullptr, std::memory_order_release);
    sysVarIndex().clear();
    pvSystemRegistry().remove(kPvSysVarDictionaryName);
    pvSystemRegistry().remove(kPvSetVarDictionaryName);
}

void pvDbRegisterSysVar(PvStringView key, PvSysVarGetter getter, PvSysVarSetter setter, PvSysVarResolver resolver)
{
    auto info = pvCreate<PvSysVarInfo>();
    info->getter = getter;
    info->setter = setter;
    info->resolver = resolver;
    PvRxDictionary& dictionary = sysVarDictionary();
    // The dictionary keeps the key it was first given; a later registration under another case keeps that spelling.
    dictionary.remove(key);
    dictionary.putAt(key, info);
    SysVarIndex& index = sysVarIndex();
    index.erase(PvString(key));
    index.emplace(PvString(key), std::move(info));
}

namespace {

PvSysVarInfo* findRecord(PvStringView name)
{
    if (!g_sysVarDictionary.load(std::memory_order_acquire))
        return nullptr;
    const SysVarIndex& index = sysVarIndex();
    const auto found = index.find(name);
    return found != index.end() ? found->second.get() : nullptr;
}

} // namespace

PvSmartPtr<PvSysVarInfo> pvDbFindSysVar(PvStringView name)
{
    return PvSmartPtr<PvSysVarInfo>(findRecord(name));
}

PvArray<PvString> pvDbSysVarNames()
{
    PvArray<PvString> names;
    for (const PvRxDictionary::Entry& entry : sysVarDictionary().entries(PvRxDictionary::Order::ByKey))
        names.push_back(entry.key);
    return names;
}

/// The record stays alive while it is registered, so the lookup takes no reference of its own.
PvResBufPtr pvDbGetSysVar(PvDbDatabase& database, PvStringView name)
{
    if (!g_sysVarDictionary.load(std::memory_order_acquire))
        throw PvError(PvResult::NotInitializedYet);
    const PvSysVarInfo* info = findRecord(name);
    if (!info)
        throw PvError(PvResult::InvalidInput);
    return info->getter(&database);
}

PvResBufPtr PvDbDatabase::getSysVar(PvStringView name)
{
    return pvDbGetSysVar(*this, name);
}
