#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/convert/OutputNames.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvLineWeight.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr int kRed = 1;
constexpr int kGreen = 3;
constexpr int kBlue = 5;
constexpr int kMagenta = 6;

/// A metric drawing whose sheet has one viewport, 100 by 50 millimetres, that shows model space at 1:1.
class PaperLayout : public testing::Test
{
protected:
    PaperLayout()
    {
        drawing->initialize(true);
        shownLayer = addLayer(u"Shown");
        frozenLayer = addLayer(u"Frozen");
        addModelLine({0, 0, 0}, {100, 0, 0}, shownLayer, kRed);
        addModelLine({0, 10, 0}, {100, 10, 0}, frozenLayer, kBlue);
        // Far below what the viewport shows.
        addModelLine({0, -1000, 0}, {100, -1000, 0}, shownLayer, kGreen);

        const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
        pvDbSetCurrentLayout(*drawing, layoutId);
        const auto layout = layoutId.safeOpenObject<PvDbLayout>();
        const auto sheet = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(drawing.get());
        viewport->setCenterPoint({100, 100, 0});
        viewport->setWidth(100);
        viewport->setHeight(50);
        viewport->setViewTarget({0, 0, 0});
        viewport->setViewCenter({50, 5});
        viewport->setViewHeight(50);
        const PvDbObjectId frozen[] = {frozenLayer};
        viewport->freezeLayersInViewport(frozen);
        sheet->appendEntity(viewport);
        viewportId = viewport->objectId();
    }

    PvDbObjectId addLayer(const PvString& name)
    {
        const auto table = drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLayerTableRecord> layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(name);
        return table->add(layer.get());
    }

    void addModelLine(const PvGePoint3d& start, const PvGePoint3d& end, PvDbObjectId layer, int color)
    {
        const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(start, end);
        line->applyDatabaseDefaults(drawing.get());
        line->setLayer(layer);
        line->setColorIndex(color);
        model->appendEntity(line);
    }

    /// How many pixels have that colour.
    static std::size_t count(const PvGiRasterImage& picture, std::uint32_t rgb)
    {
        std::size_t pixels = 0;
        for (std::uint32_t y = 0; y < picture.heightInPixels(); ++y)
            for (std::uint32_t x = 0; x < picture.widthInPixels(); ++x)
                pixels += pixel(picture, x, y) == rgb;
        return pixels;
    }

    /// 0xRRGGBB of the pixel x across and y up from the lower left corner.
    static std::uint32_t pixel(const PvGiRasterImage& picture, std::uint32_t x, std::uint32_t y)
    {
        std::vector<std::uint8_t> row(picture.scanLineBytes());
        picture.copyScanLines(row, y, 1);
        const std::uint8_t* bgr = &row[3 * x];
        return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
    }

    /// The rows, from the bottom, in which the colour appears.
    static std::vector<std::uint32_t> rowsWith(const PvGiRasterImage& picture, std::uint32_t rgb)
    {
        std::vector<std::uint32_t> rows;
        for (std::uint32_t y = 0; y < picture.heightInPixels(); ++y)
            for (std::uint32_t x = 0; x < picture.widthInPixels(); ++x)
                if (pixel(picture, x, y) == rgb) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }

    ApplicationHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    PvDbObjectId shownLayer;
    PvDbObjectId frozenLayer;
    PvDbObjectId viewportId;
};

TEST_F(PaperLayout, ShowsItsViewportsAtTheirScaleAndClipWithoutTheirFrozenLayers)
{
    ConversionOptions options;
    options.size = {400, 400};
    prepareLayoutForExport(*drawing, pvDbFindLayoutNamed(*drawing, u"Layout1"), options);
    const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*drawing, options);

    // The sheet shows the viewport's border, 100 by 50, so the picture has its proportions: its 100 millimetres span
    // the 400 columns but one, 3.99 pixels a millimetre, and its 50 millimetres 199.5 pixels of 201 rows.
    ASSERT_EQ(picture->widthInPixels(), 400u);
    ASSERT_EQ(picture->heightInPixels(), 201u);
    // Model space at 1:1 puts the red line 5 units below the viewport's middle: 20 millimetres above its bottom.
    const std::vector<std::uint32_t> red = rowsWith(*picture, 0xFF0000);
    ASSERT_FALSE(red.empty());
    EXPECT_NEAR(red.front(), 80, 2);
    EXPECT_LE(red.back() - red.front(), 1u) << "one line, one pixel wide";
    EXPECT_TRUE(rowsWith(*picture, 0x0000FF).empty()) << "the layer frozen in the viewport";
    EXPECT_TRUE(rowsWith(*picture, 0x00FF00).empty()) << "what lies outside the viewport";
}

