// Drawings that their writers spoilt in one place: the rest of each converts and fills the picture as it would
// without the spoilt part, with a warning where something is left out.
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/import/dwf/DwfPackageWriter.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"
#include "tests/support/SpoiltCopy.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string_view>

#include <sys/resource.h>

namespace {

using testing::HasSubstr;

// What stays of every drawing here: a line from (0, 0) to (10, 0) and a circle of radius 2 about (5, 5), 10 by 7.
const std::string kLineAndCircle = "0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|0|20|0|30|0|11|10|21|0|31|0|"
                                   "0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10|5|20|5|30|0|40|2|";
constexpr int kPictureSide = 400;
// The largest picture within the square of that side that has the proportions of 10 by 7.
constexpr int kFittedHeight = kPictureSide * 7 / 10;

class SpoiltDrawing : public testing::Test
{
protected:
    RecordingObserver convertText(const std::string& text, ConversionOptions options = {})
    {
        options.size = {kPictureSide, kPictureSide};
        RecordingObserver heard = convertInto(folder, "drawing.dxf", text, options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return heard;
    }

    /// A spoilt copy converts to no picture, and its one failure says what befell it; no warning hides what was lost.
    void expectNoPictureFor(const std::string& drawing, const std::string& failure)
    {
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        const RecordingObserver heard = convertInto(folder, "drawing.dxf", drawing, options);
        EXPECT_EQ(heard.log.back(), "Error occurred!");
        EXPECT_THAT(heard.warnings, testing::Not(testing::Contains(HasSubstr("is missing"))));
        ASSERT_THAT(heard.failures, testing::SizeIs(1));
        EXPECT_THAT(heard.failures.front(), HasSubstr(failure));
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "out" / "drawing-Model.bmp"));
    }

    LoadedPicture picture() const { return LoadedPicture(folder.path() / "out" / "drawing-Model.bmp"); }

    /// The picture is that of the line and the circle alone: their proportions, filled to its margins.
    void expectLineAndCircleFitted() const
    {
        const LoadedPicture fitted = picture();
        EXPECT_EQ(fitted.width(), kPictureSide);
        EXPECT_NEAR(fitted.height(), kFittedHeight, 1);
        const Ink ink = inkOf(fitted);
        // Zoom Fit leaves a fiftieth of the picture as its margin.
        EXPECT_GT(ink.width(), fitted.width() * 95 / 100);
        EXPECT_GT(ink.height(), fitted.height() * 95 / 100);
    }

    TemporaryFolder folder;
};

/// A leader without vertices, as one exporter writes it, with group 76 twice and 0 each time.
TEST_F(SpoiltDrawing, AnEntityWhoseGeometryCannotBeBuiltIsLeftOutAndTheRestDrawn)
{
    const std::string leader = "0|LEADER|5|3A|8|0|100|AcDbEntity|100|AcDbLeader|3|Standard|71|1|73|3|76|0|76|0|";
    const RecordingObserver heard = convertText(dxfFile("", kLineAndCircle + leader));
    EXPECT_THAT(heard.warnings, testing::ElementsAre(HasSubstr("AcDbLeader(3A)")));
    expectLineAndCircleFitted();
}

/// An arc as a damaged DWG file gives it, whose reader clamps every coordinate to 1e100, and its relatives: where it
/// lies, how it gets there, and the ways of drawing that sum boxes apart.
TEST_F(SpoiltDrawing, WhatLiesBeyondTheCoordinateLimitLeavesTheFitToTheRest)
{
    const std::string farArc = "0|ARC|8|0|100|AcDbEntity|100|AcDbCircle|10|1e100|20|4.8e-283|30|1e100|40|1|"
                               "100|AcDbArc|50|9.6e-306|51|90|";
    const std::string farPoint = "0|POINT|8|0|100|AcDbEntity|100|AcDbPoint|10|-1e100|20|0|30|0|";
    const std::string lineOut = "0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|0|20|0|30|0|11|0|21|1e100|31|0|";
    const std::string hugeCircle = "0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10|5|20|5|30|0|40|1e21|";
    const struct {
        const char* name;
        std::string drawing;
    } kCases[] = {
        {"an arc far out", dxfFile("", kLineAndCircle + farArc)},
        {"a point far out", dxfFile("", farPoint + kLineAndCircle)},
        {"a line that leaves", dxfFile("", kLineAndCircle + lineOut)},
        {"a circle larger than the limit", dxfFile("", kLineAndCircle + hugeCircle)},
        {"an arc far out in a block", dxfFile(block("FAR", farArc), kLineAndCircle + insert("FAR"))},
        {"a block scaled beyond", dxfFile(block("TICK", kLineAndCircle), kLineAndCircle + insert("TICK", "1e95"))},
    };
    for (const auto& [name, drawing] : kCases) {
        for (const bool throughCache : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (throughCache ? ", through the cache" : ""));
            ConversionOptions options;
            options.drawsThroughCache = throughCache;
            convertText(drawing, options);
            expectLineAndCircleFitted();
        }
    }
}

