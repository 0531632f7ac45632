#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/NoRoomForThreads.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <cmath>
#include <sstream>

namespace {

using testing::ElementsAre;

// A red square with a blue circle inside it, both coloured by their layers.
constexpr const char* kSquareAndCircle = "dxf/geometry/squareandcircle.dxf";
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

class ExportOptions : public testing::Test
{
protected:
    void SetUp() override { REQUIRE_REAL_DRAWINGS(); }

    /// The names of the files that the batch wrote, sorted.
    std::vector<std::string> exportWith(ConversionOptions options, const char* drawing = kSquareAndCircle)
    {
        return exportWith(options, realDrawingsFolder() / drawing);
    }

    std::vector<std::string> exportWith(ConversionOptions options, const std::filesystem::path& drawing)
    {
        std::filesystem::remove_all(folder.path() / "out");
        std::filesystem::create_directory(folder.path() / "out");
        options.outputFolder = folder.path() / "out";
        const RecordingObserver heard = convert({drawing}, options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "out"))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    /// The one picture of the model layout.
    LoadedPicture picture(ConversionOptions options, const char* drawing = kSquareAndCircle)
    {
        return picture(options, realDrawingsFolder() / drawing);
    }

    LoadedPicture picture(ConversionOptions options, const std::filesystem::path& drawing)
    {
        const std::vector<std::string> names = exportWith(options, drawing);
        EXPECT_EQ(names.size(), 1u);
        return LoadedPicture(folder.path() / "out" / (names.empty() ? "" : names.front()));
    }