/// A viewport on a frozen layer, frozen alone or in the sheet's own viewport, shows nothing, as if it were off: neither
/// what it looks at nor its border. One on a layer that is off shows what it looks at, without its border. A second
/// viewport, above, keeps the extents of the sheet.
TEST_F(PaperLayout, AViewportOnAFrozenLayerShowsNothingAndOneOnALayerThatIsOffNoBorder)
{
    constexpr std::uint32_t kBorder = 0xFF00FF;
    const PvDbObjectId sheetLayer = addLayer(u"Viewports");
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    {
        const auto sheet =
            layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
                PvDbOpenMode::Write);
        const PvSmartPtr<PvDbViewport> other = pvCreate<PvDbViewport>();
        other->applyDatabaseDefaults(drawing.get());
        other->setCenterPoint({100, 200, 0});
        other->setWidth(100);
        other->setHeight(50);
        other->setViewTarget({0, 0, 0});
        other->setViewCenter({50, -1000});
        other->setViewHeight(50);
        sheet->appendEntity(other);
        const auto viewport = viewportId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
        viewport->setLayer(sheetLayer);
        viewport->setColorIndex(kMagenta);
    }
    enum class State { On, Off, Frozen, FrozenOnTheSheet };
    const struct {
        const char* name;
        State state;
        bool showsItsView;
        bool showsItsBorder;
    } cases[] = {
        {"on", State::On, true, true},
        {"off", State::Off, true, false},
        {"frozen", State::Frozen, false, false},
        {"frozen in the sheet's own viewport", State::FrozenOnTheSheet, false, false},
    };
    for (const auto& c : cases) {
        {
            const auto layer = sheetLayer.safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
            layer->setOff(c.state == State::Off);
            layer->setFrozen(c.state == State::Frozen);
        }
        ConversionOptions options;
        options.size = {400, 400};
        prepareLayoutForExport(*drawing, layoutId, options);
        {
            const auto overall = layoutId.safeOpenObject<PvDbLayout>()->overallVportId().safeOpenObject<PvDbViewport>(
                PvDbOpenMode::Write);
            overall->thawAllLayersInViewport();
            const PvDbObjectId frozen[] = {sheetLayer};
            if (c.state == State::FrozenOnTheSheet)
                overall->freezeLayersInViewport(frozen);
        }
        const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*drawing, options);
        EXPECT_GT(count(*picture, 0x00FF00), 0u) << c.name << ": the other viewport";
        EXPECT_EQ(count(*picture, 0xFF0000) > 0, c.showsItsView) << c.name;
        EXPECT_EQ(count(*picture, kBorder) > 0, c.showsItsBorder) << c.name;
    }
}

/// Some programs keep a viewport the size of the screen that saved the sheet, larger than the paper on every side. The
/// Layout area shows the paper's own view, turned as the paper is: what that viewport shows on the paper, cut at its
/// edges, and nothing that it shows beyond them; Zoom Fit takes in the viewport's whole frame.
TEST_F(PaperLayout, TheLayoutAreaShowsOfAViewportBeyondThePaperWhatLiesOnThePaper)
{
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    ASSERT_EQ(viewportId.safeOpenObject(PvDbOpenMode::Write)->erase(), PvResult::Ok);
    {
        const auto layout = layoutId.safeOpenObject<PvDbLayout>();
        const auto overall = layout->overallVportId().safeOpenObject<PvDbViewport>();
        // The green line, 1,000 below the red one in model space, lies that far below the paper's middle.
        ASSERT_LT(std::max(overall->width(), overall->height()), 1000.0);
        const auto sheet = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbViewport> screen = pvCreate<PvDbViewport>();
        screen->applyDatabaseDefaults(drawing.get());
        screen->setCenterPoint(overall->centerPoint());
        constexpr double kScreenSide = 4000;
        screen->setWidth(kScreenSide);
        screen->setHeight(kScreenSide);
        screen->setViewTarget({0, 0, 0});
        // At 1:1, the middle of the red line on the paper's middle.
        screen->setViewCenter({50, 5});
        screen->setViewHeight(kScreenSide);
        sheet->appendEntity(screen);
    }
    auto& validator = drawing->appServices()->service<PvDbPlotSettingsValidator>();
    const struct {
        ExportArea area;
        bool showsOffThePaper;
    } areas[] = {{ExportArea::Layout, false}, {ExportArea::ZoomFit, true}};
    for (const PvPlotRotation rotation : {PvPlotRotation::Degrees0, PvPlotRotation::Degrees90,
                                          PvPlotRotation::Degrees180, PvPlotRotation::Degrees270}) {
        for (const auto& c : areas) {
            ConversionOptions options;
            options.size = {400, 400};
            options.area = c.area;
            prepareLayoutForExport(*drawing, layoutId, options);
            ASSERT_EQ(validator.setPlotRotation(*layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write), rotation),
                      PvResult::Ok);
            const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*drawing, options);
            const int degrees = 90 * static_cast<int>(rotation);
            const bool isFit = c.area == ExportArea::ZoomFit;
            EXPECT_GT(count(*picture, 0xFF0000), 0u) << degrees << (isFit ? ", fitted" : "") << ": on the paper";
            EXPECT_EQ(count(*picture, 0x00FF00) > 0, c.showsOffThePaper)
                << degrees << (isFit ? ", fitted" : "") << ": off the paper";
        }
    }
}

