// Families of drawings that no sample shows, each written by the test in both forms of DXF and converted whole: from
// a point to ten million screens across, far from the origin, nested, mirrored and turned, degenerate or spoilt, on
// layers off and frozen, with linetype scales from none to beyond the drawing. Each gives its picture, or a clear
// error, in bounded time.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/kernel/db/io/dwg/R12File.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <sstream>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
/// Ink reaches within this many pixels of each edge of a picture that it fills: a drawing a billionth of a unit across
/// is placed within a pixel.
constexpr int kEdgePixels = 2;
/// Of the ink of a picture, the share that lies near the ink of one that should be alike: rasterizing either way may
/// move an edge by a pixel.
constexpr double kLeastShareAlike = 0.97;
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

/// The outline of the rectangle from (0, 0) to (width, height).
std::string rectangle(double width, double height)
{
    return line(0, 0, width, 0) + line(width, 0, width, height) + line(width, height, 0, height) +
           line(0, height, 0, 0);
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
    /// Converts the file of that name, in the time a conversion may take, and answers what the batch said.
    RecordingObserver convertFile(const std::string& bytes, ConversionOptions options = {},
                                  const char* name = "drawing.dxf")
    {
        options.size = {kPictureSide, kPictureSide};
        const auto start = std::chrono::steady_clock::now();
        RecordingObserver heard = convertInto(folder, name, bytes, options);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kMostTime);
        return heard;
    }

    LoadedPicture picture() const { return LoadedPicture(folder.path() / "out" / "drawing-Model.bmp"); }

    /// Both files draw one picture, with ink, or where `isMirrored` one that is the other turned over left to right.
    void expectOnePicture(const std::string& first, const std::string& second, bool isMirrored)
    {
        ASSERT_EQ(convertFile(first).log.back(), "Finish.");
        std::filesystem::rename(folder.path() / "out" / "drawing-Model.bmp", folder.path() / "first.bmp");
        const LoadedPicture firstPicture(folder.path() / "first.bmp");
        ASSERT_EQ(convertFile(second).log.back(), "Finish.");
        const LoadedPicture secondPicture = picture();
        ASSERT_EQ(secondPicture.width(), firstPicture.width());
        ASSERT_EQ(secondPicture.height(), firstPicture.height());
        EXPECT_GT(inkOf(firstPicture).width(), 0);
        EXPECT_GE(shareOfInkNear(firstPicture, secondPicture, isMirrored), kLeastShareAlike);
        EXPECT_GE(shareOfInkNear(secondPicture, firstPicture, isMirrored), kLeastShareAlike);
    }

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

int countInk(const LoadedPicture& picture)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            count += picture.pixel(x, y) != kWhite ? 1 : 0;
    }
    return count;
}

/// Each block of a chain draws a line this long, a unit from the last: the pixels that hold the ends of two lines
/// leave at least one between them, where a unit is 8 pixels.
constexpr double kChainLineLength = 0.7;

/// Blocks N0 to N(count - 1), each a line of that length and a reference to the next one a unit further along.
std::string blockChain(int count)
{
    std::string blocks;
    for (int i = 0; i < count; ++i) {
        const std::string next = i + 1 < count ? insert("N" + std::to_string(i + 1), Placement{.x = 1}) : "";
        blocks += block("N" + std::to_string(i), line(0, 0, kChainLineLength, 0) + next);
    }
    return blocks;
}

/// A drawing that lies along one line fills a picture one pixel across; what lies in one point is in the middle of
/// the picture, wherever the saved view looks; drawings of any size, shape and place fill the picture to its margins,
/// a strip a hundred times as long as wide among them, in a picture a few pixels across.
TEST_F(DrawingFamilies, DrawingsOfEverySizeAndPlaceFillThePicture)
{
    enum class Fills { Picture, Row, Column, Strip, MiddlePixel };
    const struct {
        const char* name;
        std::string blocks, entities;
        Fills fills;
    } kCases[] = {
        {"a line along x", "", line(0, 0, 50, 0), Fills::Row},
        {"a line along y", "", line(3, 0, 3, 50), Fills::Column},
        {"a strip along x", "", rectangle(1000, 10), Fills::Strip},
        {"a strip along y", "", rectangle(10, 1000), Fills::Strip},
        {"ten million pictures across", "", lineAndCircle() + line(0, 0, 1e7 * 10, 0), Fills::Row},
        {"a billionth of a unit across", "", lineAndCircle(1e-9), Fills::Picture},
        {"far from the origin", "", lineAndCircle(1, 1e8), Fills::Picture},
        {"larger than the origin's distance", "", lineAndCircle(1e9, 1e8), Fills::Picture},
        {"a trillion units out", "", lineAndCircle(1, 1e12), Fills::Picture},
        {"a trillion times as large", "", lineAndCircle(1e12), Fills::Picture},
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
            case Fills::Strip:
                // Its long side spans the pixels but one; its short side, 10 / (1000 / 399) = 3.99 pixels of them.
                EXPECT_EQ(std::max(drawn.width(), drawn.height()), kPictureSide);
                EXPECT_EQ(std::min(drawn.width(), drawn.height()), 5);
                EXPECT_EQ(ink.width(), drawn.width());
                EXPECT_EQ(ink.height(), drawn.height());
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

/// A whole drawing a trillionth or a hundred-billionth of a unit across is fitted and drawn as the same drawing at the
/// size of a unit is, on every device, and not taken for a point.
TEST_F(DrawingFamilies, ADrawingFarBelowATenBillionthAcrossDrawsAsAtTheSizeOfAUnit)
{
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        ConversionOptions options;
        options.deviceModule = PvString(device);
        const auto drawingOfSize = [&](double size) {
            const std::string entities = lineAndCircle(size) + line(0, 0, 3 * size, 7 * size);
            const RecordingObserver heard = convertFile(dxfFile("", entities), options);
            EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            std::filesystem::rename(folder.path() / "out" / "drawing-Model.bmp", folder.path() / "sized.bmp");
            return LoadedPicture(folder.path() / "sized.bmp");
        };
        const LoadedPicture unit = drawingOfSize(1);
        for (const double size : {1e-12, 1e-11}) {
            SCOPED_TRACE(testing::Message() << size << " across on " << PvString(device).toUtf8());
            const LoadedPicture drawn = drawingOfSize(size);
            EXPECT_EQ(drawn.width(), unit.width());
            EXPECT_EQ(drawn.height(), unit.height());
            EXPECT_GE(shareOfInkNear(drawn, unit, false), kLeastShareAlike);
            EXPECT_GE(shareOfInkNear(unit, drawn, false), kLeastShareAlike);
        }
    }
}

/// The table of viewports with the active one alone, centred on (5, 3.5), `height` high and `ratio` times as wide,
/// looking down at the plane of the drawing, in perspective where asked (the first bit of the view mode, group 71).
/// Along `direction`, as DXF groups 16, 26 and 36, at the origin from the view's centre.
std::string activeView(const std::string& height, const std::string& ratio, bool isPerspective = false,
                       const std::string& direction = "16|0|26|0|36|1")
{
    return "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|10|0|20|"
           "0|11|1|21|1|12|5|22|3.5|" +
           direction + "|17|0|27|0|37|0|40|" + height + "|41|" + ratio + "|42|50|" + (isPerspective ? "71|1|" : "") +
           "0|ENDTAB|";
}

/// A line ten million times as long as the saved view is wide, and a circle a billion times as large, cross the
/// view: each device draws both across the picture.
TEST_F(DrawingFamilies, WhatCrossesTheSavedViewTenMillionTimesOverShowsOnEveryDevice)
{
    constexpr double kViewWidth = 15;
    constexpr double kRadius = 1e10;
    const std::string entities =
        line(-5e6 * kViewWidth, 3, 5e6 * kViewWidth, 3) + circle(5, 6 + kRadius, kRadius) + lineAndCircle();
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        ConversionOptions options;
        options.area = ExportArea::LastSavedView;
        options.deviceModule = PvString(device);
        const RecordingObserver heard = convertFile(dxfFile("", entities, activeView("10", "1.5")), options);
        ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        // Every column holds ink of both, or of what they cross.
        const LoadedPicture drawn = picture();
        int columnsCrossed = 0;
        for (int x = 0; x < drawn.width(); ++x) {
            int ink = 0;
            for (int y = 0; y < drawn.height(); ++y)
                ink += drawn.pixel(x, y) != 0xFFFFFF ? 1 : 0;
            columnsCrossed += ink >= 2 ? 1 : 0;
        }
        EXPECT_GE(columnsCrossed, drawn.width() - 2 * kEdgePixels);
    }
}

/// How a line of the view is given: as a whole line that crosses it, or one that leaves it from a point inside.
enum class Reach { Across, Outwards };

/// A line through `at` along `angle` degrees, `length` long: centred on `at`, or starting there.
struct FarLine {
    PvGePoint2d at;
    double angle;
    Reach reach;

    /// Along the axes exactly where the angle is a right one.
    PvGeVector2d along() const
    {
        constexpr double kRounding = 1e-15;
        const PvGeVector2d direction = PvGeVector2d::fromAngle(angle * std::numbers::pi / 180);
        return {std::abs(direction.x) < kRounding ? 0.0 : direction.x,
                std::abs(direction.y) < kRounding ? 0.0 : direction.y};
    }
    PvGePoint2d start(double length) const { return reach == Reach::Across ? at - along() * (length / 2) : at; }
    PvGePoint2d end(double length) const
    {
        return reach == Reach::Across ? at + along() * (length / 2) : at + along() * length;
    }
};

std::string farLine(const FarLine& far, double length)
{
    const PvGePoint2d start = far.start(length);
    const PvGePoint2d end = far.end(length);
    return line(start.x, start.y, end.x, end.y);
}

std::string farPolyline(const FarLine& far, double length)
{
    const PvGePoint2d start = far.start(length);
    const PvGePoint2d end = far.end(length);
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|2|70|0|10|" << start.x << "|20|" << start.y << "|10|"
           << end.x << "|20|" << end.y << "|";
    return groups.str();
}

/// An endless line or a ray whose base lies `length` / 2 back along it.
std::string farEndlessLine(const char* kind, const FarLine& far, double length)
{
    const PvGePoint2d base = far.at - far.along() * (length / 2);
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|" << kind << "|8|0|100|AcDbEntity|100|" << (std::strcmp(kind, "RAY") == 0 ? "AcDbRay" : "AcDbXline")
           << "|10|" << base.x << "|20|" << base.y << "|30|0|11|" << far.along().x << "|21|" << far.along().y
           << "|31|0|";
    return groups.str();
}

/// A circle, an arc of 20 degrees, or an ellipse twice as wide as high, `length` across the way it turns, that touches
/// the line at `at`.
enum class Round { Circle, Arc, Ellipse };

std::string farRound(Round round, const FarLine& far, double length)
{
    const PvGeVector2d inwards = far.along().perpVector();
    const double radius = length / 2;
    std::ostringstream groups;
    groups.precision(17);
    if (round == Round::Ellipse) {
        const PvGePoint2d center = far.at + inwards * (radius / 2);
        groups << "0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|10|" << center.x << "|20|" << center.y << "|30|0|11|"
               << far.along().x * radius << "|21|" << far.along().y * radius << "|31|0|210|0|220|0|230|1|40|0.5|41|0|"
               << "42|" << 2 * std::numbers::pi << "|";
        return groups.str();
    }
    const PvGePoint2d center = far.at + inwards * radius;
    groups << "0|" << (round == Round::Arc ? "ARC" : "CIRCLE") << "|8|0|100|AcDbEntity|100|AcDbCircle|10|" << center.x
           << "|20|" << center.y << "|30|0|40|" << radius << "|";
    if (round == Round::Arc)
        groups << "100|AcDbArc|50|" << far.angle - 100 << "|51|" << far.angle - 80 << "|";
    return groups.str();
}

/// A square hatch `length` across about the view, of one family of pattern lines: one through `at`, the next a third
/// of the square away.
std::string farHatchLine(const FarLine& far, double length)
{
    const double half = length / 2;
    const PvGePoint2d corners[] = {
        {5 - half, 3.5 - half}, {5 + half, 3.5 - half}, {5 + half, 3.5 + half}, {5 - half, 3.5 + half}};
    const PvGeVector2d across = far.along().perpVector() * (length / 3);
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|_USER|70|0|71|0|91|1|92|1|"
              "93|4|";
    for (std::size_t i = 0; i < std::size(corners); ++i) {
        const PvGePoint2d& to = corners[(i + 1) % std::size(corners)];
        groups << "72|1|10|" << corners[i].x << "|20|" << corners[i].y << "|11|" << to.x << "|21|" << to.y << "|";
    }
    groups << "97|0|75|0|76|0|52|" << far.angle << "|41|1|77|0|78|1|53|" << far.angle << "|43|" << far.at.x << "|44|"
           << far.at.y << "|45|" << across.x << "|46|" << across.y << "|79|0|98|0|";
    return groups.str();
}

