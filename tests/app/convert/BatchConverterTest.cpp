#include "app/convert/LayoutExport.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

ConversionOptions into(const TemporaryFolder& folder)
{
    ConversionOptions options;
    options.outputFolder = folder.path() / "out";
    std::filesystem::create_directory(options.outputFolder);
    return options;
}

TEST(BatchConverter, AnEmptyListFinishesAtOnce)
{
    const TemporaryFolder folder;
    EXPECT_THAT(convert({}, into(folder)).log, ElementsAre("Start Convert...", "Finish."));
}

struct BadInput {
    const char* name;
    std::string bytes; ///< Nothing for a file that is not there.
    bool exists = true;
};

/// Each ends the run at its own file with the reason, and leaves nothing in the output folder.
TEST(BatchConverter, BadInputEndsInAnErrorWithItsReason)
{
    REQUIRE_REAL_DRAWINGS();
    const std::string drawing = fileContents(realDrawings("dxf/geometry", ".dxf").front());
    const BadInput inputs[] = {
        {"missing.dxf", "", false},
        {"empty.dxf", ""},
        {"cut.dxf", drawing.substr(0, drawing.size() / 2)},
        {"noise.dwg", std::string(4096, '\x7f')},
        {"too-new.dxf", fileContents(realDrawingsFolder() / "unsupported/sample-AC1032.dxf")},
        {"too-new.dwg", fileContents(realDrawingsFolder() / "unsupported/empty-AC1032.dwg")},
        {"sheet.DWF", "(DWF V06.00)PK"},
    };
    for (const BadInput& input : inputs) {
        const TemporaryFolder folder;
        const std::filesystem::path file =
            input.exists ? folder.write(input.name, input.bytes) : folder.path() / input.name;
        const RecordingObserver heard = convert({file, file}, into(folder));
        EXPECT_THAT(heard.log, ElementsAre("Start Convert...", file.native(), "Error occurred!")) << input.name;
        EXPECT_THAT(heard.failures, SizeIs(1)) << input.name;
        EXPECT_THAT(filesIn(folder.path() / "out"), IsEmpty()) << input.name;
    }
}

TEST(BatchConverter, AnOutputFolderThatIsNotThereFailsBeforeAnyDrawing)
{
    const TemporaryFolder folder;
    ConversionOptions options;
    options.outputFolder = folder.path() / "missing";
    const std::filesystem::path file = folder.write("a.dxf", "");
    const RecordingObserver heard = convert({file}, options);
    EXPECT_THAT(heard.log, ElementsAre("Start Convert...", "Error occurred!"));
    EXPECT_THAT(heard.failures, SizeIs(1));
}

} // namespace

namespace {

/// A picture that cannot be made or kept ends the run with the reason, and leaves no file behind.
TEST(BatchConverter, APictureThatCannotBeMadeOrWrittenEndsInAnError)
{
    REQUIRE_REAL_DRAWINGS();
    const std::filesystem::path drawing = realDrawingsFolder() / "dxf/geometry/squareandcircle.dxf";
    const TemporaryFolder folder;

    ConversionOptions tooLarge = into(folder);
    tooLarge.size = {20000, 20000};
    RecordingObserver heard = convert({drawing}, tooLarge);
    EXPECT_THAT(heard.log, ElementsAre("Start Convert...", drawing.native(), "Error occurred!"));
    EXPECT_THAT(heard.failures, SizeIs(1));
    EXPECT_THAT(filesIn(tooLarge.outputFolder), IsEmpty());

    // Not even the system's administrator may add a file here.
    ConversionOptions unwritable;
    unwritable.outputFolder = "/proc";
    heard = convert({drawing}, unwritable);
    EXPECT_THAT(heard.log, ElementsAre("Start Convert...", drawing.native(), "Error occurred!"));
    EXPECT_THAT(heard.failures, SizeIs(1));
}

/// Two drawings of one name in different folders keep both their pictures.
TEST(BatchConverter, DrawingsOfOneNameDoNotOverwriteEachOther)
{
    REQUIRE_REAL_DRAWINGS();
    const TemporaryFolder folder;
    const std::string drawing = fileContents(realDrawingsFolder() / "dxf/geometry/squareandcircle.dxf");
    const std::filesystem::path first = folder.write("a/plan.dxf", drawing);
    const std::filesystem::path second = folder.write("b/plan.dxf", drawing);
    const ConversionOptions options = into(folder);
    EXPECT_EQ(convert({first, second}, options).log.back(), "Finish.");
    EXPECT_TRUE(std::filesystem::exists(options.outputFolder / "plan-Model.bmp"));
    EXPECT_TRUE(std::filesystem::exists(options.outputFolder / "plan-Model (2).bmp"));
}

/// A drawing's picture does not depend on what the batch drew before it, on any device: the first drawing is drawn
/// far from the origin on a sheet of another shape, with text, a wide polyline and a hatch, and the second, a
/// near-vertical endless line that a pixel's shift would show, is drawn byte for byte as it is alone.
TEST(BatchConverter, ADrawingsPictureDoesNotDependOnTheDrawingsBeforeIt)
{
    const std::string before = dxfFile(
        "",
        "0|LINE|8|0|10|1e7|20|-3e6|30|0|11|1.00004e7|21|-2.99997e6|31|0|"
        "0|TEXT|8|0|10|1e7|20|-3e6|30|0|40|7.5|1|Batch|50|33|"
        "0|LWPOLYLINE|8|0|90|2|43|4|10|1e7|20|-3e6|10|1.00003e7|20|-3e6|"
        "0|HATCH|8|0|10|0|20|0|30|0|2|SOLID|70|1|71|0|91|1|92|1|93|3|72|1|10|1e7|20|-3e6|11|1.00001e7|21|-3e6|"
        "72|1|10|1.00001e7|20|-3e6|11|1e7|21|-2.9999e6|72|1|10|1e7|20|-2.9999e6|11|1e7|21|-3e6|97|0|75|0|76|1|98|0|");
    const std::string nearVertical =
        dxfFile("", "0|LINE|8|0|10|0|20|0|30|0|11|100|21|300|31|0|"
                    "0|XLINE|8|0|100|AcDbEntity|100|AcDbXline|10|37.3|20|0|30|0|11|0.0137|21|0.99991|31|0|");
    for (const char16_t* device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const TemporaryFolder folder;
        const std::filesystem::path first = folder.write("first.dxf", before);
        const std::filesystem::path second = folder.write("second.dxf", nearVertical);
        ConversionOptions options;
        options.size = {400, 400};
        options.deviceModule = device;
        options.outputFolder = folder.path() / "alone";
        std::filesystem::create_directory(options.outputFolder);
        ASSERT_EQ(convert({second}, options).log.back(), "Finish.");
        ASSERT_GT(inkOf(LoadedPicture(options.outputFolder / "second-Model.bmp")).height(), 300);
        const std::string alone = fileContents(options.outputFolder / "second-Model.bmp");
        options.outputFolder = folder.path() / "batch";
        std::filesystem::create_directory(options.outputFolder);
        ASSERT_EQ(convert({first, second}, options).log.back(), "Finish.");
        EXPECT_GT(inkOf(LoadedPicture(options.outputFolder / "first-Model.bmp")).width(), 300);
        EXPECT_TRUE(fileContents(options.outputFolder / "second-Model.bmp") == alone);
    }
}

} // namespace

