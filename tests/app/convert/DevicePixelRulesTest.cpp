// Lines, polylines, wide polylines, solids, triangles and hatches (shells, some with holes) drawn on each device, every
// one at its own place against the pixels, in parallel and perspective views: the devices light the same pixels for
// each, as far as the rules of each allow, and blend each pixel of a translucent face once, and twice where one face
// lies over another.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// Two points at opposite corners hold the drawing's extents to a square that spans the picture's pixels but one: a
/// unit of the drawing is a pixel, and the point (x, y) is the middle of the pixel x across and y up.
constexpr int kPictureSide = 720;
constexpr double kFarCorner = kPictureSide - 1;
/// Each case lies about the middle of a cell this many pixels a side; the first cell's middle is as far from the
/// corner.
constexpr int kCellSide = 24;
constexpr int kCellsASide = kPictureSide / kCellSide - 1;

struct Point {
    double x, y;
};

Point operator+(Point a, Point b)
{
    return {a.x + b.x, a.y + b.y};
}

/// Thin lines, faces that are filled, faces filled at half their opacity, or thin lines of a plot style's pattern.
enum class Kind { Lines, Fill, TranslucentFill, PatternedLines };

/// One case: its name, its kind, whether its corners lie on the middles of pixels, and its entities, drawn about `at`.
struct Case {
    std::string name;
    Kind kind;
    bool isOnMiddles;
    std::function<std::string(Point at)> entities;
    /// Whether its corners lie exactly half way between two pixels, across or up.
    bool isHalfway = false;
    /// Where its lines end, about the cell's middle: each device lights the pixel that holds each end.
    std::vector<Point> ends;
    /// Where its faces lie over one another, about the cell's middle, from the lower left corner to the upper right:
    /// a translucent case blends there twice.
    std::optional<std::array<Point, 2>> overlap = std::nullopt;
    /// Whether it is a face whose edges all run across or up.
    bool isAxisAligned = false;
};

std::string line(Point from, Point to)
{
    return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, from.x, 20, from.y, 30, 0, 11, to.x, 21,
                  to.y, 31, 0);
}

std::string lightweightPolyline(std::span<const Point> corners, bool isClosed, double width, double thickness = 0)
{
    std::string text = groups(0, "LWPOLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbPolyline", 90, corners.size(), 70,
                              isClosed ? 1 : 0, 43, width, 39, thickness);
    for (const Point& corner : corners)
        text += groups(10, corner.x, 20, corner.y);
    return text;
}

/// A SOLID's third and fourth corners are drawn in turn: a quadrilateral a, b, c, d is given as a, b, d, c.
std::string solid(Point a, Point b, Point c, Point d, double thickness = 0)
{
    return groups(0, "SOLID", 8, 0, 100, "AcDbEntity", 39, thickness, 100, "AcDbTrace", 10, a.x, 20, a.y, 30, 0, 11,
                  b.x, 21, b.y, 31, 0, 12, d.x, 22, d.y, 32, 0, 13, c.x, 23, c.y, 33, 0);
}

/// A hatch of one polyline loop, solid or of the ANSI31 pattern's lines at 45 degrees, `spacing` apart.
std::string hatch(std::span<const Point> loop, double spacing)
{
    const bool isSolid = spacing == 0;
    std::string text =
        groups(0, "HATCH", 8, 0, 100, "AcDbEntity", 100, "AcDbHatch", 10, 0, 20, 0, 30, 0, 210, 0, 220, 0, 230, 1, 2,
               isSolid ? "SOLID" : "ANSI31", 70, isSolid ? 1 : 0, 71, 0, 91, 1, 92, 2, 72, 0, 73, 1, 93, loop.size());
    for (const Point& corner : loop)
        text += groups(10, corner.x, 20, corner.y);
    text += groups(97, 0, 75, 0, 76, 1);
    if (!isSolid)
        text += groups(52, 0, 41, 1, 77, 0, 78, 1, 53, 45, 43, 0, 44, 0, 45, -spacing * std::sqrt(0.5), 46,
                       spacing * std::sqrt(0.5), 79, 0);
    return text + groups(98, 0);
}

/// A solid hatch of an outer polyline loop and one inside it, which the hatch leaves as a hole.
std::string hatchWithHole(std::span<const Point> outer, std::span<const Point> inner)
{
    std::string text = groups(0, "HATCH", 8, 0, 100, "AcDbEntity", 100, "AcDbHatch", 10, 0, 20, 0, 30, 0, 210, 0, 220,
                              0, 230, 1, 2, "SOLID", 70, 1, 71, 0, 91, 2);
    for (const std::span<const Point> loop : {outer, inner}) {
        text += groups(92, 2, 72, 0, 73, 1, 93, loop.size());
        for (const Point& corner : loop)
            text += groups(10, corner.x, 20, corner.y);
        text += groups(97, 0);
    }
    return text + groups(75, 0, 76, 1, 98, 0);
}

