// A W3D stream, read by the DWF import's model reader into the blocks of a drawing, twice into the same drawing, as
// two eModel sections of one package share their segments; nothing is drawn, so that the runs go to the reader and
// its handlers, and the progress that it tells. Seeds: the sample streams of the model import's tests, which `seeds.sh`
// has them write.

#include "app/host/ApplicationHost.h"
#include "import/dwf/w2d/PvDwfSheetReader.h"
#include "import/dwf/w3d/W3dModelImport.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/PvError.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The kernel stays up for the whole run and is never taken down, as in the drawing target.
    static ApplicationHost& host = *new ApplicationHost;
    try {
        PvDbDatabasePtr drawing = host.createDatabase();
        PvDwfSheetReader sheets(*drawing);
        W3dModelImport models(*drawing, sheets);
        // The meter is told fractions of the stream that only grow, within 0 to 1.
        double told = 0;
        const auto meter = [&](double fraction) {
            if (!(fraction >= told && fraction <= 1))
                __builtin_trap();
            told = fraction;
        };
        for (int section = 0; section < 2; ++section, told = 0)
            models.importStream({data, size}, meter);
    } catch (const PvError&) {
    }
    return 0;
}
