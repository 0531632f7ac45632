#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WorkingFolder.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

namespace {

/// A text DXF file of a text style "NAMED" and some blocks and entities.
std::string drawing(const std::string& fontFile, const std::string& blocks, const std::string& entities)
{
    return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n70\n1\n0\nSTYLE\n2\nNAMED\n70\n0\n40\n0\n41\n1\n50\n0\n71\n0\n"
           "42\n1\n3\n" +
           fontFile + "\n4\n\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n" + blocks +
           "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string line(double x0, double y0, double x1, double y1)
{
    return "0\nLINE\n8\n0\n10\n" + std::to_string(x0) + "\n20\n" + std::to_string(y0) + "\n30\n0\n11\n" +
           std::to_string(x1) + "\n21\n" + std::to_string(y1) + "\n31\n0\n";
}

/// The frame that fixes the picture's extents: 120 by 40 units, a third for each kind of file.
std::string frame()
{
    return line(0, 0, 120, 0) + line(120, 0, 120, 40) + line(120, 40, 0, 40) + line(0, 40, 0, 0);
}

/// A reference that names its file relative to the drawing, inserted at the origin.
std::string reference()
{
    return "0\nBLOCK\n8\n0\n2\nPART\n70\n4\n10\n0\n20\n0\n30\n0\n3\nPART\n1\nparts\\part.dwg\n0\nENDBLK\n8\n0\n";
}

std::string insert()
{
    return "0\nINSERT\n8\n0\n2\nPART\n10\n0\n20\n0\n30\n0\n";
}

std::string text()
{
    return "0\nTEXT\n8\n0\n7\nNAMED\n10\n50\n20\n10\n30\n0\n40\n20\n1\nA\n";
}

/// A square hatch of the custom pattern "MINE", whose lines are left to the pattern file.
std::string hatch()
{
    std::string edges;
    const double corners[][2] = {{85, 5}, {115, 5}, {115, 35}, {85, 35}};
    for (int i = 0; i < 4; ++i) {
        const auto& from = corners[i];
        const auto& to = corners[(i + 1) % 4];
        edges += "72\n1\n10\n" + std::to_string(from[0]) + "\n20\n" + std::to_string(from[1]) + "\n11\n" +
                 std::to_string(to[0]) + "\n21\n" + std::to_string(to[1]) + "\n";
    }
    return "0\nHATCH\n8\n0\n10\n0\n20\n0\n30\n0\n210\n0\n220\n0\n230\n1\n2\nMINE\n70\n0\n71\n0\n91\n1\n92\n1\n93\n4\n" +
           edges + "97\n0\n75\n0\n76\n2\n52\n0\n41\n1\n77\n0\n78\n0\n98\n0\n";
}

/// One set of the files that a drawing names, each of which draws in its own way: the reference's lines run in a
/// direction, the font's letter "A" is one stroke in a direction, and the pattern's lines run in a direction.
struct NamedFiles {
    double referenceAngle;
    std::uint8_t letterStroke; ///< A shape byte: a length of 15 in one of the 16 directions.
    int patternAngle;
};

void writeFiles(const TemporaryFolder& root, const std::string& folder, const NamedFiles& files)
{
    const double dx = 10 * std::cos(files.referenceAngle), dy = 10 * std::sin(files.referenceAngle);
    root.write(folder + "/parts/part.dwg",
               "0\nSECTION\n2\nENTITIES\n" + line(20 - dx, 20 - dy, 20 + dx, 20 + dy) + "0\nENDSEC\n0\nEOF\n");
    const std::vector<std::uint8_t> font =
        regularShapeFont({{0, "named", {15, 5, 0}}, {65, "A", {files.letterStroke}}});
    root.write(folder + "/named.shx", std::string_view(reinterpret_cast<const char*>(font.data()), font.size()));
    root.write(folder + "/MINE.pat", "*MINE, lines\n" + std::to_string(files.patternAngle) + ",0,0,0,2\n");
}

/// Whether two pictures of one size differ within a band of columns, given in units of the frame.
bool differIn(const LoadedPicture& a, const LoadedPicture& b, double fromUnit, double toUnit)
{
    const double pixelsPerUnit = a.width() / 120.0;
    for (int x = static_cast<int>(fromUnit * pixelsPerUnit); x < static_cast<int>(toUnit * pixelsPerUnit); ++x) {
        for (int y = 0; y < a.height(); ++y) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return true;
        }
    }
    return false;
}

/// Two drawings in folders of their own name the same reference, font and pattern by relative names, and each has
/// files of its own beside it; the working folder has files of those names too, which draw otherwise again.
class FilesBesideTheDrawing : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"first", "second"})
            drawings.push_back(folder.write(std::string(name) + "/" + name + ".dxf",
                                            drawing("named.shx", reference(), frame() + insert() + text() + hatch())));
        writeFiles(folder, "first", {.referenceAngle = 0.0, .letterStroke = 0xF4, .patternAngle = 0});
        writeFiles(folder, "second",
                   {.referenceAngle = std::numbers::pi / 2, .letterStroke = 0xF0, .patternAngle = 90});
        writeFiles(folder, "planted",
                   {.referenceAngle = std::numbers::pi / 4, .letterStroke = 0xF2, .patternAngle = 45});
        std::filesystem::create_directories(folder.path() / "empty");
    }

    /// The pictures of both drawings, converted in one batch from the working folder.
    std::vector<LoadedPicture> picturesFrom(const std::string& workingFolder)
    {
        const WorkingFolder working(folder.path() / workingFolder);
        ConversionOptions options;
        options.size = {360, 120};
        options.format = ImageFormat::Png;
        options.outputFolder = folder.path() / ("out-" + workingFolder);
        std::filesystem::create_directories(options.outputFolder);
        const RecordingObserver heard = convert(drawings, options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        EXPECT_THAT(heard.warnings, testing::IsEmpty()) << "from " << workingFolder;
        // A picture owns its bitmap and cannot be copied: the vector must not grow once it holds one.
        std::vector<LoadedPicture> pictures;
        pictures.reserve(drawings.size());
        pictures.emplace_back(options.outputFolder / "first-Model.png");
        pictures.emplace_back(options.outputFolder / "second-Model.png");
        return pictures;
    }

    TemporaryFolder folder;
    std::vector<std::filesystem::path> drawings;
};

