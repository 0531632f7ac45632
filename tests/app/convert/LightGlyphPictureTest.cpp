// A light shows its glyph in the preview, and in an exported picture only when it is plottable.

#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/lights/PvDbLight.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsNode.h"
#include "tests/app/convert/PictureInk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

/// How many pixels of the picture are not white.
constexpr int kRedIndex = 1;
constexpr std::uint32_t kRed = 0xFF0000;

std::size_t inkOf(const PvGiRasterImage& picture)
{
    const PictureInk ink = PictureInk::of(picture);
    return static_cast<std::size_t>(std::count(ink.pixels.begin(), ink.pixels.end(), true));
}

/// A red line from (0, 0) to (100, 100) and, where asked, a point light beside it, plottable or not.
PvDbDatabasePtr lineAndLight(ApplicationHost& host, std::optional<PvDbLight::Type> light, bool plottable)
{
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize(true);
    auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(100, 100, 0));
    line->applyDatabaseDefaults(drawing.get());
    line->setColorIndex(kRedIndex);
    model->appendEntity(line);
    if (light) {
        const auto made = pvCreate<PvDbLight>();
        made->applyDatabaseDefaults(drawing.get());
        made->setLightType(*light);
        made->setPosition({30, 70, 0});
        made->setTargetLocation({60, 70, 0});
        made->setPlottable(plottable);
        model->appendEntity(made);
    }
    return drawing;
}

PvSmartPtr<PvGiRasterImage> fittedPicture(PvDbDatabase& drawing, PictureUse use, const char16_t* device = u"WinGDI.pvd")
{
    ConversionOptions options;
    options.deviceModule = device;
    LayoutPicture picture(drawing, options, use);
    picture.zoomExtents({300, 300});
    return picture.take();
}

TEST(LightGlyphPicture, ShowsInThePreviewAndInAnExportOnlyWhenPlottable)
{
    ApplicationHost host;
    const struct {
        PictureUse use;
        bool plottable;
        bool shows;
    } cases[] = {
        {PictureUse::Screen, false, true},
        {PictureUse::Export, false, false},
        {PictureUse::Export, true, true},
    };
    for (const auto& c : cases) {
        std::size_t ink[2] = {};
        for (const bool hasLight : {false, true}) {
            const PvDbDatabasePtr drawing =
                lineAndLight(host, hasLight ? std::optional(PvDbLight::Type::Point) : std::nullopt, c.plottable);
            ink[hasLight] = inkOf(*fittedPicture(*drawing, c.use));
        }
        EXPECT_EQ(ink[1] > ink[0], c.shows) << int(c.use) << " " << c.plottable << ": " << ink[0] << " " << ink[1];
    }
}

/// A view is fitted to the light's position: its glyph, a size in pixels, says nothing of what the picture shows, so
/// the line spans the picture as it does without the light, on every device, where the glyph shows and where not.
TEST(LightGlyphPicture, AGlyphLeavesTheFitToWhatTheDrawingHolds)
{
    ApplicationHost host;
    const struct {
        PictureUse use;
        bool plottable;
    } uses[] = {{PictureUse::Screen, false}, {PictureUse::Export, true}, {PictureUse::Export, false}};
    for (const char16_t* device : {u"WinGDI.pvd", u"WinBitmap.pvd", u"WinOpenGL.pvd"}) {
        const std::size_t alone =
            pixelsOfColor(*fittedPicture(*lineAndLight(host, std::nullopt, false), PictureUse::Export, device), kRed);
        ASSERT_GT(alone, 250u) << "nearly the diagonal of a picture 300 pixels a side";
        for (const auto& use : uses) {
            for (const PvDbLight::Type type : {PvDbLight::Type::Point, PvDbLight::Type::Spot, PvDbLight::Type::Web}) {
                SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << ", use " << int(use.use) << ", type "
                                                << int(type) << (use.plottable ? ", plottable" : ""));
                const PvDbDatabasePtr drawing = lineAndLight(host, type, use.plottable);
                EXPECT_NEAR(double(pixelsOfColor(*fittedPicture(*drawing, use.use, device), kRed)), double(alone),
                            alone * 0.02);
            }
        }
    }
}

TEST(LightGlyphPicture, AHighlightedSpotLightShowsItsConesInThePreviewThroughTheNodeCache)
{
    ApplicationHost host;
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize(true);
    auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(100, 100, 0));
    line->applyDatabaseDefaults(drawing.get());
    model->appendEntity(line);
    auto spot = pvCreate<PvDbLight>();
    spot->applyDatabaseDefaults(drawing.get());
    spot->setPosition({20, 60, 0});
    spot->setTargetLocation({80, 60, 0});
    model->appendEntity(spot);
    const PvDbObjectId id = spot->objectId();
    spot.reset();
    model.reset();

    ConversionOptions options;
    options.deviceModule = u"WinGDI.pvd";
    options.drawsThroughCache = true;
    LayoutPicture picture(*drawing, options, PictureUse::Screen);
    picture.zoomExtents({300, 300});
    const std::size_t plain = inkOf(*picture.take());
    const auto highlight = [&](bool on) {
        id.openObject<PvDbLight>()->highlight(on);
        return inkOf(*picture.take());
    };
    const std::size_t highlighted = highlight(true);
    ASSERT_TRUE(picture.cache());
    const PvGsNode* node = picture.cache()->findNode(*id.openObject<PvDbLight>());
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->isHighlighted());
    EXPECT_GT(highlighted, plain + 100) << "the cones reach the target, 60 units away";
    EXPECT_EQ(highlight(false), plain);
    EXPECT_FALSE(node->isHighlighted());
}

} // namespace