/// A viewport whose layer is thawed shows again what it looks at, in the picture that was drawn while it was frozen.
TEST_F(PaperLayout, AViewportShowsAgainWhenItsFrozenLayerIsThawed)
{
    const PvDbObjectId sheetLayer = addLayer(u"Viewports");
    viewportId.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write)->setLayer(sheetLayer);
    const auto setFrozen = [&](bool frozen) {
        sheetLayer.safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write)->setFrozen(frozen);
    };
    setFrozen(true);
    ConversionOptions options;
    options.deviceModule = u"WinGDI.pvd";
    LayoutPicture layout(*drawing, options, PictureUse::Screen);
    layout.zoomExtents({400, 400});
    EXPECT_EQ(count(*layout.take(), 0xFF0000), 0u) << "frozen";
    setFrozen(false);
    EXPECT_GT(count(*layout.take(), 0xFF0000), 0u) << "thawed";
}

/// A viewport a fortieth of a pixel across, beside the other one, shows as a pixel where it lies, in the sheet's lower
/// left corner, on every device: its border's, which is drawn over what it shows.
TEST_F(PaperLayout, AViewportSmallerThanAPixelShowsAPixelWhereItLies)
{
    constexpr double kSide = 0.01;
    {
        const auto sheet = pvDbFindLayoutNamed(*drawing, u"Layout1")
                               .safeOpenObject<PvDbLayout>()
                               ->getBlockTableRecordId()
                               .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(drawing.get());
        viewport->setCenterPoint({30, 30, 0});
        viewport->setWidth(kSide);
        viewport->setHeight(kSide);
        viewport->setViewTarget({0, 0, 0});
        viewport->setViewCenter({50, 0});
        viewport->setViewHeight(50);
        sheet->appendEntity(viewport);
    }
    for (const char16_t* device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const PvSmartPtr<PvGiRasterImage> picture = firstSheetPicture(*drawing, 400, device);
        EXPECT_NE(pixel(*picture, 0, 0), 0xFFFFFFu);
        EXPECT_EQ(pixel(*picture, 1, 1), 0xFFFFFFu);
        // The other viewport still shows its red line, one pixel wide.
        const std::vector<std::uint32_t> red = rowsWith(*picture, 0xFF0000);
        ASSERT_FALSE(red.empty());
        EXPECT_LE(red.back() - red.front(), 1u);
    }
}

// This system lists no printers, so a sheet set up for one keeps the paper, margins and device that its file stored.
TEST_F(PaperLayout, ASheetForAPrinterThatIsNotThereKeepsItsStoredPaper)
{
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    const PvPaperMargins margins{5, 10, 7, 5};
    {
        const auto layout = layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
        PvPageSetup& setup = layout->editPageSetup();
        setup.deviceName = PvString(u"Office Laser");
        setup.mediaName = PvString(u"A4");
        setup.paperUnits = PvPlotPaperUnits::Millimeters;
        setup.paperSize = {210, 297};
        setup.margins = margins;
    }
    ConversionOptions options;
    options.size = {400, 400};
    prepareLayoutForExport(*drawing, layoutId, options);
    const auto layout = layoutId.safeOpenObject<PvDbLayout>();
    EXPECT_EQ(layout->getPlotCfgName(), u"Office Laser");
    EXPECT_EQ(layout->getCanonicalMediaName(), u"A4");
    EXPECT_EQ(layout->getPlotPaperSize(), (PvPaperSize{210, 297}));
    EXPECT_EQ(layout->getPlotPaperMargins(), margins);
    EXPECT_EQ(renderCurrentLayout(*drawing, options)->widthInPixels(), 400u);
}

