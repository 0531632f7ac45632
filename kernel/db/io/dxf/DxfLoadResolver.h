/// Fixes that have to wait until a whole DXF file has been read, because they name what may be yet to come.
#pragma once

#include <functional>

class PvDbDatabase;
class PvDbFiler;

/// Opens its target by id, and does nothing if that is gone.
using DxfLoadResolver = std::function<void()>;

/// Keeps the resolver while the filer's database loads from a file; otherwise runs it at once.
void pvDbAddDxfLoadResolver(const PvDbFiler& filer, DxfLoadResolver resolver);
/// For the loader: runs each waiting resolver once, the last added first.
void pvDbRunDxfLoadResolvers(PvDbDatabase& database);
/// For a load that ends before its resolvers run: they are dropped, so that none of them runs after a later load.
void pvDbDropDxfLoadResolvers(PvDbDatabase& database);
