// A DWF input read from memory by the DWF import and each of its layouts drawn, as the batch does: DWF 6 and DWFx
// packages and bare W2D sheets. Seeds: the real DWF package and the W2D stream of its sheet.

#include "fuzz/FuzzDrawing.h"
#include "kernel/db/loading/PvDwfImporter.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "platform/PvPlatformProcessors.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The import takes threads only where the machine's processors are free: an input of even size finds them free
    // and one of odd size finds them busy, so that both roads are followed whatever else the machine does meanwhile.
    constexpr int kProcessors = 8;
    const PvProcessorLoadStandIn load(
        size % 2 == 0
            ? PvProcessorLoad{.processors = kProcessors, .runnable = 1}
            : PvProcessorLoad{.processors = kProcessors, .runnable = kProcessors + 1, .lastMinute = kProcessors});
    fuzz::readAndDraw([&](ApplicationHost& host) {
        PvDbDatabasePtr drawing = host.createDatabase();
        pvDwfImport(*drawing, {}, pvCreate<PvFlatMemStream>(std::span(data, size)));
        return drawing;
    });
    return 0;
}
