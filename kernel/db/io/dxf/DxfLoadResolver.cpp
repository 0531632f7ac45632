#include "kernel/db/io/dxf/DxfLoadResolver.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbFiler.h"

namespace {

/// The resolvers of each file that is being read into the database, the innermost last.
struct WaitingResolvers {
    std::vector<std::vector<std::function<void()>>> files;
};

} // namespace

void pvDbAddDxfLoadResolver(const PvDbFiler& filer, PvDbObject& object, DxfLoadResolver resolver)
{
    PvDbDatabase* const database = object.database();
    if (!database)
        return;
    const PvDbObjectId id = object.objectId();
    WaitingResolvers* const waiting =
        id && filer.isFileFiler() && database->isDatabaseLoading() ? &database->feature<WaitingResolvers>() : nullptr;
    if (waiting && !waiting->files.empty()) {
        waiting->files.back().push_back([id, resolver = std::move(resolver)] {
            if (const PvDbObjectPtr target = id.openObject(PvDbOpenMode::Write))
                resolver(*target);
        });
    } else if (!object.isErased()) {
        resolver(object);
    }
}

void pvDbStartDxfLoadResolvers(PvDbDatabase& database)
{
    database.feature<WaitingResolvers>().files.emplace_back();
}

void pvDbRunDxfLoadResolvers(PvDbDatabase& database)
{
    WaitingResolvers& waiting = database.feature<WaitingResolvers>();
    if (waiting.files.empty())
        return;
    auto stack = std::exchange(waiting.files.back(), {});
    for (; !stack.empty(); stack.pop_back())
        stack.back()();
}

void pvDbDropDxfLoadResolvers(PvDbDatabase& database)
{
    WaitingResolvers& waiting = database.feature<WaitingResolvers>();
    if (!waiting.files.empty())
        waiting.files.pop_back();
}