/// Lines from far beyond the saved view, of every kind that draws as segments, cross it where they are, and so do
/// circles, arcs and ellipses far larger than it: the picture is the one of their parts in the view, on each device,
/// drawn straight, through the node cache, or in a perspective view (which leaves the plane of its target as a parallel
/// one does), from 1e8 to 1e300 times the view's width away. Far beyond 1e15 widths a double places a line through two
/// far points no closer than the view, so there the lines start in the view or run along the axes.
TEST_F(DrawingFamilies, LinesAndCurvesFromFarBeyondTheViewShowWhereTheyCrossIt)
{
    constexpr double kViewWidth = 15;
    using Draw = std::string (*)(const FarLine&, double);
    const Draw asXline = [](const FarLine& far, double length) { return farEndlessLine("XLINE", far, length); };
    const Draw asRay = [](const FarLine& far, double length) { return farEndlessLine("RAY", far, length); };
    const Draw asCircle = [](const FarLine& far, double length) { return farRound(Round::Circle, far, length); };
    const Draw asArc = [](const FarLine& far, double length) { return farRound(Round::Arc, far, length); };
    const Draw asEllipse = [](const FarLine& far, double length) { return farRound(Round::Ellipse, far, length); };
    const std::vector<double> kAngles = {0, 7, 45, 90, 133};
    const std::vector<double> kAxes = {0, 90};
    const struct {
        const char* name;
        Draw draw;
        Reach reach;
        std::vector<double> scales;
        const std::vector<double>& angles;
    } kCases[] = {
        {"lines", farLine, Reach::Across, {1e8, 1e12}, kAngles},
        {"polylines", farPolyline, Reach::Across, {1e8, 1e12}, kAngles},
        {"hatch lines", farHatchLine, Reach::Across, {1e8, 1e12}, kAngles},
        {"endless lines", asXline, Reach::Across, {1e8, 1e12}, kAngles},
        {"rays", asRay, Reach::Across, {1e8, 1e12}, kAngles},
        {"circles", asCircle, Reach::Across, {1e8, 1e12}, kAngles},
        {"arcs", asArc, Reach::Across, {1e8, 1e12}, kAngles},
        {"ellipses", asEllipse, Reach::Across, {1e8, 1e12}, kAngles},
        {"lines from within", farLine, Reach::Outwards, {1e8, 1e12, 1e300}, kAngles},
        {"lines along the axes", farLine, Reach::Across, {1e300}, kAxes},
    };
    const struct {
        const char* name;
        bool throughCache;
        bool isPerspective;
    } kRoads[] = {{"straight", false, false}, {"through the cache", true, false}, {"in perspective", false, true}};
    for (const auto& [road, throughCache, isPerspective] : kRoads) {
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
            ConversionOptions options;
            options.area = ExportArea::LastSavedView;
            options.deviceModule = PvString(device);
            options.drawsThroughCache = throughCache;
            const std::string view = activeView("10", "1.5", isPerspective);
            for (const auto& [name, draw, reach, scales, angles] : kCases) {
                std::vector<FarLine> lines;
                for (std::size_t i = 0; i < angles.size(); ++i) {
                    const double step = double(i) - 2;
                    lines.push_back({{5 + step * 2, 3.5 + step * 1.2}, angles[i], reach});
                }
                // What shows of them: the same lines a little longer than the view is wide.
                std::string shown;
                for (const FarLine& far : lines)
                    shown += farLine(far, (reach == Reach::Across ? 4 : 2) * kViewWidth);
                ASSERT_EQ(convertFile(dxfFile("", shown, view), options).log.back(), "Finish.");
                std::filesystem::rename(folder.path() / "out" / "drawing-Model.bmp", folder.path() / "shown.bmp");
                const LoadedPicture expected(folder.path() / "shown.bmp");
                for (const double scale : scales) {
                    SCOPED_TRACE(testing::Message() << name << " " << scale << " views long, " << road << ", on "
                                                    << PvString(device).toUtf8());
                    std::string entities;
                    for (const FarLine& far : lines)
                        entities += draw(far, scale * kViewWidth);
                    const RecordingObserver heard = convertFile(dxfFile("", entities, view), options);
                    ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                    const LoadedPicture drawn = picture();
                    EXPECT_GE(shareOfInkNear(drawn, expected, false), kLeastShareAlike);
                    EXPECT_GE(shareOfInkNear(expected, drawn, false), kLeastShareAlike);
                }
            }
        }
    }
}

/// A linetype of dashes 0.75 long and gaps 0.25 long, which the saved view of a test shows 27 pixels a pattern.
const std::string kDashedLinetype =
    "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|"
    "2|DASHED|70|0|3|__ __|72|65|73|2|40|1|49|0.75|74|0|49|-0.25|74|0|0|ENDTAB|";

/// The entity's groups with the linetype DASHED at that scale.
std::string dashed(const std::string& entity, double scale = 1)
{
    const std::string layer = "|8|0|";
    std::ostringstream linetype;
    linetype.precision(17);
    linetype << "6|DASHED|48|" << scale << "|";
    return std::string(entity).insert(entity.find(layer) + layer.size(), linetype.str());
}

/// An arc of that radius that touches the line at `at`, from and to those angles about its centre, in degrees from
/// the direction of `at`: neither of its ends, nor any point of its own evenly spaced samples, lies there.
std::string farArc(const FarLine& far, double radius, double fromDegrees, double toDegrees)
{
    const PvGePoint2d center = far.at + far.along().perpVector() * radius;
    const double towardsAt = far.angle - 90;
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|ARC|8|0|100|AcDbEntity|100|AcDbCircle|10|" << center.x << "|20|" << center.y << "|30|0|40|" << radius
           << "|100|AcDbArc|50|" << towardsAt + fromDegrees << "|51|" << towardsAt + toDegrees << "|";
    return groups.str();
}

/// An ellipse twice as wide as high and `width` wide that touches the line at `at` with the end of its minor axis,
/// from the parameter 0.1 to 6.1, short of a whole turn, which would start at 0.
std::string farEllipse(const FarLine& far, double width)
{
    const double radius = width / 2;
    const PvGePoint2d center = far.at + far.along().perpVector() * (radius / 2);
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|10|" << center.x << "|20|" << center.y << "|30|0|11|"
           << far.along().x * radius << "|21|" << far.along().y * radius
           << "|31|0|210|0|220|0|230|1|40|0.5|41|0.1|42|6.1|";
    return groups.str();
}

/// The radius of the arc of the block "B" of farArcBlock.
constexpr double kBlockArcRadius = 5;

/// The block "B": an arc of radius 5 about its origin, through the point 5 below it where it runs along x and none of
/// its samples lies (see farArc), with a pattern too fine to dash an arc so short, which it draws solid.
std::string farArcBlock()
{
    return block("B", dashed(farArc({{0, -kBlockArcRadius}, 0, Reach::Across}, kBlockArcRadius, -7.3, 12.7), 1e-6));
}

/// A reference to the block of farArcBlock that makes its arc `length` across and touch the line at `at`, stretched
/// that much more along the line and across it. It scales the block's plane alone, and not its z.
std::string farArcInBlock(const FarLine& far, double length, double alongStretch, double acrossStretch)
{
    const double scale = length / 2 / kBlockArcRadius;
    const PvGePoint2d at = far.at + far.along().perpVector() * (kBlockArcRadius * scale * acrossStretch);
    return insert("B", Placement{.x = at.x,
                                 .y = at.y,
                                 .xScale = scale * alongStretch,
                                 .yScale = scale * acrossStretch,
                                 .rotation = far.angle});
}

/// Circles, arcs and ellipses far larger than the view, with a linetype: dashed where they take few enough patterns,
/// drawn solid where they take too many, and on every device their ink lies along them where they cross the view, as
/// they do without it, however coarsely their whole length is cut.
TEST_F(DrawingFamilies, DashedCurvesFarLargerThanTheViewKeepToThemWhereTheyShow)
{
    constexpr double kViewWidth = 15;
    constexpr double kLength = 1e8 * kViewWidth;
    const FarLine kLines[] = {{{3, 2}, 7, Reach::Across}, {{7, 5}, 133, Reach::Across}};
    const struct {
        const char* name;
        std::string (*draw)(const FarLine&);
        bool isSolid;
    } kCases[] = {
        {"circles", [](const FarLine& far) { return dashed(farRound(Round::Circle, far, kLength)); }, true},
        {"arcs", [](const FarLine& far) { return dashed(farArc(far, kLength / 2, -12.7, 7.3)); }, true},
        {"ellipses", [](const FarLine& far) { return dashed(farEllipse(far, kLength)); }, true},
        // 4.6 degrees about a radius of 1e5 are 8028 long: fewer patterns than the 10000 beyond which an arc is drawn
        // solid, but its own bounded number of chords lies some 0.3 (8 pixels) from it where it crosses the view.
        {"dashed arcs", [](const FarLine& far) { return dashed(farArc(far, 1e5, -2.9, 1.7)); }, false},
        // Scaled in its plane alone, as a block scaled in x and y but not in z, or stretched, it is dashed in its own
        // space.
        {"arcs of a block scaled in its plane", [](const FarLine& far) { return farArcInBlock(far, kLength, 1, 1); },
         true},
        {"arcs of a block stretched", [](const FarLine& far) { return farArcInBlock(far, kLength, 2, 0.5); }, true},
    };
    // In plan, from aside, where the blocks' depths move their points across the picture, and in perspective.
    const struct {
        const char* name;
        std::string tables;
    } kViews[] = {{"in plan", kDashedLinetype + activeView("10", "1.5")},
                  {"from aside", kDashedLinetype + activeView("10", "1.5", false, "16|0.3|26|-0.5|36|1")},
                  {"in perspective", kDashedLinetype + activeView("10", "1.5", true)}};
    // Through the node cache too, which records what it draws for later views.
    for (const auto& [view, tables] : kViews) {
        for (const auto& [device, cached] : {std::pair{u"WinOpenGL.pvd", false},
                                             {u"WinGDI.pvd", false},
                                             {u"WinBitmap.pvd", false},
                                             {u"WinOpenGL.pvd", true},
                                             {u"WinGDI.pvd", true},
                                             {u"WinBitmap.pvd", true}}) {
            ConversionOptions options;
            options.area = ExportArea::LastSavedView;
            options.deviceModule = PvString(device);
            options.drawsThroughCache = cached;
            std::string shown;
            for (const FarLine& far : kLines)
                shown += farLine(far, 4 * kViewWidth);
            ASSERT_EQ(convertFile(dxfFile("", shown, tables), options).log.back(), "Finish.");
            std::filesystem::rename(folder.path() / "out" / "drawing-Model.bmp", folder.path() / "shown.bmp");
            const LoadedPicture expected(folder.path() / "shown.bmp");
            for (const auto& [name, draw, isSolid] : kCases) {
                SCOPED_TRACE(testing::Message() << name << " " << view << " on " << PvString(device).toUtf8()
                                                << (cached ? ", cached" : ""));
                std::string entities;
                for (const FarLine& far : kLines)
                    entities += draw(far);
                const RecordingObserver heard = convertFile(dxfFile(farArcBlock(), entities, tables), options);
                ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                const LoadedPicture drawn = picture();
                EXPECT_GE(shareOfInkNear(drawn, expected, false), kLeastShareAlike);
                // Dashes three quarters of each pattern long cover most of the line, and at least half of it.
                EXPECT_GE(shareOfInkNear(expected, drawn, false), isSolid ? kLeastShareAlike : 0.5);
                if (!isSolid) {
                    EXPECT_LT(shareOfInkNear(expected, drawn, false), 0.9);
                }
            }
        }
    }
}