/// The entity drawn red at half its opacity: transparency by alpha (the method byte 2) of 127.
std::string translucentRed(const std::string& entity)
{
    constexpr std::uint32_t kHalfOpaque = 0x0200007F;
    const std::string layer = groups(8, 0);
    std::string text = entity;
    text.insert(text.find(layer) + layer.size(), groups(62, 1, 440, kHalfOpaque));
    return text;
}

/// Where a case lies against the pixels: on their middles, half way between two of them across, up or both, and at
/// places between.
constexpr Point kOnMiddles{0, 0};
constexpr Point kPlaces[] = {kOnMiddles, {0.5, 0}, {0, 0.5}, {0.5, 0.5}, {0.4, 0.35}, {0.1, 0.85}};

/// Steps of lines in each octant, along the axes and the diagonals among them, none of which passes half way between
/// two pixels where its ends lie on their middles: a step of m across and n up with n < m does so where m over the
/// greatest divisor of m and n is even.
constexpr Point kSteps[] = {{1, 0},  {3, 1},   {1, 1},   {1, 3},   {0, 1},  {-1, 3}, {-1, 1}, {-3, 1},
                            {-1, 0}, {-3, -1}, {-1, -1}, {-1, -3}, {0, -1}, {1, -3}, {1, -1}, {3, -1}};
/// Steps that pass half way between two pixels at every other column or row.
constexpr Point kHalfwaySteps[] = {{2, 1}, {-1, 2}, {-2, -1}, {1, -2}};
/// Lines of one to three steps and a long one, and one whose end lies between pixels.
constexpr double kStepCounts[] = {1, 2, 3, 6};
constexpr double kStepCountBetweenPixels = 4.5;

/// Polylines whose segments, with their corners on pixels' middles, pass half way between two pixels nowhere.
constexpr Point kZigzag[] = {{-6, -4}, {-3, 5}, {0, -4}, {1, 3}, {6, -6}};
constexpr Point kTriangle[] = {{-6, -5}, {5, -2}, {-2, 5}};
constexpr Point kSquare[] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
/// A face that is not convex, of a few triangles.
constexpr Point kEll[] = {{-6, -6}, {6, -5}, {5, -1}, {0, -1}, {-1, 6}, {-5, 5}};
/// A square hole in kSquare, a pixel and a half in from its sides.
constexpr Point kSquareHole[] = {{-3.5, -3.5}, {3.5, -3.5}, {3.5, 3.5}, {-3.5, 3.5}};
/// Triangles with a flat bottom and a flat top, and slivers a pixel and a half wide at their widest, pointing across
/// and up: their long edges cross the rows and columns at shallow angles.
constexpr Point kFlatBottom[] = {{-6, -5}, {6, -5}, {1, 6}};
constexpr Point kFlatTop[] = {{-6, 5}, {-1, -6}, {6, 5}};
constexpr Point kSliverAcross[] = {{-9, -1}, {9, 0.5}, {-9, 0.5}};
constexpr Point kSliverUp[] = {{-1, -9}, {0.5, 9}, {0.5, -9}};
/// A quadrilateral of no two sides alike.
constexpr Point kQuadrilateral[] = {{-6, -5}, {5, -6}, {6, 4}, {-4, 6}};
/// A wide polyline's corners, none so sharp that its mitre reaches far.
constexpr Point kWavyPath[] = {{-7, -3}, {-3, 3}, {1, -3}, {6, 3}};

std::string placeName(Point place)
{
    std::ostringstream name;
    name << "at +(" << place.x << ", " << place.y << ")";
    return name.str();
}

std::vector<Point> moved(std::span<const Point> corners, Point by)
{
    std::vector<Point> placed;
    for (const Point& corner : corners)
        placed.push_back(by + corner);
    return placed;
}

void addLines(std::vector<Case>& all, Point place)
{
    const bool onMiddles = place.x == kOnMiddles.x && place.y == kOnMiddles.y;
    all.push_back({"line of no length " + placeName(place),
                   Kind::Lines,
                   onMiddles,
                   [=](Point at) { return line(at + place, at + place); },
                   false,
                   {place}});
    const auto addLine = [&](Point step, double count, bool isOnMiddles) {
        std::ostringstream name;
        name << "line of " << count << " steps (" << step.x << ", " << step.y << ") " << placeName(place);
        const Point along{step.x * count, step.y * count};
        const Point from{-std::round(along.x / 2) + place.x, -std::round(along.y / 2) + place.y};
        all.push_back({name.str(),
                       Kind::Lines,
                       isOnMiddles,
                       [=](Point at) { return line(at + from, at + from + along); },
                       false,
                       {from, from + along}});
    };
    for (const Point step : kSteps) {
        for (const double count : kStepCounts)
            addLine(step, count, onMiddles);
        addLine(step, kStepCountBetweenPixels, false);
    }
    for (const Point step : kHalfwaySteps)
        addLine(step, 3, false);
    all.push_back({"open polyline " + placeName(place), Kind::Lines, onMiddles,
                   [=](Point at) { return lightweightPolyline(moved(kZigzag, at + place), false, 0); }, false,
                   moved(std::array{kZigzag[0], kZigzag[std::size(kZigzag) - 1]}, place)});
    all.push_back({"closed polyline " + placeName(place), Kind::Lines, onMiddles,
                   [=](Point at) { return lightweightPolyline(moved(kTriangle, at + place), true, 0); }});
}

