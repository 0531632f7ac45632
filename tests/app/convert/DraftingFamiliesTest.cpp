// Texts along arcs, reactive texts and polygons of loops, written by the test as DXF, each family alone in its drawing
// and again in a block placed mirrored and turned: each draws, and its DWG records of every version draw it as the
// DXF file does, as do its DXF records of every version.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
/// A drawing of a few entities keeps nearly all of its ink where a refiled one has it; text may move by a pixel.
constexpr double kAlike = 0.99;

/// The alignments and directions along an arc, as their DXF groups give them.
enum ArcAlignment { kFit = 1, kLeft = 2, kRight = 3, kCentre = 4 };
enum ArcDirection { kClockwise = 1, kCounterClockwise = 2 };
enum ArcSide { kOutside = 1, kInside = 2 };

struct ArcText {
    double x;
    double radius;
    ArcAlignment alignment;
    ArcDirection direction;
    ArcSide side;
    bool reversed;
    double spacing;
};

/// The text "ARC TEXT" of size 1 along the upper half of a circle about (x, 0), and the arc beside it.
std::string arcText(const ArcText& text)
{
    return groups(0, "ARC", 8, 0, 100, "AcDbEntity", 100, "AcDbCircle", 10, text.x, 20, 0, 30, 0, 40, text.radius, 100,
                  "AcDbArc", 50, 20, 51, 160) +
           groups(0, "ARCALIGNEDTEXT", 8, 0, 100, "AcDbEntity", 100, "AcDbArcAlignedText", 1, "ARC TEXT", 2, "", 3, "",
                  7, "STANDARD", 10, text.x, 20, 0, 30, 0, 40, text.radius, 41, 1, 42, 1, 43, text.spacing, 44, 0.5, 45,
                  0.25, 46, 0.5, 50, 20, 51, 160, 70, text.reversed ? 1 : 0, 71, text.direction, 72, text.alignment, 73,
                  text.side, 74, 0, 75, 0, 76, 1, 77, 0, 78, 0, 79, 0, 90, 256, 210, 0, 220, 0, 230, 1, 280, 0);
}

/// A reactive text of a DIESEL expression at (x, y), its codes interpreted where `interpreted`.
std::string reactiveText(double x, double y, const std::string& expression, bool interpreted)
{
    constexpr int kExpression = 1;
    constexpr int kInterpreted = 2;
    return groups(0, "RTEXT", 8, 0, 100, "AcDbEntity", 100, "RText", 10, x, 20, y, 30, 0, 50, 15, 40, 1.5, 7,
                  "STANDARD", 70, kExpression | (interpreted ? kInterpreted : 0), 1, expression);
}

using Loop = std::vector<std::pair<double, double>>;

/// A polygon of these loops, filled solid or with a pattern of lines at 45 degrees, its outline red.
std::string polygon(const std::vector<Loop>& loops, bool solid)
{
    std::string text =
        groups(0, "MPOLYGON", 8, 0, 62, 1, 100, "AcDbEntity", 100, "AcDbMPolygon", 70, 1, 10, 0, 20, 0, 30, 0, 210, 0,
               220, 0, 230, 1, 2, solid ? "SOLID" : "ANSI31", 71, solid ? 1 : 0, 91, loops.size());
    for (const Loop& loop : loops) {
        text += groups(92, 2, 73, 0, 72, 0, 93, loop.size());
        for (const auto& [x, y] : loop)
            text += groups(10, x, 20, y);
    }
    text += groups(76, 1);
    if (!solid)
        text += groups(52, 0, 41, 1, 77, 0, 78, 1, 53, 45, 43, 0, 44, 0, 45, -0.7071067811865476, 46,
                       0.7071067811865476, 79, 0);
    return text + groups(63, 3, 11, 0, 21, 0, 99, 0);
}

Loop square(double x, double y, double side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

std::string arcTexts()
{
    std::string texts;
    double x = 0;
    for (const ArcAlignment alignment : {kFit, kLeft, kRight, kCentre}) {
        for (const ArcDirection direction : {kClockwise, kCounterClockwise}) {
            texts += arcText({x, 10, alignment, direction, kOutside, false, 0.25});
            texts += arcText({x, 8, alignment, direction, kInside, true, 0});
            x += 25;
        }
    }
    return texts + arcText({x, 0.5, kRight, kClockwise, kOutside, false, 0}) +
           arcText({x + 25, 3, kLeft, kClockwise, kOutside, false, 0.5});
}

std::string reactiveTexts()
{
    return reactiveText(0, 0, "$(+,1,2) and $(upper,abc)", false) +
           reactiveText(0, -5, "{\\C1;red} $(getvar,textsize)\\Pnext line", true);
}

std::string polygons()
{
    return polygon({square(0, 0, 40), square(10, 10, 20), square(15, 15, 10)}, true) +
           polygon({square(50, 0, 30), square(65, 15, 30)}, false) +
           polygon({{{100, 0}, {140, 40}, {140, 0}, {100, 40}}}, true);
}

/// The family as it stands, and in a block placed mirrored and turned.
std::vector<std::pair<std::string, std::string>> drawingsOf(const std::string& family, const std::string& entities)
{
    const std::string placed = insert("F", Placement{.xScale = -1, .rotation = 30}) +
                               insert("F", Placement{.x = 300, .xScale = 0.5, .yScale = 0.5, .rotation = 200});
    return {{family, dxfFile("", entities)},
            {family + " in mirrored and turned blocks", dxfFile(block("F", entities), placed)}};
}

} // namespace

TEST(DraftingFamilies, EachDrawsAndDrawsTheSameFromTheRecordsOfEveryVersion)
{
    std::vector<std::pair<std::string, std::string>> drawings;
    for (const auto& [family, entities] :
         {std::pair{"texts along arcs", arcTexts()}, std::pair{"reactive texts", reactiveTexts()},
          std::pair{"polygons of loops", polygons()}}) {
        for (auto& drawing : drawingsOf(family, entities))
            drawings.push_back(std::move(drawing));
    }
    const TemporaryFolder folder;
    for (const auto& [name, text] : drawings) {
        SCOPED_TRACE(name);
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        const RecordingObserver heard = convertInto(folder, "drawing.dxf", text, options);
        ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        EXPECT_THAT(heard.warnings, testing::Not(testing::Contains(testing::HasSubstr("could not be drawn"))));
        const Ink ink = inkOf(LoadedPicture(folder.path() / "out" / "drawing-Model.bmp"));
        EXPECT_GT(ink.width(), kPictureSide / 2);
    }
    // A batch runs in a kernel of its own; the records are refiled in this one.
    ApplicationHost host;
    for (const auto& [name, text] : drawings) {
        const std::filesystem::path file = folder.write("twin.dxf", text);
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, kAlike, name);
        for (const DwgVersion version : kDxfRecordVersions) {
            SCOPED_TRACE(testing::Message() << name << " through DXF records of version " << static_cast<int>(version));
            const auto drawing = readDrawing(host, file);
            refileThroughDxf(*drawing, version);
            EXPECT_GE(modelPicture(*drawing, kPictureSide).likeness(fromDxf), kAlike);
        }
    }
}
