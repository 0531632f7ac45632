/// The process-wide registry of system variables by name: header, dimension, host and computed variables alike.
#pragma once

#include "kernel/db/sysvars/PvSysVarInfo.h"

/// The names under which the system registry holds the two dictionaries. The second is for the host to fill with
/// PvSysVarFormat entries; nothing here puts any.
inline constexpr PvStringView kPvSysVarDictionaryName = u"PVDB_SYSVARDICT";
inline constexpr PvStringView kPvSetVarDictionaryName = u"PVDB_SETVARDICT";

/// Builds the registry: the dimension variables, the header, host and further variables, then the computed ones,
/// of which the last registration of a name wins. The DWG module calls it at its start; a second call replaces all.
void pvDbSysVarsInit();
/// Removes both dictionaries, which releases every entry.
void pvDbSysVarsUninit();

/// Puts a record under `key`, replacing one of the same name in any letter case. For the registrations.
void pvDbRegisterSysVar(PvStringView key, PvSysVarGetter getter, PvSysVarSetter setter = nullptr,
                        PvSysVarResolver resolver = nullptr);

/// The record of that name in any letter case; null when there is none or the registry is not built.
PvSmartPtr<PvSysVarInfo> pvDbFindSysVar(PvStringView name);
/// Every registered name, as stored: in capitals.
PvArray<PvString> pvDbSysVarNames();

/// The variable's value in its stored form, as its getter gives it. InvalidInput for a name that is not registered,
/// NotInitializedYet before the registry is built.
PvResBufPtr pvDbGetSysVar(PvDbDatabase& database, PvStringView name);
