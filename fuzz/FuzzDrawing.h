/// What the fuzz targets that read whole drawings share: the host that stays up for the run, and the drawing of each
/// layout as the batch draws it.
#pragma once

#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/PvError.h"

#include <cstdlib>

namespace fuzz {

/// Small, so that an input's time goes to reading and drawing rather than to filling pixels.
constexpr PixelSize kPictureSize{160, 120};

/// Options of small pictures, with fonts, plot style tables and referenced drawings looked for beside the real
/// drawings.
inline ConversionOptions pictureOptions()
{
    ConversionOptions options;
    options.size = kPictureSize;
    if (const char* drawings = std::getenv("PLOTVANE_DRAWINGS"))
        options.searchFolders.push_back(std::filesystem::path(drawings) / "support");
    return options;
}

/// The kernel stays up for the whole run, as it does for a batch, and is never taken down: the fuzzer ends the process
/// from within, while the kernel's own statics may already be gone.
inline ApplicationHost& host(const ConversionOptions& options)
{
    static ApplicationHost& host = *new ApplicationHost;
    host.serve(nullptr, options.searchFolders);
    return host;
}

/// Reads a drawing with `read` and draws each of its layouts; a failure that the batch reports as such is a correct
/// answer, anything else escapes to the fuzzer.
template <class Read>
void readAndDraw(const Read& read)
{
    const ConversionOptions options = pictureOptions();
    ApplicationHost& served = host(options);
    try {
        PvDbDatabasePtr drawing = read(served);
        for (const PvDbObjectId layout : chosenLayouts(*drawing, LayoutChoice::All)) {
            prepareLayoutForExport(*drawing, layout, options);
            renderCurrentLayout(*drawing, options);
        }
    } catch (const PvError&) {
    }
}

} // namespace fuzz
