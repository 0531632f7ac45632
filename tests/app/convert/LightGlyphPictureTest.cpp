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

namespace {

/// How many pixels of the picture are not white.
std::size_t inkOf(const PvGiRasterImage& picture)
{
    const PictureInk ink = PictureInk::of(picture);
    return static_cast<std::size_t>(std::count(ink.pixels.begin(), ink.pixels.end(), true));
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
            const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
            drawing->initialize(true);
            auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
            const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(100, 100, 0));
            line->applyDatabaseDefaults(drawing.get());
            model->appendEntity(line);
            if (hasLight) {
                const auto light = pvCreate<PvDbLight>();
                light->applyDatabaseDefaults(drawing.get());
                light->setLightType(PvDbLight::Type::Point);
                light->setPosition({30, 70, 0});
                light->setPlottable(c.plottable);
                model->appendEntity(light);
            }
            model.reset();
            ConversionOptions options;
            options.deviceModule = u"WinGDI.pvd";
            LayoutPicture picture(*drawing, options, c.use);
            picture.zoomExtents({300, 300});
            ink[hasLight] = inkOf(*picture.take());
        }
        EXPECT_EQ(ink[1] > ink[0], c.shows) << int(c.use) << " " << c.plottable << ": " << ink[0] << " " << ink[1];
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
