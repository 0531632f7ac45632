// Texts and multiline texts of every alignment, backward, upside down, slanted, narrowed and facing down, in references
// that mirror them in x, in y and in both, turn them all the way round, stretch them unevenly, turn their normal over
// and nest three deep with mirrors by turns: each draws as the same text placed straight in the model where the
// reference shows it, with its flags, turn and width set by hand, on every device, through the cache and shared blocks,
// and through the DWG and DXF records of every version.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
/// Glyphs drawn through a reference's matrix and placed by hand may round apart by a pixel here and there.
constexpr int kFewPixels = 40;
constexpr double kDegree = std::numbers::pi / 180;
constexpr double kTolerance = 1e-9;

/// The generation flags of a text, group 71.
enum TextFlag { kBackward = 2, kUpsideDown = 4 };

struct Vector {
    double x = 0, y = 0;
};

/// A map of the plane: a linear part by columns and a shift.
struct Map {
    Vector xAxis{1, 0}, yAxis{0, 1}, shift;

    Vector apply(const Vector& v) const { return {xAxis.x * v.x + yAxis.x * v.y, xAxis.y * v.x + yAxis.y * v.y}; }
    Vector place(const Vector& p) const
    {
        const Vector v = apply(p);
        return {v.x + shift.x, v.y + shift.y};
    }
    Map after(const Map& inner) const { return {apply(inner.xAxis), apply(inner.yAxis), place(inner.shift)}; }
    double det() const { return xAxis.x * yAxis.y - xAxis.y * yAxis.x; }
};

double length(const Vector& v)
{
    return std::hypot(v.x, v.y);
}

/// How a reference places its block, as seen from above: its point, scales, turn in degrees, and whether its normal
/// points down, which turns its plane over about the world's y axis.
struct Placing {
    double x = 0, y = 0, xScale = 1, yScale = 1, zScale = 1, degrees = 0;
    bool isFacingDown = false;

    Map map() const
    {
        const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
        Map placed{{c * xScale, s * xScale}, {-s * yScale, c * yScale}, {x, y}};
        if (isFacingDown) {
            placed.xAxis.x = -placed.xAxis.x;
            placed.yAxis.x = -placed.yAxis.x;
            placed.shift.x = -placed.shift.x;
        }
        return placed;
    }

    std::string record(const std::string& block) const
    {
        return groups(0, "INSERT", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockReference", 2, block, 10, x, 20, y, 30, 0,
                      41, xScale, 42, yScale, 43, zScale, 50, degrees, 210, 0, 220, 0, 230, isFacingDown ? -1 : 1);
    }
};

struct Text {
    Vector at;
    int horizontal = 0, vertical = 0, flags = 0;
    double degrees = 0, height = 1.6, widthFactor = 1, obliqueDegrees = 0;
    /// The far point of an aligned or fitted text.
    Vector to;
    /// Whether its normal points down, which turns its plane over about the world's y axis; its points lie in that
    /// plane.
    bool facesDown = false;
};

constexpr int kAligned = 3, kFitted = 5;

std::string textRecord(const Text& t)
{
    std::string record =
        groups(0, "TEXT", 8, 0, 100, "AcDbEntity", 100, "AcDbText", 10, t.at.x, 20, t.at.y, 30, 0, 40, t.height, 1,
               "Fg7R", 50, t.degrees, 41, t.widthFactor, 51, t.obliqueDegrees, 71, t.flags, 72, t.horizontal);
    const bool twoPoints = t.horizontal == kAligned || t.horizontal == kFitted;
    const Vector second = twoPoints ? t.to : t.at;
    if (t.horizontal != 0 || t.vertical != 0)
        record += groups(11, second.x, 21, second.y, 31, 0);
    return record + groups(210, 0, 220, 0, 230, t.facesDown ? -1 : 1, 100, "AcDbText", 73, t.vertical);
}

