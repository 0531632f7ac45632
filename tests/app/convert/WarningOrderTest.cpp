#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

namespace {

/// Entities enough that a model space is drawn in runs on four threads: a run holds at least 256 of them.
constexpr int kEntities = 4000;
constexpr int kColumns = 50;

std::string textStyle(const std::string& name, const std::string& font)
{
    return groups(0, "STYLE", 100, "AcDbSymbolTableRecord", 100, "AcDbTextStyleTableRecord", 2, name, 70, 0, 40, 0, 41,
                  1, 50, 0, 71, 0, 42, 2.5, 3, font, 4, "");
}

std::string styleTable(const std::vector<std::pair<std::string, std::string>>& styles)
{
    std::string records = textStyle("STANDARD", "txt");
    for (const auto& [name, font] : styles)
        records += textStyle(name, font);
    return "0|TABLE|2|STYLE|70|1|" + records + "0|ENDTAB|";
}

/// The entity at place `index` of the list, laid out row by row.
std::string lineAt(int index)
{
    const int x = index % kColumns, y = index / kColumns;
    return groups(0, "LINE", 8, 0, 10, x, 20, y, 30, 0, 11, x + 0.5, 21, y + 0.5, 31, 0);
}

std::string textAt(int index, const std::string& style)
{
    return groups(0, "TEXT", 8, 0, 10, index % kColumns, 20, index / kColumns, 30, 0, 40, 0.4, 1, "T", 7, style);
}

std::string referenceAt(int index, const std::string& name)
{
    return groups(0, "INSERT", 8, 0, 2, name, 10, index % kColumns, 20, index / kColumns, 30, 0);
}

/// A spline that says it has four poles and gives three.
std::string splineLackingAPoleAt(int index)
{
    std::string spline = groups(0, "SPLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbSpline", 70, 8, 71, 3, 72, 8, 73, 4, 74,
                                0, 40, 0, 40, 0, 40, 0, 40, 0, 40, 1, 40, 1, 40, 1, 40, 1);
    for (int pole = 0; pole < 3; ++pole)
        spline += groups(10, pole, 20, index / kColumns + pole % 2, 30, 0);
    return spline;
}

/// An image of the definition with the handle A0, a unit square.
std::string imageAt(int index, const std::string& handle)
{
    return groups(0, "IMAGE", 5, handle, 8, 0, 100, "AcDbEntity", 100, "AcDbRasterImage", 10, index % kColumns, 20,
                  index / kColumns, 30, 0, 11, 0.1, 21, 0, 31, 0, 12, 0, 22, 0.1, 32, 0, 13, 10, 23, 10, 340, "A0", 70,
                  1);
}

/// The same drawing with an image definition, A0, of a file that is not there.
std::string withMissingImage(std::string drawing)
{
    const std::string objects =
        "0\nSECTION\n2\nOBJECTS\n0\nIMAGEDEF\n5\nA0\n100\nAcDbRasterImageDef\n1\ngone.png\n10\n10\n"
        "20\n10\n11\n1\n21\n1\n280\n1\n0\nENDSEC\n";
    return drawing.insert(drawing.rfind("0\nEOF\n"), objects);
}

std::string referenceBlock(const std::string& name, const std::string& path)
{
    return groups(0, "BLOCK", 8, 0, 2, name, 70, 4, 10, 0, 20, 0, 30, 0, 3, name, 1, path, 0, "ENDBLK", 8, 0);
}

/// A drawing of lines whose entities at the given places are the ones given instead.
std::string drawingWith(const std::map<int, std::string>& special, const std::string& tables, const std::string& blocks,
                        int entities = kEntities)
{
    std::string list;
    for (int index = 0; index < entities; ++index) {
        const auto found = special.find(index);
        list += found == special.end() ? lineAt(index) : found->second;
    }
    return dxfFile(blocks, list, tables);
}

/// Two drawings that reference two drawings of one folder and one that is not there, whose texts ask for fonts that
/// are not there, one of them a file that cannot be read, whose images show a file that is not there, and one of whose
/// splines lacks a pole. Each warning's source lies at a place of its own in the drawing order, far from where the
/// threads' runs begin.
class WarningOrder : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.write("refs/broken.shx", std::string("AutoCAD-86 shapes 1.0\r\n\x1a") + std::string(40, '\x07'));
        for (const char* part : {"A", "B"}) {
            const std::string own = std::string("GONE") + part;
            const std::string tables = styleTable(
                {{"BROKEN", "broken.shx"}, {own, "gone" + std::string(part) + ".shx"}, {"SHARED", "sharedgone.shx"}});
            folder.write(std::string("refs/part") + part + ".dxf",
                         drawingWith({{5, textAt(5, "BROKEN")}, {7, textAt(7, own)}, {9, textAt(9, "SHARED")}}, tables,
                                     "", 300));
        }
        const std::string tables = styleTable(
            {{"MISS1", "miss1.shx"}, {"MISS2", "miss2.shx"}, {"MISS3", "miss3.shx"}, {"SHARED", "sharedgone.shx"}});
        const std::string blocks = referenceBlock("PARTA", "refs\\partA.dxf") +
                                   referenceBlock("PARTB", "refs\\partB.dxf") +
                                   referenceBlock("NOWHERE", "refs\\nowhere.dxf");
        files.push_back(folder.write("first.dxf", withMissingImage(drawingWith({{40, textAt(40, "MISS1")},
                                                                                {1000, textAt(1000, "MISS2")},
                                                                                {1500, imageAt(1500, "B0")},
                                                                                {2000, referenceAt(2000, "NOWHERE")},
                                                                                {3300, imageAt(3300, "B1")},
                                                                                {2900, textAt(2900, "MISS3")},
                                                                                {3500, referenceAt(3500, "PARTB")},
                                                                                {3600, referenceAt(3600, "PARTA")},
                                                                                {3700, textAt(3700, "MISS2")},
                                                                                {3900, textAt(3900, "SHARED")}},
                                                                               tables, blocks))));
        files.push_back(folder.write("second.dxf", drawingWith({{100, splineLackingAPoleAt(100)},
                                                                {200, referenceAt(200, "PARTB")},
                                                                {2500, textAt(2500, "MISS3")},
                                                                {3000, textAt(3000, "MISS1")},
                                                                {3800, referenceAt(3800, "PARTA")}},
                                                               tables, blocks)));
        std::filesystem::create_directory(folder.path() / "out");
    }

    std::vector<std::string> warningsOn(int threads, bool throughCache = false, bool sharesBlocks = false) const
    {
        ConversionOptions options;
        options.outputFolder = folder.path() / "out";
        options.size = {400, 400};
        options.threads = threads;
        options.drawsThroughCache = throughCache;
        options.sharesBlocks = sharesBlocks;
        const RecordingObserver observer = convert(files, options);
        EXPECT_EQ(observer.log.back(), "Finish.");
        return observer.warnings;
    }

    TemporaryFolder folder;
    std::vector<std::filesystem::path> files;
};

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