void addFills(std::vector<Case>& all, Point place)
{
    for (const double width : {1.0, 2.0, 3.5}) {
        std::ostringstream name;
        name << "polyline " << width << " wide " << placeName(place);
        all.push_back({name.str(), Kind::Fill, false,
                       [=](Point at) { return lightweightPolyline(moved(kWavyPath, at + place), false, width); }});
        all.push_back({"closed " + name.str(), Kind::Fill, false,
                       [=](Point at) { return lightweightPolyline(moved(kSquare, at + place), true, width); }});
    }
    for (const double side : {1.0, 2.0, 3.0, 7.0}) {
        std::ostringstream name;
        name << "solid square " << side << " a side " << placeName(place);
        all.push_back({name.str(), Kind::Fill, false, [=](Point at) {
                           const Point a = at + place;
                           return solid(a, a + Point{side, 0}, a + Point{side, side}, a + Point{0, side});
                       }});
        all.back().isAxisAligned = true;
    }
    // Squares turned an eighth, a little wider than a pixel: about a pixel's corner they cover no pixel's middle.
    for (const double side : {1.2, 1.4}) {
        std::ostringstream name;
        name << "solid square " << side << " a side turned an eighth " << placeName(place);
        all.push_back(
            {name.str(), Kind::Fill, false, [=](Point at) {
                 const Point a = at + place;
                 const double reach = side * std::sqrt(0.5);
                 return solid(a + Point{0, -reach}, a + Point{reach, 0}, a + Point{0, reach}, a + Point{-reach, 0});
             }});
    }
    all.push_back({"solid triangle " + placeName(place), Kind::Fill, false, [=](Point at) {
                       const std::vector<Point> c = moved(kTriangle, at + place);
                       return solid(c[0], c[1], c[2], c[2]);
                   }});
    all.push_back({"solid hatch of a square " + placeName(place), Kind::Fill, false,
                   [=](Point at) { return hatch(moved(kSquare, at + place), 0); }});
    all.back().isAxisAligned = true;
    all.push_back({"solid hatch of a triangle " + placeName(place), Kind::Fill, false,
                   [=](Point at) { return hatch(moved(kTriangle, at + place), 0); }});
    all.push_back({"pattern hatch of a square " + placeName(place), Kind::Fill, false,
                   [=](Point at) { return hatch(moved(kSquare, at + place), 3); }});
}

/// The corners of a rectangle drawn of some thickness, which a perspective from as high as the picture is wide
/// enlarges at its top by less than half a pixel, even at the picture's edge.
constexpr Point kOverlaidLow{-6, -4};
constexpr Point kOverlaidHigh{5, 3};
constexpr double kOverlaidThickness = 0.5;

/// The colour whose plot style patterns its lines, and the pattern: 36 pixels on, then 12 off, on OpenGL.
constexpr int kPatternedColor = 3;
constexpr int kLongDashes = 6;
/// A polyline of more vertices than OpenGL draws in runs of thin lines: it draws it as a strip, along which the
/// pattern runs on.
constexpr int kStripVertices = 14;

/// The entity drawn in the colour whose plot style patterns it.
std::string patterned(const std::string& entity)
{
    const std::string layer = groups(8, 0);
    std::string text = entity;
    text.insert(text.find(layer) + layer.size(), groups(62, kPatternedColor));
    return text;
}

/// Strips along the axes and diagonals, each way, whose ends lie where the pattern is on: the pixels of both are lit.
void addPatternedLines(std::vector<Case>& all, Point place)
{
    for (const Point step : {Point{1, 0}, Point{-1, 0}, Point{0, 1}, Point{0, -1}, Point{1, 1}, Point{-1, -1}}) {
        std::ostringstream name;
        name << "patterned strip (" << step.x << ", " << step.y << ") " << placeName(place);
        std::vector<Point> corners;
        const int half = (kStripVertices - 1) / 2;
        for (int i = 0; i < kStripVertices; ++i)
            corners.push_back({place.x + step.x * (i - half), place.y + step.y * (i - half)});
        all.push_back({name.str(),
                       Kind::PatternedLines,
                       false,
                       [=](Point at) { return patterned(lightweightPolyline(moved(corners, at), false, 0)); },
                       false,
                       {corners.front(), corners.back()}});
    }
}

