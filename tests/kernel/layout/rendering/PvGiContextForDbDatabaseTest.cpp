#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"

#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/raster/PvGiRasterImageLoader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

/// Finds no file, and keeps what it was asked for.
class AskedHost : public RecordingHost
{
public:
    PvString findFile(PvStringView name, const PvDbDatabase* database, FindFileHint hint) override
    {
        asked.push_back({PvString(name), database, hint});
        return {};
    }

    struct Question {
        PvString name;
        const PvDbDatabase* database;
        FindFileHint hint;
    };
    std::vector<Question> asked;
};

class DatabaseContext : public testing::Test
{
protected:
    RunningKernel kernel;
    AskedHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
};

TEST_F(DatabaseContext, ABoundContextForgetsItsDatabaseWhenItGoesAndThenAnswersTheDefaults)
{
    drawing->initialize();
    drawing->header().setISOLINES(12);
    const auto context = pvCreate<PvGiContextForDbDatabase>(drawing.get(), true);
    const std::uint64_t handle = drawing->getModelSpaceId().getHandle().value();
    EXPECT_EQ(context->numberOfIsolines(), 12);
    EXPECT_EQ(context->handleToId(handle), drawing->getModelSpaceId().stub());

    drawing.reset();
    EXPECT_EQ(context->drawing(), nullptr);
    EXPECT_EQ(context->numberOfIsolines(), 4);
    EXPECT_EQ(context->textQuality(), 50);
    EXPECT_FALSE(context->quickTextMode());
    EXPECT_EQ(context->handleToId(handle), nullptr);
}

TEST_F(DatabaseContext, AContextBoundWithoutAttachingLeavesTheDatabaseAloneWhenRebound)
{
    const PvDbDatabasePtr other = pvCreate<PvDbDatabase>(&host);
    PvGiContextForDbDatabase context(drawing.get());
    context.setDatabase(other.get(), false);
    context.setDatabase(drawing.get());
    EXPECT_EQ(context.drawing(), drawing.get());
    drawing.reset();
    EXPECT_EQ(context.drawing(), nullptr) << "the second binding attached";
}

TEST_F(DatabaseContext, ImagesAreDraftOnlyWhereTheDrawingsImageSettingsSaySo)
{
    drawing->initialize();
    PvGiContextForDbDatabase context(drawing.get());
    EXPECT_EQ(context.rasterImageQuality(), PvGiContext::ImageQuality::High) << "no image settings";

    const PvDbObjectId settingsId = drawing->getNamedObjectsDictionaryId()
                                        .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
                                        ->setAt(u"ACAD_IMAGE_VARS", pvCreate<PvDbRasterVariables>());
    for (const auto& [quality, expected] : {std::pair(std::int16_t(0), PvGiContext::ImageQuality::Draft),
                                            std::pair(std::int16_t(1), PvGiContext::ImageQuality::High)}) {
        settingsId.safeOpenObject<PvDbRasterVariables>(PvDbOpenMode::Write)->setImageQuality(quality);
        EXPECT_EQ(context.rasterImageQuality(), expected) << quality;
    }
}

TEST_F(DatabaseContext, WhatLiesOutsideAReferenceEditedInPlaceFadesByTheHostsSetting)
{
    PvGiContextForDbDatabase context(drawing.get());
    host.setXFADECTL(70);
    EXPECT_EQ(context.fadePercentage(), 70);
}

TEST_F(DatabaseContext, TheStylesOfAColorTableGiveTheTablesLineweightsAndTheDefaultsForWhatItLacks)
{
    drawing->initialize();
    PvGiContextForDbDatabase context(drawing.get());
    EXPECT_EQ(context.plotStyleType(), PvGiContext::PlotStyleType::None);
    EXPECT_EQ(context.plotStyleOfColor(1), PvPsPlotStyleData());
    EXPECT_LT(context.widestPlotStyleLineweight(), 0) << "no table, no widest";

    PvPsPlotStyleTable table;
    table.aciTableAvailable = true;
    table.customLineweights[3] = std::numeric_limits<double>::quiet_NaN();
    table.customLineweights[4] = std::numeric_limits<double>::infinity();
    for (const double index : {0.0, 3.0, 4.0, 5.0}) {
        PvPsPlotStyle style;
        style.name = u"Style";
        style.data.lineweight = index;
        table.appendPlotStyle(style);
    }
    context.setPlotStyleTable(table);
    ASSERT_TRUE(drawing->header().getPSTYLEMODE());
    EXPECT_EQ(context.plotStyleType(), PvGiContext::PlotStyleType::ByColor);
    EXPECT_EQ(context.plotStyleOfColor(1).lineweight, -1) << "index 0: the object's own lineweight";
    EXPECT_EQ(context.plotStyleOfColor(2).lineweight, table.customLineweights[2]);
    EXPECT_EQ(context.plotStyleOfColor(3).lineweight, -1) << "a lineweight of the file that is no number";
    EXPECT_EQ(context.plotStyleOfColor(4).lineweight, -1) << "an infinite one";
    EXPECT_EQ(context.plotStyleOfColor(5), PvPsPlotStyleData()) << "a colour that the table has no style for";
    EXPECT_EQ(context.widestPlotStyleLineweight(), table.customLineweights[2]);

    // A table of the other kind is none for the drawing: a named one for a drawing of colour-dependent styles, and a
    // colour-dependent one for a drawing of named styles.
    table.aciTableAvailable = false;
    context.setPlotStyleTable(table);
    EXPECT_EQ(context.plotStyleType(), PvGiContext::PlotStyleType::None);
    EXPECT_LT(context.widestPlotStyleLineweight(), 0);
    drawing->header().stored().PSTYLEMODE = false;
    EXPECT_EQ(context.plotStyleType(), PvGiContext::PlotStyleType::Named);
    table.aciTableAvailable = true;
    context.setPlotStyleTable(table);
    EXPECT_EQ(context.plotStyleType(), PvGiContext::PlotStyleType::None);
}

TEST_F(DatabaseContext, AnImageThatADrawingNamesIsLookedForByItsHostWithTheKindOfFileItIs)
{
    drawing->initialize();
    PvGiContextForDbDatabase context(drawing.get());
    constexpr int kTextureMap = static_cast<int>(FindFileHint::TextureMap);
    EXPECT_EQ(PvGiRasterImageLoader().loadRasterImage(u"C:\\maps\\wood.png", context, kTextureMap), nullptr)
        << "the host found nothing";
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].name, u"C:\\maps\\wood.png");
    EXPECT_EQ(host.asked[0].database, drawing.get());
    EXPECT_EQ(host.asked[0].hint, FindFileHint::TextureMap);
}

} // namespace