TEST_F(FilesBesideTheDrawing, DrawTheSameFromAnyWorkingFolder)
{
    const std::vector<LoadedPicture> fromEmpty = picturesFrom("empty");
    ASSERT_TRUE(fromEmpty[0].isLoaded() && fromEmpty[1].isLoaded());
    // Each drawing draws the files beside it, which differ in each third of the frame.
    EXPECT_TRUE(differIn(fromEmpty[0], fromEmpty[1], 0, 40)) << "the reference";
    EXPECT_TRUE(differIn(fromEmpty[0], fromEmpty[1], 40, 80)) << "the font";
    EXPECT_TRUE(differIn(fromEmpty[0], fromEmpty[1], 80, 120)) << "the pattern";

    for (const char* working : {"planted", "second"}) {
        const std::vector<LoadedPicture> pictures = picturesFrom(working);
        for (std::size_t i = 0; i < pictures.size(); ++i)
            EXPECT_FALSE(differIn(pictures[i], fromEmpty[i], 0, 120)) << "drawing " << i << " from " << working;
    }
}

/// A drawing whose shape file is named by a path of the machine that it was drawn on, with a shape of it drawn ten
/// times the text size.
class ShapeFileOfAnotherMachine : public testing::Test
{
protected:
    LoadedPicture pictureWithShapesIn(const std::string& searchFolder)
    {
        const std::string style = "0\nSTYLE\n2\n\n70\n1\n40\n0\n41\n1\n50\n0\n71\n0\n42\n1\n3\n"
                                  "C:\\Fonts\\Shapes.shx\n4\n\n";
        const std::string shape = "0\nSHAPE\n8\n0\n10\n0\n20\n0\n30\n0\n40\n10\n2\nBAR\n";
        const std::filesystem::path file =
            folder.write("job/plan.dxf", "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n70\n1\n" + style +
                                             "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + line(0, 0, 20, 20) +
                                             shape + shape + "0\nENDSEC\n0\nEOF\n");
        // One shape, a stroke of 15 units to the east along the bottom of the frame.
        const std::vector<std::uint8_t> shapes = regularShapeFont({{1, "BAR", {1, 0xF0}}});
        folder.write("fonts/shapes.shx", std::string_view(reinterpret_cast<const char*>(shapes.data()), shapes.size()));

        ConversionOptions options;
        options.size = {100, 100};
        options.format = ImageFormat::Png;
        options.searchFolders = {folder.path() / searchFolder};
        options.outputFolder = folder.path() / "out";
        std::filesystem::create_directories(options.outputFolder);
        heard = convert({file}, options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return LoadedPicture(options.outputFolder / "plan-Model.png");
    }

    /// Ink along the bottom row of the frame, beyond the diagonal's first pixels.
    static int bottomInk(const LoadedPicture& picture)
    {
        int ink = 0;
        for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x) {
            for (int y = picture.height() * 3 / 4; y < picture.height(); ++y)
                ink += picture.pixel(x, y) != 0xFFFFFF;
        }
        return ink;
    }

