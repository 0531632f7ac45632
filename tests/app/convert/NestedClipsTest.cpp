// Clipped references nested four deep, each turned, stretched or mirrored: each level's clip keeps what lies inside
// its boundary, or outside it where the clip is inverted, of what the levels below it keep, whether the levels are
// drawings that refer to one another or blocks of one drawing, and through a save for each version.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/saving/PvDbSaveConversion.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// The innermost level draws a filled square this far each way from its origin.
constexpr double kHalfSquare = 10;
/// The outermost drawing holds a square outline this far each way from its origin, around all the levels, so that
/// the picture's fit is known whatever the clips keep.
constexpr double kHalfFrame = 60;
constexpr int kPictureSide = 400;
/// A pixel is checked only where every point within this many pixels of its middle is kept alike: rasterizing may
/// move an edge by a pixel.
constexpr double kEdgeReach = 1.5;

/// The map of the plane by which a reference places what it refers to: x' = a x + b y + tx, y' = c x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine of(const Placement& placement)
    {
        const double turn = placement.rotation * std::numbers::pi / 180;
        const double cosine = std::cos(turn), sine = std::sin(turn);
        return {placement.xScale * cosine,
                -placement.yScale * sine,
                placement.xScale * sine,
                placement.yScale * cosine,
                placement.x,
                placement.y};
    }

    PvGePoint2d operator()(const PvGePoint2d& p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }

    Affine inverse() const
    {
        const double det = a * d - b * c;
        return {d / det, -b / det, -c / det, a / det, (b * ty - d * tx) / det, (c * tx - a * ty) / det};
    }
};

/// A reference to the level below, with its clip in the space of what it refers to: two points are the corners of
/// a rectangle.
struct Level {
    Placement placement;
    std::vector<PvGePoint2d> clip;
    bool isInverted = false;
};

bool isInside(const std::vector<PvGePoint2d>& clip, const PvGePoint2d& p)
{
    if (clip.size() == 2)
        return std::min(clip[0].x, clip[1].x) <= p.x && p.x <= std::max(clip[0].x, clip[1].x) &&
               std::min(clip[0].y, clip[1].y) <= p.y && p.y <= std::max(clip[0].y, clip[1].y);
    bool inside = false;
    for (std::size_t i = 0, j = clip.size() - 1; i < clip.size(); j = i++) {
        const PvGePoint2d& from = clip[j];
        const PvGePoint2d& to = clip[i];
        if ((from.y > p.y) != (to.y > p.y) && p.x < from.x + (p.y - from.y) * (to.x - from.x) / (to.y - from.y))
            inside = !inside;
    }
    return inside;
}

/// Whether the point of the outermost drawing shows the square, `levels` listed from the innermost reference out.
bool isKept(const std::vector<Level>& levels, PvGePoint2d p)
{
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        p = Affine::of(level->placement).inverse()(p);
        if (isInside(level->clip, p) == level->isInverted)
            return false;
    }
    return std::abs(p.x) <= kHalfSquare && std::abs(p.y) <= kHalfSquare;
}

std::string square(double half)
{
    return groups(0, "SOLID", 8, 0, 100, "AcDbEntity", 100, "AcDbTrace", 10, -half, 20, -half, 30, 0, 11, half, 21,
                  -half, 31, 0, 12, -half, 22, half, 32, 0, 13, half, 23, half, 33, 0);
}

std::string outline(double half)
{
    const std::array<PvGePoint2d, 4> corners = {{{-half, -half}, {half, -half}, {half, half}, {-half, half}}};
    std::string lines;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const PvGePoint2d& to = corners[(i + 1) % corners.size()];
        lines += groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, corners[i].x, 20, corners[i].y, 30, 0,
                        11, to.x, 21, to.y, 31, 0);
    }
    return lines;
}

/// A drawing's groups: the clips' class, its blocks, its entities and the objects of its clips.
std::string drawingFile(const std::string& blocks, const std::string& entities, const std::string& objects)
{
    return groups(0, "SECTION", 2, "HEADER", 9, "$ACADVER", 1, "AC1015", 9, "$HANDSEED", 5, "FFFF", 0, "ENDSEC", 0,
                  "SECTION", 2, "CLASSES", 0, "CLASS", 1, "SPATIAL_FILTER", 2, "AcDbSpatialFilter", 3,
                  "ObjectDBX Classes", 90, 0, 91, 1, 280, 0, 281, 0, 0, "ENDSEC", 0, "SECTION", 2, "BLOCKS") +
           blocks + groups(0, "ENDSEC", 0, "SECTION", 2, "ENTITIES") + entities +
           groups(0, "ENDSEC", 0, "SECTION", 2, "OBJECTS", 0, "DICTIONARY", 5, "F000", 330, 0, 100, "AcDbDictionary") +
           objects + groups(0, "ENDSEC", 0, "EOF");
}

