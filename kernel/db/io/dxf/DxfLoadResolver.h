/// Fixes that have to wait until a whole DXF file has been read, because they name what may be yet to come.
#pragma once

#include "kernel/runtime/PvRxObject.h"

#include <functional>

class PvDbDatabase;
class PvDbFiler;
class PvDbObject;

/// Given the object open for write.
using DxfLoadResolver = std::function<void(PvDbObject&)>;

/// While a DXF file loads into the database of an object that is in it, keeps the fix for the end of that file, when
/// it opens the object again by its id. Otherwise runs it at once, on the object as it is being read: one that is not
/// in a database yet, as one restored from a proxy or read before it is added, has no id to open it by later. An
/// object without a database, or one erased by then, is left alone.
void pvDbAddDxfLoadResolver(const PvDbFiler& filer, PvDbObject& object, DxfLoadResolver fix);
/// The same for a fix of the object's own class, which an object of another class by then (a proxy that took the id
/// of one that could not be read) does not get.
template <class Object, class Fix>
void pvDbAddDxfLoadResolver(const PvDbFiler& filer, Object& object, Fix fix)
{
    pvDbAddDxfLoadResolver(filer, static_cast<PvDbObject&>(object),
                           DxfLoadResolver([fix = std::move(fix)](PvDbObject& target) {
                               if (Object* typed = pvCast<Object>(&target))
                                   fix(*typed);
                           }));
}

/// For the loader, as it starts to read a file: the resolvers added from now on are the file's. A file read while
/// another one loads into the database has resolvers of its own, and those of the other wait for the other's end.
void pvDbStartDxfLoadResolvers(PvDbDatabase& database);
/// For the loader: runs each waiting resolver of the file last started once, the last added first.
void pvDbRunDxfLoadResolvers(PvDbDatabase& database);
/// For the loader, once the load of the file last started is over: the resolvers of that file that have not run are
/// dropped, so that none of them runs after another load.
void pvDbDropDxfLoadResolvers(PvDbDatabase& database);