/// The text that draws, straight in the model, what the map shows of `t`; false where no text can, since the map
/// slants the text's axes. A mirroring map turns the text backward, which mirrors it along its own direction.
bool placeByHand(const Map& map, const Text& t, Text& placed)
{
    const double turn = t.degrees * kDegree;
    const Vector along = map.apply({std::cos(turn), std::sin(turn)});
    const Vector up = map.apply({-std::sin(turn), std::cos(turn)});
    const double alongLength = length(along), upLength = length(up);
    if (std::abs(along.x * up.x + along.y * up.y) > kTolerance * alongLength * upLength)
        return false;
    const bool mirrors = map.det() < 0;
    if (t.horizontal == kAligned && std::abs(alongLength - upLength) > kTolerance * alongLength)
        return false;
    placed = t;
    placed.facesDown = false;
    placed.at = map.place(t.at);
    placed.to = map.place(t.to);
    placed.height = t.height * upLength;
    placed.widthFactor = t.widthFactor * alongLength / upLength;
    placed.obliqueDegrees = std::atan(std::tan(t.obliqueDegrees * kDegree) * alongLength / upLength) / kDegree;
    const double sign = mirrors ? -1 : 1;
    placed.degrees = std::atan2(sign * along.y, sign * along.x) / kDegree;
    if (mirrors)
        placed.flags ^= kBackward;
    return true;
}

/// The drawing directions of a multiline text, group 72.
enum Flow { kLeftToRight = 1, kTopToBottom = 3 };

struct MText {
    Vector at;
    int attachment = 1;
    double degrees = 0, height = 1.2, width = 6;
    int flow = kLeftToRight;
    /// The width of each column, and the gutter after it, of a text that flows into as many columns as its defined
    /// height needs; none where 0.
    double columnWidth = 0;
};

/// Four lines that flow into two columns of a text of that height.
double columnHeight(const MText& t)
{
    return 2.2 * t.height;
}

std::string mtextRecord(const MText& t, const Vector& direction, bool isFacingDown)
{
    const bool inColumns = t.columnWidth > 0;
    std::string record = groups(0, "MTEXT", 8, 0, 100, "AcDbEntity", 100, "AcDbMText", 10, t.at.x, 20, t.at.y, 30, 0,
                                40, t.height, 41, inColumns ? t.columnWidth : t.width, 71, t.attachment, 72, t.flow, 1,
                                inColumns ? "Ab\\PqD\\PeF\\PgH" : "Ab\\PqD", 11, direction.x, 21, direction.y, 31, 0,
                                210, 0, 220, 0, 230, isFacingDown ? -1 : 1);
    if (inColumns)
        record += groups(1001, "ACAD", 1000, "ACAD_MTEXT_COLUMN_INFO_BEGIN", 1070, 75, 1070, 2, 1070, 79, 1070, 0, 1070,
                         76, 1070, 2, 1070, 78, 1070, 0, 1070, 48, 1040, t.columnWidth, 1070, 49, 1040,
                         t.columnWidth / 4, 1000, "ACAD_MTEXT_COLUMN_INFO_END", 1000, "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN",
                         1070, 46, 1040, columnHeight(t), 1000, "ACAD_MTEXT_DEFINED_HEIGHT_END");
    return record;
}

std::string mtextRecord(const MText& t)
{
    return mtextRecord(t, {std::cos(t.degrees * kDegree), std::sin(t.degrees * kDegree)}, false);
}

/// The multiline text that draws what the map shows of `t`, where the map keeps its shape: a mirroring map turns its
/// normal over.
bool placeByHand(const Map& map, const MText& t, std::string& record)
{
    const double scale = length(map.xAxis);
    if (std::abs(length(map.yAxis) - scale) > kTolerance * scale ||
        std::abs(map.xAxis.x * map.yAxis.x + map.xAxis.y * map.yAxis.y) > kTolerance * scale * scale)
        return false;
    MText placed = t;
    placed.at = map.place(t.at);
    placed.height *= scale;
    placed.width *= scale;
    placed.columnWidth *= scale;
    record =
        mtextRecord(placed, map.apply({std::cos(t.degrees * kDegree), std::sin(t.degrees * kDegree)}), map.det() < 0);
    return true;
}

/// Texts of every alignment, each with other flags, turns, widths and slants, on a grid.
std::vector<Text> everyText()
{
    std::vector<Text> texts;
    const int flags[] = {0, kBackward, kUpsideDown, kBackward | kUpsideDown};
    const double turns[] = {0, 20, 90, 0, 200};
    int n = 0;
    const auto add = [&](int horizontal, int vertical) {
        Text t;
        t.at = {-20.0 + 8 * (n % 6), -18.0 + 6 * (n / 6)};
        t.horizontal = horizontal;
        t.vertical = vertical;
        t.flags = flags[n % 4];
        t.degrees = turns[n % 5];
        t.widthFactor = n % 3 == 1 ? 0.7 : 1;
        t.obliqueDegrees = n % 4 == 3 ? 15 : 0;
        t.facesDown = n % 7 == 2;
        t.to = {t.at.x + 6 * std::cos(t.degrees * kDegree), t.at.y + 6 * std::sin(t.degrees * kDegree)};
        texts.push_back(t);
        ++n;
    };
    for (int vertical = 0; vertical <= 3; ++vertical) {
        for (int horizontal = 0; horizontal <= 2; ++horizontal)
            add(horizontal, vertical);
    }
    for (int horizontal : {4, kAligned, kFitted}) {
        add(horizontal, 0);
        add(horizontal, 0);
    }
    return texts;
}