    TemporaryFolder folder;
};

bool isNear(std::uint32_t rgb, std::uint32_t wanted, int tolerance)
{
    for (const int shift : {16, 8, 0})
        if (std::abs(int(rgb >> shift & 0xFF) - int(wanted >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

struct Format {
    ImageFormat format;
    const char* extension;
    /// What the encoding may change of a colour.
    int tolerance;
};

constexpr Format kFormats[] = {
    {ImageFormat::Bmp, ".bmp", 0},  {ImageFormat::Jpeg, ".jpg", 40}, {ImageFormat::Gif, ".gif", 0},
    {ImageFormat::Tiff, ".tif", 0}, {ImageFormat::Png, ".png", 0},   {ImageFormat::Tga, ".tga", 0},
};

TEST_F(ExportOptions, EveryFormatReloadsWithItsSizeAndColours)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.extension);
        ConversionOptions options;
        options.size = {300, 200};
        options.format = format.format;
        EXPECT_THAT(exportWith(options), ElementsAre(std::string("squareandcircle-Model") + format.extension));
        const LoadedPicture loaded = picture(options);
        // The square keeps its proportions inside the wanted size.
        EXPECT_EQ(loaded.width(), 200);
        EXPECT_EQ(loaded.height(), 200);
        EXPECT_GT(loaded.count(kRed, format.tolerance), 400);
        EXPECT_GT(loaded.count(kBlue, format.tolerance), 400);
        if (format.tolerance == 0) {
            EXPECT_EQ(loaded.count(kWhite) + loaded.count(kRed) + loaded.count(kBlue), 200 * 200)
                << "only the background and the two colours";
        }
        // The outermost lines, those of the square, lie inside the picture on all four sides.
        for (const auto& [x, y] : {std::pair(0, 100), {199, 100}, {100, 0}, {100, 199}})
            EXPECT_TRUE(isNear(loaded.pixel(x, y), kRed, format.tolerance)) << x << ", " << y;
    }
}

TEST_F(ExportOptions, ColourModesGiveColourGreyOrBlackAndWhite)
{
    ConversionOptions options;
    options.size = {200, 200};

    options.colorMode = ColorMode::Grayscale;
    const LoadedPicture grey = picture(options);
    EXPECT_TRUE(grey.isGrey());
    EXPECT_GT(200 * 200 - grey.count(kWhite), 400);

    // The ink is what colour 7 draws in on the background: black where any channel is in its upper half.
    options.colorMode = ColorMode::BlackAndWhite;
    const struct {
        RgbColor background;
        std::uint32_t backgroundRgb, inkRgb;
    } backgrounds[] = {
        {{0xFF, 0xFF, 0xFF}, kWhite, kBlack},   {{0, 0, 0}, kBlack, kWhite},
        {{0xF0, 0xF0, 0xF0}, 0xF0F0F0, kBlack}, {{0xFF, 0xFF, 0xE0}, 0xFFFFE0, kBlack},
        {{0, 0, 0x60}, 0x000060, kWhite},
    };
    for (const auto& c : backgrounds) {
        SCOPED_TRACE(c.backgroundRgb);
        options.background = c.background;
        const LoadedPicture inked = picture(options);
        EXPECT_EQ(inked.count(c.backgroundRgb) + inked.count(c.inkRgb), 200 * 200);
        EXPECT_GT(inked.count(c.inkRgb), 800);
    }
}

TEST_F(ExportOptions, BlackAndWhiteLeavesNoColourOfAnEntityEither)
{
    // Its meshes have colours of their own, not their layer's.
    constexpr const char* kMeshesInColour = "dxf/other/POLI-ALL210_12.dxf";
    ConversionOptions options;
    options.size = {300, 200};
    const LoadedPicture colored = picture(options, kMeshesInColour);
    EXPECT_GT(colored.width() * colored.height() - colored.count(kWhite) - colored.count(kBlack), 500);
    options.colorMode = ColorMode::BlackAndWhite;
    const LoadedPicture inked = picture(options, kMeshesInColour);
    EXPECT_EQ(inked.count(kWhite) + inked.count(kBlack), inked.width() * inked.height());
    EXPECT_GT(inked.count(kBlack), 500);
}

TEST_F(ExportOptions, TheBackgroundFillsThePicture)
{
    ConversionOptions options;
    options.size = {100, 100};
    options.background = {0x33, 0x66, 0x99};
    EXPECT_EQ(picture(options).pixel(50, 50), 0x336699u);
}

TEST_F(ExportOptions, TheSavedViewShowsWhatTheDrawingSavedAndZoomFitShowsAll)
{
    ConversionOptions options;
    options.size = {300, 300};
    const LoadedPicture fitted = picture(options);
    options.area = ExportArea::LastSavedView;
    const LoadedPicture saved = picture(options);
    EXPECT_EQ(fitted.pixel(0, 150), kRed);
    // This drawing saved a view with a margin around the square.
    EXPECT_EQ(saved.pixel(0, 150), kWhite);
    EXPECT_GT(saved.count(kRed), 600);
}

TEST_F(ExportOptions, TheSavedViewHasTheProportionsOfTheWindowThatSavedIt)
{
    ConversionOptions options;
    options.size = {600, 600};
    options.area = ExportArea::LastSavedView;
    // Its "*Active" viewport record was saved 1.802469135802 times as wide as high (group 41). Its width spans the
    // picture's columns but one; its height as many rows as that width over the ratio, and one.
    const LoadedPicture saved = picture(options, "dxf/geometry/usa.dxf");
    EXPECT_EQ(saved.width(), 600);
    EXPECT_EQ(saved.height(), static_cast<int>(std::ceil(599 / 1.802469135802)) + 1);
}

TEST_F(ExportOptions, LineweightsWidenLinesOnlyWhenAskedFor)
{
    // Each line has its label above its left end: the right half holds lines only.
    const auto lineInk = [](const LoadedPicture& drawn) {
        int ink = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = drawn.width() / 2; x < drawn.width(); ++x)
                ink += drawn.pixel(x, y) != kWhite;
        return ink;
    };
    ConversionOptions options;
    options.size = {250, 600};
    const int thin = lineInk(picture(options, "dxf/annotated/valid_lineweights.dxf"));
    options.lineweights = true;
    const int wide = lineInk(picture(options, "dxf/annotated/valid_lineweights.dxf"));
    EXPECT_GT(wide, 2 * thin);
}

TEST_F(ExportOptions, RemovingHiddenLinesLeavesAFlatDrawingAsItIs)
{
    ConversionOptions options;
    options.size = {200, 200};
    const LoadedPicture removed = picture(options);
    options.removeHiddenLines = false;
    const LoadedPicture kept = picture(options);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(removed.pixel(x, y), kept.pixel(x, y)) << x << ", " << y;
}

TEST_F(ExportOptions, TheLayoutChoiceNamesTheLayoutsWritten)
{
    struct Choice {
        LayoutChoice layouts;
        std::vector<std::string> files;
    };
    const Choice choices[] = {
        {LayoutChoice::ModelSpace, {"viewports-Model.png"}},
        {LayoutChoice::PaperSpace, {"viewports-Layout1.png"}},
        // The drawing was saved with its sheet showing.
        {LayoutChoice::Active, {"viewports-Layout1.png"}},
        {LayoutChoice::All, {"viewports-Layout1.png", "viewports-Model.png"}},
    };
    for (const Choice& choice : choices) {
        ConversionOptions options;
        options.size = {100, 100};
        options.format = ImageFormat::Png;
        options.layouts = choice.layouts;
        EXPECT_EQ(exportWith(options, "dxf/other/viewports.dxf"), choice.files);
    }
}

/// A strip 1,000 times as wide as high fills the width of a picture too wide for GIF, TGA and JPEG, and is not drawn
/// for them: the failure names the format and the size. PNG holds it.
TEST_F(ExportOptions, APictureWiderThanItsFormatHoldsFailsWithItsSizeAndWritesNothing)
{
    const std::string strip =
        dxfFile("", groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", 0, 20, 0, 11, 1000, 21, 1));
    constexpr int kWidth = 70000;
    ConversionOptions options;
    options.size = {kWidth, kWidth};
    options.deviceModule = u"WinBitmap.pvd";
    for (const ImageFormat format : {ImageFormat::Gif, ImageFormat::Tga, ImageFormat::Jpeg}) {
        SCOPED_TRACE(static_cast<int>(format));
        options.format = format;
        const RecordingObserver heard = convertInto(folder, "strip.dxf", strip, options);
        EXPECT_EQ(heard.log.back(), "Error occurred!");
        ASSERT_EQ(heard.failures.size(), 1u);
        EXPECT_THAT(heard.failures.front(), testing::HasSubstr("one of 70000 by "));
        EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "out"));
    }
    options.format = ImageFormat::Png;
    EXPECT_EQ(picture(options, folder.path() / "strip.dxf").width(), kWidth);
}

