// A DWF input read from memory by the DWF import and each of its layouts drawn, as the batch does: DWF 6 and DWFx
// packages and bare W2D sheets. Seeds: the real DWF package and the W2D stream of its sheet.

#include "fuzz/FuzzDrawing.h"
#include "kernel/db/loading/PvDwfImporter.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::readAndDraw([&](ApplicationHost& host) {
        PvDbDatabasePtr drawing = host.createDatabase();
        pvDwfImport(*drawing, {}, pvCreate<PvFlatMemStream>(std::span(data, size)));
        return drawing;
    });
    return 0;
}
