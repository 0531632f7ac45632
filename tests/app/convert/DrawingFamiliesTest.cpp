// Families of drawings that no sample shows, each written by the test in both forms of DXF and converted whole: from
// a point to ten million screens across, far from the origin, and nested, mirrored and turned. Each gives its
// picture, or a clear error, in bounded time.
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <chrono>

namespace {

constexpr int kPictureSide = 400;
/// Ink reaches within this many pixels of each edge of a picture that it fills: a drawing a billionth of a unit across
/// is placed within a pixel.
constexpr int kEdgePixels = 2;
/// Far above what a conversion of these drawings takes in a debug build.
constexpr auto kMostTime = std::chrono::seconds(30);

std::string line(double x1, double y1, double x2, double y2)
{
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|" << x1 << "|20|" << y1 << "|30|0|11|" << x2 << "|21|" << y2
           << "|31|0|";
    return groups.str();
}

std::string circle(double x, double y, double radius)
{
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10|" << x << "|20|" << y << "|30|0|40|" << radius << "|";
    return groups.str();
}

std::string point(double x, double y)
{
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|POINT|8|0|100|AcDbEntity|100|AcDbPoint|10|" << x << "|20|" << y << "|30|0|";
    return groups.str();
}

/// A line from (0, 0) to (10, 0) and a circle of radius 2 about (5, 5), both times `scale` and moved by `offset`.
std::string lineAndCircle(double scale = 1, double offset = 0)
{
    return line(offset, offset, offset + 10 * scale, offset) +
           circle(offset + 5 * scale, offset + 5 * scale, 2 * scale);
}

class DrawingFamilies : public testing::Test
{
protected:
    /// Converts the file, in the time a conversion may take, and answers what the batch said.
    RecordingObserver convertFile(const std::string& bytes)
    {
        const std::filesystem::path drawing = folder.write("drawing.dxf", bytes);
        std::filesystem::remove_all(folder.path() / "out");
        std::filesystem::create_directory(folder.path() / "out");
        ConversionOptions options;
        options.outputFolder = folder.path() / "out";
        options.size = {kPictureSide, kPictureSide};
        const auto start = std::chrono::steady_clock::now();
        RecordingObserver heard = convert({drawing}, options);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kMostTime);
        return heard;
    }

    LoadedPicture picture() const { return LoadedPicture(folder.path() / "out" / "drawing-Model.bmp"); }

    TemporaryFolder folder;
};

/// The number of runs of ink along the row.
int inkRuns(const LoadedPicture& picture, int row)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    int runs = 0;
    bool wasInk = false;
    for (int x = 0; x < picture.width(); ++x) {
        const bool isInk = picture.pixel(x, row) != kWhite;
        runs += isInk && !wasInk ? 1 : 0;
        wasInk = isInk;
    }
    return runs;
}

/// Blocks N0 to N(count - 1), each a line 0.8 long and a reference to the next one a unit further along.
std::string blockChain(int count)
{
    std::string blocks;
    for (int i = 0; i < count; ++i) {
        const std::string next = i + 1 < count ? insert("N" + std::to_string(i + 1), Placement{.x = 1}) : "";
        blocks += block("N" + std::to_string(i), line(0, 0, 0.8, 0) + next);
    }
    return blocks;
}

/// A drawing that lies along one line fills a picture one pixel across; what lies in one point is in the middle of
/// the picture, wherever the saved view looks; drawings of any size and place fill the picture to its margins.
TEST_F(DrawingFamilies, DrawingsOfEverySizeAndPlaceFillThePicture)
{
    enum class Fills { Picture, Row, Column, MiddlePixel };
    const struct {
        const char* name;
        std::string blocks, entities;
        Fills fills;
    } kCases[] = {
        {"a line along x", "", line(0, 0, 50, 0), Fills::Row},
        {"a line along y", "", line(3, 0, 3, 50), Fills::Column},
        {"ten million pictures across", "", lineAndCircle() + line(0, 0, 1e7 * 10, 0), Fills::Row},
        {"a billionth of a unit across", "", lineAndCircle(1e-9), Fills::Picture},
        {"far from the origin", "", lineAndCircle(1, 1e8), Fills::Picture},
        {"larger than the origin's distance", "", lineAndCircle(1e9, 1e8), Fills::Picture},
        {"one point far out", "", point(1e5, 2e5), Fills::MiddlePixel},
        {"a line of no length", "", line(-4e4, 7, -4e4, 7), Fills::MiddlePixel},
        {"one point in a block", block("P", point(0, 0)), insert("P", Placement{.x = 3e6, .y = 1}), Fills::MiddlePixel},
    };
    for (const DxfForm& form : kDxfForms) {
        for (const auto& [name, blocks, entities, fills] : kCases) {
            SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF");
            const RecordingObserver heard = convertFile(form.of(dxfFile(blocks, entities)));
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            const LoadedPicture drawn = picture();
            const Ink ink = inkOf(drawn);
            switch (fills) {
            case Fills::Picture:
                EXPECT_EQ(drawn.width(), kPictureSide);
                EXPECT_NEAR(drawn.height(), kPictureSide * 7 / 10, 1);
                EXPECT_GE(ink.width(), drawn.width() - 2 * kEdgePixels);
                EXPECT_GE(ink.height(), drawn.height() - 2 * kEdgePixels);
                break;
            case Fills::Row:
                EXPECT_EQ(drawn.width(), kPictureSide);
                EXPECT_EQ(drawn.height(), 1);
                EXPECT_GE(ink.width(), kPictureSide - 2);
                break;
            case Fills::Column:
                EXPECT_EQ(drawn.width(), 1);
                EXPECT_EQ(drawn.height(), kPictureSide);
                EXPECT_GE(ink.height(), kPictureSide - 2);
                break;
            case Fills::MiddlePixel:
                EXPECT_EQ(ink.width(), 1);
                EXPECT_EQ(ink.height(), 1);
                EXPECT_NEAR(ink.left, drawn.width() / 2, 1);
                EXPECT_NEAR(ink.top, drawn.height() / 2, 1);
                break;
            }
        }
    }
}