/// Faces of triangles that share edges, of flat tops and bottoms, and not convex, and faces over faces.
void addTranslucentFills(std::vector<Case>& all, Point place)
{
    for (const double side : {2.0, 7.0}) {
        std::ostringstream name;
        name << "translucent solid square " << side << " a side " << placeName(place);
        all.push_back(
            {name.str(), Kind::TranslucentFill, false, [=](Point at) {
                 const Point a = at + place;
                 return translucentRed(solid(a, a + Point{side, 0}, a + Point{side, side}, a + Point{0, side}));
             }});
        all.back().isAxisAligned = true;
    }
    all.push_back({"translucent solid hatch of a square " + placeName(place), Kind::TranslucentFill, false,
                   [=](Point at) { return translucentRed(hatch(moved(kSquare, at + place), 0)); }});
    all.back().isAxisAligned = true;
    all.push_back({"translucent solid hatch of an ell " + placeName(place), Kind::TranslucentFill, false,
                   [=](Point at) { return translucentRed(hatch(moved(kEll, at + place), 0)); }});
    // Seen from above, a thickness puts a face over the face beneath it: a wide polyline's segment is one shell of the
    // six faces of its box, and a solid two shells of one face each.
    const Point low = place + kOverlaidLow;
    const Point high = place + kOverlaidHigh;
    const Point along[] = {{low.x, (low.y + high.y) / 2}, {high.x, (low.y + high.y) / 2}};
    all.push_back({"translucent wide polyline of some thickness " + placeName(place),
                   Kind::TranslucentFill,
                   false,
                   [=](Point at) {
                       return translucentRed(
                           lightweightPolyline(moved(along, at), false, high.y - low.y, kOverlaidThickness));
                   },
                   false,
                   {},
                   std::array{low, high}});
    all.push_back({"translucent solid of some thickness " + placeName(place),
                   Kind::TranslucentFill,
                   false,
                   [=](Point at) {
                       return translucentRed(solid(at + low, at + Point{high.x, low.y}, at + high,
                                                   at + Point{low.x, high.y}, kOverlaidThickness));
                   },
                   false,
                   {},
                   std::array{low, high}});
}

/// Triangles of every kind of edge, as solids and as the shells of hatches, shells of several faces and with a hole,
/// and solids that cross themselves.
void addTrianglesAndShells(std::vector<Case>& all, Point place)
{
    const std::pair<const char*, std::span<const Point>> triangles[] = {{"triangle with a flat bottom", kFlatBottom},
                                                                        {"triangle with a flat top", kFlatTop},
                                                                        {"sliver across", kSliverAcross},
                                                                        {"sliver up", kSliverUp}};
    for (const auto& [shape, corners] : triangles) {
        all.push_back({std::string("solid ") + shape + " " + placeName(place), Kind::Fill, false, [=](Point at) {
                           const std::vector<Point> c = moved(corners, at + place);
                           return solid(c[0], c[1], c[2], c[2]);
                       }});
        all.push_back({std::string("solid hatch of a ") + shape + " " + placeName(place), Kind::Fill, false,
                       [=](Point at) { return hatch(moved(corners, at + place), 0); }});
    }
    all.push_back({"solid hatch of a square with a square hole " + placeName(place), Kind::Fill, false, [=](Point at) {
                       return hatchWithHole(moved(kSquare, at + place), moved(kSquareHole, at + place));
                   }});
    all.push_back({"solid hatch of an ell " + placeName(place), Kind::Fill, false,
                   [=](Point at) { return hatch(moved(kEll, at + place), 0); }});
    // A solid's corners given in turn round a square or a quadrilateral make a bow tie: two of its sides cross, and
    // its halves turn opposite ways.
    const auto bowTie = [=](std::span<const Point> corners) {
        return [=](Point at) {
            const std::vector<Point> c = moved(corners, at + place);
            return solid(c[0], c[1], c[3], c[2]);
        };
    };
    all.push_back({"solid bow tie of a square " + placeName(place), Kind::Fill, false, bowTie(kSquare)});
    all.push_back({"solid bow tie " + placeName(place), Kind::Fill, false, bowTie(kQuadrilateral)});
    all.push_back({"translucent solid bow tie " + placeName(place), Kind::TranslucentFill, false,
                   [=](Point at) { return translucentRed(bowTie(kQuadrilateral)(at)); }});
}

