#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDimensions.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/app/convert/RenderedBytes.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr PixelSize kSize{600, 450};

/// The model of the drawing as the options ask, on as many threads as they say, its bytes as they left the device.
RenderedBytes render(const std::filesystem::path& file, const ConversionOptions& options)
{
    ApplicationHost host;
    host.setThreadCount(options.threads);
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    return renderLayoutBytes(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
}

/// The model of the drawing, through the node cache or not, its bytes as they left the device.
RenderedBytes render(const std::filesystem::path& file, int threads, bool sharesBlocks, bool throughCache = true)
{
    ConversionOptions options;
    options.size = kSize;
    options.drawsThroughCache = throughCache;
    options.sharesBlocks = sharesBlocks;
    options.threads = threads;
    return render(file, options);
}

/// Expects four threads to draw the model of the drawing, `attempts` times, in the bytes that one thread draws.
void expectFourThreadsDrawAsOne(const std::filesystem::path& file, bool throughCache, int attempts = 1)
{
    const RenderedBytes alone = render(file, 1, false, throughCache);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const RenderedBytes spread = render(file, 4, false, throughCache);
        EXPECT_GE(spread.threadsSeen, 2U);
        EXPECT_TRUE(alone.bytes == spread.bytes);
    }
}

/// What converting the drawing into `outputFolder` warned of, on as many threads as asked, through the node cache or
/// not; the conversion must finish.
std::vector<std::string> warningsOfConverting(const std::filesystem::path& file,
                                              const std::filesystem::path& outputFolder, int threads, bool throughCache)
{
    std::filesystem::create_directories(outputFolder);
    ConversionOptions options;
    options.outputFolder = outputFolder;
    options.size = {400, 400};
    options.threads = threads;
    options.drawsThroughCache = throughCache;
    const RecordingObserver observer = convert({file}, options);
    EXPECT_EQ(observer.log.back(), "Finish.");
    return observer.warnings;
}

/// The children of a model space record on four threads, each with a vectorizer of its own, and the picture is the
/// one that one thread draws, to the byte: texts, hatches, dimensions and blocks, shared or not.
TEST(RegenerationOnThreads, DrawsTheSamePictureAsOneThread)
{
    REQUIRE_REAL_DRAWINGS();
    const std::filesystem::path folder = realDrawingsFolder();
    const std::filesystem::path files[] = {
        folder / "dxf/annotated/floorplan.dxf",
        folder / "dxf/annotated/hatches.dxf",
        folder / "dxf/annotated/dimensions.dxf",
        folder / "twins/showcase-AC1024.dwg",
    };
    for (const std::filesystem::path& file : files) {
        for (const bool sharesBlocks : {false, true}) {
            SCOPED_TRACE(file.filename().string() + (sharesBlocks ? " with shared blocks" : ""));
            const RenderedBytes alone = render(file, 1, sharesBlocks);
            EXPECT_EQ(alone.threadsSeen, 0U);
            const RenderedBytes spread = render(file, 4, sharesBlocks);
            EXPECT_GE(spread.threadsSeen, 2U);
            EXPECT_TRUE(alone.bytes == spread.bytes);
        }
    }
}

