/// The classes under which versions up to R14 keep objects whose data is newer than they are, and the unwrapping
/// of such objects when a drawing is read.
#pragma once

#include "kernel/db/PvDbConversion.h"
#include "kernel/runtime/PvRxClass.h"

class PvDbObject;
struct PvDbProxyData;

/// The four classes: they create proxies that stand for a wrapper, or that came from a zombie's record.
PvRxClassList pvDbProxyWrapperClasses();
bool pvDbIsProxyWrapperClass(const PvRxClass* rxClass);

/// For a proxy of a wrapper or a zombie: the class, data format and form that its "ACAD" extended data names
/// ("AcadProxyRoundTripData", class number, format, DXF flag) become its own, and those groups leave the extended
/// data. A chain that breaks off early, or a number that the drawing's class list lacks, changes nothing.
void pvDbUnwrapProxy(PvDbObject& proxy, PvDbProxyData& data);

/// Before a save to a version up to R14 that is older than the proxy's data: the class that the proxy stands for, the
/// data's format and form go into its "ACAD" extended data, the wrapper class becomes its class and joins the
/// drawing's class list. Then the objects that the proxy owns are prepared for the save.
void pvDbWrapProxyForSave(PvDbObject& proxy, PvDbProxyData& data, const PvDbConversion& to);

/// After a load of R14 or older: a proxy whose data are of R2007 on and came without their texts apart has them split
/// off its data. Where that cannot be, the proxy stays as it was read, and the audit, else the host, hears of it.
void pvDbSplitTextsOfOldFile(PvDbObject& proxy, PvDbProxyData& data, const PvDbConversion& from);