void addPoints(std::vector<Case>& all, Point place)
{
    const bool onMiddles = place.x == kOnMiddles.x && place.y == kOnMiddles.y;
    all.push_back({"point " + placeName(place),
                   Kind::Lines,
                   onMiddles,
                   [=](Point at) {
                       return groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, at.x + place.x, 20,
                                     at.y + place.y, 30, 0);
                   },
                   false,
                   {place}});
}

void addLinesAndFills(std::vector<Case>& all, Point place)
{
    addLines(all, place);
    addFills(all, place);
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    // Cases added later take the cells after those before, which keep their places against the pixels.
    for (const auto add : {addLinesAndFills, addTranslucentFills, addPoints, addTrianglesAndShells}) {
        for (const Point place : kPlaces) {
            const std::size_t first = all.size();
            add(all, place);
            for (Case& added : std::span(all).subspan(first))
                added.isHalfway = place.x == 0.5 || place.y == 0.5;
        }
    }
    return all;
}

/// Patterned strips at each place against the pixels.
std::vector<Case> patternedCases()
{
    std::vector<Case> all;
    for (const Point place : kPlaces)
        addPatternedLines(all, place);
    return all;
}

/// How the cases reach the picture.
struct Placing {
    const char* name;
    /// Drawn in model space about the cells' middles, or as blocks of their own placed there like this.
    std::optional<Placement> reference;
    /// Whether it takes the middles of pixels to the middles of pixels.
    bool keepsMiddles;
    /// Seen in perspective from straight above the plane of the drawing, which shows the plane nearly as a parallel
    /// view does: a point falls up to half a pixel from where the parallel view places it, toward the middle.
    bool isPerspective = false;
    /// How far an end lies from the edges of the pixel where the parallel view places it at least for that pixel to
    /// hold it on every device: each places it by arithmetic of its own, and rounds a half its own way.
    double leastDistanceFromEdge = 0.05;
};

const Placing kPlacings[] = {
    {"in model space", std::nullopt, true},
    {"mirrored", Placement{.xScale = -1}, true},
    {"turned a quarter", Placement{.rotation = 90}, true},
    {"mirrored and turned a twelfth", Placement{.xScale = -1, .rotation = 30}, false},
    {"seen in perspective", std::nullopt, false, true, 0.4},
};

Point cellMiddle(std::size_t index)
{
    return {kCellSide * (1.0 + double(index % kCellsASide)), kCellSide * (1.0 + double(index / kCellsASide))};
}

/// Where a point of a case, about its cell's middle, lies on the picture.
Point placed(Point point, const Placing& placing, Point middle)
{
    if (!placing.reference)
        return middle + point;
    const double angle = placing.reference->rotation * std::numbers::pi / 180;
    const double x = point.x * placing.reference->xScale;
    const double y = point.y * placing.reference->yScale;
    return {middle.x + x * std::cos(angle) - y * std::sin(angle), middle.y + x * std::sin(angle) + y * std::cos(angle)};
}

std::string drawing(const std::vector<Case>& all, const Placing& placing)
{
    std::string blocks;
    std::string entities =
        groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, 0, 20, 0, 30, 0) +
        groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, kFarCorner, 20, kFarCorner, 30, 0);
    for (std::size_t index = 0; index < all.size(); ++index) {
        const Point middle = cellMiddle(index);
        if (!placing.reference) {
            entities += all[index].entities(middle);
            continue;
        }
        const std::string name = "CASE" + std::to_string(index);
        blocks += block(name, all[index].entities({0, 0}));
        Placement placement = *placing.reference;
        placement.x = middle.x;
        placement.y = middle.y;
        entities += insert(name, placement);
    }
    return dxfFile(blocks, entities, placing.isPerspective ? perspectiveViewFromAbove(kPictureSide) : std::string());
}

/// A picture's ink, and the colour of each pixel as 0xRRGGBB, row by row from the bottom.
struct Picture {
    PictureInk ink;
    std::vector<std::uint32_t> colors;

    std::uint32_t at(int x, int y) const { return colors[std::size_t(y) * std::size_t(ink.width) + std::size_t(x)]; }
};

/// The model's layout plots with the plot styles of the table, as a preview that shows them does: the export plots
/// with none.
void plotWith(PvDbDatabase& drawing, const PvString& table)
{
    const auto layout =
        pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()).safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    layout->editPageSetup().styleSheet = table;
    layout->setPlotPlotStyles(true);
}