/// On the screen the sheet lies on grey, in the background's colour, which it keeps even where that is white; of two
/// viewports only the active one shows the border, two pixels wide in the palette's colour 7. An export shows the
/// background only.
TEST_F(PaperLayout, OnTheScreenTheSheetLiesOnGreyAndTheActiveViewportShowsItsBorder)
{
    constexpr std::uint32_t kGrey = 0xADAEAD;
    constexpr std::uint32_t kWhiteRgb = 0xFFFFFF;
    PvDbObjectId otherId;
    {
        const auto layout = pvDbFindLayoutNamed(*drawing, u"Layout1").safeOpenObject<PvDbLayout>();
        const auto sheet = layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbViewport> other = pvCreate<PvDbViewport>();
        other->applyDatabaseDefaults(drawing.get());
        other->setCenterPoint({100, 200, 0});
        other->setWidth(100);
        other->setHeight(50);
        otherId = sheet->appendEntity(other);
    }
    const auto picture = [this](RgbColor background, PictureUse use, PvDbObjectId active) {
        pvDbFindLayoutNamed(*drawing, u"Layout1")
            .safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)
            ->setActiveViewport(active);
        ConversionOptions options;
        options.deviceModule = u"WinGDI.pvd";
        options.background = background;
        LayoutPicture layout(*drawing, options, use);
        layout.zoomExtents({300, 400});
        layout.zoom(0.5);
        return layout.take();
    };
    const struct {
        RgbColor background;
        std::uint32_t rgb;
    } cases[] = {{kWhite, kWhiteRgb}, {{0, 0, 0x60}, 0x000060}};
    for (const auto& c : cases) {
        const PvSmartPtr<PvGiRasterImage> screen = picture(c.background, PictureUse::Screen, viewportId);
        EXPECT_EQ(pixel(*screen, 0, screen->heightInPixels() - 1), kGrey) << "above the sheet";
        EXPECT_GT(count(*screen, c.rgb), 300u * 400 / 40) << "the sheet";
        const PvSmartPtr<PvGiRasterImage> exported = picture(c.background, PictureUse::Export, viewportId);
        EXPECT_EQ(pixel(*exported, 0, exported->heightInPixels() - 1), c.rgb);
        EXPECT_EQ(count(*exported, kGrey), 0u);
    }
    // On navy, colour 7 is white. What turns white with one viewport active and not with the other is its border.
    const PvSmartPtr<PvGiRasterImage> lower = picture(cases[1].background, PictureUse::Screen, viewportId);
    const PvSmartPtr<PvGiRasterImage> upper = picture(cases[1].background, PictureUse::Screen, otherId);
    std::vector<std::uint32_t> lowerRows, upperRows;
    // Down the middle, the border crosses the viewport's top and bottom, two pixels wide over the one of the
    // viewport's own frame, which is white in both pictures.
    const std::uint32_t middle = lower->widthInPixels() / 2;
    std::size_t acrossMiddle = 0;
    for (std::uint32_t y = 0; y < lower->heightInPixels(); ++y)
        for (std::uint32_t x = 0; x < lower->widthInPixels(); ++x) {
            const bool inLower = pixel(*lower, x, y) == kWhiteRgb, inUpper = pixel(*upper, x, y) == kWhiteRgb;
            if (inLower && !inUpper)
                lowerRows.push_back(y), acrossMiddle += x == middle;
            if (inUpper && !inLower)
                upperRows.push_back(y);
        }
    ASSERT_FALSE(lowerRows.empty());
    ASSERT_FALSE(upperRows.empty());
    EXPECT_LT(*std::max_element(lowerRows.begin(), lowerRows.end()),
              *std::min_element(upperRows.begin(), upperRows.end()));
    EXPECT_EQ(acrossMiddle, 2u);
}

} // namespace

namespace {

TEST_F(PaperLayout, TheExportAreaBecomesTheLayoutsPlotType)
{
    struct Case {
        ExportArea area;
        PvPlotType plotType;
    };
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "plot-type";
    std::filesystem::create_directories(folder);
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    for (const Case& c : {Case{ExportArea::Layout, PvPlotType::Display}, Case{ExportArea::ZoomFit, PvPlotType::Extents},
                          Case{ExportArea::LastSavedView, PvPlotType::Display}}) {
        ConversionOptions options;
        options.size = {50, 50};
        options.area = c.area;
        OutputNames names(folder, ImageFormat::Png);
        exportLayouts(*drawing, folder / "sheet.dxf", options, names, {layoutId});
        EXPECT_EQ(layoutId.safeOpenObject<PvDbLayout>()->plotType(), c.plotType);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

/// A sheet's lineweights are their width on the paper that the fitted sheet fills, whatever its units and whatever
/// extents the drawing's header keeps: those of a generated drawing are missing, and the layout's own scale, which
/// the plot settings take from them, is then no scale of the picture. Scaled with the plot, they are their width on a
/// sheet drawn at full size, in inches as in millimetres: one paper unit of the sheet's plot settings to each of its
/// units, whatever the drawing's measurement, as a metric drawing's sheet laid out on inch paper has it.
TEST(SheetLineweights, AreTheirWidthOnThePaperInAnImperialSheetAsInAMetricOne)
{
    constexpr PvLineWeight kWeight = PvLineWeight::W211;
    constexpr double kMillimetres = 2.11;
    constexpr int kRedIndex = 1;
    constexpr int kSide = 400;
    const struct {
        const char* name;
        bool isMetric;
        bool isSheetInInches;
        bool scalesLineweights;
    } cases[] = {
        {"metric", true, false, false},
        {"imperial", false, true, false},
        {"metric, scaled", true, false, true},
        {"imperial, scaled", false, true, true},
        {"metric on inch paper", true, true, false},
        {"metric on inch paper, scaled", true, true, true},
    };
    for (const auto& [name, isMetric, isSheetInInches, scalesLineweights] : cases) {
        SCOPED_TRACE(name);
        ApplicationHost host;
        const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        drawing->initialize(isMetric);
        const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
        // A line across a sheet twice as wide as high, in the sheet's units: millimetres or inches.
        const double width = isSheetInInches ? 11 : 280;
        {
            const auto layout = layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
            // The sheet gets its paper first, as a file gives it, and then the units that its settings name.
            pvSetDefaultPlotPaper(*layout, *drawing);
            PvPageSetup& setup = layout->editPageSetup();
            setup.paperUnits = isSheetInInches ? PvPlotPaperUnits::Inches : PvPlotPaperUnits::Millimeters;
            setup.flags.set(PvPageSetup::Flag::ScaleLineweights, scalesLineweights);
            const auto sheet =
                layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
            for (const double y : {0.0, width / 4, width / 2}) {
                const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d{0, y, 0}, PvGePoint3d{width, y, 0});
                line->applyDatabaseDefaults(drawing.get());
                if (y == width / 4) {
                    line->setColorIndex(kRedIndex);
                    line->setLineWeight(kWeight);
                }
                sheet->appendEntity(line);
            }
        }
        ConversionOptions options;
        options.size = {kSide, kSide};
        options.lineweights = true;
        prepareLayoutForExport(*drawing, layoutId, options);
        const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*drawing, options);
        // The sheet is wider than the printable paper's proportions, so its width spans the paper's.
        const double printableWidth = layoutId.safeOpenObject<PvDbLayout>()->pageSetup().printableSize().width;
        std::vector<std::uint8_t> row(picture->scanLineBytes());
        std::uint32_t redRows = 0;
        for (std::uint32_t y = 0; y < picture->heightInPixels(); ++y) {
            picture->copyScanLines(row, y, 1);
            const std::uint8_t* middle = &row[3 * (picture->widthInPixels() / 2)];
            redRows += middle[2] == 0xFF && middle[1] == 0 && middle[0] == 0;
        }
        const double sheetMillimetres = isSheetInInches ? width * kMillimetersPerInch : width;
        EXPECT_NEAR(redRows, kMillimetres * kSide / (scalesLineweights ? sheetMillimetres : printableWidth), 1.0);
    }
}

} // namespace