/// A ray or a construction line alone has no extents: the view that it crosses is kept. However few pixels it crosses
/// there, even none of a picture of one pixel, the drawing converts: it lies at the origin, not too far out to draw.
TEST_F(ExportOptions, AnEndlessLineAloneConvertsAtEverySize)
{
    constexpr const char* kKinds[] = {"0|RAY|8|0|100|AcDbEntity|100|AcDbRay|10",
                                      "0|XLINE|8|0|100|AcDbEntity|100|AcDbXline|10"};
    constexpr PixelSize kSizes[] = {{1, 1}, {2, 1}, {1, 2}, {400, 400}};
    for (const char* kind : kKinds) {
        const std::string drawing = dxfFile("", groups(kind, 0, 20, 0, 30, 0, 11, 0.6, 21, 0.8, 31, 0));
        for (const PixelSize size : kSizes) {
            SCOPED_TRACE(testing::Message() << kind << " at " << size.width << " by " << size.height);
            ConversionOptions options;
            options.size = size;
            const RecordingObserver heard = convertInto(folder, "line.dxf", drawing, options);
            EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            EXPECT_TRUE(std::filesystem::exists(folder.path() / "out" / "line-Model.bmp"));
        }
    }
}

/// A picture that does not fit in memory fails on the devices that draw in memory of their own, and the failure says
/// how large it was. Of a square 40,000 pixels a side, 4.8 GB at three bytes a pixel, a gigabyte finds no room.
TEST_F(ExportOptions, APictureLargerThanMemoryFailsWithItsSize)
{
    if (!AddressSpaceBound::kPossible)
        GTEST_SKIP() << "the sanitizers need the address space that the bound denies";
    const std::string square = dxfFile("", groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|4|70|1|10", 0,
                                                  20, 0, 10, 10, 20, 0, 10, 10, 20, 10, 10, 0, 20, 10));
    constexpr std::size_t kRoom = std::size_t{1} << 30;
    ConversionOptions options;
    options.size = {40000, 40000};
    options.format = ImageFormat::Png;
    for (const PvStringView device : {u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        options.deviceModule = device;
        const RecordingObserver heard = [&] {
            const AddressSpaceBound bound(kRoom);
            return convertInto(folder, "square.dxf", square, options);
        }();
        EXPECT_EQ(heard.log.back(), "Error occurred!");
        ASSERT_EQ(heard.failures.size(), 1u);
        EXPECT_THAT(heard.failures.front(),
                    testing::StartsWith("A picture of 40000 by 40000 pixels does not fit in memory"));
        EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "out"));
    }
}

/// The drawing with every point of its entities moved by the offset along X and Y. The vertices of its polyline
/// hold the points; the polyline's own point only holds its elevation.
std::string movedBy(const std::string& dxf, double offset)
{
    std::istringstream lines(dxf);
    std::ostringstream moved;
    std::string code, value, section, entity;
    while (std::getline(lines, code) && std::getline(lines, value)) {
        const auto trimmed = [](std::string text) {
            text.erase(text.find_last_not_of(" \r") + 1);
            return text.substr(text.find_first_not_of(' ') == text.npos ? 0 : text.find_first_not_of(' '));
        };
        const std::string group = trimmed(code);
        if (group == "0")
            entity = trimmed(value);
        if (group == "2" && entity == "SECTION")
            section = trimmed(value);
        if (section == "ENTITIES" && entity != "POLYLINE" && (group == "10" || group == "20"))
            value = std::to_string(std::stod(value) + offset);
        moved << code << '\n' << value << '\n';
    }
    return moved.str();
}

/// Survey coordinates put a drawing millions of units from the origin; its picture must not lose its sharpness.
TEST_F(ExportOptions, ADrawingFarFromTheOriginLooksAsItDoesNearIt)
{
    constexpr double kSurveyOffset = 5'000'000;
    ConversionOptions options;
    options.size = {400, 400};
    const LoadedPicture near = picture(options);
    const std::string farDrawing = movedBy(fileContents(realDrawingsFolder() / kSquareAndCircle), kSurveyOffset);
    ASSERT_NE(farDrawing.find("5000005.0"), std::string::npos) << "the circle's centre has moved";
    const std::filesystem::path far = folder.write("far/squareandcircle.dxf", farDrawing);
    const LoadedPicture moved = picture(options, far);
    ASSERT_EQ(moved.width(), near.width());
    int differing = 0;
    for (int y = 0; y < near.height(); ++y)
        for (int x = 0; x < near.width(); ++x)
            differing += near.pixel(x, y) != moved.pixel(x, y);
    EXPECT_LT(differing, 40) << "of " << near.count(kRed) + near.count(kBlue) << " pixels of ink";
}

} // namespace
