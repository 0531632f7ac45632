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

enum class Drawn { Directly, ThroughTheCache, WithSharedBlocks };

PictureInk modelPicture(PvDbDatabase& drawing, PvStringView deviceModule, Drawn drawn)
{
    ConversionOptions options;
    options.size = kSize;
    options.deviceModule = PvString(deviceModule);
    options.drawsThroughCache = drawn != Drawn::Directly;
    options.sharesBlocks = drawn == Drawn::WithSharedBlocks;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    return PictureInk::of(*renderCurrentLayout(drawing, options));
}

/// The software and GDI devices draw every geometry drawing as the OpenGL device does, with the node cache and without,
/// and with the graphics of blocks shared between their references.
TEST(SoftwareDevice, DrawsTheGeometryDrawingsAsOpenGLDoes)
{
    REQUIRE_REAL_DRAWINGS();
    for (const std::filesystem::path& file : realDrawings("dxf/geometry", ".dxf")) {
        for (const Drawn drawn : {Drawn::Directly, Drawn::ThroughTheCache, Drawn::WithSharedBlocks}) {
            ApplicationHost host;
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            const PictureInk hardware = modelPicture(*drawing, WinOpenGLModule::kName, drawn);
            for (const PvStringView device : {BitmapModule::kName, WinGDIModule::kName}) {
                SCOPED_TRACE(file.filename().string() + " on " + PvString(device).toUtf8() +
                             (drawn == Drawn::ThroughTheCache    ? " through the cache"
                              : drawn == Drawn::WithSharedBlocks ? " with shared blocks"
                                                                 : ""));
                const PictureInk other = modelPicture(*drawing, device, drawn);
                ASSERT_EQ(other.width, hardware.width);
                ASSERT_EQ(other.height, hardware.height);
                EXPECT_GE(other.likeness(hardware), kLeastLikeness)
                    << other.shareNear(hardware) << " " << hardware.shareNear(other);
            }
        }
    }
}

} // namespace