/// The three by four rows of the map of the plane, as a clip's groups 40 give a matrix.
std::string matrixGroups(const Affine& map)
{
    return groups(40, map.a, 40, map.b, 40, 0, 40, map.tx, 40, map.c, 40, map.d, 40, 0, 40, map.ty, 40, 0, 40, 0, 40, 1,
                  40, 0);
}

/// The clipped reference of the level to `name`, its handles numbered from `first`, and the objects of its clip.
/// Where `isInParentSpace`, the clip is given in the space of the drawing that holds the reference, with the inverse
/// of the reference's map to take it into the space of what it refers to, as a clip made where the reference stands
/// is kept.
std::pair<std::string, std::string> clippedReference(const std::string& name, const Level& level, int first,
                                                     bool isInParentSpace)
{
    const auto handle = [first](int offset) {
        std::ostringstream hex;
        hex << std::hex << std::uppercase << first + offset;
        return hex.str();
    };
    const std::string insertHandle = handle(0), dictionary = handle(1), filters = handle(2), filter = handle(3),
                      filterDictionary = handle(4), record = handle(5);
    std::string reference = insert(name, level.placement);
    reference.replace(0, std::string("0|INSERT|").size(),
                      groups(0, "INSERT", 5, insertHandle, 102, "{ACAD_XDICTIONARY", 360, dictionary, 102, "}"));
    const Affine map = Affine::of(level.placement);
    std::vector<PvGePoint2d> points = level.clip;
    Affine inverseBlock;
    if (isInParentSpace) {
        if (points.size() == 2)
            points = {points[0], {points[1].x, points[0].y}, points[1], {points[0].x, points[1].y}};
        for (PvGePoint2d& point : points)
            point = map(point);
        inverseBlock = map.inverse();
    }
    std::string boundary;
    for (const PvGePoint2d& point : points)
        boundary += groups(10, point.x, 20, point.y);
    // A file keeps an inverted clip as a record beside an ordinary one.
    const std::string invertedMark =
        level.isInverted ? groups(102, "{ACAD_XDICTIONARY", 360, filterDictionary, 102, "}") : "";
    const std::string invertedRecord =
        level.isInverted ? groups(0, "DICTIONARY", 5, filterDictionary, 330, filter, 100, "AcDbDictionary", 3,
                                  "ACAD_XREC_ROUNDTRIP", 360, record, 0, "XRECORD", 5, record, 330, filterDictionary,
                                  100, "AcDbXrecord", 102, "ACAD_INVERTEDCLIP_ROUNDTRIP") +
                               boundary
                         : "";
    const std::string objects = groups(0, "DICTIONARY", 5, dictionary, 330, insertHandle, 100, "AcDbDictionary", 3,
                                       "ACAD_FILTER", 360, filters, 0, "DICTIONARY", 5, filters, 330, dictionary, 100,
                                       "AcDbDictionary", 3, "SPATIAL", 360, filter, 0, "SPATIAL_FILTER", 5, filter) +
                                invertedMark +
                                groups(330, filters, 100, "AcDbFilter", 100, "AcDbSpatialFilter", 70, points.size()) +
                                boundary + groups(210, 0, 220, 0, 230, 1, 11, 0, 21, 0, 31, 0, 71, 1, 72, 0, 73, 0) +
                                matrixGroups(inverseBlock) + matrixGroups(Affine{}) + invertedRecord;
    return {reference, objects};
}

std::string asText(std::string bars)
{
    std::replace(bars.begin(), bars.end(), '|', '\n');
    return bars;
}

/// One drawing in which block L(k + 1) holds the clipped reference of level k to block L(k), L0 the square, and
/// model space the outermost reference with the frame.
std::string nestedBlocksFile(const std::vector<Level>& levels, bool isInParentSpace)
{
    std::string blocks = block("L0", square(kHalfSquare));
    std::string entities, objects;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const auto [reference, clip] =
            clippedReference("L" + std::to_string(k), levels[k], 0xA00 + 0x10 * static_cast<int>(k), isInParentSpace);
        objects += clip;
        if (k + 1 < levels.size())
            blocks += block("L" + std::to_string(k + 1), reference);
        else
            entities = reference + outline(kHalfFrame);
    }
    return asText(drawingFile(blocks, entities, objects));
}