namespace {

std::vector<std::uint8_t> bytesOf(const PvGiRasterImage& picture)
{
    std::vector<std::uint8_t> bytes(picture.scanLineBytes() * picture.heightInPixels());
    picture.copyScanLines(bytes, 0, picture.heightInPixels());
    return bytes;
}

/// A paper VIEWPORT record of a DXF file with its place among the sheet's viewports (group 69, and 68 in the order of
/// activation), 1 for the sheet's own, as wide as `width` and half as high, centred at `x` on the sheet, that looks at
/// the model at (`lookAtX`, `lookAtY`) with as much of it as it is high on the sheet. Without its number, the record
/// has neither group.
std::string sheetViewport(int place, bool isNumbered, double x, double width, double lookAtX, double lookAtY)
{
    // Group 90: on by default, the UCS icon shown at the origin, an adaptive grid.
    constexpr int kStatus = 0x8000 | 0x20 | 0x40 | 0x80000;
    const double height = width / 2;
    return groups(0, "VIEWPORT", 5, 0x100 + place, 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbViewport", 10, x, 20,
                  height / 2, 30, 0, 40, width, 41, height) +
           (isNumbered ? groups(68, place, 69, place) : std::string()) +
           groups(12, 0, 22, 0, 16, 0, 26, 0, 36, 1, 17, lookAtX, 27, lookAtY, 37, 0, 45, height, 90, kStatus);
}

/// A sheet's own viewport (1) and two that look at a red and a blue line (2 and 3), in the order given; those whose
/// places are in `unnumbered` without their numbers.
std::string viewportsPlaced(std::initializer_list<int> places, std::initializer_list<int> unnumbered = {})
{
    std::string records;
    for (const int place : places) {
        const bool isNumbered = std::ranges::find(unnumbered, place) == unnumbered.end();
        switch (place) {
        case 1: records += sheetViewport(1, isNumbered, 120, 300, 120, 75); break;
        case 2: records += sheetViewport(2, isNumbered, 60, 100, 50, 0); break;
        default: records += sheetViewport(3, isNumbered, 180, 100, 50, 50); break;
        }
    }
    return records;
}

/// The drawing of a red and a blue line whose sheet holds those viewports, with the sheet made current for the
/// picture or shown by the file already.
std::string sheetDrawing(const std::string& viewports, bool isSheetShown)
{
    const std::string model = groups(0, "LINE", 8, 0, 62, kRed, 100, "AcDbEntity", 100, "AcDbLine", 10, 0, 20, 0, 30, 0,
                                     11, 100, 21, 0, 31, 0) +
                              groups(0, "LINE", 8, 0, 62, kBlue, 100, "AcDbEntity", 100, "AcDbLine", 10, 0, 20, 50, 30,
                                     0, 11, 100, 21, 50, 31, 0);
    std::string dxf = dxfFile("", model + viewports);
    if (isSheetShown)
        dxf.insert(dxf.find("0\nENDSEC\n"), "9\n$TILEMODE\n70\n0\n");
    return dxf;
}

/// How a sheet read from its file is filed anew before its picture is taken.
enum class Refiling {
    None,
    /// Its entities and layouts through their DWG records.
    Dwg,
    /// Its layout copied, whose copy is then the sheet shown.
    Copy,
};

PvSmartPtr<PvGiRasterImage> sheetPicture(const std::string& dxf, const DxfForm& form, Refiling refiling,
                                         PvStringView device)
{
    ApplicationHost host;
    const TemporaryFolder folder;
    const PvDbDatabasePtr drawing = readDrawing(host, folder.write("sheet.dxf", form.of(dxf)));
    if (refiling == Refiling::Dwg) {
        refileThroughDwg(*drawing, DwgVersion::R2013);
        refileLayoutsThroughDwg(*drawing, DwgVersion::R2013);
    }
    if (refiling != Refiling::Copy)
        return firstSheetPicture(*drawing, 400, device);
    const PvDbObjectId copyId = pvDbCloneLayout(*drawing, pvDbFindLayoutNamed(*drawing, u"Layout1"), u"Copy", 0);
    EXPECT_TRUE(copyId);
    ConversionOptions options;
    options.size = {400, 400};
    options.deviceModule = PvString(device);
    prepareLayoutForExport(*drawing, copyId, options);
    return renderCurrentLayout(*drawing, options);
}

/// A sheet whose file numbers its viewports from 2, in any order, holds no viewport of its own: the viewports show
/// what they look at, and the sheet gets one of its own, as where the file numbers it 1. The picture is the one of
/// the drawing whose file holds it, read from text and binary DXF, refiled through DWG, its layout among the rest,
/// and of a copy of the sheet, on every device.
TEST(SheetViewportNumbers, FromTwoLeaveTheSheetItsOwnViewport)
{
    const struct {
        const char* name;
        std::string viewports;
    } cases[] = {
        {"numbered 2 and 3", viewportsPlaced({2, 3})},
        {"numbered 3 and 2", viewportsPlaced({3, 2})},
        {"numbered 2 and 3 before the sheet's own", viewportsPlaced({2, 3, 1})},
    };
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        for (const bool isSheetShown : {false, true}) {
            const PvSmartPtr<PvGiRasterImage> expected = sheetPicture(
                sheetDrawing(viewportsPlaced({1, 2, 3}), isSheetShown), kDxfForms[0], Refiling::None, device);
            ASSERT_GT(pixelsOfColor(*expected, 0xFF0000), 0u);
            ASSERT_GT(pixelsOfColor(*expected, 0x0000FF), 0u);
            for (const auto& c : cases) {
                for (const DxfForm& form : kDxfForms) {
                    for (const Refiling refiling : {Refiling::None, Refiling::Dwg, Refiling::Copy}) {
                        SCOPED_TRACE(testing::Message()
                                     << c.name << ", " << form.name << (refiling == Refiling::Dwg ? ", DWG" : "")
                                     << (refiling == Refiling::Copy ? ", copied" : "")
                                     << (isSheetShown ? ", shown" : "") << ", " << PvString(device).toUtf8());
                        const PvSmartPtr<PvGiRasterImage> picture =
                            sheetPicture(sheetDrawing(c.viewports, isSheetShown), form, refiling, device);
                        EXPECT_TRUE(bytesOf(*picture) == bytesOf(*expected));
                    }
                }
            }
        }
    }
}

