/// The classes that drawings can hold, and their lookup by the names and numbers that files use.
#pragma once

#include "kernel/runtime/PvRxClass.h"

/// Every database class. Each folder lists its own in a `PvDb...Classes.cpp`, which has one line in PvDbClasses.cpp.
PvRxClassList pvDbClasses();

/// These answer null when there is no such class.
const PvRxClass* pvDbClassByName(std::u16string_view name);
/// By the fixed type code of the DWG format. From 500 on, each file numbers classes itself.
const PvRxClass* pvDbClassByDwgType(int type);
/// Where classes share a name, as those of "POLYLINE" do, the first listed: the record's groups must then decide.
const PvRxClass* pvDbClassByDxfName(std::u16string_view dxfName);