/// Endless lines have no extents: a drawing of nothing else, far from its saved view, is fitted around their base
/// points, and the picture shows them; where one crosses the saved view, the picture is that view.
TEST_F(DrawingFamilies, EndlessLinesAloneShowAroundTheirBasePoints)
{
    const std::string kXline = "0|XLINE|8|0|100|AcDbEntity|100|AcDbXline|10|1000|20|1000|30|0|11|1|21|0|31|0|";
    const std::string kRay = "0|RAY|8|0|100|AcDbEntity|100|AcDbRay|10|1200|20|800|30|0|11|0|21|1|31|0|";
    const std::string kOtherRay = "0|RAY|8|0|100|AcDbEntity|100|AcDbRay|10|-5000|20|40|30|0|11|-0.6|21|0.8|31|0|";
    for (const DxfForm& form : kDxfForms) {
        for (const auto& [name, entities] : {std::pair("a construction line", kXline),
                                             {"a construction line and a ray", kXline + kRay},
                                             {"two rays", kRay + kOtherRay}}) {
            SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF");
            const RecordingObserver heard = convertFile(form.of(dxfFile("", entities, activeView("10", "1.5"))));
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            const LoadedPicture drawn = picture();
            EXPECT_GT(countInk(drawn), kPictureSide / 4);
            if (entities == kXline) {
                EXPECT_EQ(inkRuns(drawn, drawn.height() / 2), 1);
            }
        }
        SCOPED_TRACE(testing::Message() << "a ray across the saved view, in " << form.name << " DXF");
        const std::string across = "0|RAY|8|0|100|AcDbEntity|100|AcDbRay|10|-100|20|3.5|30|0|11|1|21|0|31|0|";
        ASSERT_EQ(convertFile(form.of(dxfFile("", across + kRay, activeView("10", "1.5")))).log.back(), "Finish.");
        const LoadedPicture drawn = picture();
        EXPECT_NEAR(drawn.height(), kPictureSide * 2 / 3, 1);
        EXPECT_EQ(inkOf(drawn).width(), drawn.width());
    }
}

/// Endless lines and rays that a perspective view sees run away from the eye reach their vanishing points, as far as
/// lines ten million units long along them reach, and those that run towards it pass it as those lines do, on each
/// device, drawn straight or through the node cache. The view looks down across the plane of the drawing at a
/// slant. They were cut where they left the field at the depth of the target, which the picture shows far wider
/// behind it: there a line along the plane stopped halfway to the horizon, and one upright short of both edges.
TEST_F(DrawingFamilies, EndlessLinesInPerspectiveRunToTheirVanishingPoints)
{
    constexpr double kFar = 1e7;
    const std::string view =
        groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100, "AcDbViewportTableRecord",
               2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 0, 22, 0, 16, 0, 26, -35, 36, 10, 17, 5, 27, 5, 37,
               0, 40, 10, 41, 1, 42, 35, 71, 1, 0, "ENDTAB");
    const auto endless = [](const char* kind, const PvGePoint3d& base, const PvGeVector3d& along) {
        return groups(0, kind, 8, 0, 100, "AcDbEntity", 100, std::strcmp(kind, "RAY") == 0 ? "AcDbRay" : "AcDbXline",
                      10, base.x, 20, base.y, 30, base.z, 11, along.x, 21, along.y, 31, along.z);
    };
    const auto line3d = [](const PvGePoint3d& from, const PvGePoint3d& to) {
        return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, from.x, 20, from.y, 30, from.z, 11, to.x,
                      21, to.y, 31, to.z);
    };
    const PvGeVector3d away = PvGeVector3d::kYAxis;
    const PvGeVector3d up = PvGeVector3d::kZAxis;
    const struct {
        const char* name;
        std::string endless;
        std::string lines;
    } kCases[] = {
        {"an endless line along the plane, away from the eye", endless("XLINE", {2, 5, 0}, away),
         line3d(PvGePoint3d(2, 5, 0) - away * kFar, PvGePoint3d(2, 5, 0) + away * kFar)},
        {"a ray away from the eye", endless("RAY", {8, 5, 0}, away),
         line3d({8, 5, 0}, PvGePoint3d(8, 5, 0) + away * kFar)},
        {"a ray towards the eye", endless("RAY", {8, 5, 0}, -away),
         line3d({8, 5, 0}, PvGePoint3d(8, 5, 0) - away * kFar)},
        {"an upright endless line", endless("XLINE", {8, 8, 0}, up),
         line3d(PvGePoint3d(8, 8, 0) - up * kFar, PvGePoint3d(8, 8, 0) + up * kFar)},
    };
    for (const bool throughCache : {false, true}) {
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
            ConversionOptions options;
            options.area = ExportArea::LastSavedView;
            options.deviceModule = PvString(device);
            options.drawsThroughCache = throughCache;
            for (const auto& [name, endlessGroups, lineGroups] : kCases) {
                SCOPED_TRACE(testing::Message() << name << (throughCache ? ", through the cache" : "") << ", on "
                                                << PvString(device).toUtf8());
                ASSERT_EQ(convertFile(dxfFile("", lineGroups, view), options).log.back(), "Finish.");
                std::filesystem::rename(folder.path() / "out" / "drawing-Model.bmp", folder.path() / "lines.bmp");
                const LoadedPicture expected(folder.path() / "lines.bmp");
                ASSERT_EQ(convertFile(dxfFile("", endlessGroups, view), options).log.back(), "Finish.");
                const LoadedPicture drawn = picture();
                EXPECT_GT(inkOf(expected).height(), kPictureSide / 5);
                EXPECT_GE(shareOfInkNear(drawn, expected, false), kLeastShareAlike);
                EXPECT_GE(shareOfInkNear(expected, drawn, false), kLeastShareAlike);
            }
        }
    }
}

/// The active view of a file whose height or width is 0 shows nothing: the last saved view then shows the extents.
TEST_F(DrawingFamilies, ASavedViewOfNoSizeShowsTheExtents)
{
    for (const DxfForm& form : kDxfForms) {
        for (const auto& [height, ratio] : {std::pair("0", "1.5"), {"10", "0"}, {"0", "0"}}) {
            SCOPED_TRACE(testing::Message()
                         << height << " high, " << ratio << " wide a unit high, in " << form.name << " DXF");
            ConversionOptions options;
            options.area = ExportArea::LastSavedView;
            const RecordingObserver heard =
                convertFile(form.of(dxfFile("", lineAndCircle(), activeView(height, ratio))), options);
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            const LoadedPicture drawn = picture();
            EXPECT_EQ(drawn.width(), kPictureSide);
            EXPECT_NEAR(drawn.height(), kPictureSide * 7 / 10, 1);
            EXPECT_GE(inkOf(drawn).width(), drawn.width() - 2 * kEdgePixels);
        }
    }
}

/// The header of a DXF file with PDMODE and PDSIZE set.
std::string withPointStyle(std::string text, const std::string& mode, const std::string& size)
{
    const std::string header = "$HANDSEED\n5\nFFFF\n";
    text.insert(text.find(header) + header.size(), "9\n$PDMODE\n70\n" + mode + "\n9\n$PDSIZE\n40\n" + size + "\n");
    return text;
}

/// Points shown by a figure that takes a share of the view's height fill the picture, figures whole, whatever the
/// height of the saved view from which the fit starts (a picture's side, rounded to the pixel, may move an edge).
TEST_F(DrawingFamilies, PointsSizedByTheViewFillThePictureWhateverTheSavedView)
{
    constexpr double kLeastSpan = 0.9;
    const std::string points = point(10, 20) + point(30, 10);
    for (const DxfForm& form : kDxfForms) {
        for (const auto& [mode, size] : {std::pair("34", "0"), {"67", "-10"}}) {
            std::optional<Ink> first;
            for (const char* height : {"1", "10", "1000"}) {
                SCOPED_TRACE(testing::Message() << "PDMODE " << mode << ", PDSIZE " << size << ", a saved view "
                                                << height << " high, in " << form.name << " DXF");
                const std::string text = withPointStyle(dxfFile("", points, activeView(height, "1.5")), mode, size);
                const RecordingObserver heard = convertFile(form.of(text));
                ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                const LoadedPicture drawn = picture();
                const Ink ink = inkOf(drawn);
                EXPECT_GE(ink.width(), kLeastSpan * drawn.width());
                EXPECT_GT(ink.left, 0);
                EXPECT_LT(ink.right, drawn.width() - 1);
                if (!first) {
                    first = ink;
                    continue;
                }
                EXPECT_NEAR(ink.width(), first->width(), kEdgePixels);
                EXPECT_NEAR(ink.height(), first->height(), kEdgePixels);
            }
        }
    }
}

/// A figure that takes a share of the view's height takes it whatever scales the point: points in blocks that
/// references scale by a millionth or a thousand, mirrored or not, and one block under both scales at once, draw the
/// figures of the same points in model space. Their figures were drawn as many times as large as their blocks were
/// scaled: a dot, or a circle beyond the picture.
TEST_F(DrawingFamilies, PointsSizedByTheViewKeepTheirSizeInScaledBlocks)
{
    constexpr double kLeastShareAlike = 0.97;
    const std::string diagonal = line(0, 0, 40, 30);
    const std::string blockOfAPoint = block("P", point(0, 0));
    const auto at = [](double x, double y, double xScale, double scale) {
        return insert("P", Placement{.x = x, .y = y, .xScale = xScale, .yScale = scale});
    };
    const std::pair<const char*, std::string> kPlacements[] = {
        {"a millionth", at(10, 20, 1e-6, 1e-6) + at(30, 10, 1e-6, 1e-6)},
        {"a millionth, mirrored", at(10, 20, -1e-6, 1e-6) + at(30, 10, -1e-6, 1e-6)},
        {"a thousand", at(10, 20, 1e3, 1e3) + at(30, 10, 1e3, 1e3)},
        {"a thousand, mirrored", at(10, 20, -1e3, 1e3) + at(30, 10, -1e3, 1e3)},
        {"a millionth and a thousand", at(10, 20, 1e-6, 1e-6) + at(30, 10, 1e3, 1e3)},
    };
    for (const auto& [mode, size] : {std::pair("34", "-10"), {"67", "0"}}) {
        ASSERT_EQ(
            convertFile(withPointStyle(dxfFile("", diagonal + point(10, 20) + point(30, 10)), mode, size)).log.back(),
            "Finish.");
        std::filesystem::rename(folder.path() / "out" / "drawing-Model.bmp", folder.path() / "plain.bmp");
        const LoadedPicture plain(folder.path() / "plain.bmp");
        for (const auto& [name, references] : kPlacements) {
            SCOPED_TRACE(testing::Message()
                         << "PDMODE " << mode << ", PDSIZE " << size << ", blocks scaled by " << name);
            ASSERT_EQ(convertFile(withPointStyle(dxfFile(blockOfAPoint, diagonal + references), mode, size)).log.back(),
                      "Finish.");
            const LoadedPicture scaled = picture();
            ASSERT_EQ(scaled.width(), plain.width());
            ASSERT_EQ(scaled.height(), plain.height());
            EXPECT_GE(shareOfInkNear(scaled, plain, false), kLeastShareAlike);
            EXPECT_GE(shareOfInkNear(plain, scaled, false), kLeastShareAlike);
        }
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
            expectOnePicture(form.of(dxfFile(blocks, insert("M", first))),
                             form.of(dxfFile(blocks, insert(secondBlock, second))), isMirrored);
        }
    }
}

/// A reference whose extrusion points down places its block in a plane seen from below, whose x axis runs along the
/// world's -x: it draws the block mirrored left to right, as a reference mirrored across y does, turned, placed off
/// the origin or nested in a mirror of its own; a reference mirrored in z alone draws its block as it is.
TEST_F(DrawingFamilies, ReferencesWhoseExtrusionPointsDownDrawTheirBlockMirrored)
{
    const auto downwards = [](const std::string& reference) { return reference + "210|0|220|0|230|-1|"; };
    const auto mirroredInZ = [](std::string reference) {
        return reference.replace(reference.find("|43|1|"), 6, "|43|-1|");
    };
    const std::string blocks = block("M", kMixedContent) + block("DOWN", downwards(insert("M", Placement{})));
    // The insertion point of a reference that points down is in its plane's coordinates, whose x is the world's -x.
    const struct {
        const char* name;
        std::string first, second;
    } kCases[] = {
        {"pointing down", insert("M", Placement{.xScale = -1}), downwards(insert("M", Placement{}))},
        {"pointing down and turned", insert("M", Placement{.xScale = -1, .rotation = -30}),
         downwards(insert("M", Placement{.rotation = 30}))},
        {"pointing down off the origin", insert("M", Placement{.x = -4, .y = 2, .xScale = -1}),
         downwards(insert("M", Placement{.x = 4, .y = 2}))},
        {"pointing down in a mirrored reference", insert("M", Placement{}), insert("DOWN", Placement{.xScale = -1})},
        {"mirrored in z", insert("M", Placement{}), mirroredInZ(insert("M", Placement{}))},
    };
    for (const DxfForm& form : kDxfForms) {
        for (const auto& [name, first, second] : kCases) {
            SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF");
            expectOnePicture(form.of(dxfFile(blocks, first)), form.of(dxfFile(blocks, second)), false);
        }
    }
}

