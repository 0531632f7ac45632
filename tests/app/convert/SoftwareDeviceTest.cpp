#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

constexpr PixelSize kSize{600, 600};
constexpr double kLeastLikeness = 0.97;

PictureInk modelPicture(PvDbDatabase& drawing, PvStringView deviceModule, bool throughCache)
{
    ConversionOptions options;
    options.size = kSize;
    options.deviceModule = PvString(deviceModule);
    options.drawsThroughCache = throughCache;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    return PictureInk::of(*renderCurrentLayout(drawing, options));
}

/// The software and GDI devices draw every geometry drawing as the OpenGL device does, with the node cache and without.
TEST(SoftwareDevice, DrawsTheGeometryDrawingsAsOpenGLDoes)
{
    REQUIRE_REAL_DRAWINGS();
    for (const std::filesystem::path& file : realDrawings("dxf/geometry", ".dxf")) {
        for (const bool throughCache : {false, true}) {
            ApplicationHost host;
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            const PictureInk hardware = modelPicture(*drawing, WinOpenGLModule::kName, throughCache);
            for (const PvStringView device : {BitmapModule::kName, WinGDIModule::kName}) {
                SCOPED_TRACE(file.filename().string() + " on " + PvString(device).toUtf8() +
                             (throughCache ? " through the cache" : ""));
                const PictureInk other = modelPicture(*drawing, device, throughCache);
                ASSERT_EQ(other.width, hardware.width);
                ASSERT_EQ(other.height, hardware.height);
                EXPECT_GE(other.likeness(hardware), kLeastLikeness)
                    << other.shareNear(hardware) << " " << hardware.shareNear(other);
            }
        }
    }
}

} // namespace
