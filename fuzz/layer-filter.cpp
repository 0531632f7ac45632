// Layer filter expressions, as a drawing stores them for its property filters: parsed, and when they parse,
// evaluated for a layer of a drawing whose active layout shows paper space, so that the viewport properties are read
// too. Seeds: expressions of each property and connective.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/layers/PvLyLayerFilter.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"

namespace {

constexpr std::size_t kMostInput = 4096;

struct Drawing {
    Drawing()
    {
        pvDbInitialize(pvSystemServices());
        database = host.createDatabase(true);
        database->header().setTILEMODE(false);
    }

    PvDbHostAppServices host;
    PvDbDatabasePtr database;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMostInput)
        return -1;
    static Drawing drawing;
    const auto filter = pvCreate<PvLyLayerFilter>();
    if (filter->setFilterExpression(PvString::fromUtf8({reinterpret_cast<const char*>(data), size})) != PvResult::Ok)
        return 0;
    const auto layer = drawing.database->getLayerZeroId().safeOpenObject<PvDbLayerTableRecord>();
    try {
        filter->filterLayer(*layer);
    } catch (const PvError&) {
        // A layout without its viewport is an error of the drawing, not of the expression.
    }
    return 0;
}