Picture pictureOn(PvDbDatabase& drawing, PvStringView device, const Placing& placing, const PvString& plotStyles = {})
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.deviceModule = PvString(device);
    if (placing.isPerspective)
        options.area = ExportArea::LastSavedView;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    if (!plotStyles.isEmpty())
        plotWith(drawing, plotStyles);
    const PvSmartPtr<PvGiRasterImage> drawn = renderCurrentLayout(drawing, options);
    Picture picture{PictureInk::of(*drawn), {}};
    std::vector<std::uint8_t> row(drawn->scanLineBytes());
    for (std::uint32_t y = 0; y < drawn->heightInPixels(); ++y) {
        drawn->copyScanLines(row, y, 1);
        for (std::uint32_t x = 0; x < drawn->widthInPixels(); ++x) {
            const std::uint8_t* bgr = &row[3 * std::size_t(x)];
            picture.colors.push_back(std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0]);
        }
    }
    return picture;
}

/// Whether what runs across or up on the drawing still does on the picture.
bool keepsAxes(const Placing& placing)
{
    return !placing.reference || std::fmod(placing.reference->rotation, 90) == 0;
}

/// How far a device's ink may lie from the software device's, in pixels across, up or both, with the reason.
///
/// Lines and polylines whose corners lie on the middles of pixels, mirrored and turned a quarter too, light the same
/// pixels, their ends included: the software device's, which steps from one rounded corner to the next and lights
/// both. Where a corner lies between pixels, or a line passes half way between two, the software device rounds its
/// corners to the middles of pixels before it steps and steps across only past a half way point, from the start, while
/// OpenGL steps along the line as given, by the diamonds inscribed in its pixels: a pixel apart. A line that starts
/// exactly half way between two pixels starts in the one to the right, or below, on every device, and lies a pixel
/// apart beyond: the software device rounds halves up in rows counted downwards, and OpenGL draws thin lines a little
/// to the right of and below where they lie.
///
/// Each device fills the pixels whose middles a face covers, by a rule of its own where a middle lies on an edge and
/// from corners placed its own way. The software device rounds the corners to the nearest corners of pixels, halves
/// up, before it fills: a face whose edges run across and up lies up to a pixel from OpenGL's, which takes its corners
/// as they are, and one whose slanted edge rounding moves, up to two; the round ends and joins of its wide lines, dots
/// of its own shape, lie up to two pixels from OpenGL's too. GDI rounds the corners to the nearest corners of pixels,
/// halves away from zero, as it takes every point: a corner on a pixel's middle moves half a pixel right or up, and
/// its faces lie up to two pixels from the software device's.
int allowedReach(const Case& shown, const Placing& placing, bool isGdi)
{
    if (shown.kind != Kind::Lines)
        return shown.isAxisAligned && keepsAxes(placing) && !isGdi ? 1 : 2;
    if (shown.isHalfway)
        return 1;
    return shown.isOnMiddles && placing.keepsMiddles ? 0 : 1;
}

/// How two pictures differ in one cell: the pixels that only one inks, and the cell drawn as text, '#' for ink of both,
/// 'a' and 'b' for ink of one alone.
struct CellDifference {
    int pixels = 0;
    /// Pixels that one picture inks with no ink of the other within the reach.
    int beyondReach = 0;
    std::string drawn;
};

/// Whether the picture inks (x, y) or a pixel within `reach` of it.
bool hasInkWithin(const PictureInk& ink, int x, int y, int reach)
{
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            if (ink.at(x + dx, y + dy))
                return true;
        }
    }
    return false;
}

CellDifference differenceInCell(const PictureInk& a, const PictureInk& b, std::size_t index, int reach)
{
    const Point middle = cellMiddle(index);
    const int half = kCellSide / 2;
    CellDifference difference;
    for (int y = int(middle.y) + half - 1; y >= int(middle.y) - half; --y) {
        for (int x = int(middle.x) - half; x < int(middle.x) + half; ++x) {
            const bool inA = a.at(x, y);
            const bool inB = b.at(x, y);
            difference.drawn += inA && inB ? '#' : inA ? 'a' : inB ? 'b' : '.';
            if (inA == inB)
                continue;
            ++difference.pixels;
            difference.beyondReach += !hasInkWithin(inA ? b : a, x, y, reach);
        }
        difference.drawn += '\n';
    }
    return difference;
}

/// Red at half its opacity over the white background, blended once: 255 × (1 − 127 / 255) = 128 in green and blue;
/// blended twice: 255 × (1 − 127 / 255)² = 64.
constexpr std::uint32_t kHalfRedOverWhite = 0xFF8080;
constexpr std::uint32_t kHalfRedTwiceOverWhite = 0xFF4040;
/// How far a channel of a blend may lie from that, as each device rounds a blend its own way.
constexpr int kBlendTolerance = 2;

bool isShade(std::uint32_t color, std::uint32_t shade, int blends)
{
    for (const int shift : {0, 8, 16}) {
        if (std::abs(int((color >> shift) & 0xFF) - int((shade >> shift) & 0xFF)) > kBlendTolerance * blends)
            return false;
    }
    return true;
}