    TemporaryFolder folder;
    RecordingObserver heard;
};

TEST_F(ShapeFileOfAnotherMachine, IsFoundByItsNameInASearchFolder)
{
    EXPECT_GT(bottomInk(pictureWithShapesIn("fonts")), 0);
    EXPECT_THAT(heard.warnings, testing::Each(testing::Not(testing::HasSubstr("Shapes.shx"))));
}

TEST_F(ShapeFileOfAnotherMachine, ThatIsNotFoundIsNamedOnce)
{
    EXPECT_EQ(bottomInk(pictureWithShapesIn("nowhere")), 0);
    EXPECT_THAT(heard.warnings, testing::Contains(testing::HasSubstr("C:\\Fonts\\Shapes.shx")).Times(1));
}

/// A referenced drawing's fonts and shapes are looked for beside its own file: one that is not found is told of as the
/// reference's, so that the log says where it was looked for.
TEST(FontsOfAReferencedDrawing, ThatAreNotFoundAreToldOfAsTheReferences)
{
    const TemporaryFolder folder;
    // Names of their own, since the process tells of each name once.
    const std::string styles =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n70\n2\n"
        "0\nSTYLE\n2\nLETTERS\n70\n0\n40\n0\n41\n1\n50\n0\n71\n0\n42\n1\n3\nfaraway-letters.shx\n4\n\n"
        "0\nSTYLE\n2\n\n70\n1\n40\n0\n41\n1\n50\n0\n71\n0\n42\n1\n3\nfaraway-shapes.shx\n4\n\n"
        "0\nENDTAB\n0\nENDSEC\n";
    const std::filesystem::path part = folder.write(
        "job/parts/part.dwg", styles + "0\nSECTION\n2\nENTITIES\n" + line(0, 0, 20, 20) +
                                  "0\nTEXT\n8\n0\n7\nLETTERS\n10\n5\n20\n5\n30\n0\n40\n5\n1\nA\n"
                                  "0\nSHAPE\n8\n0\n10\n0\n20\n0\n30\n0\n40\n10\n2\nBAR\n0\nENDSEC\n0\nEOF\n");
    ConversionOptions options;
    options.size = {100, 100};
    options.format = ImageFormat::Png;
    const RecordingObserver heard =
        convertInto(folder, "job/plan.dxf", drawing("named.shx", reference(), frame() + insert()), options);
    EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);

    const std::string heading = "In the external reference \"PART\" (" + part.string() + "): ";
    for (const char* name : {"faraway-letters.shx", "faraway-shapes.shx"})
        EXPECT_THAT(heard.warnings,
                    testing::Contains(testing::AllOf(testing::StartsWith(heading), testing::HasSubstr(name))))
            << testing::PrintToString(heard.warnings);
}

} // namespace
