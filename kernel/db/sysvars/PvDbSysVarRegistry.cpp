#include "kernel/db/sysvars/PvDbSysVarRegistry.h"

#include "kernel/db/sysvars/PvDbSysVarRegistrations.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRuntime.h"

PV_DEFINE_CLASS(PvSysVarInfo);
PV_DEFINE_CLASS(PvSysVarFormat);

namespace {

/// Holds no reference: the system registry owns the dictionary while this points at it.
std::atomic<PvRxDictionary*> g_sysVarDictionary = nullptr;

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
    g_sysVarDictionary.store(putNewDictionary(kPvSysVarDictionaryName), std::memory_order_release);
    putNewDictionary(kPvSetVarDictionaryName);
    pvDbRegisterDimSysVars();
    pvDbRegisterHeaderSysVars();
}

void pvDbSysVarsUninit()
{
    g_sysVarDictionary.store(nullptr, std::memory_order_release);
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
    dictionary.putAt(key, std::move(info));
}

PvSmartPtr<PvSysVarInfo> pvDbFindSysVar(PvStringView name)
{
    PvRxDictionary* dictionary = g_sysVarDictionary.load(std::memory_order_acquire);
    return dictionary ? pvCast<PvSysVarInfo>(dictionary->getAt(name)) : nullptr;
}

PvArray<PvString> pvDbSysVarNames()
{
    PvArray<PvString> names;
    for (const PvRxDictionary::Entry& entry : sysVarDictionary().entries(PvRxDictionary::Order::ByKey))
        names.push_back(entry.key);
    return names;
}

PvResBufPtr pvDbGetSysVar(PvDbDatabase& database, PvStringView name)
{
    const PvSmartPtr<PvSysVarInfo> info = pvCast<PvSysVarInfo>(sysVarDictionary().getAt(name));
    if (!info)
        throw PvError(PvResult::InvalidInput);
    return info->getter(&database);
}