/// Where a point of the picture lies about its case's cell's middle, as the parallel view places it.
Point unplaced(Point point, const Placing& placing, Point middle)
{
    const Point offset{point.x - middle.x, point.y - middle.y};
    if (!placing.reference)
        return offset;
    const double angle = placing.reference->rotation * std::numbers::pi / 180;
    const double x = offset.x * std::cos(angle) + offset.y * std::sin(angle);
    const double y = -offset.x * std::sin(angle) + offset.y * std::cos(angle);
    return {x / placing.reference->xScale, y / placing.reference->yScale};
}

/// How many times a translucent case blends at a point, about its cell's middle: twice well within where its faces
/// overlap, once well outside it, and any number of times near its edges, which each device places by a rule of its
/// own, a pixel apart, and where the faces seen edge on draw their middle lines.
enum class Blends { Once, Twice, Any };

/// Whether the colour is the translucent red blended any number of times over white: its green and blue alike, and
/// no more than once blended.
bool isAnyBlend(std::uint32_t color)
{
    const int red = int(color >> 16 & 0xFF), green = int(color >> 8 & 0xFF), blue = int(color & 0xFF);
    return red == 0xFF && std::abs(green - blue) <= kBlendTolerance &&
           green <= int(kHalfRedOverWhite & 0xFF) + kBlendTolerance;
}

Blends blendsAt(const Case& shown, Point at)
{
    if (!shown.overlap)
        return Blends::Once;
    // Near the corners of the faces too: the software device takes the cores of a pixel or two of triangles' tips that
    // lie over another's for triangles that meet, as their corners, rounded to pixels, may overlap by as much.
    constexpr double kEdgeReach = 2.5;
    const auto& [low, high] = *shown.overlap;
    const auto isWithin = [&](double margin) {
        return at.x > low.x + margin && at.x < high.x - margin && at.y > low.y + margin && at.y < high.y - margin;
    };
    if (isWithin(kEdgeReach))
        return Blends::Twice;
    return isWithin(-kEdgeReach) ? Blends::Any : Blends::Once;
}

/// The ink of a translucent case that shows another colour than its fill blended once, or twice where its faces
/// overlap, drawn as text: 'x' for those pixels, '#' for the others of its ink.
CellDifference shadeInCell(const Picture& picture, const Case& shown, std::size_t index, const Placing& placing)
{
    const Point middle = cellMiddle(index);
    const int half = kCellSide / 2;
    CellDifference difference;
    for (int y = int(middle.y) + half - 1; y >= int(middle.y) - half; --y) {
        for (int x = int(middle.x) - half; x < int(middle.x) + half; ++x) {
            const std::uint32_t color = picture.at(x, y);
            const bool isOnce = isShade(color, kHalfRedOverWhite, 1);
            const bool isTwice = isShade(color, kHalfRedTwiceOverWhite, 2);
            bool isRight = true;
            switch (blendsAt(shown, unplaced({double(x), double(y)}, placing, middle))) {
            case Blends::Once: isRight = isOnce; break;
            case Blends::Twice: isRight = isTwice; break;
            case Blends::Any: isRight = isAnyBlend(color); break;
            }
            const bool isOther = picture.ink.at(x, y) && !isRight;
            difference.pixels += isOther ? 1 : 0;
            difference.drawn += isOther ? 'x' : picture.ink.at(x, y) ? '#' : '.';
        }
        difference.drawn += '\n';
    }
    return difference;
}

/// The ends of a case's lines whose pixels the software device lights and the picture leaves unlit, each with that
/// pixel. Ends near an edge of a pixel may lie in another on another device. A line that lies within a pixel each way
/// lights one pixel on OpenGL, that of its middle, where the software device lights the pixels of both its ends.
std::string unlitEnds(const PictureInk& picture, const PictureInk& software, const Case& shown, std::size_t index,
                      const Placing& placing)
{
    std::vector<Point> ends;
    for (const Point end : shown.ends)
        ends.push_back(placed(end, placing, cellMiddle(index)));
    const auto spans = [&](double Point::*axis) {
        const auto [low, high] = std::ranges::minmax(ends, {}, axis);
        // A line a pixel long may lie within one as OpenGL places it, by the last places of its digits.
        constexpr double kLongerThanAPixel = 1.01;
        return high.*axis - low.*axis >= kLongerThanAPixel;
    };
    if (ends.size() > 1 && !spans(&Point::x) && !spans(&Point::y))
        return {};
    std::ostringstream unlit;
    for (const Point at : ends) {
        const int x = int(std::lround(at.x));
        const int y = int(std::lround(at.y));
        const auto isNearEdge = [&](double c) {
            return std::abs(c - std::round(c)) > 0.5 - placing.leastDistanceFromEdge;
        };
        if (!isNearEdge(at.x) && !isNearEdge(at.y) && software.at(x, y) && !picture.at(x, y))
            unlit << " (" << at.x << ", " << at.y << ") in pixel " << x << ", " << y << ";";
    }
    return unlit.str();
}

