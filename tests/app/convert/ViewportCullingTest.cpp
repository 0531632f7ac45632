// The viewports of a sheet draw only what reaches into them once one has drawn the model whole. Lines of the widest
// pen, wide polylines, circles, texts, points whose figure follows the viewport, endless lines, and references turned,
// nested, empty and of endless lines lie just within and beyond each edge of a small viewport, plain, turned, in
// perspective and clipped by a circle, on every device: the picture is the one that the sheet gives when the small
// viewport is drawn first.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvScopeExit.h"
#include "tests/app/convert/CountedDraws.h"
#include "tests/app/convert/FirstSheet.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

namespace {

/// Where a viewport lies on the sheet and what it looks at, in millimetres and units of the model.
struct ViewportPlace {
    PvGePoint2d center;
    double width, height;
    PvGePoint2d viewCenter;
    double viewHeight;
};

/// How a viewport looks at the model, beside straight down and upright, and whether the circle within it clips it.
struct ViewKind {
    const char* name;
    double twist;
    bool isPerspective;
    bool isClippedByCircle;
};

constexpr ViewKind kViewKinds[] = {
    {"a plain viewport", 0, false, false},
    {"a viewport turned a third of a right angle", 0.5, false, false},
    {"a viewport in perspective", 0, true, false},
    {"a viewport clipped by a circle", 0, false, true},
};

/// Adds the sheet's own view and then the viewports, in their order, to the first paper layout, and makes it current.
void addViewports(PvDbDatabase& drawing, std::span<const ViewportPlace> places, const ViewKind& kind)
{
    const auto sheet = openFirstSheet(drawing);
    for (const ViewportPlace& place : places) {
        const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(&drawing);
        viewport->setCenterPoint({place.center.x, place.center.y, 0});
        viewport->setWidth(place.width);
        viewport->setHeight(place.height);
        // Looking at its middle, so that a twist turns the view about it.
        viewport->setViewTarget({place.viewCenter.x, place.viewCenter.y, 0});
        viewport->setViewCenter({0, 0});
        viewport->setViewHeight(place.viewHeight);
        viewport->setTwistAngle(kind.twist);
        viewport->setPerspectiveOn(kind.isPerspective);
        sheet->appendEntity(viewport);
        if (kind.isClippedByCircle) {
            const PvSmartPtr<PvDbCircle> outline = pvCreate<PvDbCircle>();
            outline->applyDatabaseDefaults(&drawing);
            outline->setCenter({place.center.x, place.center.y, 0});
            outline->setRadius(std::min(place.width, place.height) / 2);
            viewport->setNonRectClipEntityId(sheet->appendEntity(outline));
        }
    }
}

std::vector<std::uint8_t> bytesOf(const PvGiRasterImage& picture)
{
    std::vector<std::uint8_t> bytes(picture.scanLineBytes() * picture.heightInPixels());
    picture.copyScanLines(bytes, 0, picture.heightInPixels());
    return bytes;
}

/// The picture of the current layout on the device, at the size, with lineweights shown, drawn on that many threads
/// as the host offers; `beforeTaking` runs once it is fitted.
PvSmartPtr<PvGiRasterImage> sheetPicture(PvDbDatabase& drawing, PixelSize size, PvStringView device,
                                         const std::function<void()>& beforeTaking = {}, int threads = 1)
{
    ConversionOptions options;
    options.deviceModule = PvString(device);
    options.size = size;
    options.threads = threads;
    options.lineweights = true;
    options.removeHiddenLines = false;
    prepareLayoutForExport(drawing, pvDbFindLayoutNamed(drawing, u"Layout1"), options);
    LayoutPicture picture(drawing, options);
    picture.fit(size);
    if (beforeTaking)
        beforeTaking();
    return picture.take();
}

PvDbDatabasePtr drawingOf(ApplicationHost& host, const std::string& dxf)
{
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "model.dxf";
    std::ofstream(file, std::ios::binary) << dxf;
    return readDrawing(host, file);
}

/// The DXF file with its points drawn as a circle and a cross two fifths of the viewport's height across.
std::string withPointFigures(std::string dxf)
{
    dxf.insert(dxf.find("0\nENDSEC\n"), "9\n$PDMODE\n70\n35\n9\n$PDSIZE\n40\n-40\n");
    return dxf;
}

std::string lineAt(double x1, double y1, double x2, double y2, int lineweight = -1)
{
    return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 370, lineweight, 100, "AcDbLine", 10, x1, 20, y1, 30, 0, 11, x2,
                  21, y2, 31, 0);
}