std::string layer(const std::string& name, int color, int flags = 0)
{
    return "0|LAYER|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|" + name + "|70|" + std::to_string(flags) +
           "|62|" + std::to_string(color) + "|6|CONTINUOUS|";
}

/// On `layer` in `color`, 256 for by layer and 0 for by block.
std::string onLayer(const std::string& entity, const std::string& layer, int color = 256)
{
    const std::string common = "|8|0|100|AcDbEntity|";
    const std::size_t at = entity.find(common);
    return entity.substr(0, at) + "|100|AcDbEntity|8|" + layer + "|62|" + std::to_string(color) + "|" +
           entity.substr(at + common.size());
}

/// Colours of the picture's pixels on white.
constexpr std::uint32_t kRed = 0xFF0000, kYellow = 0xFFFF00, kGreen = 0x00FF00, kCyan = 0x00FFFF, kBlue = 0x0000FF,
                        kMagenta = 0xFF00FF, kBlack = 0x000000, kOrange = 0xFF7F00;

/// Layers that are off hide what lies on them, and what lies on layer 0 of a block placed on them; frozen ones hide
/// all that lies on them, a reference's whole block too. By block and by layer reach through every level of nesting.
TEST_F(DrawingFamilies, LayersAndColoursReachThroughNestedBlocks)
{
    const std::string tables = "0|TABLE|2|LAYER|70|5|" + layer("0", 7) + layer("OFF", -4) + layer("FROZEN", 2, 1) +
                               layer("RED", 1) + layer("GREEN", 3) + "0|ENDTAB|";
    // Inner: a circle by block and a line by layer on layer 0, a line on GREEN, a circle on FROZEN.
    const std::string inner =
        block("INNER", onLayer(circle(0, 0, 1), "0", 0) + line(-1, -1, 1, 1) + onLayer(line(-1, 1, 1, -1), "GREEN") +
                           onLayer(circle(0, 0, 0.5), "FROZEN"));
    // Outer: the inner by block on layer 0, by layer on RED, and blue on layer 0.
    const std::string outer =
        block("OUTER", onLayer(insert("INNER"), "0", 0) + onLayer(insert("INNER", Placement{.x = 3}), "RED") +
                           onLayer(insert("INNER", Placement{.x = 6}), "0", 5));
    // Each drawing holds an orange line too, so that something shows.
    const std::string orangeLine = onLayer(line(-1, -3, 7, -3), "0", 30);
    const struct {
        const char* name;
        std::string entities;
        std::vector<std::uint32_t> shown, hidden;
    } kCases[] = {
        {"placed on a layer", onLayer(insert("OUTER"), "RED"), {kRed, kGreen, kBlue}, {kBlack, kYellow, kMagenta}},
        {"placed in a colour", onLayer(insert("OUTER"), "0", 6), {kMagenta, kBlack, kRed, kGreen, kBlue}, {kYellow}},
        {"placed on a layer that is off", onLayer(insert("OUTER"), "OFF"), {kRed, kGreen}, {kBlue, kBlack, kCyan}},
        {"placed on a frozen layer", onLayer(insert("OUTER"), "FROZEN"), {}, {kRed, kGreen, kBlue, kBlack, kYellow}},
        {"lines on layers off and frozen",
         onLayer(line(0, 0, 5, 5), "OFF") + onLayer(line(0, 5, 5, 0), "FROZEN"),
         {},
         {kCyan, kYellow}},
    };
    for (const DxfForm& form : kDxfForms) {
        for (const auto& [name, entities, shown, hidden] : kCases) {
            SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF");
            const RecordingObserver heard = convertFile(form.of(dxfFile(inner + outer, orangeLine + entities, tables)));
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            const LoadedPicture drawn = picture();
            EXPECT_GT(drawn.count(kOrange), 0);
            for (const std::uint32_t color : shown)
                EXPECT_GT(drawn.count(color), 0) << std::hex << color;
            for (const std::uint32_t color : hidden)
                EXPECT_EQ(drawn.count(color), 0) << std::hex << color;
        }
    }
}

/// A multiple reference to block B: `columns` by `rows` copies, `spacing` apart each way, mirrored across for an
/// `xScale` of -1.
std::string grid(int columns, int rows, double spacing, double xScale = 1, double degrees = 0)
{
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|INSERT|8|0|100|AcDbEntity|100|AcDbMInsertBlock|2|B|10|0|20|0|30|0|41|" << xScale << "|42|1|43|1|50|"
           << degrees << "|70|" << columns << "|71|" << rows << "|44|" << spacing << "|45|" << spacing << "|";
    return groups.str();
}

/// A solid hatch of the square from (0, 0) along x and y, `side` long, turned about (0, 0) by `degrees`.
std::string solidSquare(double side, double degrees)
{
    const double turn = degrees * std::numbers::pi / 180;
    const PvGeVector2d x = PvGeVector2d::fromAngle(turn) * side, y = x.perpVector();
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|3|"
              "72|0|73|1|93|4|10|0|20|0|10|"
           << x.x << "|20|" << x.y << "|10|" << x.x + y.x << "|20|" << x.y + y.y << "|10|" << y.x << "|20|" << y.y
           << "|97|0|75|0|76|1|98|0|";
    return groups.str();
}

/// The cell of the grids: a line across half of a unit square.
const std::string kGridCell = block("B", line(0, 0, 0.5, 0.5));

/// Grids whose cells lie closer together than a pixel, up to the 65,535 by 65,535 that a file can ask for, draw as
/// the solid square that they show as, in the time of any drawing and without a warning, on every device; a grid
/// whose cells lie pixels apart shows each of them. Both fill the picture whatever view the file saved, however much
/// coarser or finer than the picture's it is.
TEST_F(DrawingFamilies, GridsOfBillionsOfCellsDrawAsTheyShow)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    constexpr int kMaxCount = 65535;
    const struct {
        const char* name;
        std::string entity;
        std::string savedView;
        int cellsAcross; ///< 0: the grid shows as a solid square.
    } kCases[] = {
        {"the most a file holds", grid(kMaxCount, kMaxCount, 1), "", 0},
        {"the most a file holds, mirrored", grid(kMaxCount, kMaxCount, 1, -1), "", 0},
        {"the most a file holds, saved a thousandth of a unit high", grid(kMaxCount, kMaxCount, 1),
         activeView("1e-3", "1"), 0},
        {"a thousand by a thousand, 0.4 of a pixel apart", grid(1000, 1000, 1), "", 0},
        {"twenty by twenty, 20 pixels apart", grid(20, 20, 50), "", 20},
        {"twenty by twenty, saved a billion units high", grid(20, 20, 50), activeView("1e9", "1"), 20},
    };
    for (const char16_t* device : {u"WinOpenGL.pvd", u"WinGDI.pvd"}) {
        for (const auto& [name, entity, savedView, cellsAcross] : kCases) {
            SCOPED_TRACE(testing::Message() << name << " on " << PvString(device).toUtf8());
            ConversionOptions options;
            options.deviceModule = device;
            const RecordingObserver heard = convertFile(dxfFile(kGridCell, entity, savedView), options);
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            EXPECT_THAT(heard.warnings, testing::IsEmpty());
            const LoadedPicture drawn = picture();
            if (cellsAcross > 0) {
                int most = 0;
                for (int y = 0; y < drawn.height(); ++y)
                    most = std::max(most, inkRuns(drawn, y));
                EXPECT_EQ(most, cellsAcross);
                continue;
            }
            int blank = 0;
            for (int y = kEdgePixels; y < drawn.height() - kEdgePixels; ++y) {
                for (int x = kEdgePixels; x < drawn.width() - kEdgePixels; ++x)
                    blank += drawn.pixel(x, y) == kWhite ? 1 : 0;
            }
            EXPECT_EQ(blank, 0);
        }
    }

    // A grid that spans a picture of 800 by 800 pixels, upright or mirrored and turned by a quarter, and a saved
    // view of a few of its billions of cells, draw what they show: the grid whole, and each of the cells in the view,
    // 2 units and 20 pixels apart.
    for (const double xScale : {1, -1}) {
        SCOPED_TRACE(testing::Message() << "the most a file holds, in a picture of 800 by 800 pixels, x scale "
                                        << xScale);
        constexpr int kLargeSide = 800;
        ConversionOptions options;
        options.size = {kLargeSide, kLargeSide};
        const RecordingObserver heard =
            convertInto(folder, "drawing.dxf",
                        dxfFile(kGridCell, grid(kMaxCount, kMaxCount, 1, xScale, xScale < 0 ? 90 : 0)), options);
        ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        EXPECT_THAT(heard.warnings, testing::IsEmpty());
        const LoadedPicture drawn = picture();
        ASSERT_EQ(drawn.width(), kLargeSide);
        int blank = 0;
        for (int y = kEdgePixels; y < drawn.height() - kEdgePixels; ++y) {
            for (int x = kEdgePixels; x < drawn.width() - kEdgePixels; ++x)
                blank += drawn.pixel(x, y) == kWhite ? 1 : 0;
        }
        EXPECT_EQ(blank, 0);
    }
    for (const bool throughCache : {false, true}) {
        SCOPED_TRACE(testing::Message() << "a saved view of 10 by 10 cells of the most a file holds"
                                        << (throughCache ? ", through the cache" : ""));
        ConversionOptions options;
        options.area = ExportArea::LastSavedView;
        options.drawsThroughCache = throughCache;
        const RecordingObserver heard =
            convertFile(dxfFile(kGridCell, grid(kMaxCount, kMaxCount, 2), activeView("20", "1")), options);
        ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        EXPECT_THAT(heard.warnings, testing::IsEmpty());
        const LoadedPicture drawn = picture();
        int most = 0;
        for (int y = 0; y < drawn.height(); ++y)
            most = std::max(most, inkRuns(drawn, y));
        // The view reaches from x = -5 to 15: the cells from 0 to 14.
        EXPECT_EQ(most, 8);
    }

    // Turned, the grid covers each pixel that a solid square of its outline covers, but for those on its edges.
    const auto pictureOf = [&](const std::string& text) {
        const RecordingObserver heard = convertFile(text);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return picture();
    };
    constexpr double kTurn = 30;
    const LoadedPicture drawn = pictureOf(dxfFile(kGridCell, grid(kMaxCount, kMaxCount, 1, 1, kTurn)));
    const LoadedPicture square = pictureOf(dxfFile("", solidSquare(kMaxCount - 0.5, kTurn)));
    ASSERT_EQ(drawn.width(), square.width());
    ASSERT_EQ(drawn.height(), square.height());
    const auto isInside = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (square.pixel(std::clamp(x + dx, 0, square.width() - 1),
                                 std::clamp(y + dy, 0, square.height() - 1)) == kWhite)
                    return false;
            }
        }
        return true;
    };
    int inside = 0, blank = 0;
    for (int y = 0; y < square.height(); ++y) {
        for (int x = 0; x < square.width(); ++x) {
            if (!isInside(x, y))
                continue;
            ++inside;
            blank += drawn.pixel(x, y) == kWhite ? 1 : 0;
        }
    }
    EXPECT_GT(inside, kPictureSide * kPictureSide / 3);
    EXPECT_EQ(blank, 0);
}

/// A perspective looking north across the plane of the drawing from above its origin through a lens of that length,
/// the active viewport of the file.
std::string perspectiveAcrossThePlane(const char* lensLength = "50")
{
    return std::string("0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|"
                       "70|0|10|0|20|0|11|1|21|1|12|0|22|0|16|0|26|-1|36|0.4|17|0|27|0|37|0|40|10|41|1|42|") +
           lensLength + "|71|1|0|ENDTAB|";
}

/// A multiple reference to block B: twenty columns a unit apart across the y axis, and `rows` rows a unit apart from
/// as many units out along it to the origin.
std::string gridTowardsTheOrigin(int rows)
{
    return groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbMInsertBlock|2|B|10|-10|20", rows - 1,
                  "30|0|41|1|42|1|43|1|50|0|70|20|71", rows, "44|1|45|-1");
}