/// The files of the levels as drawings that refer to one another: "F0.dxf" draws the square, F(k + 1) the clipped
/// reference of level k to F(k), and "main.dxf" the outermost one with the frame. Answers the main drawing.
std::filesystem::path writeNestedDrawings(const TemporaryFolder& folder, const std::vector<Level>& levels,
                                          bool isInParentSpace)
{
    folder.write("F0.dxf", asText(drawingFile("", square(kHalfSquare), "")));
    std::filesystem::path main;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const std::string name = "X" + std::to_string(k);
        const std::string referred = groups(0, "BLOCK", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockBegin", 2, name, 70, 4,
                                            10, 0, 20, 0, 30, 0, 3, name, 1, "F" + std::to_string(k) + ".dxf") +
                                     groups(0, "ENDBLK", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockEnd");
        const auto [reference, clip] = clippedReference(name, levels[k], 0xA00, isInParentSpace);
        const bool isOutermost = k + 1 == levels.size();
        main = folder.write(
            isOutermost ? "main.dxf" : "F" + std::to_string(k + 1) + ".dxf",
            asText(drawingFile(referred, isOutermost ? reference + outline(kHalfFrame) : reference, clip)));
    }
    return main;
}

/// What the picture shows against what the levels keep.
struct Tally {
    int checked = 0;
    int kept = 0;
    int wrong = 0;
};

/// Checks each pixel inside the frame whose neighbourhood the levels keep or drop alike.
Tally tallyOf(const LoadedPicture& picture, const std::vector<Level>& levels)
{
    constexpr std::uint32_t kWhiteRgb = 0xFFFFFF;
    const Ink frame = inkOf(picture);
    const double unitsPerPixelX = 2 * kHalfFrame / frame.width();
    const double unitsPerPixelY = 2 * kHalfFrame / frame.height();
    constexpr int kInset = 3;
    Tally tally;
    for (int y = frame.top + kInset; y <= frame.bottom - kInset; ++y) {
        for (int x = frame.left + kInset; x <= frame.right - kInset; ++x) {
            const PvGePoint2d middle(-kHalfFrame + (x - frame.left + 0.5) * unitsPerPixelX,
                                     kHalfFrame - (y - frame.top + 0.5) * unitsPerPixelY);
            const bool isKeptHere = isKept(levels, middle);
            bool isAlike = true;
            for (const double dx : {-kEdgeReach, 0.0, kEdgeReach})
                for (const double dy : {-kEdgeReach, 0.0, kEdgeReach})
                    isAlike &=
                        isKept(levels, {middle.x + dx * unitsPerPixelX, middle.y + dy * unitsPerPixelY}) == isKeptHere;
            if (!isAlike)
                continue;
            ++tally.checked;
            tally.kept += isKeptHere;
            tally.wrong += (picture.pixel(x, y) != kWhiteRgb) != isKeptHere;
        }
    }
    return tally;
}

const std::vector<PvGePoint2d> kEll = {{-6, -6}, {6, -6}, {6, -2}, {-2, -2}, {-2, 6}, {-6, 6}};
const std::vector<PvGePoint2d> kStar = {{0, 5},  {1.2, 1.2},   {5, 0},  {1.2, -1.2},
                                        {0, -5}, {-1.2, -1.2}, {-5, 0}, {-1.2, 1.2}};

/// From the innermost reference out, each turned, stretched or mirrored and at a place of its own.
const struct {
    const char* name;
    std::vector<Level> levels;
} kNestings[] = {
    {"holes",
     {{{.x = 0, .y = 0}, {{2, 2}, {6, 6}}, true},
      {{.x = 3, .xScale = -1.5, .yScale = 1.5, .rotation = 40}, {{-8, -8}, {-4, -2}}, true},
      {{.x = -2, .y = 1, .yScale = -1, .rotation = -70}, {{0, -4}, {6, -1}}, true},
      {{.x = 1, .y = 2, .xScale = -1.2, .yScale = 1.2, .rotation = 15}, {{-3, 2}, {0, 9}}, true}}},
    {"windows",
     {{{.x = 0, .y = 0}, {{-9, -9}, {6, 6}}, false},
      {{.x = 3, .xScale = -1.5, .yScale = 1.5, .rotation = 40}, {{-15, -15}, {10, 5}}, false},
      {{.x = -2, .y = 1, .yScale = -1, .rotation = -70}, {{-12, -12}, {9, 9}}, false},
      {{.x = 1, .y = 2, .xScale = -1.2, .yScale = 1.2, .rotation = 15}, {{-20, -20}, {12, 15}}, false}}},
    {"concave holes and windows",
     {{{.x = 0, .y = 0}, kEll, true},
      {{.x = 3, .xScale = -1.5, .yScale = 1.5, .rotation = 40}, kStar, true},
      {{.x = -2, .y = 1, .yScale = -1, .rotation = -70}, {{-18, -18}, {18, -18}, {0, 18}}, false},
      {{.x = 1, .y = 2, .xScale = -1.2, .yScale = 1.2, .rotation = 15}, {{2, -9}, {6, -9}, {6, -1}, {4, -5}}, true}}},
};

