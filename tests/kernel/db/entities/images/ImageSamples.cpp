#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "tests/kernel/db/ClassSamples.h"

void addImageSamples(ClassSamples& samples)
{
    samples.add<PvDbRasterImage>([](PvDbRasterImage& image, TestDatabase&) {
        image.setOrientation({1, 2, 0}, {4, 0, 0}, {0, 3, 0});
        constexpr PvGePoint2d kTriangle[] = {{0, 0}, {0.5, 0.8}, {0.9, 0}, {0, 0}};
        image.setClipBoundary(kTriangle);
        image.setDisplayFlag(PvDbRasterImage::kShow | PvDbRasterImage::kClip, true);
        image.setBrightness(70);
        image.setContrast(20);
    });
}