/// A grid seen in perspective from its first cell, ten thousand units away where its cells lie far closer together
/// than a pixel, to its last, near the eye where they lie pixels apart, draws the near ones as the same rows alone
/// draw them, on every device: it is thinned by the deviation of its nearest cells, where it took the one of its first
/// cell for all and drew four cells of the grid.
TEST_F(DrawingFamilies, AGridInPerspectiveIsThinnedByItsNearestCells)
{
    constexpr int kFarRows = 10000;
    constexpr int kNearRows = 20;
    constexpr double kNearlyAll = 0.97;
    for (const char16_t* device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        ConversionOptions options;
        options.area = ExportArea::LastSavedView;
        options.deviceModule = device;
        const auto pictureOf = [&](int rows) {
            const RecordingObserver heard =
                convertFile(dxfFile(kGridCell, gridTowardsTheOrigin(rows), perspectiveAcrossThePlane()), options);
            EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            return picture();
        };
        const LoadedPicture near = pictureOf(kNearRows);
        const LoadedPicture whole = pictureOf(kFarRows);
        EXPECT_GT(countInk(near), kPictureSide);
        EXPECT_GE(shareOfInkNear(near, whole, false), kNearlyAll);
    }
}

/// A perspective whose lens has no length, or one below none, draws as one through the default lens, which an audit
/// gives it, on every device, in the view that it saved and fitted: its focal length of none left nothing in front of
/// the eye, and OpenGL drew nothing, GDI a sliver of the far half.
TEST_F(DrawingFamilies, APerspectiveThroughALensOfNoLengthDrawsAsThroughTheDefaultOne)
{
    std::string lines;
    for (int x = -5; x <= 5; ++x)
        lines += line(x, -10, x, 10) + line(-5, 2 * x, 5, 2 * x);
    for (const char16_t* device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const ExportArea area : {ExportArea::LastSavedView, ExportArea::ZoomFit}) {
            ConversionOptions options;
            options.area = area;
            options.deviceModule = device;
            const auto pictureOf = [&](const char* lens) {
                const RecordingObserver heard =
                    convertFile(dxfFile("", lines, perspectiveAcrossThePlane(lens)), options);
                EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                return picture();
            };
            const LoadedPicture standard = pictureOf("50");
            EXPECT_GT(countInk(standard), kPictureSide);
            for (const char* lens : {"0", "-50"}) {
                SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << ", lens " << lens
                                                << (area == ExportArea::ZoomFit ? ", fitted" : ", saved view"));
                const LoadedPicture drawn = pictureOf(lens);
                ASSERT_EQ(drawn.width(), standard.width());
                ASSERT_EQ(drawn.height(), standard.height());
                EXPECT_EQ(shareOfInkNear(drawn, standard, false, 0), 1.0);
                EXPECT_EQ(shareOfInkNear(standard, drawn, false, 0), 1.0);
            }
        }
    }
}

/// A grid that a view cannot draw, as a perspective view of billions of cells, is named once in the batch's log, for
/// every view that tries.
TEST_F(DrawingFamilies, AGridThatAViewCannotDrawIsNamedOnceInTheLog)
{
    ConversionOptions options;
    options.area = ExportArea::LastSavedView;
    const RecordingObserver heard =
        convertFile(dxfFile(kGridCell, grid(65535, 65535, 1), activeView("20", "1", true)), options);
    ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
    EXPECT_THAT(heard.warnings, testing::ElementsAre(testing::HasSubstr("could not be drawn: Out of range")));

    // Fitted, the picture draws it, and the pass that measures the saved view, which cannot draw it, says nothing.
    EXPECT_THAT(convertFile(dxfFile(kGridCell, grid(65535, 65535, 1), activeView("20", "1", true))).warnings,
                testing::IsEmpty());
    EXPECT_GT(countInk(picture()), 0);
}

/// A grid of billions of cells whose block holds an endless line cannot be cut to the cells that reach into the view,
/// since each line crosses it from cells far off: it is named in the log, where the view drew the lines of the few
/// cells that lay in it and left out those that cross it.
TEST_F(DrawingFamilies, AGridOfEndlessLinesThatAViewCannotDrawIsNamedInTheLog)
{
    ConversionOptions options;
    options.area = ExportArea::LastSavedView;
    std::ostringstream xline;
    xline.precision(17);
    xline << "0|XLINE|8|0|100|AcDbEntity|100|AcDbXline|10|0|20|0|30|0|11|" << std::cos(0.05) << "|21|" << std::sin(0.05)
          << "|31|0|";
    const RecordingObserver heard = convertFile(
        dxfFile(block("B", line(0, 0, 0.5, 0.5) + xline.str()), grid(65535, 65535, 10), activeView("20", "1")),
        options);
    ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
    EXPECT_THAT(heard.warnings, testing::ElementsAre(testing::HasSubstr("could not be drawn: Out of range")));
}

/// A grid of five by five copies (or `side` by `side`) of a unit diagonal (or of `contents`), 10 apart, clipped to the
/// square from (19, 19) to (22, 22) around its third copy along each side, or to what lies outside it where
/// `isInverted`, with `tables` (a saved view), XCLIPFRAME `frame` (2 when not filed) and `otherBlocks` that the
/// contents may refer to.
std::string clippedGridFile(const std::string& tables, const std::string& contents = line(0, 0, 1, 1),
                            std::optional<int> frame = {}, int side = 5, bool isInverted = false,
                            const std::string& otherBlocks = "")
{
    // A file keeps an inverted clip as a record beside an ordinary one.
    const std::string invertedRecord = isInverted ? "102|{ACAD_XDICTIONARY|360|A004|102|}|" : "";
    const std::string invertedObjects =
        isInverted ? "0|DICTIONARY|5|A004|330|A003|100|AcDbDictionary|3|ACAD_XREC_ROUNDTRIP|360|A005|0|XRECORD|5|A005|"
                     "330|A004|100|AcDbXrecord|102|ACAD_INVERTEDCLIP_ROUNDTRIP|10|19|20|19|10|22|20|22|"
                   : "";
    const std::string identity = "40|1|40|0|40|0|40|0|40|0|40|1|40|0|40|0|40|0|40|0|40|1|40|0|";
    std::string text = "0|SECTION|2|HEADER|9|$ACADVER|1|AC1015|9|$HANDSEED|5|FFFF|";
    if (frame)
        text += "9|$XCLIPFRAME|280|" + std::to_string(*frame) + "|";
    text += "0|ENDSEC|0|SECTION|2|CLASSES|0|CLASS|1|"
            "SPATIAL_FILTER|2|AcDbSpatialFilter|3|ObjectDBX Classes|90|0|91|1|280|0|281|0|0|ENDSEC|";
    if (!tables.empty())
        text += "0|SECTION|2|TABLES|" + tables + "0|ENDSEC|";
    text +=
        "0|SECTION|2|BLOCKS|" + block("B", contents) + otherBlocks +
        "0|ENDSEC|0|SECTION|2|ENTITIES|0|INSERT|5|A000|102|{ACAD_XDICTIONARY|360|A001|102|}|8|0|100|AcDbEntity|100|"
        "AcDbMInsertBlock|2|B|10|0|20|0|30|0|41|1|42|1|43|1|70|" +
        std::to_string(side) + "|71|" + std::to_string(side) +
        "|44|10|45|10|0|ENDSEC|0|SECTION|2|OBJECTS|0|"
        "DICTIONARY|5|A00F|330|0|100|AcDbDictionary|0|DICTIONARY|5|A001|330|A000|100|AcDbDictionary|3|ACAD_FILTER|"
        "360|A002|0|DICTIONARY|5|A002|330|A001|100|AcDbDictionary|3|SPATIAL|360|A003|0|SPATIAL_FILTER|5|A003|" +
        invertedRecord +
        "330|A002|100|AcDbFilter|100|AcDbSpatialFilter|70|2|10|19|20|19|10|22|20|22|210|0|220|0|230|1|11|0|21|0|31|0|"
        "71|1|72|0|73|0|" +
        identity + identity + invertedObjects + "0|ENDSEC|0|EOF|";
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}

/// A clipped grid shows the copies that its clip keeps, whatever view the file saved: one a million times as large as
/// the grid, which sees it as a dot, measures it whole. One of billions of cells draws those that reach into its clip,
/// and one that its clip keeps all but a few of draws as the view shows it: here, on every pixel.
TEST_F(DrawingFamilies, AClippedGridShowsWhatItsClipKeepsWhateverTheSavedView)
{
    const auto inkOfFile = [&](const std::string& text) {
        const RecordingObserver heard = convertFile(text);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return countInk(picture());
    };
    const int alone = inkOfFile(clippedGridFile(""));
    // The middle copy alone, fitted: its diagonal crosses the picture.
    EXPECT_GE(alone, kPictureSide - 1);
    EXPECT_EQ(inkOfFile(clippedGridFile(activeView("1e6", "1"))), alone);
    EXPECT_EQ(inkOfFile(clippedGridFile("", line(0, 0, 1, 1), {}, 65535)), alone);
    EXPECT_EQ(inkOfFile(clippedGridFile("", line(0, 0, 1, 1), {}, 65535, true)), kPictureSide * kPictureSide);
}

/// A clipped grid draws the cells whose contents reach into its clip from far off: an endless line or a ray of each
/// copy, alone or in a block that the copy refers to, crosses the clip where a line as long would, though the extents
/// of the copy, which leave it out, lie beyond the clip.
TEST_F(DrawingFamilies, AClippedGridDrawsTheEndlessLinesThatCrossItsClipFromOtherCells)
{
    const auto inkOfFile = [&](const std::string& text) {
        const RecordingObserver heard = convertFile(text);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return countInk(picture());
    };
    // Each copy's line runs nearly level through its own corner, so that each of the row through the clip crosses it
    // apart from the others.
    const double dx = std::cos(0.05), dy = std::sin(0.05);
    const auto endless = [&](const char* kind) {
        std::ostringstream groups;
        groups.precision(17);
        groups << "0|" << kind << "|8|0|100|AcDbEntity|100|AcDb" << (kind[0] == 'X' ? "Xline" : "Ray")
               << "|10|0|20|0|30|0|11|" << dx << "|21|" << dy << "|31|0|";
        return groups.str();
    };
    // A diagonal through each copy's corner, which the clip cuts to its own, gives the picture one fit for all cases.
    const std::string corner = line(-1.5, -1.5, 2.5, 2.5);
    const std::string longLine = line(-1000 * dx, -1000 * dy, 1000 * dx, 1000 * dy);
    const std::string longRay = line(0, 0, 1000 * dx, 1000 * dy);
    const struct {
        const char* name;
        std::string contents, otherBlocks, asLong;
    } kCases[] = {
        {"an endless line", corner + endless("XLINE"), "", corner + longLine},
        {"a ray", corner + endless("RAY"), "", corner + longRay},
        {"an endless line in a reference", corner + insert("E"), block("E", endless("XLINE")), corner + longLine},
    };
    for (const auto& [name, contents, otherBlocks, asLong] : kCases) {
        SCOPED_TRACE(name);
        const int drawn = inkOfFile(clippedGridFile("", contents, {}, 5, false, otherBlocks));
        EXPECT_EQ(drawn, inkOfFile(clippedGridFile("", asLong)));
        EXPECT_GT(drawn, 0);
    }
}

/// A clipped reference whose block holds only endless lines is fitted to what its clip keeps of them, as it would be
/// to lines as long: the clip bounds them.
TEST_F(DrawingFamilies, AClipBoundsTheEndlessLinesThatAFitMeasures)
{
    const auto inkOfFile = [&](const std::string& text) {
        const RecordingObserver heard = convertFile(text);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return countInk(picture());
    };
    const std::string diagonal = "|10|0|20|0|30|0|11|0.7071067811865476|21|0.7071067811865476|31|0|";
    const std::string xline = "0|XLINE|8|0|100|AcDbEntity|100|AcDbXline" + diagonal;
    const std::string ray = "0|RAY|8|0|100|AcDbEntity|100|AcDbRay" + diagonal;
    const struct {
        const char* name;
        std::string contents, otherBlocks, asLong;
    } kCases[] = {
        {"an endless line", xline, "", line(-1000, -1000, 1000, 1000)},
        {"a ray", ray, "", line(0, 0, 1000, 1000)},
        {"an endless line in a reference", insert("E"), block("E", xline), line(-1000, -1000, 1000, 1000)},
    };
    for (const auto& [name, contents, otherBlocks, asLong] : kCases) {
        SCOPED_TRACE(name);
        const int drawn = inkOfFile(clippedGridFile("", contents, {}, 1, false, otherBlocks));
        EXPECT_EQ(drawn, inkOfFile(clippedGridFile("", asLong, {}, 1)));
        EXPECT_GE(drawn, kPictureSide - 1);
    }
}

