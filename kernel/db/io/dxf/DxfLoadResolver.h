/// Fixes that have to wait until a whole DXF file has been read, because they name what may be yet to come.
#pragma once

#include <functional>

class PvDbDatabase;
class PvDbFiler;

/// Opens its target by id, and does nothing if that is gone.
using DxfLoadResolver = std::function<void()>;

/// Keeps the resolver for the end of the DXF file that the filer's database loads from; otherwise runs it at once.
void pvDbAddDxfLoadResolver(const PvDbFiler& filer, DxfLoadResolver resolver);
/// For the loader, as it starts to read a file: the resolvers added from now on are the file's. A file read while
/// another one loads into the database has resolvers of its own, and those of the other wait for the other's end.
void pvDbStartDxfLoadResolvers(PvDbDatabase& database);
/// For the loader: runs each waiting resolver of the file last started once, the last added first.
void pvDbRunDxfLoadResolvers(PvDbDatabase& database);
/// For the loader, once the load of the file last started is over: the resolvers of that file that have not run are
/// dropped, so that none of them runs after another load.
void pvDbDropDxfLoadResolvers(PvDbDatabase& database);