/// A viewport of the whole model, and two small ones that each show the model from 40 to 60 across and from 42 to 58
/// up, at a millimetre a unit.
const ViewportPlace kLargeViewport{{60, 100}, 100, 100, {50, 50}, 120};
const ViewportPlace kSmallViewport{{200, 100}, 20, 16, {50, 50}, 16};
const ViewportPlace kSmallViewportAgain{{200, 60}, 20, 16, {50, 50}, 16};

/// The sheet of each drawing that `drawingOf` makes, with the small viewports drawn after the large one and before
/// it, taken by `pictureOf`: the two pictures are the same bytes.
void expectAlikeInEitherOrder(const std::function<PvDbDatabasePtr()>& drawingOf, const ViewKind& kind,
                              const std::function<PvSmartPtr<PvGiRasterImage>(PvDbDatabase&)>& pictureOf)
{
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const auto& order : {std::array{kLargeViewport, kSmallViewport, kSmallViewportAgain},
                              std::array{kSmallViewportAgain, kSmallViewport, kLargeViewport}}) {
        const PvDbDatabasePtr drawing = drawingOf();
        addViewports(*drawing, order, kind);
        const PvSmartPtr<PvGiRasterImage> picture = pictureOf(*drawing);
        ASSERT_TRUE(picture);
        pictures.push_back(bytesOf(*picture));
    }
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the small viewports drawn after the large one";
}

} // namespace

/// A sheet of 4 by 4 viewports, each looking at the short line in the middle of one cell of the model: the first
/// viewport draws every line, and each other viewport only its own, where each drew all 16 before. The second, which
/// measures the lines, gives each its traits, and each after it only its own line, unopened the others.
TEST(ViewportCulling, EachViewportAfterTheFirstDrawsOnlyWhatReachesIntoIt)
{
    constexpr int kSide = 4;
    constexpr double kCell = 100;
    std::string lines;
    std::vector<ViewportPlace> places;
    for (int column = 0; column < kSide; ++column) {
        for (int row = 0; row < kSide; ++row) {
            const PvGePoint2d middle((column + 0.5) * kCell, (row + 0.5) * kCell);
            lines += lineAt(middle.x - 10, middle.y, middle.x + 10, middle.y);
            places.push_back({{20 + column * 60.0, 20 + row * 45.0}, 50, 40, middle, kCell / 4});
        }
    }
    // The lines that the sheet draws with its first viewport alone, and with all of them.
    ApplicationHost host;
    std::vector<int> draws;
    std::vector<int> traitsSet;
    for (const std::span<const ViewportPlace> shown : {std::span(places).first(1), std::span(places)}) {
        const PvDbDatabasePtr drawing = drawingOf(host, dxfFile("", lines));
        addViewports(*drawing, shown, kViewKinds[0]);
        CountedDraws counted;
        PvRxOverrule::addOverrule(PvDbLine::classDescriptor(), &counted);
        PvRxOverrule::setIsOverruling(true);
        const PvSmartPtr<PvGiRasterImage> picture =
            sheetPicture(*drawing, {800, 600}, u"WinOpenGL.pvd", [&] { counted.count = counted.traitsSet = 0; });
        PvRxOverrule::setIsOverruling(false);
        PvRxOverrule::removeOverrule(PvDbLine::classDescriptor(), &counted);
        ASSERT_TRUE(picture);
        draws.push_back(counted.count);
        traitsSet.push_back(counted.traitsSet);
    }
    EXPECT_GE(draws[0], kSide * kSide) << "the first viewport draws every line";
    EXPECT_EQ(draws[1], draws[0] + static_cast<int>(places.size()) - 1) << "each other viewport draws its own line";
    EXPECT_EQ(traitsSet[0], kSide * kSide) << "the first viewport gives every line its traits";
    EXPECT_EQ(traitsSet[1], traitsSet[0] + kSide * kSide + static_cast<int>(places.size()) - 2)
        << "the second viewport gives every line its traits, and each after it its own line";
}