/// The corners of the rectangle by which a lattice is clipped, in its block's space: between its lines.
constexpr double kLatticeClip[] = {-1.5, -1.5, 2.5, 0.5};

/// A reference, placed so, to a block of lines a unit apart across the square from (-4, -4) to (4, 4), clipped by
/// the rectangle of kLatticeClip, inverted where `isInverted`, with XCLIPFRAME `frame` and `beside` it.
std::string clippedLatticeFile(const Placement& placement, bool isInverted, int frame, const std::string& beside)
{
    std::string lattice;
    for (int k = -4; k <= 4; ++k)
        lattice += line(-4, k, 4, k) + line(k, -4, k, 4);
    const auto [x0, y0, x1, y1] = kLatticeClip;
    const std::string corners = groups(10, x0, 20, y0, 10, x1, 20, y1);
    const std::string identity = "40|1|40|0|40|0|40|0|40|0|40|1|40|0|40|0|40|0|40|0|40|1|40|0|";
    // A file keeps an inverted clip as a record beside an ordinary one; without the keyhole to compare, the record
    // stands as it is.
    const std::string invertedRecord = isInverted ? "102|{ACAD_XDICTIONARY|360|A004|102|}|" : std::string();
    const std::string invertedObjects =
        isInverted ? "0|DICTIONARY|5|A004|330|A003|100|AcDbDictionary|3|ACAD_XREC_ROUNDTRIP|360|A005|0|XRECORD|5|A005|"
                     "330|A004|100|AcDbXrecord|102|ACAD_INVERTEDCLIP_ROUNDTRIP|" +
                         corners
                   : std::string();
    std::string reference = insert("L", placement);
    reference.replace(0, std::strlen("0|INSERT|"), "0|INSERT|5|A000|102|{ACAD_XDICTIONARY|360|A001|102|}|");
    std::string text =
        "0|SECTION|2|HEADER|9|$ACADVER|1|AC1015|9|$HANDSEED|5|FFFF|9|$XCLIPFRAME|280|" + std::to_string(frame) +
        "|0|ENDSEC|0|SECTION|2|CLASSES|0|CLASS|1|SPATIAL_FILTER|2|AcDbSpatialFilter|3|ObjectDBX "
        "Classes|90|0|91|1|280|0|281|0|0|ENDSEC|0|SECTION|2|BLOCKS|" +
        block("L", lattice) + "0|ENDSEC|0|SECTION|2|ENTITIES|" + reference + beside +
        "0|ENDSEC|0|SECTION|2|OBJECTS|0|DICTIONARY|5|A00F|330|0|100|AcDbDictionary|0|DICTIONARY|5|"
        "A001|330|A000|100|AcDbDictionary|3|ACAD_FILTER|360|A002|0|DICTIONARY|5|A002|330|A001|100|"
        "AcDbDictionary|3|SPATIAL|360|A003|0|SPATIAL_FILTER|5|A003|" +
        invertedRecord + "330|A002|100|AcDbFilter|100|AcDbSpatialFilter|70|2|" + corners +
        "210|0|220|0|230|1|11|0|21|0|31|0|71|1|72|0|73|0|" + identity + identity + invertedObjects + "0|ENDSEC|0|EOF|";
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}

/// Where clipped lattices stand.
const struct {
    const char* name;
    Placement placement;
} kLatticePlacements[] = {
    {"in place", {}},
    {"turned and stretched", {.x = 100, .y = 50, .xScale = 2, .yScale = 1, .rotation = 30}},
    {"mirrored", {.x = -7, .y = 3, .xScale = -1, .yScale = 3, .rotation = 120}},
};

/// The frame of a clip is the boundary that it was given, wherever the reference stands, turned, stretched or
/// mirrored: an inverted clip, which keeps what lies outside, shows no box around its reference, nor the slit that
/// joins that box to the boundary, and the picture fits what the reference shows. Each draws as the reference
/// without its frame, beside lines along the boundary.
TEST_F(DrawingFamilies, TheFrameOfAClipIsItsBoundaryWhereverItsReferenceStands)
{
    for (const auto& [name, placement] : kLatticePlacements) {
        const double turn = placement.rotation * std::numbers::pi / 180;
        const auto toWorld = [&](double x, double y) {
            const double along = x * placement.xScale, up = y * placement.yScale;
            return PvGePoint2d(placement.x + along * std::cos(turn) - up * std::sin(turn),
                               placement.y + along * std::sin(turn) + up * std::cos(turn));
        };
        const auto [x0, y0, x1, y1] = kLatticeClip;
        const PvGePoint2d corners[] = {toWorld(x0, y0), toWorld(x1, y0), toWorld(x1, y1), toWorld(x0, y1)};
        std::string boundary;
        for (std::size_t i = 0; i < std::size(corners); ++i) {
            const PvGePoint2d& to = corners[(i + 1) % std::size(corners)];
            boundary += line(corners[i].x, corners[i].y, to.x, to.y);
        }
        for (const bool isInverted : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (isInverted ? ", inverted" : ""));
            expectOnePicture(clippedLatticeFile(placement, isInverted, 1, ""),
                             clippedLatticeFile(placement, isInverted, 0, boundary), false);
        }
    }
}

/// A linetype scale of 0 is refused, and the drawing keeps the scale of 1; one so large that a dash outruns the
/// drawing draws lines whole, and one so small that dashes are finer than a pixel too, in the time of any other.
TEST_F(DrawingFamilies, LinetypeScalesFromNoneToBeyondTheDrawing)
{
    const std::string tables = "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|2|"
                               "DASHED|70|0|3|Dashes|72|65|73|2|40|0.75|49|0.5|74|0|49|-0.25|74|0|0|ENDTAB|";
    const auto dashed = [](const std::string& entity, const std::string& scale) {
        const std::string marker = "|100|AcDbEntity|";
        const std::size_t at = entity.find(marker) + marker.size();
        return entity.substr(0, at) + "6|DASHED|" + (scale.empty() ? "" : "48|" + scale + "|") + entity.substr(at);
    };
    // Runs of ink along the line from (0, 0) to (10, 0), at the foot of the picture.
    constexpr int kDashes = 14;
    const struct {
        const char* name;
        std::string drawingScale, lineScale;
        int runs;
    } kCases[] = {
        {"the drawing's scale 1", "1", "", kDashes}, {"the drawing's scale 0", "0", "", kDashes},
        {"the drawing's scale 1e9", "1e9", "", 1},   {"the line's scale 1e-12", "1", "1e-12", 1},
        {"the line's scale 1e300", "1", "1e300", 1},
    };
    for (const DxfForm& form : kDxfForms) {
        for (const auto& [name, drawingScale, lineScale, runs] : kCases) {
            SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF");
            std::string text = dxfFile("", dashed(line(0, 0, 10, 0), lineScale) + circle(5, 5, 2), tables);
            const std::string header = "$HANDSEED\n5\nFFFF\n";
            text.insert(text.find(header) + header.size(), "9\n$LTSCALE\n40\n" + drawingScale + "\n");
            const RecordingObserver heard = convertFile(form.of(text));
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            const LoadedPicture drawn = picture();
            EXPECT_EQ(inkRuns(drawn, drawn.height() - 1), runs);
        }
    }
}

/// The runs of ink along a picture one pixel high or one wide.
int inkRunsAlong(const LoadedPicture& picture)
{
    if (picture.height() == 1)
        return inkRuns(picture, 0);
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    int runs = 0;
    bool wasInk = false;
    for (int y = 0; y < picture.height(); ++y) {
        const bool isInk = picture.pixel(0, y) != kWhite;
        runs += isInk && !wasInk ? 1 : 0;
        wasInk = isInk;
    }
    return runs;
}

/// A dashed line in a reference shows as many dashes at any scale of its block, mirrored too, whatever the reference's
/// z scale: a file that gives only the x and y scales leaves it at 1. A block scaled more across the line than along it
/// stretches each dash as it stretches the line: one scale for every direction, the larger of x and y, drew the line
/// along x of a block scaled 1 by 1000 as one dash, and one scaled 0.5 by 2 as four. So do lines along the block's y
/// and z: that scale drew the line along z of a block scaled 1, 1, 5 as 67 dashes, and of one scaled 5, 5, 1 as 3.
TEST_F(DrawingFamilies, DashesGrowAndShrinkWithTheirBlock)
{
    const std::string linetypes = "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|"
                                  "AcDbLinetypeTableRecord|2|DASHED|70|0|3|Dashes|72|65|73|2|40|0.75|49|0.5|74|0|"
                                  "49|-0.25|74|0|0|ENDTAB|";
    const auto viewAlong = [](const char* direction) {
        return std::string("0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|"
                           "*ACTIVE|70|0|10|0|20|0|11|1|21|1|12|0|22|0|") +
               direction + "|17|0|27|0|37|0|40|10|41|1|0|ENDTAB|";
    };
    // Runs of ink along the line from the block's origin to 10 along one of its axes, the whole picture's length.
    constexpr int kDashes = 14;
    struct Scale {
        double x, y, z;
    };
    const std::vector<Scale> kPlaneScales = {{0.001, 0.001, 1}, {0.2, 0.2, 1}, {0.5, 0.5, 0.5}, {3, 3, 1},
                                             {-0.2, 0.2, 1},    {40, 40, 40},  {1, 1000, 1},    {0.5, 2, 1},
                                             {-3, 0.1, 1},      {2, -7, 1},    {1, 1, 5}};
    // A pattern is too fine to see by what the line shows of it: the block's stretch of its plane, 0.001, drew the
    // line along z of a block scaled 0.001, 0.001, 1 solid, though its dashes keep their length.
    const std::vector<Scale> kDepthScales = {{1, 1, 5},         {5, 5, 1},         {1, 1, -3},     {0.2, 0.2, 1},
                                             {2, 2, 0.01},      {0.5, 2, 4},       {-3, 3, 3},     {40, 40, 40},
                                             {0.001, 0.001, 1}, {1e-6, -1e-6, -1}, {1000, 1000, 1}};
    const struct {
        const char* axis;
        const char* end;
        const char* viewDirection;
        const std::vector<Scale>& scales;
    } kLines[] = {
        {"x", "11|10|21|0|31|0", "16|0|26|0|36|1", kPlaneScales},
        {"y", "11|0|21|10|31|0", "16|0|26|0|36|1", kPlaneScales},
        {"z", "11|0|21|0|31|10", "16|0|26|-1|36|0", kDepthScales},
    };
    for (const DxfForm& form : kDxfForms) {
        for (const auto& [axis, end, viewDirection, scales] : kLines) {
            const std::string dashedLine =
                std::string("0|LINE|8|0|6|DASHED|100|AcDbEntity|100|AcDbLine|10|0|20|0|30|0|") + end + "|";
            for (const auto& [xScale, yScale, zScale] : scales) {
                SCOPED_TRACE(testing::Message() << "along " << axis << ", scales " << xScale << ", " << yScale << ", "
                                                << zScale << " in " << form.name << " DXF");
                const std::string reference = groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2|B|10|0|20|"
                                                     "0|30|0|41",
                                                     xScale, 42, yScale, 43, zScale);
                const RecordingObserver heard = convertFile(
                    form.of(dxfFile(block("B", dashedLine), reference, linetypes + viewAlong(viewDirection))));
                ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                const LoadedPicture drawn = picture();
                ASSERT_EQ(std::min(drawn.width(), drawn.height()), 1);
                EXPECT_EQ(inkRunsAlong(drawn), kDashes);
            }
        }
    }
}

/// Every pixel of a picture, row by row.
std::vector<std::uint32_t> pixelsOf(const LoadedPicture& picture)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            pixels.push_back(picture.pixel(x, y));
    }
    return pixels;
}