/// A viewport whose record lacks its number takes the first place that no other record claims, in the order of the
/// file: the sheet's own viewport is the sheet's wherever it stands, and so is the first where no record is numbered.
/// The sheet shows as where each is numbered.
TEST(SheetViewportNumbers, MissingTakeTheFirstPlacesThatNoRecordClaims)
{
    const struct {
        const char* name;
        std::string viewports;
    } cases[] = {
        {"none numbered", viewportsPlaced({1, 2, 3}, {1, 2, 3})},
        {"the sheet's own unnumbered", viewportsPlaced({1, 2, 3}, {1})},
        {"the sheet's own unnumbered, after 2 and 3", viewportsPlaced({2, 3, 1}, {1})},
        {"the sheet's own unnumbered, between 3 and 2", viewportsPlaced({3, 1, 2}, {1})},
        {"2 and 3 unnumbered, before the sheet's own", viewportsPlaced({2, 3, 1}, {2, 3})},
        {"3 unnumbered", viewportsPlaced({1, 3, 2}, {3})},
    };
    for (const bool isSheetShown : {false, true}) {
        const PvSmartPtr<PvGiRasterImage> expected = sheetPicture(
            sheetDrawing(viewportsPlaced({1, 2, 3}), isSheetShown), kDxfForms[0], Refiling::None, u"WinBitmap.pvd");
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (isSheetShown ? ", shown" : ""));
            const PvSmartPtr<PvGiRasterImage> picture =
                sheetPicture(sheetDrawing(c.viewports, isSheetShown), kDxfForms[0], Refiling::None, u"WinBitmap.pvd");
            EXPECT_TRUE(bytesOf(*picture) == bytesOf(*expected));
        }
    }
}

/// The DXF text without the VIEWPORT records that group 69 numbers 1: the viewports of the sheets themselves.
std::string withoutSheetsOwnViewports(const std::string& dxf)
{
    const auto trimmed = [](std::string text) {
        text.erase(0, text.find_first_not_of(" \t"));
        text.erase(text.find_last_not_of(" \t\r") + 1);
        return text;
    };
    std::istringstream lines(dxf);
    std::string result, record, code, value;
    bool isViewport = false, isSheetsOwn = false;
    while (std::getline(lines, code) && std::getline(lines, value)) {
        if (trimmed(code) == "0") {
            if (!isSheetsOwn)
                result += record;
            record.clear();
            isViewport = trimmed(value) == "VIEWPORT";
            isSheetsOwn = false;
        }
        isSheetsOwn = isSheetsOwn || (isViewport && trimmed(code) == "69" && trimmed(value) == "1");
        record += code + '\n' + value + '\n';
    }
    return result + record;
}

