// The picture that the preview shows: fitted to its extents, and with the plot style table that its layout shows.

#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

constexpr int kRed = 1;

class ScreenPicture : public testing::Test
{
protected:
    void addLine(const PvGePoint3d& start, const PvGePoint3d& end)
    {
        const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(start, end);
        line->applyDatabaseDefaults(drawing.get());
        line->setColorIndex(kRed);
        model->appendEntity(line);
    }

    ApplicationHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
};

/// "Zoom Fit" shows what the view shows, a fiftieth wider; where it shows nothing, a sheet of A4 across in a metric
/// drawing and of letter in an imperial one, in the picture's proportions. That field then spans the picture's pixels
/// but one, across or down, with half a pixel to spare at the ends of the side that it fills.
TEST_F(ScreenPicture, ZoomFitShowsTheExtentsWithAMarginOrElseASheetOfPaper)
{
    const struct {
        const char* name;
        bool isMetric;
        bool hasLine;
        PvGePoint3d middle;
        double width, height;
    } cases[] = {
        {"a line", true, true, {50, 25, 0}, 100, 50},
        {"metric, empty", true, false, {148.5, 105, 0}, 297, 210},
        {"imperial, empty", false, false, {5.5, 4.25, 0}, 11, 8.5},
    };
    constexpr PixelSize kSize{300, 200};
    constexpr double kFiftiethWider = 1.02;
    for (const auto& c : cases) {
        drawing = pvCreate<PvDbDatabase>(&host);
        drawing->initialize(c.isMetric);
        if (c.hasLine)
            addLine({0, 0, 0}, {100, 50, 0});
        ConversionOptions options;
        options.deviceModule = u"WinGDI.pvd";
        LayoutPicture picture(*drawing, options, PictureUse::Screen);
        picture.zoomExtents(kSize);
        const PvGsView& view = *picture.device().viewAt(0);
        // The extents a fiftieth wider, in the picture's proportions, span the picture's pixels but one across or down.
        const double width = std::max(c.width, c.height * kSize.width / kSize.height) * kFiftiethWider;
        const double height = width * kSize.height / kSize.width;
        const double pixel = std::max(width / (kSize.width - 1), height / (kSize.height - 1));
        EXPECT_NEAR(view.fieldWidth(), pixel * kSize.width, 1e-9) << c.name;
        EXPECT_NEAR(view.fieldHeight(), pixel * kSize.height, 1e-9) << c.name;
        EXPECT_NEAR(view.target().x, c.middle.x, 1e-9) << c.name;
        EXPECT_NEAR(view.target().y, c.middle.y, 1e-9) << c.name;
    }
}

/// What lies in one point, wherever that is, is in the middle of the screen, in the field that the view had.
TEST_F(ScreenPicture, ZoomFitCentresADrawingThatLiesInOnePoint)
{
    drawing->initialize(true);
    addLine({4000, -3000, 0}, {4000, -3000, 0});
    ConversionOptions options;
    options.deviceModule = u"WinGDI.pvd";
    LayoutPicture picture(*drawing, options, PictureUse::Screen);
    picture.zoomExtents({300, 200});
    const PvGsView& view = *picture.device().viewAt(0);
    EXPECT_NEAR(view.target().x, 4000, 1e-9);
    EXPECT_NEAR(view.target().y, -3000, 1e-9);
    EXPECT_GT(view.fieldWidth(), 0);
}

/// The screen shows the lines of the layout's plot style table where the layout shows plot styles, and a plot where
/// it plots with them; a table that is not named, not found or cannot be read is no table, and one that cannot be
/// read is told of, once for the drawing.
TEST_F(ScreenPicture, TakesThePlotStyleTableThatTheLayoutShowsOrPlotsWith)
{
    const TemporaryFolder folder;
    const std::filesystem::path damaged =
        folder.write("damaged.ctb", "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec");
    PvPsPlotStyleTable table;
    table.aciTableAvailable = true;
    PvPsPlotStyle blue;
    blue.name = u"Color_1";
    blue.data.color = PvCmEntityColor(0, 0, 255);
    table.appendPlotStyle(blue);
    PvPsPlotStyleServices::savePlotStyleTable(
        *pvSystemServices().createFile(PvString::fromUtf8((folder.path() / "blue.ctb").string()), PvFileAccess::Write,
                                       PvFileCreation::CreateAlways),
        table);
    const std::filesystem::path folders[] = {folder.path()};
    RecordingObserver observer;
    host.serve(&observer, folders);
    drawing->initialize(true);
    addLine({0, 0, 0}, {100, 0, 0});

    const struct {
        PictureUse use;
        bool shows;
        bool plots;
        const char16_t* table;
        bool isBlue;
    } cases[] = {
        {PictureUse::Screen, true, false, u"blue.ctb", true},
        {PictureUse::Screen, false, true, u"blue.ctb", false},
        {PictureUse::Export, false, true, u"blue.ctb", true},
        {PictureUse::Export, true, false, u"blue.ctb", false},
        {PictureUse::Screen, true, false, u"missing.ctb", false},
        {PictureUse::Screen, true, false, u"", false},
        {PictureUse::Screen, true, false, u"damaged.ctb", false},
        {PictureUse::Export, false, true, u"damaged.ctb", false},
    };
    for (const auto& c : cases) {
        {
            const auto layout = pvDbCurrentLayoutId(*drawing).safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
            layout->editPageSetup().styleSheet = c.table;
            layout->setShowPlotStyles(c.shows);
            layout->setPlotPlotStyles(c.plots);
        }
        ConversionOptions options;
        options.deviceModule = u"WinGDI.pvd";
        LayoutPicture picture(*drawing, options, c.use);
        picture.zoomExtents({200, 100});
        const PvSmartPtr<PvGiRasterImage> shown = picture.take();
        const std::string name = PvString(c.table).toUtf8() + (c.use == PictureUse::Screen ? " on the screen" : "");
        EXPECT_EQ(pixelsOfColor(*shown, 0x0000FF) > 0, c.isBlue) << name;
        EXPECT_EQ(pixelsOfColor(*shown, 0xFF0000) > 0, !c.isBlue) << name;
    }
    ASSERT_EQ(observer.warnings.size(), 1u);
    EXPECT_EQ(observer.warnings[0], "The plot style table " + damaged.string() + " is not a table that can be read");
}

} // namespace