/// A table of plot styles in the folder that dashes the lines of the patterned colour, and the name of its file.
PvString writeDashingPlotStyles(const TemporaryFolder& folder)
{
    PvPsPlotStyleTable table;
    table.aciTableAvailable = true;
    for (int color = 1; color <= kPatternedColor; ++color) {
        PvPsPlotStyle style;
        style.name = PvString::fromUtf8("Color_" + std::to_string(color));
        if (color == kPatternedColor)
            style.data.linetype = kLongDashes;
        table.appendPlotStyle(style);
    }
    const PvString name = u"dashes.ctb";
    PvPsPlotStyleServices::savePlotStyleTable(
        *pvSystemServices().createFile(PvString::fromUtf8((folder.path() / name.toUtf8()).string()),
                                       PvFileAccess::Write, PvFileCreation::CreateAlways),
        table);
    return name;
}

/// Every case on OpenGL and on GDI against the software device, each within the reach that its kind allows, and the
/// pixels that hold the ends of its lines lit as the software device lights them; on every device, each pixel of a
/// translucent face blended once, and twice where one face lies over another.
TEST(DevicePixelRules, EachDeviceLightsThePixelsThatTheSoftwareDeviceLights)
{
    const std::vector<Case> all = cases();
    ASSERT_LE(all.size(), std::size_t(kCellsASide * kCellsASide));
    const TemporaryFolder folder;
    for (const Placing& placing : kPlacings) {
        ApplicationHost host;
        const PvDbDatabasePtr picture = readDrawing(host, folder.write("rules.dxf", drawing(all, placing)));
        const Picture software = pictureOn(*picture, BitmapModule::kName, placing);
        for (const PvStringView device : {BitmapModule::kName, WinOpenGLModule::kName, WinGDIModule::kName}) {
            const bool isSoftware = device == BitmapModule::kName;
            const bool isGdi = device == WinGDIModule::kName;
            const Picture drawn = isSoftware ? software : pictureOn(*picture, device, placing);
            for (std::size_t index = 0; index < all.size(); ++index) {
                const std::string on = PvString(device).toUtf8() + ", " + placing.name + ", " + all[index].name;
                if (all[index].kind == Kind::TranslucentFill) {
                    const CellDifference shade = shadeInCell(drawn, all[index], index, placing);
                    if (shade.pixels != 0)
                        ADD_FAILURE() << on << ": " << shade.pixels
                                      << " pixels of its ink are not its colour blended once, or twice where its "
                                         "faces overlap (x)\n"
                                      << shade.drawn;
                }
                if (isSoftware)
                    continue;
                if (const std::string unlit = unlitEnds(drawn.ink, software.ink, all[index], index, placing);
                    !unlit.empty())
                    ADD_FAILURE() << on << ": the pixels of these ends are not lit:" << unlit;
                const int reach = allowedReach(all[index], placing, isGdi);
                const CellDifference difference = differenceInCell(drawn.ink, software.ink, index, reach);
                if (reach == 0 ? difference.pixels == 0 : difference.beyondReach == 0)
                    continue;
                ADD_FAILURE() << on << ", (a) against the software device (b): " << difference.pixels
                              << " pixels differ, " << difference.beyondReach << " of them more than " << reach
                              << " from the other's ink\n"
                              << difference.drawn;
            }
        }
    }
}

/// Strips of a plot style's pattern, on OpenGL, which draws the pattern, against the software device, which draws
/// none: the pixels that hold their ends lit, where the pattern shows there. The plot is the preview's: the export
/// plots with no table of plot styles.
TEST(DevicePixelRules, PatternedStripsLightThePixelsOfTheirEnds)
{
    const std::vector<Case> all = patternedCases();
    const TemporaryFolder folder;
    const PvString plotStyles = writeDashingPlotStyles(folder);
    const std::filesystem::path folders[] = {folder.path()};
    for (const Placing& placing : kPlacings) {
        ApplicationHost host;
        host.serve(nullptr, folders);
        const PvDbDatabasePtr picture = readDrawing(host, folder.write("patterns.dxf", drawing(all, placing)));
        const Picture software = pictureOn(*picture, BitmapModule::kName, placing, plotStyles);
        const Picture drawn = pictureOn(*picture, WinOpenGLModule::kName, placing, plotStyles);
        for (std::size_t index = 0; index < all.size(); ++index) {
            if (const std::string unlit = unlitEnds(drawn.ink, software.ink, all[index], index, placing);
                !unlit.empty())
                ADD_FAILURE() << placing.name << ", " << all[index].name
                              << ": the pixels of these ends are not lit:" << unlit;
        }
    }
}

} // namespace
