// Raster images, as the face on which a device may put their pixels.

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/simplifier/PvGiImageFrame.h"
#include "kernel/gi/simplifier/PvGiTraitsGuards.h"
#include "kernel/runtime/PvScopedValue.h"

namespace {

/// White, so that it does not tint a texture.
void asImageFace(PvGiSubEntityTraits& traits)
{
    traits.setTrueColor(PvCmEntityColor::fromRgb(0xFFFFFF));
    traits.setFillType(PvGiFillType::Always);
    traits.setDrawFlag(PvGiDrawFlag::SecondaryColorFill, false);
    traits.setSelectionFlags(PvGiSubEntityTraitsData::kUnselectable);
}

} // namespace

void PvGiGeometrySimplifier::rasterImageProc(const PvGiPlacedImage& image)
{
    if (!image.image || image.image->scanLineBytes() == 0)
        return;
    beginRasterImage(image);
    try {
        pvGiDrawWithTraits(m_context, asImageFace, [&] { drawImageBoundary(image); });
    } catch (...) {
        // The rest of the drawing is still drawn, and must not be textured with this image.
        endRasterImage();
        throw;
    }
    endRasterImage();
}

void PvGiGeometrySimplifier::drawImageBoundary(const PvGiPlacedImage& image)
{
    const PvScopedValue alwaysFilled(m_renderMode, PvGiRenderMode::Optimized2d);
    // The face only says where the pixels go: a line along a narrow one would be white, not the image.
    const PvScopedValue noNarrowLines(m_pixelSize, 0.0);
    const std::optional<PvGeVector3d> unitNormal = pvGiImageNormal(image);
    if (!unitNormal)
        return;
    const PvGeVector3d normal = *unitNormal;
    const PvGeMatrix3d toModel = pvGiPixelsToModel(image);
    const auto vertices = m_points.borrow();
    const auto place = [&](std::span<const PvGePoint2d> pixels) {
        for (const PvGePoint2d& pixel : pixels)
            vertices->push_back(toModel * PvGePoint3d(pixel));
    };

    const auto corners = m_flatPoints.borrow();
    pvGiAppendImageBoundary(image, *corners);
    if (image.boundary.size() <= 2 || !pvgeIsSelfIntersecting(*corners)) {
        place(*corners);
        return drawOneFace(*vertices, &normal);
    }

    PvGeTriangulation pieces = pvgeTriangulatePolygon(*corners);
    for (PvGeTriangle& triangle : pieces.triangles)
        std::swap(triangle.corners[1], triangle.corners[2]); // Placing turns the plane over.
    place(pieces.points);
    const PvArray<PvGeVector3d> normals(pieces.triangles.size(), normal);
    const PvGiFaceAttributes faces{.normals = normals};
    shellProc({.vertices = *vertices, .faceList = pieces.faceList(), .faceData = &faces});
}