/// Things just within and beyond each edge of a small viewport, which a large viewport shows whole: the small one shows
/// what reaches into it, drawn after the large one as when it is drawn first, and so does a second like it drawn after
/// both, which passes over unopened what the first measured.
TEST(ViewportCulling, WhatReachesIntoAViewportFromBeyondItsEdgesShowsAsWhenItIsDrawnFirst)
{
    // The small viewport shows the model from 40 to 60 across and from 42 to 58 up, at a millimetre a unit.
    constexpr double kLeft = 40, kRight = 60, kBottom = 42, kTop = 58;
    // How far beyond an edge each thing ends, in units: those below 0 reach into the small viewport.
    constexpr double kBeyond[] = {-0.5, -0.05, 0.05, 0.5, 1.5, 3};

    const std::string blocks =
        block("DISC",
              groups(0, "CIRCLE", 8, 0, 100, "AcDbEntity", 370, 211, 100, "AcDbCircle", 10, 0, 20, 0, 30, 0, 40, 1)) +
        block("NEST", insert("DISC", Placement{3, 0})) + block("EMPTY", "") +
        block("ENDLESS", groups(0, "CIRCLE", 8, 0, 100, "AcDbEntity", 100, "AcDbCircle", 10, 0, 20, 0, 30, 0, 40, 1) +
                             groups(0, "XLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbXline", 10, 0, 20, 0, 30, 0, 11, 0,
                                    21, 1, 31, 0));
    std::string entities;
    for (const double beyond : kBeyond) {
        const double along = (kBottom + kTop) / 2 + 4 * beyond;
        // Lines of the widest pen beside the right edge, and a polyline 1.5 wide beside the left.
        entities += lineAt(kRight + beyond, kBottom - 5, kRight + beyond, kTop + 5, 211);
        entities += groups(0, "LWPOLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbPolyline", 90, 2, 70, 0, 43, 1.5, 10,
                           kLeft - beyond - 0.75, 20, along - 3, 10, kLeft - beyond - 0.75, 20, along + 3);
        // Circles above the top, texts below the bottom, and references turned and nested beyond two corners, each
        // of a circle of radius 1.
        entities += groups(0, "CIRCLE", 8, 0, 100, "AcDbEntity", 370, 100, 100, "AcDbCircle", 10, along, 20,
                           kTop + beyond + 2, 30, 0, 40, 2);
        entities += groups(0, "TEXT", 8, 0, 100, "AcDbEntity", 100, "AcDbText", 10, along - 8, 20, kBottom - beyond - 2,
                           30, 0, 40, 2, 1, "Wg", 100, "AcDbText");
        entities += insert("DISC", Placement{kRight + beyond + 1, kTop - 3 - 4 * beyond, 1, 1, 30});
        entities += insert("NEST", Placement{kLeft - beyond - 1.88, kBottom - beyond - 1, 1, 1, 45});
        entities += insert("EMPTY", Placement{kRight + beyond, kBottom - beyond});
        // Points beyond the margin that extents have, whose figure in the small viewport reaches 3.2 from them.
        entities += groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, kRight + beyond + 1.6, 20,
                           kBottom + 4 + 2 * beyond, 30, 0);
    }
    // A reference far below, whose block's endless line runs up across the small viewport, and endless lines of the
    // model from far away across it.
    entities += insert("ENDLESS", Placement{(kLeft + kRight) / 2 + 1, kBottom - 100});
    entities += groups(0, "XLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbXline", 10, -1000, 20, -1000, 30, 0, 11, 0.7071,
                       21, 0.7071, 31, 0);
    entities +=
        groups(0, "RAY", 8, 0, 100, "AcDbEntity", 100, "AcDbRay", 10, 1000, 20, 51, 30, 0, 11, -1, 21, 0, 31, 0);
    const std::string dxf = withPointFigures(dxfFile(blocks, entities));

    ApplicationHost host;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const ViewKind& kind : kViewKinds) {
            SCOPED_TRACE(testing::Message() << kind.name << " on " << PvString(device).toUtf8());
            expectAlikeInEitherOrder([&] { return drawingOf(host, dxf); }, kind,
                                     [&](PvDbDatabase& drawing) {
                                         return sheetPicture(drawing, {800, 600}, device);
                                     });
        }
    }
}