namespace {

/// The user says what to convert and not to ask again: the second drawing is converted without asking. Skipping a
/// drawing does not stop the asking.
TEST(BatchConverter, AsksForEachDrawingUntilAConversionSaysToStopAndConvertsOrSkipsAsAnswered)
{
    REQUIRE_REAL_DRAWINGS();
    const std::filesystem::path drawing = realDrawingsFolder() / "dxf/annotated/floorplan.dxf";
    for (const bool converts : {true, false}) {
        const TemporaryFolder folder;
        ConversionOptions options = into(folder);
        options.choosesLayoutsPerDrawing = true;
        options.format = ImageFormat::Png;
        RecordingObserver observer;
        observer.chooser = [&](PvDbDatabase& chosen, const std::filesystem::path&) {
            return DrawingChoice{
                .converts = converts, .layouts = chosenLayouts(chosen, LayoutChoice::ModelSpace), .stopsAsking = true};
        };
        BatchConverter converter;
        EXPECT_TRUE(converter.runBatch(std::vector{drawing, drawing}, options, observer));
        EXPECT_EQ(observer.choiceCount, converts ? 1 : 2) << converts;
        EXPECT_THAT(filesIn(options.outputFolder), SizeIs(converts ? 2 : 0));
        EXPECT_EQ(std::count(observer.log.begin(), observer.log.end(), "User canceled!"), converts ? 0 : 2);
    }
}

/// While the user chooses, a drawing that fails fails alone, and only a conversion that succeeded stops the asking.
TEST(BatchConverter, WhileAskingADrawingThatFailsLeavesItsErrorAndTheBatchGoesOn)
{
    REQUIRE_REAL_DRAWINGS();
    const TemporaryFolder folder;
    const std::filesystem::path unreadable = folder.write("noise.dwg", std::string(4096, '\x7f'));
    const std::filesystem::path drawing = realDrawingsFolder() / "dxf/geometry/squareandcircle.dxf";
    ConversionOptions options = into(folder);
    options.choosesLayoutsPerDrawing = true;
    options.size = {20000, 20000}; // Too large a picture for any device: every export fails.
    RecordingObserver observer;
    observer.chooser = [](PvDbDatabase& chosen, const std::filesystem::path&) {
        return DrawingChoice{
            .converts = true, .layouts = chosenLayouts(chosen, LayoutChoice::ModelSpace), .stopsAsking = true};
    };
    BatchConverter converter;
    EXPECT_TRUE(converter.runBatch(std::vector{unreadable, drawing, drawing}, options, observer));
    EXPECT_THAT(observer.log, ElementsAre("Start Convert...", unreadable.native(), "Error occurred!", drawing.native(),
                                          "Error occurred!", drawing.native(), "Error occurred!", "Finish."));
    EXPECT_THAT(observer.failures, SizeIs(3));
    EXPECT_EQ(observer.choiceCount, 2);
    EXPECT_THAT(filesIn(options.outputFolder), IsEmpty());
}

} // namespace
