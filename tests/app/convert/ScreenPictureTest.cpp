// The picture that the preview shows: fitted to its extents, and with the plot style table that its layout shows.

#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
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

#include <climits>
#include <cmath>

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

    /// A line across the model at that height, 100 units long, in that colour.
    void addLineAt(double y, int colorIndex)
    {
        const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d{0, y, 0}, PvGePoint3d{100, y, 0});
        line->applyDatabaseDefaults(drawing.get());
        line->setColorIndex(colorIndex);
        model->appendEntity(line);
    }

    void save(const PvPsPlotStyleTable& table, const std::filesystem::path& file)
    {
        PvPsPlotStyleServices::savePlotStyleTable(*pvSystemServices().createFile(PvString::fromUtf8(file.string()),
                                                                                 PvFileAccess::Write,
                                                                                 PvFileCreation::CreateAlways),
                                                  table);
    }

    ApplicationHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
};

/// The columns and rows of the pixels of one colour.
struct ColourBox {
    int left = INT_MAX, right = INT_MIN, bottom = INT_MAX, top = INT_MIN;

    int height() const { return top - bottom + 1; }
};

ColourBox boxOf(const PvGiRasterImage& picture, std::uint32_t rgb)
{
    std::vector<std::uint8_t> bytes(picture.scanLineBytes() * picture.heightInPixels());
    picture.copyScanLines(bytes, 0, picture.heightInPixels());
    ColourBox box;
    for (int y = 0; y < int(picture.heightInPixels()); ++y) {
        for (int x = 0; x < int(picture.widthInPixels()); ++x) {
            // Blue, green and red, three bytes a pixel.
            const std::uint8_t* pixel = bytes.data() + y * picture.scanLineBytes() + 3 * x;
            if ((std::uint32_t(pixel[2]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[0]) == rgb)
                box = {std::min(box.left, x), std::max(box.right, x), std::min(box.bottom, y), std::max(box.top, y)};
        }
    }
    return box;
}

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
    save(table, folder.path() / "blue.ctb");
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

/// A colour-dependent table gives each device the same pens: a colour of its own, a screened one, and a lineweight
/// whose ends are cut square at the line's ends or carried round beyond them.
TEST_F(ScreenPicture, APlotStyleTablePlotsAlikeOnEveryDevice)
{
    constexpr std::uint32_t kBlue = 0x0000FF, kGreen = 0x00A000, kPurple = 0xA000A0;
    // Black at half strength over white paper: (0 * 50 + 255 * 50 + 50) / 100.
    constexpr std::uint32_t kHalfBlack = 0x808080;
    // The entry of 2 mm, counted from 1: 0 stands for the entity's own lineweight.
    constexpr int kTwoMillimetres = 26;
    constexpr std::int16_t kButtEnds = 0, kRoundEnds = 2;
    // 2 mm at 96 dots an inch.
    constexpr double kWidePixels = 2.0 * 96 / 25.4;

    const TemporaryFolder folder;
    PvPsPlotStyleTable table;
    table.aciTableAvailable = true;
    const auto style = [&](std::uint32_t rgb, int screen, int lineweight, std::int16_t ends) {
        PvPsPlotStyle added;
        added.name = pvFormat(u"Color_%d", int(table.plotStyles().size()) + 1);
        added.data.color = PvCmEntityColor::fromRgb(rgb);
        added.data.screening = std::int16_t(screen);
        added.data.lineweight = lineweight;
        added.data.endStyle = ends;
        table.appendPlotStyle(added);
    };
    style(kBlue, 100, 0, PvPsPlotStyleData::kEntityEndStyle);
    style(0x000000, 50, 0, PvPsPlotStyleData::kEntityEndStyle);
    style(kGreen, 100, kTwoMillimetres, kButtEnds);
    style(kPurple, 100, kTwoMillimetres, kRoundEnds);
    save(table, folder.path() / "pens.ctb");
    const std::filesystem::path folders[] = {folder.path()};
    RecordingObserver observer;
    host.serve(&observer, folders);
    drawing->initialize(true);
    // Thin lines of a colour that the table does not list above and below keep the wide ones clear of the edges.
    constexpr int kUnlisted = 7;
    addLineAt(0, kUnlisted);
    for (int colorIndex = 1; colorIndex <= 4; ++colorIndex)
        addLineAt(20 * colorIndex, colorIndex);
    addLineAt(100, kUnlisted);
    {
        const auto layout = pvDbCurrentLayoutId(*drawing).safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
        layout->editPageSetup().styleSheet = u"pens.ctb";
        layout->setShowPlotStyles(true);
    }

    for (const char16_t* device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        ConversionOptions options;
        options.deviceModule = device;
        options.lineweights = true;
        LayoutPicture picture(*drawing, options, PictureUse::Screen);
        picture.zoomExtents({400, 200});
        const PvSmartPtr<PvGiRasterImage> shown = picture.take();
        EXPECT_EQ(pixelsOfColor(*shown, 0xFF0000), 0u) << "red takes the pen's colour";
        EXPECT_EQ(boxOf(*shown, kBlue).height(), 1);
        EXPECT_EQ(boxOf(*shown, kHalfBlack).height(), 1);
        const ColourBox butt = boxOf(*shown, kGreen), round = boxOf(*shown, kPurple);
        // Between the pixels whose centres the band covers and all that it touches, which the software device lights.
        for (const ColourBox& wide : {butt, round}) {
            EXPECT_GE(wide.height(), std::floor(kWidePixels));
            EXPECT_LE(wide.height(), std::ceil(kWidePixels) + 1);
        }
        const ColourBox thin = boxOf(*shown, kBlue);
        EXPECT_NEAR(butt.left, thin.left, 1);
        EXPECT_NEAR(butt.right, thin.right, 1);
        EXPECT_NEAR(thin.left - round.left, kWidePixels / 2, 1.0);
        EXPECT_NEAR(round.right - thin.right, kWidePixels / 2, 1.0);
    }
}

/// Polylines askew of a wide pen, with each of the table's ends and joins and at every strength of screening, ink
/// alike on every device: as many pixels of each pen's colour within a twentieth, and the same screened colour.
TEST_F(ScreenPicture, WidePensAskewInkAlikeOnEveryDeviceWithEveryEndJoinAndScreening)
{
    // The entry of 1 mm, counted from 1: 0 stands for the entity's own lineweight.
    constexpr int kOneMillimetre = 21;
    struct Pen {
        std::uint32_t rgb;
        int screen;
        std::int16_t ends, joins;
    };
    // Butt, square, round and diamond ends; mitred, bevelled, round and diamond joins.
    const Pen pens[] = {
        {0x0000C0, 100, 0, 0}, {0x00A000, 100, 1, 1}, {0xA000A0, 100, 2, 2}, {0xA06000, 100, 3, 3},
        {0x000000, 75, 0, 0},  {0x000000, 50, 1, 1},  {0x000000, 25, 2, 2},  {0x000000, 10, 3, 3},
    };
    const TemporaryFolder folder;
    PvPsPlotStyleTable table;
    table.aciTableAvailable = true;
    for (const Pen& pen : pens) {
        PvPsPlotStyle added;
        added.name = pvFormat(u"Color_%d", int(table.plotStyles().size()) + 1);
        added.data.color = PvCmEntityColor::fromRgb(pen.rgb);
        added.data.screening = std::int16_t(pen.screen);
        added.data.lineweight = kOneMillimetre;
        added.data.endStyle = pen.ends;
        added.data.joinStyle = pen.joins;
        table.appendPlotStyle(added);
    }
    save(table, folder.path() / "pens.ctb");
    const std::filesystem::path folders[] = {folder.path()};
    RecordingObserver observer;
    host.serve(&observer, folders);
    drawing->initialize(true);
    {
        const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        for (int index = 0; index < int(std::size(pens)); ++index) {
            // A zigzag turned by its index, open, beside a square turned as much, closed.
            const double turn = 0.2 + 0.35 * index, x = 30.0 * (index % 4), y = -30.0 * (index / 4);
            const auto at = [&](double u, double v) {
                return PvGePoint2d{x + u * std::cos(turn) - v * std::sin(turn),
                                   y + u * std::sin(turn) + v * std::cos(turn)};
            };
            const auto zigzag = pvCreate<PvDbPolyline>();
            for (const auto& [u, v] : {std::pair{-10.0, -4.0}, {-4.0, 4.0}, {2.0, -4.0}, {8.0, 4.0}})
                zigzag->addVertexAt(zigzag->numVerts(), at(u, v));
            const auto square = pvCreate<PvDbPolyline>();
            for (const auto& [u, v] : {std::pair{-3.0, 8.0}, {3.0, 8.0}, {3.0, 12.0}, {-3.0, 12.0}})
                square->addVertexAt(square->numVerts(), at(u, v));
            square->setClosed(true);
            for (const auto& polyline : {zigzag, square}) {
                polyline->applyDatabaseDefaults(drawing.get());
                polyline->setColorIndex(index + 1);
                model->appendEntity(polyline);
            }
        }
    }
    {
        const auto layout = pvDbCurrentLayoutId(*drawing).safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
        layout->editPageSetup().styleSheet = u"pens.ctb";
        layout->setShowPlotStyles(true);
    }
    // Each pen's colour over white paper at its strength.
    const auto shown = [](const Pen& pen) {
        std::uint32_t rgb = 0;
        for (const int shift : {16, 8, 0}) {
            const int channel = int(pen.rgb >> shift & 0xFF);
            rgb |= std::uint32_t((channel * pen.screen + 255 * (100 - pen.screen) + 50) / 100) << shift;
        }
        return rgb;
    };
    std::vector<std::size_t> onOpenGL;
    for (const char16_t* device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        ConversionOptions options;
        options.deviceModule = device;
        options.lineweights = true;
        LayoutPicture picture(*drawing, options, PictureUse::Screen);
        picture.zoomExtents({400, 300});
        const PvSmartPtr<PvGiRasterImage> taken = picture.take();
        for (std::size_t index = 0; index < std::size(pens); ++index) {
            SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << ", pen " << index + 1);
            const Pen& pen = pens[index];
            const std::size_t ink = pixelsOfColor(*taken, shown(pen));
            if (onOpenGL.size() < std::size(pens)) {
                onOpenGL.push_back(ink);
                EXPECT_GT(ink, 100u);
                continue;
            }
            EXPECT_NEAR(double(ink), double(onOpenGL[index]), 0.05 * double(onOpenGL[index]));
        }
    }
}

} // namespace
