// Images: each distinct W2D image becomes an embedded image definition, and each image object a raster image.

#include "import/dwf/w2d/builder/W2dSheetBuilder.h"
#include "import/dwf/w2d/images/EmbeddedImageDef.h"
#include "import/dwf/w2d/images/W2dImageBytes.h"
#include "import/dwf/w2d/reader/W2dBounds.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/variables/PvDbHeader.h"

#include <atomic>

namespace {

/// Images without an identifier of their own are numbered from here, for the whole process, so that none is shared.
std::atomic<std::int32_t> nextAnonymousImage{65535};

} // namespace

void W2dSheetBuilder::imageAction(const W2dImage& object)
{
    settle();
    if (m_extentsPass)
        return growExtents(boundsOf(object));
    const std::int32_t identifier = object.identifier != 0 ? object.identifier : nextAnonymousImage++;
    addRasterImage(object, identifier);
}

void W2dSheetBuilder::addRasterImage(const W2dImage& image, std::int32_t identifier)
{
    PvDbObjectId definitionId;
    if (const auto cached = m_images.find(identifier); cached != m_images.end()) {
        definitionId = cached->second;
    } else {
        PvSmartPtr<PvStreamBuf> bytes = imageToBmpStream(image);
        if (!bytes) {
            warn(pvFormat(u"A W2D image of %d x %d pixels was left out: its data does not hold them.",
                          static_cast<std::int64_t>(image.columns), static_cast<std::int64_t>(image.rows)));
            return;
        }
        const EmbeddedImage made =
            createEmbeddedImageDef(m_database, bytes, image.columns, image.rows, m_options.useStableImageNames);
        if (made.isUnreadable)
            warn(pvFormat(u"A W2D image of %d x %d pixels is not shown: its data cannot be read as an image.",
                          static_cast<std::int64_t>(image.columns), static_cast<std::int64_t>(image.rows)));
        setImageDefExtension(*made.definition, image.format);
        definitionId = made.id;
        m_images[identifier] = definitionId;
    }

    const auto raster = pvCreate<PvDbRasterImage>();
    applyRenditionProperties(*raster);
    raster->setImageDefId(definitionId);
    const PvGePoint3d origin = m_state.toDrawingPoint(image.minCorner);
    const PvGePoint3d corner = m_state.toDrawingPoint(image.maxCorner);
    raster->setOrientation(origin, PvGeVector3d(corner.x - origin.x, 0, 0), PvGeVector3d(0, corner.y - origin.y, 0));
    raster->setDisplayFlag(PvDbRasterImage::kShow | PvDbRasterImage::kShowUnaligned, true);
    raster->setDisplayFlag(PvDbRasterImage::kTransparent, imageShowsTransparent(image.format));
    constexpr std::uint8_t kNeutral = 50;
    raster->setBrightness(kNeutral);
    raster->setContrast(kNeutral);
    const PvGePoint2d clip[] = {{0, 0}, {static_cast<double>(image.columns), static_cast<double>(image.rows)}};
    raster->setClipBoundary(clip);
}