/// A line beyond the small viewport whose linetype writes its letters across the line far to one side, into the
/// viewport: the letters show in it, drawn after the large viewport as when it is drawn first.
TEST(ViewportCulling, LettersOfALinetypeThatReachIntoAViewportShowAsWhenItIsDrawnFirst)
{
    // The small viewport shows the model from 40 to 60 across and from 42 to 58 up; the line runs 6 below it, and its
    // letters stand 9 above the line.
    constexpr double kLineY = 36, kLettersAbove = 9;
    ApplicationHost host;
    for (const ViewKind& kind : kViewKinds) {
        SCOPED_TRACE(kind.name);
        const auto letteredLine = [&] {
            const PvDbDatabasePtr drawing = drawingOf(host, dxfFile("", ""));
            const auto lettered = pvCreate<PvDbLinetypeTableRecord>();
            lettered->setName(u"LETTERED");
            lettered->setNumDashes(2);
            lettered->setDashAt(0, PvGiLinetypeDash{.length = 4,
                                                    .shapeScale = 3,
                                                    .flags = PvGiLinetypeDash::Flag::Text,
                                                    .offset = {-2, kLettersAbove},
                                                    .text = u"W",
                                                    .styleId = drawing->getTextStyleStandardId().stub()});
            lettered->setDashAt(1, -4);
            lettered->setPatternLength(8);
            const PvDbObjectId letteredId =
                drawing->getLinetypeTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(lettered.get());
            const auto line = pvCreate<PvDbLine>();
            line->applyDatabaseDefaults(drawing.get());
            line->setStartPoint({42, kLineY, 0});
            line->setEndPoint({58, kLineY, 0});
            line->setLinetype(letteredId);
            drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(line);
            return drawing;
        };
        expectAlikeInEitherOrder(letteredLine, kind, [](PvDbDatabase& drawing) {
            return sheetPicture(drawing, {800, 600}, u"WinBitmap.pvd");
        });
    }
}

/// Red lines beyond the small viewport, which a plot style table draws with a pen 10 mm wide, five times the widest
/// standard one: those whose pen reaches into the viewport show in it, drawn after the large viewport as when it is
/// drawn first.
TEST(ViewportCulling, APenOfThePlotStyleTableThatReachesIntoAViewportShowsAsWhenItIsDrawnFirst)
{
    // The small viewport shows the model from 40 to 60 across and from 42 to 58 up, at a millimetre a unit: half the
    // pen is 5 units.
    constexpr double kRight = 60, kBottom = 42, kTop = 58;
    constexpr double kBeyond[] = {1, 2, 3, 3.5, 5};
    constexpr double kWidePen = 10;
    constexpr int kRed = 1;

    const TemporaryFolder folder;
    PvPsPlotStyleTable table;
    table.aciTableAvailable = true;
    // A style names its weight by its place in the table's list, counted from 1.
    table.customLineweights.back() = kWidePen;
    PvPsPlotStyle wide;
    wide.name = u"Color_1";
    wide.data.lineweight = static_cast<double>(table.customLineweights.size());
    table.appendPlotStyle(wide);
    PvPsPlotStyleServices::savePlotStyleTable(
        *pvSystemServices().createFile(PvString::fromUtf8((folder.path() / "wide.ctb").string()), PvFileAccess::Write,
                                       PvFileCreation::CreateAlways),
        table);
    std::string lines;
    for (const double beyond : kBeyond) {
        lines += groups(0, "LINE", 8, 0, 100, "AcDbEntity", 62, kRed, 100, "AcDbLine", 10, kRight + beyond, 20,
                        kBottom - 5, 30, 0, 11, kRight + beyond, 21, kTop + 5, 31, 0);
    }
    const std::string dxf = dxfFile("", lines);

    ApplicationHost host;
    const std::filesystem::path folders[] = {folder.path()};
    host.serve(nullptr, folders);
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const ViewKind& kind : kViewKinds) {
            SCOPED_TRACE(testing::Message() << kind.name << " on " << PvString(device).toUtf8());
            const auto withWideStyles = [&](PvDbDatabase& drawing) {
                ConversionOptions options;
                options.deviceModule = PvString(device);
                options.lineweights = true;
                options.removeHiddenLines = false;
                const PvDbObjectId layoutId = pvDbFindLayoutNamed(drawing, u"Layout1");
                prepareLayoutForExport(drawing, layoutId, options);
                // Named after the export's own settings, which name none, as the preview names the layout's.
                layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->editPageSetup().styleSheet = u"wide.ctb";
                LayoutPicture sheet(drawing, options);
                sheet.fit({800, 600});
                return sheet.take();
            };
            expectAlikeInEitherOrder([&] { return drawingOf(host, dxf); }, kind, withWideStyles);
        }
    }
}

