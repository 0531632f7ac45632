// A drawing file read from memory and each of its layouts drawn, as the batch does: DWG of every version, text and
// binary DXF. The fuzz build leaves DWG checksums unchecked, so that a mutation reaches the objects behind them. Each
// input is read twice: as the application opens files, and as a host recovers them, with audit information.

#include "fuzz/FuzzDrawing.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::readAndDraw([&](ApplicationHost& host) {
        PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*drawing, pvCreate<PvFlatMemStream>(std::span(data, size)));
        return drawing;
    });
    fuzz::readAndDraw([&](ApplicationHost& host) {
        PvDbAuditInfo audit;
        audit.setFixErrors(true);
        PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*drawing, pvCreate<PvFlatMemStream>(std::span(data, size)), &audit);
        return drawing;
    });
    return 0;
}