/// Real sheets whose files lose the records of their own viewports show what their other viewports look at, as they
/// do with them.
TEST(SheetViewportNumbers, OfRealSheetsWithoutTheirOwnViewportsShowAsWithThem)
{
    REQUIRE_REAL_DRAWINGS();
    const auto sheetPictures = [](const std::filesystem::path& file) {
        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        std::vector<std::vector<std::uint8_t>> pictures;
        for (const PvDbObjectId layoutId : chosenLayouts(*drawing, LayoutChoice::PaperSpace)) {
            ConversionOptions options;
            options.size = {300, 300};
            prepareLayoutForExport(*drawing, layoutId, options);
            pictures.push_back(bytesOf(*renderCurrentLayout(*drawing, options)));
        }
        return pictures;
    };
    for (const char* name : {"dxf/annotated/floorplan.dxf", "dxf/annotated/xclip.dxf", "dxf/annotated/VP4.dxf",
                             "dxf/other/viewports.dxf", "twins/showcase-AC1015.dxf"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = realDrawingsFolder() / name;
        const TemporaryFolder folder;
        const std::filesystem::path stripped =
            folder.write("stripped.dxf", withoutSheetsOwnViewports(fileContents(file)));
        ASSERT_NE(fileContents(stripped).size(), fileContents(file).size());
        const auto expected = sheetPictures(file);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(sheetPictures(stripped) == expected);
    }
}

} // namespace

