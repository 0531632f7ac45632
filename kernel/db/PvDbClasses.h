/// The classes that drawings can hold, and their lookup by the names and numbers that files use.
#pragma once

#include "kernel/runtime/PvRxClass.h"

/// Every database class. Each folder lists its own in a `PvDb...Classes.cpp`, which has one line in PvDbClasses.cpp.
PvRxClassList pvDbClasses();
/// Those that the DWG module registers by name: all but the ones that a built-in module of their own registers
/// ("AutoSurfServices"), which the lookups below find all the same.
PvRxClassList pvDbCoreClasses();

/// These answer null when there is no such class.
const PvRxClass* pvDbClassByName(std::u16string_view name);
/// By the fixed type code of the DWG format. From 500 on, each file numbers classes itself.
const PvRxClass* pvDbClassByDwgType(int type);
/// Where classes share a name, as those of "POLYLINE" do, the first listed: the record's groups must then decide.
const PvRxClass* pvDbClassByDxfName(std::u16string_view dxfName);

/// The built-in classes of the DWG format's fixed object types, from their descriptors' type numbers.
namespace PvDbDwgClassMap {

/// Type 0 is no object type; the format's fixed types run from 1 to 82.
inline constexpr std::uint32_t kSize = 83;

/// The class of the type in the low 16 bits: InvalidInput from `kSize` on, null for the numbers that are no type.
/// For a type whose class this system lacks, a descriptor that names it and creates nothing.
const PvRxClass* entryAt(std::uint32_t type);
bool contains(const PvRxClass* rxClass);
/// The fixed type of a member, the proxies' own types for their classes, otherwise 0.
std::uint32_t typeOf(const PvRxClass* rxClass);

} // namespace PvDbDwgClassMap
