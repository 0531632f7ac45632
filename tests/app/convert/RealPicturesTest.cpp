#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

/// The pictures of the drawings, as another program drew them, are fitted on white.
constexpr double kLeastLikeness = 0.95;
constexpr PixelSize kReferenceSize{1200, 1200};
/// The share of our ink that may lie away from the reference's, where the reference draws more than it should.
constexpr double kMostStrayInk = 0.02;
constexpr std::uint32_t kOnlyInOurs = 0xFF0000;

double likeness(const std::filesystem::path& picture, const std::filesystem::path& reference,
                const std::filesystem::path& differences = {})
{
    return pictureLikeness(picture, reference, differences);
}

/// A reference picture that the file's own data shows to be wrong, and what is checked of ours instead.
struct WrongReference {
    const char* drawing;
    const char* why;
    std::function<void(const std::filesystem::path& picture, const std::filesystem::path& reference,
                       const std::filesystem::path& scratch)>
        check;
};

void expectMirrorSymmetric(const std::filesystem::path& picture, const std::filesystem::path&,
                           const std::filesystem::path& scratch)
{
    const std::filesystem::path mirrored = scratch / "mirrored.png";
    LoadedPicture(picture).saveMirrored(mirrored);
    EXPECT_GE(likeness(picture, mirrored), kLeastLikeness);
}

void expectInkWithinTheReference(const std::filesystem::path& picture, const std::filesystem::path& reference,
                                 const std::filesystem::path& scratch)
{
    const std::filesystem::path differences = scratch / "differences.png";
    likeness(picture, reference, differences);
    const LoadedPicture drawn(differences);
    const int stray = drawn.count(kOnlyInOurs);
    EXPECT_LT(stray, kMostStrayInk * (stray + drawn.countGreyInk()));
}

const WrongReference kWrongReferences[] = {
    {"BlockClippedBasicTransform.dxf",
     "its XCLIPFRAME is 2: the frames of clipped blocks show on the screen and are not plotted, and the export is a "
     "plot; the reference draws them",
     expectInkWithinTheReference},
    {"issue27a.dxf",
     "its one spline is closed and its 183 control points are mirror images of each other to within 0.004 of a width "
     "of 338, so the curve is symmetric; the reference's is not",
     expectMirrorSymmetric},
    {"polyfacemesh.dxf",
     "its faces mark edges invisible by negative vertex numbers, as (-1, 2, -7, 3); the reference draws them too",
     expectInkWithinTheReference},
};

TEST(RealPictures, EveryGeometryDrawingLooksLikeItsReference)
{
    REQUIRE_REAL_DRAWINGS();
    const TemporaryFolder folder;
    ConversionOptions options;
    options.size = kReferenceSize;
    options.format = ImageFormat::Png;
    options.outputFolder = folder.path();
    options.searchFolders.push_back(realDrawingsFolder() / "support");

    BatchConverter converter;
    for (const std::filesystem::path& drawing : realDrawings("dxf/geometry", ".dxf")) {
        SCOPED_TRACE(drawing.filename());
        RecordingObserver heard;
        if (!converter.runBatch(std::span(&drawing, 1), options, heard)) {
            ADD_FAILURE() << testing::PrintToString(heard.failures);
            continue;
        }
        const std::filesystem::path picture = folder.path() / (drawing.stem().native() + "-Model.png");
        std::filesystem::path reference = drawing;
        reference.replace_extension(".png");
        const auto wrong =
            std::find_if(std::begin(kWrongReferences), std::end(kWrongReferences),
                         [&](const WrongReference& known) { return drawing.filename() == known.drawing; });
        if (wrong != std::end(kWrongReferences)) {
            SCOPED_TRACE(wrong->why);
            wrong->check(picture, reference, folder.path());
        } else {
            EXPECT_GE(likeness(picture, reference), kLeastLikeness);
        }
    }
}

/// The built-in stroke font stands in for the fonts that the references drew with, and is wider than most: each
/// drawing keeps the likeness that it reached, less a margin, so that a text that moves or goes missing shows.
TEST(RealPictures, TextDrawingsLookLikeTheirReferencesInAnotherFont)
{
    REQUIRE_REAL_DRAWINGS();
    struct TextDrawing {
        const char* name;
        double leastLikeness;
    };
    const TextDrawing drawings[] = {
        {"text_alignments", 0.88},         {"text_mirror_shx_font", 0.97},      {"text_oblique_rotate", 0.97},
        {"text_stacked_shx_font", 0.96},   {"multi_insert_with_attribs", 0.97}, {"columns_R2007", 0.9},
        {"insert_bricscad_level_1", 0.94}, {"text_in_viewports", 0.85},         {"mtext_text_frame", 0.6},
        {"mtext_framed_columns", 0.82},
    };
    const TemporaryFolder folder;
    ConversionOptions options;
    options.size = kReferenceSize;
    options.format = ImageFormat::Png;
    options.outputFolder = folder.path();
    BatchConverter converter;
    for (const TextDrawing& text : drawings) {
        SCOPED_TRACE(text.name);
        const std::filesystem::path drawing =
            realDrawingsFolder() / "dxf/annotated" / (std::string(text.name) + ".dxf");
        RecordingObserver heard;
        ASSERT_TRUE(converter.runBatch(std::span(&drawing, 1), options, heard))
            << testing::PrintToString(heard.failures);
        std::filesystem::path reference = drawing;
        reference.replace_extension(".png");
        EXPECT_GE(likeness(folder.path() / (std::string(text.name) + "-Model.png"), reference), text.leastLikeness);
    }
}

