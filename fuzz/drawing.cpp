// A drawing file read from memory and each of its layouts drawn, as the batch does: DWG of every version, text and
// binary DXF. The fuzz build leaves DWG checksums unchecked, so that a mutation reaches the objects behind them.

#include "fuzz/FuzzDrawing.h"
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
    return 0;
}
