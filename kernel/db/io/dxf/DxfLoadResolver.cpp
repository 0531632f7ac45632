#include "kernel/db/io/dxf/DxfLoadResolver.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbFiler.h"

namespace {

struct WaitingResolvers {
    std::vector<DxfLoadResolver> stack;
};

} // namespace

void pvDbAddDxfLoadResolver(const PvDbFiler& filer, DxfLoadResolver resolver)
{
    PvDbDatabase* database = filer.database();
    if (filer.isFileFiler() && database && database->isDatabaseLoading())
        database->feature<WaitingResolvers>().stack.push_back(std::move(resolver));
    else
        resolver();
}

void pvDbRunDxfLoadResolvers(PvDbDatabase& database)
{
    auto stack = std::exchange(database.feature<WaitingResolvers>().stack, {});
    for (; !stack.empty(); stack.pop_back())
        stack.back()();
}

void pvDbDropDxfLoadResolvers(PvDbDatabase& database)
{
    database.feature<WaitingResolvers>().stack.clear();
}