/// On one thread the warnings come in drawing order, each shown once the first in that order: a font that a
/// reference asks for before its host is told of under the reference's heading, of two references of one folder that
/// share the font found there the one drawn first tells of it, and of two images of one file the first does (and the
/// font of the file name that it shows in place of the pixels).
TEST_F(WarningOrder, OneThreadTellsInDrawingOrder)
{
    const std::string partA = "In the external reference \"PARTA\"";
    const std::string partB = "In the external reference \"PARTB\"";
    EXPECT_THAT(warningsOn(1),
                ElementsAre(HasSubstr("\"miss1.shx\""), HasSubstr("\"miss2.shx\""),
                            StartsWith("The image file gone.png was not found"), HasSubstr("\"txt\""),
                            StartsWith("The external reference \"NOWHERE\" is not drawn"), HasSubstr("\"miss3.shx\""),
                            AllOf(StartsWith(partB), HasSubstr("\"broken.shx\"")),
                            AllOf(HasSubstr("broken.shx\" cannot be read"), testing::Not(StartsWith("In the"))),
                            AllOf(StartsWith(partB), HasSubstr("\"goneB.shx\"")),
                            AllOf(StartsWith(partB), HasSubstr("\"sharedgone.shx\"")),
                            AllOf(StartsWith(partA), HasSubstr("\"goneA.shx\"")), StartsWith("AcDbSpline(")));
}