TEST_F(SpoiltDrawing, EveryDeviceFitsWhatLiesWithinTheCoordinateLimit)
{
    const std::string farPoint = "0|POINT|8|0|100|AcDbEntity|100|AcDbPoint|10|1e100|20|0|30|1e100|";
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        ConversionOptions options;
        options.deviceModule = PvString(device);
        convertText(dxfFile("", kLineAndCircle + farPoint), options);
        expectLineAndCircleFitted();
    }
}

/// A copy that a failed disk or transfer spoilt gives no picture, where what the damage hid would be missing from it,
/// and the error says what befell the file.
TEST_F(SpoiltDrawing, ACopyCutShortOrZeroedInsideFailsWithWhatBefellIt)
{
    const std::string whole = dxfFile("", kLineAndCircle);
    // Eight zeros from the circle's centre on, which would read as its start, "5", and take the groups after it.
    const std::size_t centre = whole.find("\n10\n5\n") + 4;
    const std::string zeroed = spoiltCopy(whole, centre, 8, zeroByte);
    const struct {
        const char* name;
        std::string drawing;
        std::string failure;
    } kCases[] = {
        {"zeros inside", zeroed,
         pvFormat(u"Invalid group code\n Previous error: A group holds zero bytes at byte 0x%llX of the file", centre)
             .toUtf8()},
        {"cut before the circle", whole.substr(0, whole.find("0\nCIRCLE")), "Unexpected end of file"},
        {"cut inside ENDSEC", whole.substr(0, whole.rfind("ENDSEC") + 1), "Unexpected end of file"},
    };
    for (const auto& [name, drawing, failure] : kCases) {
        SCOPED_TRACE(name);
        expectNoPictureFor(drawing, failure);
    }
}

/// The same in binary DXF, where a block of zeros reads as records without a name and garbled bytes misalign the
/// groups after them: either would take what it covers and leave a warning of a class without a name.
TEST_F(SpoiltDrawing, ABinaryCopyCutShortZeroedOrGarbledFailsWithWhatBefellIt)
{
    const std::string whole = binaryDxf(dxfFile("", kLineAndCircle));
    constexpr std::size_t kCodeWidth = 2;
    constexpr std::size_t kFileHeaderSize = 22;
    // Less than what follows the circle's marker.
    constexpr std::size_t kBlock = 32;
    const std::size_t circle = whole.find("CIRCLE") - kCodeWidth;
    const std::size_t endOfFile = whole.rfind("EOF") - kCodeWidth;
    constexpr std::string_view kMarker = "AcDbCircle";
    const std::size_t marker = whole.find(kMarker);
    // Behind the marker and its zero byte: the centre, three groups of a code and a double, then the code 40.
    const std::size_t radius = marker + kMarker.size() + 1 + 3 * (kCodeWidth + sizeof(double)) + kCodeWidth;
    const struct {
        const char* name;
        std::string drawing;
        std::string failure;
    } kCases[] = {
        // "AcDb" stays the marker's text, and the zeros after it read as records without a name.
        {"zeros from inside a marker", spoiltCopy(whole, marker + 4, kBlock, zeroByte),
         pvFormat(u"Invalid group code\n Previous error: The file holds zero bytes from byte 0x%llX on", marker + 4)
             .toUtf8()},
        // A file that begins as binary DXF does is a drawing, whatever follows its header of 22 bytes.
        {"zeros after the file header", spoiltCopy(whole, kFileHeaderSize, kBlock, zeroByte),
         pvFormat(u"Invalid group code\n Previous error: The file holds zero bytes from byte 0x%llX on",
                  kFileHeaderSize)
             .toUtf8()},
        {"a garbled record name", spoiltCopy(whole, circle + kCodeWidth, 3, flippedByte),
         pvFormat(u"Invalid group code\n Previous error: The group at byte 0x%llX of the file, of code 0, holds bytes",
                  circle)
             .toUtf8()},
        {"zeros to the end", spoiltCopy(whole, circle, whole.size(), zeroByte), "Unexpected end of file"},
        {"cut inside a group code", whole.substr(0, circle + 1), "Unexpected end of file"},
        {"cut inside a record name", whole.substr(0, circle + kCodeWidth + 3), "Unexpected end of file"},
        {"cut inside a number", whole.substr(0, radius + 3), "Unexpected end of file"},
        {"cut before EOF", whole.substr(0, endOfFile), "Unexpected end of file"},
        {"cut inside EOF", whole.substr(0, endOfFile + kCodeWidth + 2), "Unexpected end of file"},
    };
    for (const auto& [name, drawing, failure] : kCases) {
        SCOPED_TRACE(name);
        expectNoPictureFor(drawing, failure);
    }
    // Bytes after the EOF group, as a copy that went on past the end leaves them, are no part of the drawing.
    convertText(whole + whole.substr(whole.size() * 3 / 4));
    expectLineAndCircleFitted();
}