/// Drawn without the cache, a model space of many entities has each thread draw a run of them into a recording of
/// its own, and the recordings play in turn: the picture is the one thread's, to the byte. One of few entities is
/// drawn on one thread.
TEST(RegenerationOnThreads, DrawsTheSamePictureWithoutTheCache)
{
    REQUIRE_REAL_DRAWINGS();
    const std::filesystem::path folder = realDrawingsFolder();
    const struct {
        const char* file;
        bool isSpread;
    } cases[] = {{"dxf/annotated/floorplan.dxf", true}, {"twins/showcase-AC1024.dwg", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RenderedBytes alone = render(folder / c.file, 1, false, false);
        EXPECT_EQ(alone.threadsSeen, 0U);
        const RenderedBytes spread = render(folder / c.file, 4, false, false);
        if (c.isSpread)
            EXPECT_GE(spread.threadsSeen, 2U);
        else
            EXPECT_EQ(spread.threadsSeen, 0U);
        EXPECT_TRUE(alone.bytes == spread.bytes);
    }
}

/// A text DXF file of that many entities along a grid: lines, circles and texts, each entity of another colour than the
/// one before it and every third on a layer of its own colour.
std::string entitiesOfChangingTraits(int count)
{
    constexpr int kColumns = 60;
    constexpr int kColors = 7;
    std::string entities;
    for (int index = 0; index < count; ++index) {
        const std::string x = std::to_string(index % kColumns * 10);
        const std::string y = std::to_string(index / kColumns * 10);
        const std::string top = std::to_string(index / kColumns * 10 + 8);
        const std::string traits = std::string(index % 3 == 0 ? "8\nPEN\n" : "8\n0\n62\n") +
                                   (index % 3 == 0 ? "" : std::to_string(1 + index % kColors) + "\n");
        if (index % 3 == 0)
            entities += "0\nLINE\n" + traits + "10\n" + x + "\n20\n" + y + "\n11\n" + x + "\n21\n" + top + "\n";
        else if (index % 3 == 1)
            entities += "0\nCIRCLE\n" + traits + "10\n" + x + "\n20\n" + y + "\n40\n4\n";
        else
            entities +=
                "0\nTEXT\n" + traits + "10\n" + x + "\n20\n" + y + "\n40\n3\n1\nT" + std::to_string(index) + "\n";
    }
    return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nPEN\n70\n0\n62\n5\n6\nCONTINUOUS\n"
           "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
           entities + "0\nENDSEC\n0\nEOF\n";
}

/// A model space of more runs than threads: each thread draws several runs, every run after the first on a copy
/// begun for it, and the picture is the one thread's, to the byte, with every colour and text where it was.
TEST(RegenerationOnThreads, DrawsMoreRunsThanThreadsWithoutTheCache)
{
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("grid.dxf", entitiesOfChangingTraits(6000));
    const RenderedBytes alone = render(file, 1, false, false);
    const RenderedBytes spread = render(file, 4, false, false);
    EXPECT_GE(spread.threadsSeen, 2U);
    EXPECT_TRUE(alone.bytes == spread.bytes);
}

/// Circles of some thickness about the middle of a picture `side` pixels a side, seen along their thickness, then small
/// flat red solids beside them, then more across the whole picture: the circles come first in the model, so that they
/// and the solids near them fall in the first run of every split on threads.
std::string thicknessesAmongFlatFills(int side)
{
    constexpr int kCircles = 50;
    constexpr double kThickness = 10;
    constexpr int kNearColumns = 20, kNearRows = 15;
    constexpr int kFarColumns = 30, kFarRows = 30;
    const double middle = (side - 1) / 2.0;
    const auto square = [](double x, double y) {
        return groups("0|SOLID|8|0|62|1|100|AcDbEntity|100|AcDbTrace|10", x, 20, y, "30|0|11", x + 1, 21, y, "31|0|12",
                      x, 22, y + 1, "32|0|13", x + 1, 23, y + 1, "33|0");
    };
    std::string entities;
    for (int index = 0; index < kCircles; ++index)
        entities += groups("0|CIRCLE|8|0|62|5|100|AcDbEntity|39", kThickness, "100|AcDbCircle|10", middle, 20, middle,
                           "30|0|40", 1 + 0.2 * index);
    for (int row = 0; row < kNearRows; ++row)
        for (int column = 0; column < kNearColumns; ++column)
            entities += square(middle + 2 * (column - kNearColumns / 2), middle + 2 * (row - kNearRows / 2));
    const double spacing = side / (kFarColumns + 1.0);
    for (int row = 0; row < kFarRows; ++row)
        for (int column = 0; column < kFarColumns; ++column)
            entities += square(spacing * (column + 1), spacing * (row + 1));
    return dxfFile("", entities, perspectiveViewFromAbove(side));
}

/// Whether a perspective shows the sides of a thickness beside its outline, and so whether anything may hide anything,
/// is asked of the box of all that a view measured on threads, as on one thread: each run was asked of its own box,
/// and no run held both the thicknesses and the fills far from the line of sight, so that four threads kept the fills
/// of a plan where one thread removed its hidden lines.
TEST(RegenerationOnThreads, AsksWhetherAPerspectiveShowsDepthOfAllThatItMeasured)
{
    constexpr int kSide = 400;
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("thicknesses.dxf", thicknessesAmongFlatFills(kSide));
    const auto pictureOn = [&](int threads) {
        ConversionOptions options;
        options.size = {kSide, kSide};
        options.area = ExportArea::LastSavedView;
        options.threads = threads;
        return render(file, options);
    };
    const RenderedBytes alone = pictureOn(1);
    const RenderedBytes spread = pictureOn(4);
    EXPECT_GE(spread.threadsSeen, 2U);
    EXPECT_TRUE(alone.bytes == spread.bytes);
}

/// Dimensions that their file gives no block, in a block that many references place, with more of them around: threads
/// that draw two references at once meet one dimension together, so its block is built before they start, where the
/// first to find it missing had the calling thread build it and write the dimension that the others read (the thread
/// sanitizer saw the race). The picture is the one thread's, to the byte.
TEST(RegenerationOnThreads, BuildsTheMissingBlocksOfDimensionsThatThreadsDrawTogether)
{
    constexpr int kReferences = 600;
    constexpr int kColumns = 30;
    std::string references;
    for (int index = 0; index < kReferences; ++index)
        references +=
            insert("DIMENSIONS",
                   Placement{.x = index % kColumns * 60.0, .y = index / kColumns * 60.0, .rotation = index % 4 * 90.0});
    const TemporaryFolder folder;
    const std::filesystem::path file =
        folder.write("dimensions.dxf", dxfFile(block("DIMENSIONS", everyDimension()), references + everyDimension(2)));
    for (const bool throughCache : {false, true}) {
        SCOPED_TRACE(throughCache ? "through the cache" : "without the cache");
        expectFourThreadsDrawAsOne(file, throughCache);
    }
}

/// Lines enough for a host to be drawn in runs on four threads, and among them references to `block` scaled by `scale`,
/// one to every 250 lines.
std::string linesAmongReferences(const char* block, double scale)
{
    constexpr int kLines = 4000;
    constexpr int kColumns = 50;
    constexpr int kReferenceEvery = 250;
    std::string entities;
    for (int index = 0; index < kLines; ++index) {
        const int x = index % kColumns * 20, y = index / kColumns * 10;
        entities += index % kReferenceEvery == kReferenceEvery / 2
                        ? insert(block, Placement{.x = double(x), .y = double(y), .xScale = scale, .yScale = scale})
                        : groups(0, "LINE", 8, 0, 10, x, 20, y, 30, 0, 11, x + 5, 21, y + 5, 31, 0);
    }
    return entities;
}

/// A spline that its file gives by fit points alone, through (`x`, 0), (`x` + 1, 1), (`x` + 2, 0) and (`x` + 3, 1).
std::string fittedSpline(double x)
{
    std::string spline = groups("0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|210|0|220|0|230|1|70|8|71|3|72|0|73|0|74|4",
                                "42|1e-10|43|1e-10|44|1e-10");
    for (int point = 0; point < 4; ++point)
        spline += groups(11, x + point, 21, point % 2, 31, 0);
    return spline;
}

/// A drawing of splines of fit points that many references place, among lines enough for the host to be drawn in runs
/// on four threads: the curve that a spline finds through its points at its first read is found before the threads that
/// draw two references at once read the spline together (the thread sanitizer saw them both write it). The picture is
/// the one thread's, to the byte.
TEST(RegenerationOnThreads, FindsTheCurvesOfSplinesThatThreadsDrawTogetherBeforeTheyStart)
{
    constexpr int kSplines = 200;
    std::string splines;
    for (int index = 0; index < kSplines; ++index)
        splines += fittedSpline(index * 4.0);
    const std::string entities = linesAmongReferences("CURVES", 0.01);
    const TemporaryFolder folder;
    folder.write("curves.dxf", dxfFile("", splines));
    const std::string reference = groups(0, "BLOCK", 8, 0, 2, "CURVES", 70, 4, 10, 0, 20, 0, 30, 0, 3, "CURVES", 1,
                                         "curves.dxf", 0, "ENDBLK", 8, 0);
    const std::filesystem::path file = folder.write("host.dxf", dxfFile(reference, entities));
    for (const bool throughCache : {false, true}) {
        SCOPED_TRACE(throughCache ? "through the cache" : "without the cache");
        expectFourThreadsDrawAsOne(file, throughCache);
    }
}

/// A spline of fit points through (`x`, 0), (`x` + 4, 1) and (`x` + 8, 0) whose start tangent is so long that the
/// control points of the curve through them lie beyond any number: its points give no curve.
std::string splineOfNoCurve(double x)
{
    std::string spline = groups("0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|210|0|220|0|230|1|70|8|71|3|72|0|73|0|74|3",
                                "42|1e-10|43|1e-10|44|0|12|1.7e308|22|0|32|0");
    for (int point = 0; point < 3; ++point)
        spline += groups(11, x + 4 * point, 21, point % 2, 31, 0);
    return spline;
}

/// A drawing of splines whose fit points give no curve, among ones whose points give one, that many references place
/// among lines enough for the host to be drawn in runs on four threads, and one more in the host: the failure is
/// settled before the threads start, as the first read leaves it on one thread, where two threads that read such a
/// spline at once both wrote it (the thread sanitizer saw). The picture and the warnings are the one thread's.
TEST(RegenerationOnThreads, SettlesSplinesOfNoCurveThatThreadsDrawTogetherAsOneThreadDoes)
{
    constexpr int kSplines = 40;
    std::string splines;
    for (int index = 0; index < kSplines; ++index)
        splines += index % 2 == 0 ? fittedSpline(index * 8.0) : splineOfNoCurve(index * 8.0);
    const TemporaryFolder folder;
    folder.write("curves.dxf", dxfFile("", splines));
    const std::string reference = groups(0, "BLOCK", 8, 0, 2, "CURVES", 70, 4, 10, 0, 20, 0, 30, 0, 3, "CURVES", 1,
                                         "curves.dxf", 0, "ENDBLK", 8, 0);
    const std::filesystem::path file =
        folder.write("host.dxf", dxfFile(reference, linesAmongReferences("CURVES", 0.02) + splineOfNoCurve(3.0)));
    const auto warningsOn = [&](int threads, bool throughCache) {
        return warningsOfConverting(file, folder.path() / "out", threads, throughCache);
    };
    for (const bool throughCache : {false, true}) {
        SCOPED_TRACE(throughCache ? "through the cache" : "without the cache");
        expectFourThreadsDrawAsOne(file, throughCache);
        EXPECT_EQ(warningsOn(4, throughCache), warningsOn(1, throughCache));
    }
}

/// A real drawing of clipped references, one of them by an inverted clip, that many references of the host place among
/// lines enough for four threads: a thread that measured the reference of the inverted clip for its keyhole switched
/// the clip off for every thread, so that one drawing the same reference meanwhile drew it whole (the thread
/// sanitizer saw it). The picture is the one thread's, to the byte.
TEST(RegenerationOnThreads, DrawsAClippedReferenceClippedWhileAnotherThreadMeasuresIt)
{
    REQUIRE_REAL_DRAWINGS();
    const std::string entities = linesAmongReferences("CLIPPED", 0.05);
    const TemporaryFolder folder;
    const std::string reference =
        groups(0, "BLOCK", 8, 0, 2, "CLIPPED", 70, 4, 10, 0, 20, 0, 30, 0, 3, "CLIPPED", 1,
               (realDrawingsFolder() / "dxf/annotated/xclip.dxf").string(), 0, "ENDBLK", 8, 0);
    const std::filesystem::path file = folder.write("host.dxf", dxfFile(reference, entities));
    for (const bool throughCache : {false, true}) {
        SCOPED_TRACE(throughCache ? "through the cache" : "without the cache");
        expectFourThreadsDrawAsOne(file, throughCache, 2);
    }
}

/// A disc of radius 1 about (`x`, 0), hatched with lines a third of a unit apart, or filled.
std::string hatchedDisc(bool isSolid, double x)
{
    std::string disc = groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2",
                              isSolid ? "SOLID" : "_USER", 70, isSolid ? 1 : 0, "71|0|91|1|92|1|93|1|72|2|10", x,
                              "20|0|40|1|50|0|51|360|73|1|97|0|75|0|76|1");
    if (!isSolid)
        disc += groups("52|0|41|1|77|0|78|1|53|45|43|0|44|0|45|-0.25|46|0.25|79|0");
    return disc + groups("98|0");
}