/// The picture of a nesting kept as it should be: of the pixels checked, thousands show the square and thousands not.
void expectKeptAsTheLevelsKeep(const LoadedPicture& picture, const std::vector<Level>& levels)
{
    const Tally tally = tallyOf(picture, levels);
    EXPECT_EQ(tally.wrong, 0) << "of " << tally.checked;
    EXPECT_GT(tally.kept, kPictureSide * 5);
    EXPECT_GT(tally.checked - tally.kept, kPictureSide * 5);
}

} // namespace

/// Drawings that refer to one another four deep, each reference clipped, show what every level keeps, on every
/// device, with clips given in the space of what the reference refers to or of the drawing that holds it.
TEST(NestedClips, ReferencedDrawingsFourDeepKeepWhatEachClipKeeps)
{
    constexpr const char* kDevices[] = {"WinOpenGL.pvd", "WinGDI.pvd", "WinBitmap.pvd"};
    for (const auto& [name, levels] : kNestings) {
        for (const bool isInParentSpace : {false, true}) {
            const TemporaryFolder folder;
            const std::filesystem::path main = writeNestedDrawings(folder, levels, isInParentSpace);
            for (const char* device : kDevices) {
                SCOPED_TRACE(testing::Message()
                             << name << (isInParentSpace ? ", clipped where placed" : "") << ", " << device);
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                options.deviceModule = PvString::fromUtf8(device);
                options.outputFolder = folder.path() / "out";
                std::filesystem::create_directories(options.outputFolder);
                const RecordingObserver heard = convert({main}, options);
                ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                EXPECT_TRUE(heard.warnings.empty()) << testing::PrintToString(heard.warnings);
                expectKeptAsTheLevelsKeep(LoadedPicture(options.outputFolder / "main-Model.bmp"), levels);
            }
        }
    }
}

/// Blocks of one drawing nested so keep the same, and a save's conversion for each version, which writes an inverted
/// clip as the ordinary clip of the region between a box and its boundary beside a record of it, leaves the picture
/// as it was, and so does the load that brings the inverted clips back from the records, and the references' records
/// in a DXF file of the version.
TEST(NestedClips, BlocksFourDeepKeepWhatEachClipKeepsThroughASaveForEachVersion)
{
    for (const auto& [name, levels] : kNestings) {
        for (const bool isInParentSpace : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (isInParentSpace ? ", clipped where placed" : ""));
            const TemporaryFolder folder;
            const std::string text = nestedBlocksFile(levels, isInParentSpace);
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            const RecordingObserver heard = convertInto(folder, "drawing.dxf", text, options);
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            expectKeptAsTheLevelsKeep(LoadedPicture(folder.path() / "out" / "drawing-Model.bmp"), levels);

            ApplicationHost host;
            const std::filesystem::path file = folder.path() / "drawing.dxf";
            const PictureInk read = modelPicture(*readDrawing(host, file), kPictureSide);
            for (const DwgVersion version : kDwgObjectVersions) {
                SCOPED_TRACE(testing::Message() << "DWG " << static_cast<int>(version));
                const PvDbDatabasePtr drawing = readDrawing(host, file);
                pvDbConvertForSave(*drawing, version, false);
                EXPECT_TRUE(modelPicture(*drawing, kPictureSide).pixels == read.pixels);
                finishLoadOfWhatWasSaved(*drawing, false);
                EXPECT_TRUE(modelPicture(*drawing, kPictureSide).pixels == read.pixels);
                // Each reference, clipped through its extension dictionary, as its record in a DXF file of the version.
                refileThroughDxf(*drawing, version);
                EXPECT_TRUE(modelPicture(*drawing, kPictureSide).pixels == read.pixels);
            }
        }
    }
}