/// A hatch in a block scaled down to a pixel's size draws as finely as the picture shows its plane, whatever the
/// reference's scale across that plane: one that keeps a z scale of 1, as a file that gives only the other two does,
/// draws the picture of one scaled alike on each axis, mirrored too, and did not cut its pattern into the million
/// strokes of its own size.
TEST_F(DrawingFamilies, HatchesInAShrunkenBlockDrawAsFinelyAsTheirPlaneShows)
{
    // A square of 100,000 hatched with lines 3.175 apart, shown 1 wide: thousands of lines to a pixel.
    const std::string hatch = "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|ANSI31|70|"
                              "0|71|0|91|1|92|3|72|0|73|1|93|4|10|0|20|0|10|100000|20|0|10|100000|20|100000|10|0|20|"
                              "100000|97|0|75|0|76|1|52|0|41|1|77|0|78|1|53|45|43|0|44|0|45|-0.35|46|0.35|79|0|98|0|";
    const auto drawn = [&](double xScale, double zScale) {
        const std::string reference = groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2|B|10|0|20|0|30|0|41",
                                             xScale, 42, 1e-5, 43, zScale);
        const RecordingObserver heard = convertFile(dxfFile(block("B", hatch), reference));
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return pixelsOf(picture());
    };
    for (const double xScale : {1e-5, -1e-5}) {
        const std::vector<std::uint32_t> alike = drawn(xScale, 1e-5);
        for (const double zScale : {1.0, 1e3}) {
            SCOPED_TRACE(testing::Message() << "x scale " << xScale << ", z scale " << zScale);
            EXPECT_TRUE(drawn(xScale, zScale) == alike);
        }
    }
}

/// Stands in the groups of an entity below for a value that a file spoilt; no other group of the drawings has it.
constexpr double kSpoiltValue = 7777.25;
constexpr std::string_view kSpoiltText = "7777.25";

/// The drawing with the spoilt value written as it would be: as its text in a text DXF file, as its bytes in binary.
std::string withSpoiltValue(const DxfForm& form, const std::string& text, double value, std::string_view written)
{
    std::string bytes = form.of(text);
    if (!form.isBinary) {
        for (std::size_t at = bytes.find(kSpoiltText); at != std::string::npos; at = bytes.find(kSpoiltText, at))
            bytes.replace(at, kSpoiltText.size(), written);
        return bytes;
    }
    std::string stand(sizeof(double), '\0'), spoilt(sizeof(double), '\0');
    std::memcpy(stand.data(), &kSpoiltValue, sizeof(double));
    std::memcpy(spoilt.data(), &value, sizeof(double));
    for (std::size_t at = bytes.find(stand); at != std::string::npos; at = bytes.find(stand, at))
        bytes.replace(at, stand.size(), spoilt);
    return bytes;
}

std::string entity(const std::string& kind, const std::string& groups)
{
    return "0|" + kind + "|8|0|100|AcDbEntity|" + groups;
}

/// Entities that lie within the line and the circle, whatever their spoilt value reads as, or that have no size.
const struct DegenerateCase {
    const char* name;
    std::string entity;
    /// Whether it draws no more than a dot of its own.
    bool isDot;
} kDegenerateCases[] = {
    {"an arc of no radius", entity("ARC", "100|AcDbCircle|10|5|20|3|30|0|40|0|100|AcDbArc|50|0|51|90|"), true},
    {"a circle of no radius", entity("CIRCLE", "100|AcDbCircle|10|5|20|3|30|0|40|0|"), true},
    {"an ellipse of ratio 0", entity("ELLIPSE", "100|AcDbEllipse|10|5|20|3|30|0|11|2|21|0|31|0|40|0|41|0|42|6.28|"),
     false},
    {"an ellipse without axes", entity("ELLIPSE", "100|AcDbEllipse|10|5|20|3|30|0|11|0|21|0|31|0|40|0.5|41|0|42|6.28|"),
     true},
    {"a spline of one point", entity("SPLINE", "100|AcDbSpline|70|8|71|1|72|2|73|1|74|0|40|0|40|1|10|5|20|3|30|0|"),
     true},
    {"a solid hatch whose loop has two points",
     entity("HATCH", "100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|3|72|0|73|1|93|2|10|1|"
                     "20|1|10|4|20|4|97|0|75|0|76|1|98|0|"),
     true},
    {"a pattern hatch whose loop has two points",
     entity("HATCH", "100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|ANSI31|70|0|71|0|91|1|92|3|72|0|73|1|93|2|10|"
                     "1|20|1|10|4|20|4|97|0|75|0|76|1|52|0|41|1|77|0|78|1|53|45|43|0|44|0|45|-0.1|46|0.1|79|0|98|0|"),
     true},
    {"a text of height 0", entity("TEXT", "100|AcDbText|10|1|20|1|30|0|40|0|1|A|100|AcDbText|"), false},
    {"a multiline text of width 0", entity("MTEXT", "100|AcDbMText|10|1|20|3|30|0|40|1|41|0|71|1|1|A|"), false},
    {"a polyline whose vertices are one",
     entity("LWPOLYLINE", "100|AcDbPolyline|90|3|70|1|10|3|20|3|10|3|20|3|10|3|20|3|"), true},
    {"a line from a spoilt point", entity("LINE", "100|AcDbLine|10|7777.25|20|2|30|0|11|5|21|5|31|0|"), false},
    {"a circle of a spoilt radius", entity("CIRCLE", "100|AcDbCircle|10|5|20|3|30|0|40|7777.25|"), true},
    {"an arc of a spoilt angle", entity("ARC", "100|AcDbCircle|10|5|20|3|30|0|40|1|100|AcDbArc|50|7777.25|51|90|"),
     false},
    {"an ellipse of a spoilt ratio",
     entity("ELLIPSE", "100|AcDbEllipse|10|5|20|3|30|0|11|2|21|0|31|0|40|7777.25|41|0|42|6.28|"), false},
    {"an ellipse of a spoilt axis",
     entity("ELLIPSE", "100|AcDbEllipse|10|5|20|3|30|0|11|7777.25|21|0|31|0|40|0.5|41|0|42|6.28|"), false},
    {"a text of a spoilt height", entity("TEXT", "100|AcDbText|10|1|20|1|30|0|40|7777.25|1|A|100|AcDbText|"), false},
    {"a text at a spoilt place", entity("TEXT", "100|AcDbText|10|7777.25|20|1|30|0|40|1|1|A|100|AcDbText|"), false},
    {"a text of a spoilt angle", entity("TEXT", "100|AcDbText|10|1|20|1|30|0|40|1|1|A|50|7777.25|100|AcDbText|"),
     false},
    {"a multiline text of a spoilt width", entity("MTEXT", "100|AcDbMText|10|1|20|3|30|0|40|1|41|7777.25|71|1|1|A|"),
     false},
    {"a polyline with a spoilt vertex",
     entity("LWPOLYLINE", "100|AcDbPolyline|90|3|70|0|10|1|20|1|10|7777.25|20|3|10|6|20|6|"), false},
    {"a spline with a spoilt control point",
     entity("SPLINE", "100|AcDbSpline|70|8|71|3|72|8|73|4|74|0|40|0|40|0|40|0|40|0|40|1|40|1|40|1|40|1|10|1|20|1|30|"
                      "0|10|2|20|7777.25|30|0|10|3|20|1|30|0|10|4|20|3|30|0|"),
     false},
    {"a hatch with a spoilt vertex",
     entity("HATCH", "100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|3|72|0|73|1|93|3|10|1|"
                     "20|1|10|7777.25|20|4|10|4|20|1|97|0|75|0|76|1|98|0|"),
     false},
    {"a solid with a spoilt corner",
     entity("SOLID", "100|AcDbTrace|10|1|20|1|30|0|11|7777.25|21|2|31|0|12|2|22|2|32|0|13|2|23|1|33|0|"), false},
    {"a face with a spoilt corner",
     entity("3DFACE", "100|AcDbFace|10|1|20|1|30|0|11|7777.25|21|2|31|0|12|2|22|2|32|0|13|2|23|1|33|0|"), false},
    {"a reference of a spoilt scale", insert("DOT", Placement{.x = 5, .y = 3, .xScale = kSpoiltValue}), false},
    {"a reference of a spoilt angle", insert("DOT", Placement{.x = 5, .y = 3, .rotation = kSpoiltValue}), false},
    {"a dimension to a spoilt point",
     entity("DIMENSION", "100|AcDbDimension|10|6|20|1|30|0|11|3|21|1|31|0|70|32|3|Standard|100|AcDbAlignedDimension|"
                         "13|7777.25|23|2|33|0|14|6|24|2|34|0|100|AcDbRotatedDimension|"),
     false},
};

/// Degenerate forms of every kind of entity, and values that a file spoilt (not numbers, infinite, beyond what a
/// double holds): each draws what it can, or nothing, and the rest of the drawing fills the picture as it would alone.
TEST_F(DrawingFamilies, DegenerateAndSpoiltEntitiesLeaveThePictureOfTheRest)
{
    // The dot that the ends of a curve of no size leave.
    constexpr int kMostDotPixels = 4;
    // As text, and as the bytes of a binary file: a number beyond a double's range cannot be written there, and a
    // denormal stands for it.
    const struct {
        const char* text;
        double value;
    } kSpoilings[] = {
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"inf", std::numeric_limits<double>::infinity()},
        {"-inf", -std::numeric_limits<double>::infinity()},
        {"1e400", std::numeric_limits<double>::denorm_min()},
    };
    const std::string blocks = block("DOT", circle(0, 0, 0.5));
    for (const DxfForm& form : kDxfForms) {
        ASSERT_EQ(convertFile(form.of(dxfFile(blocks, lineAndCircle()))).log.back(), "Finish.");
        const int baseInk = countInk(picture());
        for (const DegenerateCase& degenerate : kDegenerateCases) {
            for (const auto& [written, value] : kSpoilings) {
                SCOPED_TRACE(testing::Message()
                             << degenerate.name << " (" << written << ") in " << form.name << " DXF");
                const RecordingObserver heard = convertFile(
                    withSpoiltValue(form, dxfFile(blocks, lineAndCircle() + degenerate.entity), value, written));
                ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                const LoadedPicture drawn = picture();
                EXPECT_EQ(drawn.width(), kPictureSide);
                EXPECT_NEAR(drawn.height(), kPictureSide * 7 / 10, 1);
                const Ink ink = inkOf(drawn);
                EXPECT_GE(ink.width(), drawn.width() - 2 * kEdgePixels);
                EXPECT_GE(ink.height(), drawn.height() - 2 * kEdgePixels);
                if (degenerate.isDot) {
                    EXPECT_LE(countInk(drawn) - baseInk, kMostDotPixels);
                }
                // A degenerate form without a spoilt value is converted once.
                if (degenerate.entity.find(kSpoiltText) == std::string::npos)
                    break;
            }
        }
    }
}

