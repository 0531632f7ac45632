// A DWF input read from memory by the DWF import and each of its layouts drawn, as the batch does: DWF 6 and DWFx
// packages and bare W2D sheets. Seeds: the real DWF package and the W2D stream of its sheet.

#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/loading/PvDwfImporter.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <span>

namespace {

/// Small, so that an input's time goes to reading and drawing rather than to filling pixels.
constexpr PixelSize kFuzzPictureSize{160, 120};

/// A failure that the import reports as such is a correct answer; anything else escapes to the fuzzer.
void importAndDraw(std::span<const std::uint8_t> file)
{
    // The kernel stays up for the whole run and is never taken down, as in the drawing target.
    static ApplicationHost& host = *new ApplicationHost;
    ConversionOptions options;
    options.size = kFuzzPictureSize;
    host.serve(nullptr, options.searchFolders);
    try {
        PvDbDatabasePtr drawing = host.createDatabase();
        pvDwfImport(*drawing, {}, pvCreate<PvFlatMemStream>(file));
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
    importAndDraw({data, size});
    return 0;
}