/// A W2D sheet's PNG image that a damaged copy spoilt fails the image's own checks: the sheet keeps the image's place
/// and size, and the warning says that it is not shown, where the picture came out blank without a word.
TEST_F(SpoiltDrawing, AW2dImageThatCannotBeReadIsToldOf)
{
    constexpr int kSide = 64;
    const PvBinaryData png = testPng(kSide, kSide, [](int x, int y) { return static_cast<std::uint8_t>(x * 4 ^ y); });
    for (const bool isSpoilt : {false, true}) {
        SCOPED_TRACE(isSpoilt);
        const PvBinaryData data = isSpoilt ? spoiltCopy(png, png.size() / 2, 16, zeroByte) : png;
        W2dImage image;
        image.format = static_cast<std::uint8_t>(W2dImageFormat::Png);
        image.columns = kSide;
        image.rows = kSide;
        image.data.assign(data.begin(), data.end());
        image.maxCorner = {kSide * 10, kSide * 10};
        W2dStreamWriter writer;
        writer.image(image);
        const std::vector<std::uint8_t> sheet = writer.bytes();
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        const RecordingObserver heard =
            convertInto(folder, "sheet.w2d", {reinterpret_cast<const char*>(sheet.data()), sheet.size()}, options);
        EXPECT_EQ(heard.log.back(), "Finish.");
        const auto isImageWarning = HasSubstr("A W2D image of 64 x 64 pixels is not shown");
        if (isSpoilt)
            EXPECT_THAT(heard.warnings, testing::Contains(isImageWarning));
        else
            EXPECT_THAT(heard.warnings, testing::Not(testing::Contains(isImageWarning)));
    }
}

/// A W2D sheet whose graphics are all lost, or were never there, fails with why: a cut or damage that took them says
/// so, and a sheet whole but empty, or of a viewport alone, has nothing to draw. A viewport leaves a clipped reference
/// to a block of its own, which stays empty then: it draws nothing, where a sheet cut inside its one image failed as
/// lying too far out to draw. What a sheet drew before its damage converts.
TEST_F(SpoiltDrawing, AW2dSheetWhoseGraphicsAreAllLostFailsWithWhy)
{
    constexpr int kSide = 16;
    W2dImage image;
    image.format = static_cast<std::uint8_t>(W2dImageFormat::Mapped);
    image.columns = image.rows = kSide;
    image.colourMap = {0xFF000000, 0xFFFFFFFF};
    for (int i = 0; i < kSide * kSide; ++i)
        image.data.push_back(static_cast<std::uint8_t>(i % 3 == 0));
    image.maxCorner = {1000, 700};
    enum class Ending { Whole, CutInImage, SizeSpoilt };
    const auto sheet = [&](bool hasViewport, bool hasLine, bool hasImage, Ending ending) {
        W2dStreamWriter writer;
        if (hasViewport)
            writer.raw("(Viewport 'v' (Contour 1 4 0,0 1000,0 1000,700 0,700))");
        if (hasLine)
            writer.polyline({{0, 0}, {1000, 700}});
        const std::size_t before = writer.size();
        if (hasImage)
            writer.image(image);
        const std::size_t middle = (before + writer.size()) / 2;
        std::vector<std::uint8_t> bytes = writer.bytes();
        if (ending == Ending::CutInImage)
            bytes.resize(middle);
        // The size after the image's opening brace claims far more than follows.
        if (ending == Ending::SizeSpoilt)
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(before) + 1, 4, std::uint8_t{0xFF});
        return std::string(bytes.begin(), bytes.end());
    };
    const struct {
        const char* name;
        std::string sheet;
        const char* failure; // none: the sheet converts
    } kCases[] = {
        {"a viewport and an image, cut inside the image", sheet(true, false, true, Ending::CutInImage),
         "The W2D stream is damaged at byte"},
        {"an image alone, cut inside it", sheet(false, false, true, Ending::CutInImage),
         "The W2D stream is damaged at byte"},
        {"a viewport and an image whose size is spoilt", sheet(true, false, true, Ending::SizeSpoilt),
         "The W2D stream is damaged at byte"},
        {"a viewport, a line and an image, cut inside the image", sheet(true, true, true, Ending::CutInImage), nullptr},
        {"a viewport and an image", sheet(true, false, true, Ending::Whole), nullptr},
        {"a viewport alone", sheet(true, false, false, Ending::Whole), "The drawing has nothing to draw"},
        {"nothing", sheet(false, false, false, Ending::Whole), "The drawing has nothing to draw"},
    };
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    for (const auto& [name, bytes, failure] : kCases) {
        SCOPED_TRACE(name);
        const RecordingObserver heard = convertInto(folder, "sheet.w2d", bytes, options);
        if (failure)
            EXPECT_THAT(heard.failures, testing::ElementsAre(HasSubstr(failure)));
        else
            EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
    }
}