/// Multileaders draw themselves from their data, which DWG and DXF files hold alike.
TEST(RealPictures, TwinsWithMultileadersGiveTheSamePictureFromDwgAndDxf)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr double kLeastTwinLikeness = 0.98;
    const TemporaryFolder folder;
    ConversionOptions options;
    options.size = kReferenceSize;
    options.format = ImageFormat::Png;
    BatchConverter converter;
    int compared = 0;
    for (const std::filesystem::path& dxf : realDrawings("twins", ".dxf")) {
        const std::string name = dxf.stem().string();
        if (!name.starts_with("leader-") && !name.starts_with("showcase-") && !name.starts_with("example-"))
            continue;
        std::filesystem::path dwg = dxf;
        dwg.replace_extension(".dwg");
        if (!std::filesystem::exists(dwg))
            continue;
        SCOPED_TRACE(name);
        std::filesystem::path pictures[2];
        for (const auto& [drawing, picture] : {std::pair{dxf, &pictures[0]}, std::pair{dwg, &pictures[1]}}) {
            options.outputFolder = folder.path() / drawing.extension().string().substr(1);
            std::filesystem::create_directories(options.outputFolder);
            RecordingObserver heard;
            ASSERT_TRUE(converter.runBatch(std::span(&drawing, 1), options, heard))
                << testing::PrintToString(heard.failures);
            *picture = options.outputFolder / (name + "-Model.png");
        }
        EXPECT_GE(likeness(pictures[0], pictures[1]), kLeastTwinLikeness);
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

/// The DWG files of one drawing in several versions give one picture, byte for byte: each version's reader takes back
/// what its file keeps of what the version has no room for (a true colour among extended data).
TEST(RealPictures, EveryDwgVersionOfADrawingGivesTheSamePicture)
{
    REQUIRE_REAL_DRAWINGS();
    // Versions whose own data hold another drawing, or lack what the later ones draw.
    const std::set<std::string> kOtherDrawings = {
        "entities-AC1003",    // no second polyline
        "entities-2d-AC1009", // an insert and a polyline elsewhere
        "leader-AC1014",      // no room for the transparency of a leader and images
        "leader-AC1015",      // the same
        "leader-AC1024",      // leaders of its own
        "showcase-AC1014",    // no room for the transparency of a point
        "showcase-AC1015",    // the same
    };
    const TemporaryFolder folder;
    ConversionOptions options;
    options.size = {400, 400};
    options.format = ImageFormat::Png;
    options.outputFolder = folder.path();
    options.searchFolders.push_back(realDrawingsFolder() / "support");
    BatchConverter converter;

    std::map<std::string, std::vector<std::filesystem::path>> versionsOfDrawing;
    for (const char* subfolder : {"dwg", "twins"}) {
        for (const std::filesystem::path& drawing : realDrawings(subfolder, ".dwg")) {
            const std::string name = drawing.stem().string();
            if (const std::size_t version = name.rfind("-AC");
                version != std::string::npos && !kOtherDrawings.contains(name))
                versionsOfDrawing[name.substr(0, version)].push_back(drawing);
        }
    }
    int compared = 0;
    for (const auto& [drawing, versions] : versionsOfDrawing) {
        if (versions.size() < 2)
            continue;
        std::string first;
        for (const std::filesystem::path& version : versions) {
            const std::string name = version.stem().string();
            SCOPED_TRACE(name);
            RecordingObserver heard;
            ASSERT_TRUE(converter.runBatch(std::span(&version, 1), options, heard))
                << testing::PrintToString(heard.failures);
            std::ifstream file(folder.path() / (name + "-Model.png"), std::ios::binary);
            const std::string picture{std::istreambuf_iterator<char>(file), {}};
            ASSERT_FALSE(picture.empty());
            if (first.empty())
                first = picture;
            EXPECT_TRUE(picture == first) << name << " draws otherwise than " << versions.front().stem();
        }
        ++compared;
    }
    EXPECT_GT(compared, 15);
}

} // namespace