/// Drawn in runs on four threads, with the node cache or without, the drawings tell what one thread tells, in its
/// order and under its headings, however the threads meet the sources: each run's warnings are held and given on in
/// the order of the runs. The references are resolved before the threads start, each resolution's warnings kept for
/// its draws: a thread that resolved one as it drew it wrote the host while other threads read it (the thread sanitizer
/// saw it in about one conversion of ten).
TEST_F(WarningOrder, FourThreadsTellWhatOneThreadTells)
{
    const std::vector<std::string> alone = warningsOn(1);
    for (const auto& [throughCache, sharesBlocks] : {std::pair{false, false}, {true, false}, {true, true}}) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            SCOPED_TRACE(testing::Message() << (throughCache ? "through the cache, " : "")
                                            << (sharesBlocks ? "with shared blocks, " : "") << "attempt " << attempt);
            EXPECT_EQ(warningsOn(4, throughCache, sharesBlocks), alone);
        }
    }
}

/// A real drawing of nearly every kind of entity, referenced four times among lines enough for four threads: what
/// laying out its texts and tolerances and loading its underlay warned of is kept with what they made, a layout or a
/// load that every draw shares, and told again by each draw, so that the first in drawing order tells it, not the
/// thread that made it (a font substituted in a tolerance and an underlay without a reader came after the warnings
/// that follow them in drawing order, in about one conversion of four).
TEST(WarningOrderOfReferences, FourThreadsTellWhatOneThreadTellsOfAReferencedRealDrawing)
{
    REQUIRE_REAL_DRAWINGS();
    const TemporaryFolder folder;
    const std::string path = (realDrawingsFolder() / "dwg/showcase-AC1014.dwg").string();
    std::map<int, std::string> references;
    for (const int place : {100, 1100, 2100, 3100})
        references[place] = referenceAt(place, "SHOWCASE");
    const std::filesystem::path host =
        folder.write("host.dxf", drawingWith(references, "", referenceBlock("SHOWCASE", path)));
    std::filesystem::create_directory(folder.path() / "out");
    const auto warningsOn = [&](int threads, bool throughCache, bool sharesBlocks) {
        ConversionOptions options;
        options.outputFolder = folder.path() / "out";
        options.size = {400, 400};
        options.threads = threads;
        options.drawsThroughCache = throughCache;
        options.sharesBlocks = sharesBlocks;
        options.searchFolders = {realDrawingsFolder() / "support"};
        const RecordingObserver observer = convert({host}, options);
        EXPECT_EQ(observer.log.back(), "Finish.");
        return observer.warnings;
    };
    for (const auto& [throughCache, sharesBlocks] : {std::pair{false, false}, {true, false}, {true, true}}) {
        const std::vector<std::string> alone = warningsOn(1, throughCache, sharesBlocks);
        EXPECT_THAT(alone, testing::Contains(HasSubstr("by default gdt font")));
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(testing::Message() << (throughCache ? "through the cache, " : "")
                                            << (sharesBlocks ? "with shared blocks, " : "") << "attempt " << attempt);
            EXPECT_EQ(warningsOn(4, throughCache, sharesBlocks), alone);
        }
    }
}

} // namespace