/// Blocks B0 to B(count - 1), each a line and a reference to the next; in a cycle the last refers to the first.
std::string nestedBlocks(int count, bool isCycle)
{
    std::string blocks;
    for (int i = 0; i < count; ++i) {
        const int next = (i + 1) % count;
        std::string entities = "0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|0|20|" + std::to_string(i) +
                               "|30|0|11|1|21|" + std::to_string(i) + "|31|0|";
        if (isCycle || next != 0)
            entities += insert("B" + std::to_string(next));
        blocks += block("B" + std::to_string(i), entities);
    }
    return dxfFile(blocks, insert("B0"));
}

/// The most memory that the process has held so far, in bytes.
std::int64_t peakMemory()
{
    constexpr std::int64_t kBytesPerKilobyte = 1024;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * kBytesPerKilobyte;
}

TEST_F(SpoiltDrawing, BlocksThatNestWithoutEndAreCutOnceWithAWarningThatNamesTheBlock)
{
    // Far above what the cut drawing needs (about a second and 100 MB in a debug build), far below a runaway.
    constexpr auto kMostTime = std::chrono::seconds(60);
    constexpr std::int64_t kMostMemory = std::int64_t{1} << 30;
    constexpr int kLongNesting = 10'000;
    const struct {
        const char* name;
        std::string drawing;
        const char* warning;
    } kCases[] = {
        // Deeper than the recursion guard lets a drawing go, before a block comes round again.
        {"a chain", nestedBlocks(kLongNesting, false),
         "Blocks nest too deep to draw: the nesting is cut at block B[0-9]+"},
        {"a long cycle", nestedBlocks(kLongNesting, true),
         "Blocks nest too deep to draw: the nesting is cut at block B[0-9]+"},
        {"a short cycle", nestedBlocks(2, true), "Reference to Block B0 is cyclic"},
        {"a block in itself", nestedBlocks(1, true), "Reference to Block B0 is cyclic"},
    };
    for (const auto& [name, drawing, warning] : kCases) {
        // Each way of drawing counts its levels apart: straight, through the cache, and playing shared blocks.
        for (const auto& [throughCache, sharesBlocks] : {std::pair(false, false), {true, false}, {true, true}}) {
            SCOPED_TRACE(testing::Message() << name << (throughCache ? ", through the cache" : "")
                                            << (sharesBlocks ? ", sharing blocks" : ""));
            ConversionOptions options;
            options.drawsThroughCache = throughCache;
            options.sharesBlocks = sharesBlocks;
            const std::int64_t memoryBefore = peakMemory();
            const auto start = std::chrono::steady_clock::now();
            // What the kernel says where it has no host goes to the standard error stream: nothing more may.
            testing::internal::CaptureStderr();
            const RecordingObserver heard = convertText(drawing, options);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_LT(std::chrono::steady_clock::now() - start, kMostTime);
            EXPECT_LT(peakMemory() - memoryBefore, kMostMemory);
            EXPECT_THAT(heard.warnings, testing::ElementsAre(testing::MatchesRegex(warning)));
            EXPECT_GT(inkOf(picture()).height(), 0);
        }
    }
}

} // namespace
