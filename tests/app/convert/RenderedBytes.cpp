#include "tests/app/convert/RenderedBytes.h"

#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "tests/kernel/gs/RegenerationThreadsSeen.h"

RenderedBytes renderLayoutBytes(PvDbDatabase& drawing, PvDbObjectId layoutId, const ConversionOptions& options)
{
    prepareLayoutForExport(drawing, layoutId, options);
    const RegenerationThreadsSeen seen;
    const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(drawing, options);
    RenderedBytes rendered;
    rendered.threadsSeen = seen.largestGroup;
    rendered.width = static_cast<int>(picture->widthInPixels());
    rendered.height = static_cast<int>(picture->heightInPixels());
    rendered.scanLineBytes = picture->scanLineBytes();
    rendered.bytesPerPixel = picture->bitsPerPixel() / 8;
    rendered.bytes.resize(picture->scanLineBytes() * picture->heightInPixels());
    picture->copyScanLines(rendered.bytes, 0, picture->heightInPixels());
    return rendered;
}