/// A block of hatched discs whose references in a grid scale it by turns to two sizes, each large in the picture: a
/// hatch cuts its circle at the deviation of each size. The threads drew the references in any order, and the strokes
/// and fill that a finer size made served a coarser one that came later, so that the picture changed with the order.
TEST(RegenerationOnThreads, CutsTheHatchesOfABlockAtEachScaleAsOneThreadDoes)
{
    constexpr int kColumns = 3;
    constexpr double kScales[] = {10, 11};
    constexpr double kSpacing = 40;
    std::string references;
    for (int index = 0; index < kColumns * kColumns; ++index) {
        const double scale = kScales[index % 2];
        references += insert("DISCS", Placement{.x = index % kColumns * kSpacing,
                                                .y = index / kColumns * kSpacing,
                                                .xScale = scale,
                                                .yScale = scale});
    }
    const TemporaryFolder folder;
    const std::filesystem::path file =
        folder.write("discs.dxf", dxfFile(block("DISCS", hatchedDisc(false, 0) + hatchedDisc(true, 2.5)), references));
    const RenderedBytes alone = render(file, 1, false);
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const RenderedBytes spread = render(file, threads, false);
        EXPECT_GE(spread.threadsSeen, 2U);
        EXPECT_TRUE(alone.bytes == spread.bytes);
    }
}

