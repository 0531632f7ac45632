// A drawing file read from memory and each of its layouts drawn, as the batch does: DWG of every version, text and
// binary DXF. The fuzz build leaves DWG checksums unchecked, so that a mutation reaches the objects behind them.

#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <cstdlib>
#include <span>

namespace {

/// Small, so that an input's time goes to reading and drawing rather than to filling pixels.
constexpr PixelSize kFuzzPictureSize{160, 120};

/// A failure that the batch reports as such is a correct answer; anything else escapes to the fuzzer.
void loadAndDraw(std::span<const std::uint8_t> file)
{
    // The kernel stays up for the whole run, as it does for a batch, and is never taken down: the fuzzer ends the
    // process from within, while the kernel's own statics may already be gone.
    static ApplicationHost& host = *new ApplicationHost;
    ConversionOptions options;
    options.size = kFuzzPictureSize;
    // Fonts, plot style tables and referenced drawings are looked for beside the real drawings.
    if (const char* drawings = std::getenv("PLOTVANE_DRAWINGS"))
        options.searchFolders.push_back(std::filesystem::path(drawings) / "support");
    host.serve(nullptr, options.searchFolders);
    try {
        PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*drawing, pvCreate<PvFlatMemStream>(file));
        for (const PvDbObjectId layout : chosenLayouts(*drawing, LayoutChoice::All)) {
            prepareLayoutForExport(*drawing, layout, options);
            renderCurrentLayout(*drawing, options);
        }
    } catch (const PvError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    loadAndDraw({data, size});
    return 0;
}