std::vector<MText> everyMText()
{
    std::vector<MText> texts;
    for (int attachment = 1; attachment <= 9; ++attachment)
        texts.push_back(
            {{-20.0 + 12 * ((attachment - 1) % 3), 20.0 + 6 * ((attachment - 1) / 3)}, attachment, attachment * 40.0});
    texts.push_back({.at = {-20, 38}, .attachment = 5, .degrees = 30, .flow = kTopToBottom});
    texts.push_back({.at = {-8, 38}, .attachment = 7, .degrees = 0, .columnWidth = 4});
    texts.push_back({.at = {6, 38}, .attachment = 3, .degrees = 250, .columnWidth = 3});
    return texts;
}

/// A square frame round all that the map shows of the block of texts, which fits both drawings alike.
std::string frame(const Map& map)
{
    constexpr double kBlockReach = 48;
    double reach = 0;
    for (const Vector corner : {Vector{-kBlockReach, -kBlockReach}, Vector{kBlockReach, -kBlockReach},
                                Vector{kBlockReach, kBlockReach}, Vector{-kBlockReach, kBlockReach}}) {
        const Vector placed = map.place(corner);
        reach = std::max({reach, std::abs(placed.x), std::abs(placed.y)});
    }
    const double kReach = reach;
    std::string lines;
    const double corners[][2] = {{-kReach, -kReach}, {kReach, -kReach}, {kReach, kReach}, {-kReach, kReach}};
    for (int i = 0; i < 4; ++i)
        lines += groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, corners[i][0], 20, corners[i][1], 30,
                        0, 11, corners[(i + 1) % 4][0], 21, corners[(i + 1) % 4][1], 31, 0);
    return lines;
}

/// A chain of references: the last places the block of texts, and each other the block of the next.
struct Case {
    const char* name;
    std::vector<Placing> chain;
};

std::vector<Case> everyCase()
{
    std::vector<Case> cases = {
        {"mirrored in x", {{2, 1, -1, 1}}},
        {"mirrored in y", {{2, 1, 1, -1}}},
        {"mirrored in both", {{2, 1, -1, -1}}},
        {"stretched along x", {{0, 0, 2, 1}}},
        {"stretched along y and mirrored", {{0, 0, 1, -2}}},
        {"mirrored in z", {{0, 0, 1, 1, -1}}},
        {"mirrored on every axis", {{0, 0, -1, -1, -1, 15}}},
        {"facing down", {{3, -2, 1, 1, 1, 30, true}}},
        {"facing down and mirrored in x", {{3, -2, -1.5, 1.5, 1, 100, true}}},
        {"nested three deep, mirrored by turns",
         {{1, 2, -1, 1, 1, 40}, {-2, 1, 1.5, -1.5, 1, 75, true}, {3, -1, -0.5, 0.5, -1, 130}}},
    };
    for (int degrees = 0; degrees < 360; degrees += 45)
        cases.push_back({"mirrored in x and turned", {{1, -1, -1.25, 1.25, 1, double(degrees)}}});
    return cases;
}

struct Drawing {
    std::string referenced, byHand;
    int texts = 0;
};

Drawing drawingsOf(const Case& c)
{
    Map map;
    std::string blocks;
    for (std::size_t i = 0; i < c.chain.size(); ++i)
        map = map.after(c.chain[i].map());
    Drawing drawn;
    std::string texts, placed;
    for (const Text& t : everyText()) {
        // A text that faces down lies in its plane as in one that a reference turns over.
        constexpr Map kTurnedOver{{-1, 0}, {0, 1}};
        Text byHand;
        if (!placeByHand(t.facesDown ? map.after(kTurnedOver) : map, t, byHand))
            continue;
        texts += textRecord(t);
        placed += textRecord(byHand);
        ++drawn.texts;
    }
    for (const MText& t : everyMText()) {
        std::string byHand;
        if (!placeByHand(map, t, byHand))
            continue;
        texts += mtextRecord(t);
        placed += byHand;
        ++drawn.texts;
    }
    blocks = block("B0", texts);
    for (std::size_t i = c.chain.size() - 1; i > 0; --i)
        blocks += block("B" + std::to_string(c.chain.size() - i),
                        c.chain[i].record("B" + std::to_string(c.chain.size() - 1 - i)));
    const std::string top = c.chain.front().record("B" + std::to_string(c.chain.size() - 1));
    drawn.referenced = dxfFile(blocks, frame(map) + top);
    drawn.byHand = dxfFile("", frame(map) + placed);
    return drawn;
}