/// A host of lines enough for four threads, with references that it draws, one nested in another, one of them back to
/// the host, one whose file is missing and one in a block that it inserts, and references that it never draws: one on
/// a frozen layer, one in a sheet that is not shown, one that nothing inserts and one in a block that nothing inserts.
/// Four threads show what one shows and tell what it tells, and read no file that it does not read. (One thread reads
/// the sheet's reference as it looks for ink in every layout.)
TEST(RegenerationOnThreads, ReadsOnlyTheReferencesThatTheLayoutDrawsAndShowsAndTellsWhatOneThreadDoes)
{
    const TemporaryFolder folder;
    const auto lineAt = [](double x) {
        return groups(0, "LINE", 8, 0, 10, x, 20, 0, 30, 0, 11, x + 400, 21, 300, 31, 0);
    };
    const auto reference = [](const std::string& name, const std::string& path) {
        return groups(0, "BLOCK", 8, 0, 2, name, 70, 4, 10, 0, 20, 0, 30, 0, 3, name, 1, path, 0, "ENDBLK", 8, 0);
    };
    folder.write("plan.dxf", dxfFile(reference("GRID", "grid.dxf") + reference("RING", "host.dxf"),
                                     lineAt(10) + insert("GRID") + insert("RING")));
    folder.write("grid.dxf", dxfFile("", lineAt(20)));
    // Drawings that the host never draws, each unreadable: reading one would tell of it.
    for (const char* undrawn : {"frozen.dxf", "sheet.dxf", "unused.dxf", "loose.dxf"})
        folder.write(undrawn, "0\nSECTION\n2\nENTITIES\n0\nLINE\n");
    folder.write("inner.dxf", dxfFile("", lineAt(30)));
    const std::string layers = groups("0|TABLE|2|LAYER|70|2|0|LAYER|2|0|70|0|62|7|6|CONTINUOUS",
                                      "0|LAYER|2|HIDDEN|70|1|62|7|6|CONTINUOUS|0|ENDTAB");
    const std::string blocks =
        reference("PLAN", "plan.dxf") + reference("GONE", "gone.dxf") + reference("FROZEN", "frozen.dxf") +
        reference("SHEET", "sheet.dxf") + reference("UNUSED", "unused.dxf") + reference("INNER", "inner.dxf") +
        reference("LOOSE", "loose.dxf") + block("HOLDER", insert("INNER")) + block("SPARE", insert("LOOSE"));
    const std::string elsewhere = groups(0, "INSERT", 8, "HIDDEN", 2, "FROZEN", 10, 0, 20, 0, 30, 0) +
                                  groups(0, "INSERT", 67, 1, 8, 0, 2, "SHEET", 10, 0, 20, 0, 30, 0);
    const std::filesystem::path file = folder.write(
        "host.dxf",
        dxfFile(blocks, linesAmongReferences("PLAN", 1) + insert("GONE") + insert("HOLDER") + elsewhere, layers));
    const auto warningsOn = [&](int threads, bool throughCache) {
        return warningsOfConverting(file, folder.path() / "out", threads, throughCache);
    };
    for (const bool throughCache : {false, true}) {
        SCOPED_TRACE(throughCache ? "through the cache" : "without the cache");
        const std::vector<std::string> alone = warningsOn(1, throughCache);
        const auto tells = [&](const std::string& words) {
            return std::ranges::any_of(alone,
                                       [&](const std::string& told) { return told.find(words) != std::string::npos; });
        };
        EXPECT_TRUE(tells("gone.dxf was not found"));
        EXPECT_TRUE(tells("to \"RING\""));
        for (const char* undrawn : {"frozen.dxf", "unused.dxf", "loose.dxf"})
            EXPECT_FALSE(tells(undrawn)) << undrawn;
        EXPECT_EQ(warningsOn(4, throughCache), alone);
        expectFourThreadsDrawAsOne(file, throughCache);
    }
}

} // namespace