TEST_F(DrawingFamilies, AnEmptyDrawingFailsWithItsReason)
{
    for (const DxfForm& form : kDxfForms) {
        SCOPED_TRACE(form.name);
        const RecordingObserver heard = convertFile(form.of(dxfFile(block("UNUSED", line(0, 0, 1, 1)), "")));
        EXPECT_THAT(heard.failures, testing::ElementsAre(testing::HasSubstr("The drawing has nothing to draw")));
    }
}

/// Each of 50 levels draws its line: the picture, one pixel high, shows them all, one run of ink each.
TEST_F(DrawingFamilies, BlocksFiftyDeepDrawEveryLevel)
{
    constexpr int kLevels = 50;
    for (const DxfForm& form : kDxfForms) {
        SCOPED_TRACE(form.name);
        const RecordingObserver heard = convertFile(form.of(dxfFile(blockChain(kLevels), insert("N0"))));
        ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        EXPECT_THAT(heard.warnings, testing::IsEmpty());
        const LoadedPicture drawn = picture();
        ASSERT_EQ(drawn.height(), 1);
        EXPECT_EQ(inkRuns(drawn, 0), kLevels);
        EXPECT_GE(inkOf(drawn).width(), kPictureSide - 2);
    }
}

/// A text, an arc, a hatch of lines, a solid hatch, a dimension and a circle, none of them symmetrical.
const std::string kMixedContent =
    "0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10|0|20|0|30|0|40|1|1|AbF|50|0|100|AcDbText|"
    "0|ARC|8|0|100|AcDbEntity|100|AcDbCircle|10|5|20|0|30|0|40|2|100|AcDbArc|50|0|51|90|"
    "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|3|72|0|73|"
    "1|93|3|10|8|20|0|10|11|20|0|10|11|20|2|97|0|75|0|76|1|98|0|"
    "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|ANSI31|70|0|71|0|91|1|92|3|72|0|73|"
    "1|93|4|10|0|20|3|10|4|20|3|10|4|20|5|10|0|20|6|97|0|75|0|76|1|52|0|41|1|77|0|78|1|53|45|43|0|44|0|45|-0.35|46|"
    "0.35|79|0|98|0|"
    "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10|6|20|-4|30|0|11|3|21|-4|31|0|70|32|3|Standard|100|"
    "AcDbAlignedDimension|13|0|23|-2|33|0|14|6|24|-2|34|0|100|AcDbRotatedDimension|"
    "0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10|1|20|7|30|0|40|1|";

/// References that mirror or turn their block draw it mirrored or turned: each pair of ways of placing the block
/// gives one picture, or one that is the other turned over.
TEST_F(DrawingFamilies, MirroredAndTurnedReferencesDrawTheirBlockSo)
{
    // Rasterizing either way may move an edge by a pixel.
    constexpr double kLeastShare = 0.97;
    const std::string blocks = block("M", kMixedContent) + block("MIRRORED", insert("M", Placement{.xScale = -1})) +
                               block("TURNED", insert("M", Placement{.rotation = 90}));
    const struct {
        const char* name;
        Placement first, second;
        const char* secondBlock;
        bool isMirrored;
    } kCases[] = {
        {"mirrored across y", {}, {.xScale = -1}, "M", true},
        {"mirrored on both axes, and turned half round", {.xScale = -1, .yScale = -1}, {.rotation = 180}, "M", false},
        {"mirrored across x and turned half round", {.xScale = -1}, {.yScale = -1, .rotation = 180}, "M", false},
        {"mirrored twice by nesting", {}, {.xScale = -1}, "MIRRORED", false},
        {"turned twice by nesting", {.rotation = 180}, {.rotation = 90}, "TURNED", false},
        {"scaled unevenly and mirrored", {.xScale = 2, .yScale = 0.5}, {.xScale = -2, .yScale = 0.5}, "M", true},
    };
    for (const DxfForm& form : kDxfForms) {
        for (const auto& [name, first, second, secondBlock, isMirrored] : kCases) {
            SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF");
            ASSERT_EQ(convertFile(form.of(dxfFile(blocks, insert("M", first)))).log.back(), "Finish.");
            std::filesystem::rename(folder.path() / "out" / "drawing-Model.bmp", folder.path() / "first.bmp");
            const LoadedPicture firstPicture(folder.path() / "first.bmp");
            ASSERT_EQ(convertFile(form.of(dxfFile(blocks, insert(secondBlock, second)))).log.back(), "Finish.");
            const LoadedPicture secondPicture = picture();
            ASSERT_EQ(secondPicture.width(), firstPicture.width());
            ASSERT_EQ(secondPicture.height(), firstPicture.height());
            EXPECT_GT(inkOf(firstPicture).width(), 0);
            EXPECT_GE(shareOfInkNear(firstPicture, secondPicture, isMirrored), kLeastShare);
            EXPECT_GE(shareOfInkNear(secondPicture, firstPicture, isMirrored), kLeastShare);
        }
    }
}

} // namespace
