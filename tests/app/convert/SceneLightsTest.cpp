// A view that saved shading is lit by the drawing's lights that are on, in place of the light that moves with the
// eye: with the node cache and without it, on one thread and on several, whether the model holds a light or a block
// that it references does.

#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/lights/PvDbLight.h"
#include "kernel/db/entities/meshes/PvDbFace.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// The face's grey, bright enough to show the light's red.
constexpr std::uint8_t kGrey = 224;
/// More children than a drawable has drawn in runs on several threads.
constexpr int kManyFaces = 600;

/// The colour 0xRRGGBB of the pixel in the middle of a 24-bit picture.
std::uint32_t middleColour(const PvGiRasterImage& picture)
{
    std::vector<std::uint8_t> bytes(picture.scanLineBytes() * picture.heightInPixels());
    picture.copyScanLines(bytes, 0, picture.heightInPixels());
    // Blue, green and red, three bytes a pixel.
    const std::uint8_t* pixel =
        bytes.data() + picture.heightInPixels() / 2 * picture.scanLineBytes() + 3 * (picture.widthInPixels() / 2);
    return std::uint32_t(pixel[2]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[0];
}

struct LightCase {
    const char* name;
    PvDbLight::Type type;
    bool isOn = true;
    bool inBlock = false;
};

/// Seen from above, a white square face of 100 units at height 0, and a red light 50 above its middle that shines
/// down on it, in the model or in a block that the model references; and, where asked, many small faces under it.
class SceneLights : public testing::Test
{
protected:
    ~SceneLights() override { host.setThreadCount(1); }

    void draw(const LightCase& c, bool manyFaces)
    {
        drawing->initialize(true);
        {
            const auto active = drawing->getViewportTableId()
                                    .safeOpenObject<PvDbViewportTable>()
                                    ->getActiveViewportId()
                                    .safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
            active->setRenderMode(PvGiRenderMode::GouraudShaded);
        }
        const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        addFace(*model, {0, 0, 0}, 100);
        for (int i = 0; manyFaces && i < kManyFaces; ++i)
            addFace(*model, {2.0 + 4 * (i % 24), 2.0 + 4 * (i / 24), -10}, 1);
        const PvSmartPtr<PvDbLight> light = redLight(c);
        if (!c.inBlock) {
            model->appendEntity(light);
            return;
        }
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(u"Lamp");
        drawing->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
        block->appendEntity(light);
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(block->objectId());
        reference->applyDatabaseDefaults(drawing.get());
        reference->setPosition({50, 50, 50});
        model->appendEntity(reference);
    }

    /// The model's picture, shaded as saved.
    std::uint32_t shownColour(bool throughCache, int threads)
    {
        ConversionOptions options;
        options.size = {200, 200};
        options.removeHiddenLines = false;
        options.drawsThroughCache = throughCache;
        options.threads = threads;
        host.setThreadCount(threads);
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        return middleColour(*renderCurrentLayout(*drawing, options));
    }

    ApplicationHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);

private:
    void addFace(PvDbBlockTableRecord& model, const PvGePoint3d& corner, double side)
    {
        const PvSmartPtr<PvDbFace> face = pvCreate<PvDbFace>();
        const PvGeVector3d across(side, 0, 0), up(0, side, 0);
        const PvGePoint3d corners[] = {corner, corner + across, corner + across + up, corner + up};
        for (std::size_t at = 0; at < std::size(corners); ++at)
            face->setVertexAt(at, corners[at]);
        face->applyDatabaseDefaults(drawing.get());
        // A light grey of its own: a face of the foreground colour, or of pure white, draws in the ink that stands
        // out from the light paper.
        PvCmColor grey;
        grey.setRGB(kGrey, kGrey, kGrey);
        face->setColor(grey);
        model.appendEntity(face);
    }

    /// Above the face's middle, or at the origin of a block that a reference places there.
    PvSmartPtr<PvDbLight> redLight(const LightCase& c)
    {
        const auto light = pvCreate<PvDbLight>();
        light->applyDatabaseDefaults(drawing.get());
        light->setLightType(c.type);
        const PvGePoint3d at = c.inBlock ? PvGePoint3d(0, 0, 0) : PvGePoint3d(50, 50, 50);
        light->setPosition(at);
        light->setTargetLocation(at - PvGeVector3d(0, 0, 50));
        // OpenGL lights the corners of a face, which the cone must reach: they lie 55 degrees off its axis.
        light->setHotspotAndFalloff(pvToRadians(120), pvToRadians(150));
        light->setOn(c.isOn);
        PvCmColor red;
        red.setRGB(255, 0, 0);
        light->setLightColor(red);
        return light;
    }
};

/// Lit by the red light, the white face shows red over grey; where the light is off, the light that moves with the eye
/// lights it white, or grey.
TEST_F(SceneLights, LightAShadedViewWithTheNodeCacheOrWithout)
{
    const LightCase cases[] = {
        {"a point light", PvDbLight::Type::Point},
        {"a spot light", PvDbLight::Type::Spot},
        {"a distant light", PvDbLight::Type::Distant},
        {"a web light", PvDbLight::Type::Web},
        {"a point light in a block", PvDbLight::Type::Point, true, true},
        {"a point light that is off", PvDbLight::Type::Point, false},
    };
    for (const LightCase& c : cases) {
        for (const bool manyFaces : {false, true}) {
            drawing = pvCreate<PvDbDatabase>(&host);
            draw(c, manyFaces);
            for (const bool throughCache : {false, true}) {
                for (const int threads : {1, 4}) {
                    SCOPED_TRACE(testing::Message()
                                 << c.name << (manyFaces ? ", many faces" : "")
                                 << (throughCache ? ", through the node cache" : "") << ", " << threads << " threads");
                    const std::uint32_t shown = shownColour(throughCache, threads);
                    const std::uint32_t red = shown >> 16, green = (shown >> 8) & 0xFF, blue = shown & 0xFF;
                    EXPECT_GT(red, 100u) << std::hex << shown;
                    EXPECT_EQ(green, blue) << std::hex << shown;
                    // OpenGL's light of the scene as a whole, a fifth of white, lights every face grey at least.
                    if (c.isOn)
                        EXPECT_GT(red, green + 100) << std::hex << shown;
                    else
                        EXPECT_EQ(green, red) << std::hex << shown;
                }
            }
        }
    }
}

} // namespace
