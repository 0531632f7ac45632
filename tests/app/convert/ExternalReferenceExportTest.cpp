#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

namespace {

constexpr std::uint32_t kRed = 0xFF0000;
constexpr int kRedIndex = 1;

/// A text DXF file with a layer "PEN" of the colour, some blocks and some entities.
std::string drawing(const std::string& blocks, const std::string& entities, int penColor = kRedIndex)
{
    return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nPEN\n70\n0\n62\n" +
           std::to_string(penColor) + "\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n" + blocks +
           "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string referenceBlock(const std::string& name, const std::string& path)
{
    return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n4\n10\n0\n20\n0\n30\n0\n3\n" + name + "\n1\n" + path +
           "\n0\nENDBLK\n8\n0\n";
}

std::string insertOf(const std::string& name, int x)
{
    return "0\nINSERT\n8\n0\n2\n" + name + "\n10\n" + std::to_string(x) + "\n20\n0\n30\n0\n";
}

/// A disc of radius 10 around (10, 10), drawn as rings so that it covers pixels at any size.
std::string disc()
{
    std::string rings;
    for (int radius = 1; radius <= 10; ++radius)
        rings += "0\nCIRCLE\n8\nPEN\n10\n10\n20\n10\n30\n0\n40\n" + std::to_string(radius) + "\n";
    return rings;
}

/// A host whose own lines are black, and whose references, one beside it and one in a search folder, draw on a
/// layer of their own.
class ExternalReferenceExport : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.write("base/plan.dwg", drawing("", disc()));
        folder.write("library/GRID.DWG", drawing("", disc()));
        const std::string frame = "0\nLINE\n8\n0\n62\n7\n10\n0\n20\n0\n30\n0\n11\n60\n21\n20\n31\n0\n";
        host = folder.write("jobs/main.dxf",
                            drawing(referenceBlock("PLAN", "..\\Base\\PLAN.DWG") +
                                        referenceBlock("GRID", "C:\\jobs\\grid.dwg") +
                                        referenceBlock("GONE", "..\\Base\\gone.dwg"),
                                    frame + insertOf("PLAN", 0) + insertOf("GRID", 40) + insertOf("GONE", 20)));
    }

    LoadedPicture picture(ColorMode mode)
    {
        ConversionOptions options;
        options.size = {300, 100};
        options.format = ImageFormat::Png;
        options.colorMode = mode;
        options.searchFolders = {folder.path() / "library"};
        options.outputFolder = folder.path() / "out";
        std::filesystem::create_directories(options.outputFolder);
        heard = convert({host}, options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return LoadedPicture(options.outputFolder / "main-Model.png");
    }

    TemporaryFolder folder;
    std::filesystem::path host;
    RecordingObserver heard;
};

TEST_F(ExternalReferenceExport, ReferencesDrawInPlaceAndAMissingOneIsNamed)
{
    const LoadedPicture colours = picture(ColorMode::TrueColor);
    // Two discs of 20 units across in a picture 60 units wide: a third of the width each, less the rings' gaps.
    EXPECT_GT(colours.count(kRed, 40), 2 * 500);
    EXPECT_THAT(heard.warnings, testing::ElementsAre(testing::HasSubstr("gone.dwg")));
}

TEST_F(ExternalReferenceExport, InBlackAndWhiteReferencesDrawInInk)
{
    const LoadedPicture ink = picture(ColorMode::BlackAndWhite);
    EXPECT_EQ(ink.count(kRed, 100), 0);
    EXPECT_GT(ink.countGreyInk(), 2 * 500);
}

// The host's record of a reference keeps the base point that its drawing had when the host was saved; the drawing,
// once read, places itself by its own. The picture fits it where it is drawn.
TEST(ExternalReferenceBasePoint, APictureFitsAReferenceWhereItsDrawingsBasePointPlacesIt)
{
    TemporaryFolder folder;
    folder.write("based.dxf",
                 "0\nSECTION\n2\nHEADER\n9\n$INSBASE\n10\n10\n20\n10\n30\n0\n0\nENDSEC\n" + drawing("", disc()));
    const std::filesystem::path host =
        folder.write("host.dxf", drawing(referenceBlock("BASED", "based.dxf"), insertOf("BASED", 0)));
    ConversionOptions options;
    options.size = {100, 100};
    options.format = ImageFormat::Png;
    options.outputFolder = folder.path() / "out";
    std::filesystem::create_directories(options.outputFolder);
    const RecordingObserver heard = convert({host}, options);
    ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);

    // The disc, 20 units across, is the whole drawing: it fills the square picture but for the fit's margin.
    const LoadedPicture picture(options.outputFolder / "host-Model.png");
    const Ink ink = inkOf(picture);
    EXPECT_GE(ink.width(), 0.9 * picture.width());
    EXPECT_GE(ink.height(), 0.9 * picture.height());
}

} // namespace
