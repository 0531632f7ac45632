#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/entities/images/PvDbRasterImageDef.h"
#include "kernel/db/entities/images/PvDbWipeout.h"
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
    samples.add<PvDbWipeout>([](PvDbWipeout& wipeout, TestDatabase&) {
        wipeout.setOrientation({3, 1, 0}, {2, 0, 0}, {0, 2, 0});
        constexpr PvGePoint2d kSquare[] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}, {-0.5, -0.5}};
        wipeout.setClipBoundary(kSquare);
        wipeout.setDisplayFlag(PvDbRasterImage::kShow | PvDbRasterImage::kClip, true);
    });
    samples.add<PvDbRasterImageDef>([](PvDbRasterImageDef& definition, TestDatabase&) {
        definition.setSourcePath(u"images/plan.png");
        definition.setPixelSize({0.25, 0.5});
        definition.setResolutionUnit(5);
    });
    samples.addWithoutFields<PvDbRasterImageDefReactor>();
}