namespace {

/// Dimensions without blocks in a block that many references place, behind a reference to a drawing of such
/// dimensions too, and one whose block cannot be built, its points beyond any number: what building their blocks warns
/// of, done before the threads start, is told as a thread that draws them in drawing order tells it, the referenced
/// drawing's warnings first and under its name, and what the host's warn of after them, once however many references
/// draw them. The pictures are one thread's too.
TEST(RegenerationOnThreads, TellsWhatBuildingTheBlocksOfDimensionsWarnedOfAsOneThreadDoes)
{
    const TemporaryFolder folder;
    folder.write("measured.dxf", dxfFile("", everyDimension()));
    const std::string reference = groups(0, "BLOCK", 8, 0, 2, "MEASURED", 70, 4, 10, 0, 20, 0, 30, 0, 3, "MEASURED", 1,
                                         "measured.dxf", 0, "ENDBLK", 8, 0);
    const std::string unbuildable = Dimension{.definition = {1e308, -1e308},
                                              .textAt = {21, 1},
                                              .kind = 32,
                                              .groups = "100|AcDbAlignedDimension|" + dimensionPoint(13, 1e308, 0) +
                                                        dimensionPoint(14, -1e308, 0)}();
    const std::filesystem::path file = folder.write(
        "host.dxf", dxfFile(reference + block("HELD", insert("MEASURED") + everyDimension(2) + unbuildable),
                            linesAmongReferences("HELD", 1)));
    for (const bool throughCache : {false, true}) {
        SCOPED_TRACE(throughCache ? "through the cache" : "without the cache");
        const std::vector<std::string> alone = warningsOfConverting(file, folder.path() / "out", 1, throughCache);
        ASSERT_TRUE(std::ranges::any_of(alone, [](const std::string& told) { return told.starts_with("Null"); }));
        EXPECT_EQ(warningsOfConverting(file, folder.path() / "out", 4, throughCache), alone);
        expectFourThreadsDrawAsOne(file, throughCache);
    }
}

} // namespace