struct Way {
    const char* name;
    PvStringView device;
    bool throughCache = false, sharesBlocks = false;
};

const Way kWays[] = {
    {"software", u"WinBitmap.pvd"},
    {"OpenGL", u"WinOpenGL.pvd"},
    {"GDI", u"WinGDI.pvd"},
    {"OpenGL through the cache", u"WinOpenGL.pvd", true},
    {"GDI with shared blocks", u"WinGDI.pvd", false, true},
    {"software through the cache with shared blocks", u"WinBitmap.pvd", true, true},
};

PictureInk pictureOf(PvDbDatabase& drawing, const Way& way)
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.deviceModule = PvString(way.device);
    options.drawsThroughCache = way.throughCache;
    options.sharesBlocks = way.sharesBlocks;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    return PictureInk::of(*renderCurrentLayout(drawing, options));
}

int differingPixels(const PictureInk& one, const PictureInk& other)
{
    int differing = 0;
    for (std::size_t i = 0; i < one.pixels.size(); ++i)
        differing += one.pixels[i] != other.pixels[i] ? 1 : 0;
    return differing;
}

} // namespace

/// Each text of every alignment and flag, and each multiline text of every attachment, that a chain of references
/// shows without slanting its axes: a mirror draws it backward, upside down where it was not, or both.
TEST(MirroredTextFamilies, ATextInAReferenceDrawsAsTheTextPlacedByHandWhereItShows)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const Case& c : everyCase()) {
        const Drawing drawing = drawingsOf(c);
        SCOPED_TRACE(testing::Message() << c.name << " " << c.chain.front().degrees);
        ASSERT_GT(drawing.texts, 0);
        const PvDbDatabasePtr referenced = readDrawing(host, folder.write("referenced.dxf", drawing.referenced));
        const PvDbDatabasePtr byHand = readDrawing(host, folder.write("by-hand.dxf", drawing.byHand));
        for (const Way& way : kWays) {
            SCOPED_TRACE(way.name);
            const PictureInk shown = pictureOf(*referenced, way);
            const PictureInk placed = pictureOf(*byHand, way);
            ASSERT_EQ(shown.width, placed.width);
            ASSERT_EQ(shown.height, placed.height);
            EXPECT_LE(differingPixels(shown, placed), kFewPixels);
        }
        const PictureInk placed = pictureOf(*byHand, kWays[0]);
        {
            // The drawing's choice to mirror texts or not bears on what a mirror does to them, not on their draw.
            SCOPED_TRACE("texts mirrored or not");
            const bool mirrorsTexts = referenced->header().getMIRRTEXT();
            referenced->header().setMIRRTEXT(!mirrorsTexts);
            EXPECT_LE(differingPixels(pictureOf(*referenced, kWays[0]), placed), kFewPixels);
            referenced->header().setMIRRTEXT(mirrorsTexts);
        }
        for (const DwgVersion version : kDwgObjectVersions) {
            SCOPED_TRACE(testing::Message() << "refiled through DWG of version " << static_cast<int>(version));
            const PvDbDatabasePtr refiled = readDrawing(host, folder.path() / "referenced.dxf");
            refileThroughDwg(*refiled, version);
            EXPECT_LE(differingPixels(pictureOf(*refiled, kWays[0]), placed), kFewPixels);
        }
        for (const DwgVersion version : kDxfRecordVersions) {
            SCOPED_TRACE(testing::Message() << "refiled through DXF of version " << static_cast<int>(version));
            const PvDbDatabasePtr refiled = readDrawing(host, folder.path() / "referenced.dxf");
            refileThroughDxf(*refiled, version);
            EXPECT_LE(differingPixels(pictureOf(*refiled, kWays[0]), placed), kFewPixels);
        }
    }
}