namespace {

/// A change that a file may hold in a sheet's plot settings.
using PageSetupChange = void (*)(PvPageSetup&);

/// What a sheet's file stores of its paper, its plot area and its scale, the export either sets for itself (the area,
/// the units, a fit, centred) or places nothing in the picture by, with lineweights off: the picture of each such
/// sheet, as loaded and filed through DWG, is the one of the sheet as it was, on every device, fitted and of the
/// layout's own area.
TEST_F(PaperLayout, WhatThePlotSettingsSayOfPaperAreaAndScaleLeavesThePictureAsItIs)
{
    const struct {
        const char* name;
        PageSetupChange change;
    } cases[] = {
        {"turned by 90 degrees", [](PvPageSetup& s) { s.rotation = PvPlotRotation::Degrees90; }},
        {"turned by 180 degrees", [](PvPageSetup& s) { s.rotation = PvPlotRotation::Degrees180; }},
        {"turned by 270 degrees", [](PvPageSetup& s) { s.rotation = PvPlotRotation::Degrees270; }},
        {"moved by its origin",
         [](PvPageSetup& s) {
             s.plotOrigin = {30, -20};
         }},
        {"centred", [](PvPageSetup& s) { s.flags.set(PvPageSetup::Flag::Centered, true); }},
        {"with an image origin",
         [](PvPageSetup& s) {
             s.paperImageOrigin = {15, 25};
         }},
        {"of the display", [](PvPageSetup& s) { s.plotType = PvPlotType::Display; }},
        {"of the extents", [](PvPageSetup& s) { s.plotType = PvPlotType::Extents; }},
        {"of the limits", [](PvPageSetup& s) { s.plotType = PvPlotType::Limits; }},
        {"of a view that is not there", [](PvPageSetup& s) { s.plotType = PvPlotType::View; }},
        {"of a window",
         [](PvPageSetup& s) {
             s.plotType = PvPlotType::Window, s.window = {{10, 10}, {20, 20}};
         }},
        {"at 1:100", [](PvPageSetup& s) { s.stdScale = 0.01; }},
        {"at a custom scale", [](PvPageSetup& s) { s.flags.clear(PvPageSetup::Flag::UseStandardScale); }},
        {"at no scale",
         [](PvPageSetup& s) {
             s.flags.clear(PvPageSetup::Flag::UseStandardScale), s.customScale = {0, 1};
         }},
        {"fitted", [](PvPageSetup& s) { s.stdScaleType = PvStdScaleType::ScaledToFit; }},
        {"in inches",
         [](PvPageSetup& s) {
             s.paperUnits = PvPlotPaperUnits::Inches, s.paperSize = {279.4, 215.9};
         }},
        {"a millionth of a millimetre across",
         [](PvPageSetup& s) {
             s.paperSize = {1e-6, 1e-6};
         }},
        {"ten kilometres across",
         [](PvPageSetup& s) {
             s.paperSize = {1e7, 1e7};
         }},
        {"within margins",
         [](PvPageSetup& s) {
             s.margins = {20, 30, 40, 50};
         }},
    };
    constexpr ExportArea kAreas[] = {ExportArea::ZoomFit, ExportArea::Layout};
    constexpr PvStringView kDevices[] = {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"};
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    const PvPageSetup stored = layoutId.safeOpenObject<PvDbLayout>()->pageSetup();
    const auto picture = [&](ExportArea area, PvStringView device) {
        ConversionOptions options;
        options.size = {200, 200};
        options.area = area;
        options.deviceModule = PvString(device);
        prepareLayoutForExport(*drawing, layoutId, options);
        return bytesOf(*renderCurrentLayout(*drawing, options));
    };
    std::vector<std::vector<std::uint8_t>> expected;
    for (const ExportArea area : kAreas) {
        for (const PvStringView device : kDevices) {
            layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->editPageSetup() = stored;
            expected.push_back(picture(area, device));
        }
    }
    for (const auto& c : cases) {
        for (const bool isFiled : {false, true}) {
            std::size_t next = 0;
            for (const ExportArea area : kAreas) {
                for (const PvStringView device : kDevices) {
                    SCOPED_TRACE(testing::Message() << c.name << (isFiled ? ", filed through DWG" : "")
                                                    << (area == ExportArea::ZoomFit ? ", fitted" : ", as laid out")
                                                    << ", " << PvString(device).toUtf8());
                    PvPageSetup setup = stored;
                    c.change(setup);
                    layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->editPageSetup() = setup;
                    if (isFiled)
                        refileLayoutsThroughDwg(*drawing, DwgVersion::R2013);
                    EXPECT_TRUE(picture(area, device) == expected[next++]);
                }
            }
        }
    }
}

} // namespace

namespace {

/// A viewport of a sheet's file clipped by an outline that reaches far beyond it shows of the model what one clipped by
/// an outline just around it shows, on every device, which clip in fewer digits than the sheet keeps, as loaded and
/// filed through DWG; one clipped by an outline wholly beyond it shows nothing of the model.
TEST(ClippedSheetViewports, ShowWhatTheirRectangleHoldsOfAnOutlineFarBeyondThem)
{
    // Group 90 of the viewport that the outline clips: on, and clipped by an entity.
    constexpr int kClippedStatus = 0x8000 | 0x20 | 0x40 | 0x80000 | 0x10000;
    const auto sheetClippedBy = [&](PvGePoint2d low, PvGePoint2d high) {
        // The sheet's own viewport shows it from x = -30 to 270, y = 0 to 150; the other spans 10 to 110 across and 0
        // to 50 up, and shows the red line across its middle.
        std::string clipped = sheetViewport(2, true, 60, 100, 50, 0);
        const std::string status = groups(90, 0x8000 | 0x20 | 0x40 | 0x80000);
        clipped.replace(clipped.find(status), status.size(), groups(90, kClippedStatus, 340, "2F0"));
        const std::string outline =
            groups(0, "LWPOLYLINE", 5, "2F0", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbPolyline", 90, 4, 70, 1, 10,
                   low.x, 20, low.y, 10, high.x, 20, low.y, 10, high.x, 20, high.y, 10, low.x, 20, high.y);
        return sheetDrawing(sheetViewport(1, true, 120, 300, 120, 75) + clipped + outline, false);
    };
    const auto redPixels = [](const std::string& dxf, Refiling refiling, PvStringView device) {
        ApplicationHost host;
        const TemporaryFolder folder;
        const PvDbDatabasePtr drawing = readDrawing(host, folder.write("sheet.dxf", dxf));
        if (refiling == Refiling::Dwg) {
            refileThroughDwg(*drawing, DwgVersion::R2013);
            refileLayoutsThroughDwg(*drawing, DwgVersion::R2013);
        }
        ConversionOptions options;
        options.size = {300, 300};
        options.area = ExportArea::Layout;
        options.deviceModule = PvString(device);
        prepareLayoutForExport(*drawing, pvDbFindLayoutNamed(*drawing, u"Layout1"), options);
        const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*drawing, options);
        std::vector<std::uint8_t> row(picture->scanLineBytes());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> red;
        for (std::uint32_t y = 0; y < picture->heightInPixels(); ++y) {
            picture->copyScanLines(row, y, 1);
            for (std::uint32_t x = 0; x < picture->widthInPixels(); ++x) {
                if (row[3 * x + 2] == 0xFF && row[3 * x + 1] == 0 && row[3 * x] == 0)
                    red.emplace_back(x, y);
            }
        }
        return red;
    };
    const struct {
        const char* name;
        PvGePoint2d low, high;
    } cases[] = {
        {"a million", {-1e6, -1e6}, {1e6, 1e6}},
        {"a trillion", {-1e12, -1e12}, {1e12, 1e12}},
        {"1e20", {-1e20, -1e20}, {1e20, 1e20}},
        {"a long strip", {0, -10}, {1e15, 60}},
    };
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        for (const Refiling refiling : {Refiling::None, Refiling::Dwg}) {
            SCOPED_TRACE(PvString(device).toUtf8() + (refiling == Refiling::Dwg ? ", filed through DWG" : ""));
            const auto expected = redPixels(sheetClippedBy({0, -10}, {120, 60}), refiling, device);
            ASSERT_FALSE(expected.empty());
            for (const auto& c : cases)
                EXPECT_TRUE(redPixels(sheetClippedBy(c.low, c.high), refiling, device) == expected) << c.name;
            EXPECT_TRUE(redPixels(sheetClippedBy({1e6, 1e6}, {2e6, 2e6}), refiling, device).empty()) << "beyond";
        }
    }
}

} // namespace