/// A drawing whose entities draw nothing, whatever they are, fails with the reason as an empty one does: solids,
/// regions, bodies and surfaces without a model, references to an empty block, invisible entities, texts without
/// characters, a sheet that holds only its own viewport. What lies on layers that are off or frozen is still there to
/// draw, once a layer is switched on: that drawing converts.
TEST_F(DrawingFamilies, ADrawingOfEntitiesThatDrawNothingFailsWithItsReason)
{
    const std::string tables =
        "0|TABLE|2|LAYER|70|3|" + layer("0", 7) + layer("OFF", -4) + layer("FROZEN", 2, 1) + "0|ENDTAB|";
    const std::string kModelWithoutData = "100|AcDbModelerGeometry|70|1|";
    const struct {
        const char* name;
        std::string blocks, entities;
        bool isEmpty;
    } kCases[] = {
        {"an unused block alone", block("UNUSED", line(0, 0, 1, 1)), "", true},
        {"a 3D solid without a model", "", entity("3DSOLID", kModelWithoutData), true},
        {"a region without a model", "", entity("REGION", kModelWithoutData), true},
        {"a body without a model", "", entity("BODY", kModelWithoutData), true},
        {"a surface without a model", "",
         entity("PLANESURFACE", kModelWithoutData + "100|AcDbSurface|71|0|72|0|100|AcDbPlaneSurface|"), true},
        {"a reference to an empty block", block("EMPTY", ""), insert("EMPTY"), true},
        {"references to a block of references to an empty block",
         block("EMPTY", "") + block("OUTER", insert("EMPTY") + insert("EMPTY", "2")), insert("OUTER"), true},
        {"a reference to a block of invisible things",
         block("HIDDEN", entity("LINE", "60|1|100|AcDbLine|10|0|20|0|30|0|11|1|21|1|31|0|") +
                             entity("TEXT", "100|AcDbText|10|0|20|0|30|0|40|1|1||100|AcDbText|")),
         insert("HIDDEN"), true},
        {"an invisible line", "", entity("LINE", "60|1|100|AcDbLine|10|0|20|0|30|0|11|1|21|1|31|0|"), true},
        {"texts without characters", "",
         entity("TEXT", "100|AcDbText|10|0|20|0|30|0|40|1|1||100|AcDbText|") +
             entity("MTEXT", "100|AcDbMText|10|0|20|0|30|0|40|1|1||"),
         true},
        {"texts of blanks alone", "",
         entity("TEXT", "100|AcDbText|10|0|20|0|30|0|40|1|1|   |100|AcDbText|") +
             entity("MTEXT", "100|AcDbMText|10|0|20|0|30|0|40|1|1| \\P\\~ |"),
         true},
        {"an underlined blank", "", entity("TEXT", "100|AcDbText|10|0|20|0|30|0|40|1|1|%%u |100|AcDbText|"), false},
        {"a sheet's own viewport", "", entity("VIEWPORT", "67|1|100|AcDbViewport|10|5|20|4|30|0|40|10|41|8|68|1|69|1|"),
         true},
        {"lines on layers off and frozen", "", onLayer(line(0, 0, 5, 5), "OFF") + onLayer(line(0, 5, 5, 0), "FROZEN"),
         false},
    };
    for (const DxfForm& form : kDxfForms) {
        for (const auto& [name, blocks, entities, isEmpty] : kCases) {
            SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF");
            const RecordingObserver heard = convertFile(form.of(dxfFile(blocks, entities, tables)));
            if (isEmpty)
                EXPECT_THAT(heard.failures,
                            testing::ElementsAre(testing::HasSubstr("The drawing has nothing to draw")));
            else
                EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        }
    }
    // A picture is a plot: the frame of a clip, which XCLIPFRAME 2 (the default; a file of this version files it on or
    // off) shows on the screen alone, is not in it, and a clipped reference to an empty block draws nothing there.
    // Where the frame plots too, the drawing converts.
    for (const std::optional<int> frame : {std::optional<int>{}, std::optional(0)}) {
        SCOPED_TRACE(testing::Message() << "XCLIPFRAME " << frame.value_or(-1));
        EXPECT_THAT(convertFile(clippedGridFile("", "", frame)).failures,
                    testing::ElementsAre(testing::HasSubstr("The drawing has nothing to draw")));
    }
    EXPECT_EQ(convertFile(clippedGridFile("", "", 1)).log.back(), "Finish.");
}

/// The drawings of every family above, each entity filed as its DWG record in every version that has objects of
/// their own and read back: the picture stays as it was.
TEST(DrawingFamiliesInDwg, EveryEntityDrawsAsItsRecordInEveryVersionGivesIt)
{
    constexpr double kSameLikeness = 0.99;
    const std::string mixedBlock = block("M", kMixedContent);
    std::vector<std::pair<std::string, std::string>> drawings = {
        {"one point far out", dxfFile("", point(1e5, 2e5))},
        {"blocks 50 deep", dxfFile(blockChain(50), insert("N0"))},
        {"far from the origin", dxfFile("", lineAndCircle(1, 1e8))},
        {"a grid of billions of cells", dxfFile(kGridCell, grid(65535, 65535, 1))},
        {"mirrored and turned references",
         dxfFile(mixedBlock, insert("M", Placement{.xScale = -1}) + insert("M", Placement{.x = 30, .rotation = 90}) +
                                 insert("M", Placement{.x = 60, .xScale = 2, .yScale = -0.5, .rotation = 30}))},
    };
    for (const DegenerateCase& degenerate : kDegenerateCases)
        drawings.emplace_back(degenerate.name,
                              dxfFile(block("DOT", circle(0, 0, 0.5)), lineAndCircle() + degenerate.entity));
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& [name, text] : drawings) {
        const std::filesystem::path file = folder.write("drawing.dxf", text);
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, kSameLikeness, name);
    }
}

/// The records of an R12 DWG file that the drawings below need.
namespace R12 {

constexpr std::uint8_t kLine = 1, kPoint = 2, kBlockBegin = 12, kBlockEnd = 13, kInsert = 14;
/// Of a line or a point: its points have no z (of other entities, that an elevation follows).
constexpr std::uint8_t kFlat = 0x04;
/// Of a reference: it gives its x and y scales.
constexpr std::uint16_t kXScale = 1, kYScale = 2;
constexpr std::uint64_t kBlockTable = 0x2C;

void addLine(R12File& file, double x1, double y1, double x2, double y2)
{
    file.entity(kLine, kFlat, 0, values(x1, y1, x2, y2));
}

void addInsert(R12File& file, std::int16_t block, double x, double y, double xScale = 1)
{
    file.entity(kInsert, 0, kXScale | kYScale, values(block, x, y, xScale, 1.0));
}

/// Blocks N0 to N(count - 1) as `blockChain` writes them, and a reference to N0.
R12File blockChain(int count)
{
    R12File file;
    addInsert(file, 0, 0, 0);
    std::vector<std::pair<std::string, PvBinaryData>> records;
    file.blockSection();
    for (std::int16_t i = 0; i < count; ++i) {
        records.emplace_back("N" + std::to_string(i), values(static_cast<std::int32_t>(file.blockSectionSize())));
        file.entity(kBlockBegin, 0, 0, values(0.0, 0.0));
        addLine(file, 0, 0, kChainLineLength, 0);
        if (i + 1 < count)
            addInsert(file, static_cast<std::int16_t>(i + 1), 1, 0);
        file.entity(kBlockEnd, 0, 0, {});
    }
    file.table(kBlockTable, records);
    return file;
}

/// A block of three lines that no mirror leaves alike, and a reference to it, scaled by `xScale` across.
R12File mirroredFlag(double xScale)
{
    R12File file;
    addInsert(file, 0, 0, 0, xScale);
    file.blockSection();
    file.entity(kBlockBegin, 0, 0, values(0.0, 0.0));
    addLine(file, 0, 0, 4, 0);
    addLine(file, 0, 0, 0, 2);
    addLine(file, 0, 2, 1, 3);
    file.entity(kBlockEnd, 0, 0, {});
    file.table(kBlockTable, {{"FLAG", values(std::int32_t{0})}});
    return file;
}

} // namespace R12

/// The families in DWG files of R12: a file of model space alone, with no tables and a header of zeros, and one of
/// Each clipped lattice, its clip written as the record of every version that has objects, in DWG and in DXF, and
/// read back beside its reference, which is refiled too: the picture stays as it was.
TEST(DrawingFamiliesInDwg, ClipsKeepWhatTheyShowThroughTheRecordsOfEveryVersion)
{
    constexpr double kSameLikeness = 0.99;
    const auto isFilter = [](const PvDbObject& object) { return pvCast<PvDbSpatialFilter>(&object) != nullptr; };
    const struct {
        const char* format;
        std::span<const DwgVersion> versions;
        void (*refileEntities)(PvDbDatabase&, DwgVersion);
        void (*refileObjects)(PvDbDatabase&, DwgVersion, const std::function<bool(const PvDbObject&)>&);
    } kFilings[] = {{"DWG", kDwgObjectVersions, refileThroughDwg, refileObjectsThroughDwg},
                    {"DXF", kDxfRecordVersions, refileThroughDxf, refileObjectsThroughDxf}};
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& [name, placement] : kLatticePlacements) {
        for (const bool isInverted : {false, true}) {
            const std::filesystem::path file =
                folder.write("drawing.dxf", clippedLatticeFile(placement, isInverted, 0, ""));
            const PictureInk expected = modelPicture(*readDrawing(host, file), kPictureSide);
            for (const auto& [format, versions, refileEntities, refileObjects] : kFilings) {
                for (const DwgVersion version : versions) {
                    // Files of R12 hold no objects.
                    if (version == DwgVersion::R12)
                        continue;
                    SCOPED_TRACE(testing::Message() << name << (isInverted ? ", inverted" : "") << " in " << format
                                                    << " version " << static_cast<int>(version));
                    const PvDbDatabasePtr drawing = readDrawing(host, file);
                    refileObjects(*drawing, version, isFilter);
                    refileEntities(*drawing, version);
                    const PictureInk drawn = modelPicture(*drawing, kPictureSide);
                    ASSERT_EQ(drawn.width, expected.width);
                    ASSERT_EQ(drawn.height, expected.height);
                    EXPECT_GE(drawn.likeness(expected), kSameLikeness);
                }
            }
        }
    }
}

/// blocks that nest 50 deep, their references mirrored too.
TEST_F(DrawingFamilies, DwgFilesOfR12FillThePictureAsDxfFilesDo)
{
    const auto bytesOf = [](const R12File& file) {
        const PvBinaryData bytes = file.bytes();
        return std::string(bytes.begin(), bytes.end());
    };
    const auto convertDwg = [&](const R12File& file) {
        const RecordingObserver heard = convertFile(bytesOf(file), {}, "drawing.dwg");
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return picture();
    };
    {
        SCOPED_TRACE("a line along x");
        R12File file;
        R12::addLine(file, 0, 0, 50, 0);
        const LoadedPicture drawn = convertDwg(file);
        EXPECT_EQ(drawn.height(), 1);
        EXPECT_GE(inkOf(drawn).width(), kPictureSide - 2);
    }
    {
        SCOPED_TRACE("one point far out");
        R12File file;
        file.entity(R12::kPoint, R12::kFlat, 0, values(1e5, 2e5));
        const LoadedPicture drawn = convertDwg(file);
        const Ink ink = inkOf(drawn);
        EXPECT_EQ(ink.width(), 1);
        EXPECT_NEAR(ink.left, drawn.width() / 2, 1);
        EXPECT_NEAR(ink.top, drawn.height() / 2, 1);
    }
    {
        SCOPED_TRACE("blocks 50 deep");
        constexpr int kLevels = 50;
        const LoadedPicture drawn = convertDwg(R12::blockChain(kLevels));
        ASSERT_EQ(drawn.height(), 1);
        EXPECT_EQ(inkRuns(drawn, 0), kLevels);
    }
    {
        SCOPED_TRACE("a mirrored reference");
        convertDwg(R12::mirroredFlag(1));
        std::filesystem::rename(folder.path() / "out" / "drawing-Model.bmp", folder.path() / "plain.bmp");
        const LoadedPicture plain(folder.path() / "plain.bmp");
        const LoadedPicture mirrored = convertDwg(R12::mirroredFlag(-1));
        ASSERT_EQ(mirrored.width(), plain.width());
        EXPECT_GE(shareOfInkNear(mirrored, plain, true), kLeastShareAlike);
        EXPECT_GE(shareOfInkNear(plain, mirrored, true), kLeastShareAlike);
    }
}

/// A solid hatch whose one loop is the polyline through the corners.
std::string solidLoop(std::span<const PvGePoint2d> corners)
{
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|3|"
              "72|0|73|1|93|"
           << corners.size() << "|";
    for (const PvGePoint2d& corner : corners)
        groups << "10|" << corner.x << "|20|" << corner.y << "|";
    groups << "97|0|75|0|76|1|98|0|";
    return groups.str();
}

/// A solid hatch of a spiral corridor of 2,500 turns, a unit wide between walls three apart, inks about a quarter of
/// the picture on every device, where it was left out; one of a star whose edges cross 1,047,627 times, too often to
/// be cut, is left out and named once in the log.
TEST_F(DrawingFamilies, SolidFillsOfManyTurnsFillAndThoseTooTangledAreNamedOnce)
{
    const std::string spiralFile = dxfFile("", solidLoop(squareSpiralRing(2'500)));
    const std::string starFile = dxfFile("", solidLoop(starRing(kTooTangledStarCorners)));
    for (const char16_t* device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        ConversionOptions options;
        options.deviceModule = device;
        const RecordingObserver spiral = convertFile(spiralFile, options);
        ASSERT_EQ(spiral.log.back(), "Finish.") << testing::PrintToString(spiral.failures);
        EXPECT_THAT(spiral.warnings, testing::IsEmpty());
        EXPECT_GT(countInk(picture()), kPictureSide * kPictureSide / 10);

        const RecordingObserver tangled = convertFile(starFile, options);
        ASSERT_EQ(tangled.log.back(), "Finish.") << testing::PrintToString(tangled.failures);
        EXPECT_THAT(tangled.warnings,
                    testing::ElementsAre(testing::HasSubstr("crosses itself too often to be filled")));
    }
}

} // namespace