/// A model of many lines, and of references to a block of many more, nested and turned, across which viewports of a
/// sheet look at small pieces: drawn on four threads, each viewport after the first passes over what lies beyond it as
/// on one, and the sheet is the picture that it is on one thread, whichever viewport is drawn first.
TEST(ViewportCulling, ASheetDrawnOnThreadsIsThePictureOfOneThread)
{
    constexpr int kSide = 24;
    constexpr double kCell = 10;
    std::string cell;
    for (int i = 0; i < kSide; ++i)
        cell += lineAt(i * 0.2, 0, i * 0.2 + 0.1, 2, i % 3 == 0 ? 50 : -1);
    const std::string blocks = block("CELL", cell) + block("NEST", insert("CELL", Placement{1, 1, 1, 1, 30}));
    std::string entities;
    for (int column = 0; column < kSide; ++column) {
        for (int row = 0; row < kSide; ++row) {
            const double x = column * kCell, y = row * kCell;
            entities += lineAt(x, y, x + kCell / 2, y + kCell / 3);
            entities += insert((column + row) % 2 ? "CELL" : "NEST", Placement{x + 2, y + 4});
        }
    }
    const std::string dxf = dxfFile(blocks, entities);
    const ViewportPlace kWhole{{60, 100}, 100, 100, {120, 120}, 260};
    const ViewportPlace kPieces[] = {
        {{200, 100}, 20, 16, {55, 57}, 16}, {{200, 60}, 20, 16, {181, 143}, 12}, {{240, 60}, 30, 20, {122, 200}, 30}};

    ApplicationHost host;
    const PvScopeExit oneThread([&] { host.setThreadCount(1); });
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        std::vector<std::vector<std::uint8_t>> pictures;
        std::vector<int> draws;
        // The sheet with the whole viewport alone, and then with the pieces, on one thread and on four.
        const std::vector<ViewportPlace> orders[] = {
            {kWhole}, {kWhole, kPieces[0], kPieces[1], kPieces[2]}, {kPieces[2], kPieces[0], kPieces[1], kWhole}};
        for (const int threads : {1, 4}) {
            host.setThreadCount(threads);
            for (const std::vector<ViewportPlace>& order :
                 threads == 1 ? std::span(orders) : std::span(orders).last(2)) {
                const PvDbDatabasePtr drawing = drawingOf(host, dxf);
                addViewports(*drawing, order, kViewKinds[0]);
                CountedDraws counted;
                PvRxOverrule::addOverrule(PvDbLine::classDescriptor(), &counted);
                PvRxOverrule::setIsOverruling(true);
                const PvSmartPtr<PvGiRasterImage> picture = sheetPicture(
                    *drawing, {800, 600}, device, [&] { counted.count = counted.traitsSet = 0; }, threads);
                PvRxOverrule::setIsOverruling(false);
                PvRxOverrule::removeOverrule(PvDbLine::classDescriptor(), &counted);
                ASSERT_TRUE(picture);
                pictures.push_back(bytesOf(*picture));
                draws.push_back(counted.count);
            }
        }
        // Which lines the threads of one viewport find measured by another first is a matter of time, and so is
        // their count; not what shows.
        for (std::size_t sheet = 1; sheet < draws.size(); ++sheet)
            EXPECT_LT(draws[sheet], 2 * draws[0]) << "the pieces pass over most lines, sheet " << sheet;
        EXPECT_TRUE(pictures[1] == pictures[2]) << "on one thread, the pieces drawn after the whole";
        EXPECT_TRUE(pictures[1] == pictures[3]) << "on four threads";
        EXPECT_TRUE(pictures[2] == pictures[4]) << "on four threads, the pieces drawn after the whole";
    }
}
