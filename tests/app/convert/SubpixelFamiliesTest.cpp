// Drawings of things smaller than a pixel: circles, arcs, ellipses, short lines, points, lines of no length and texts,
// thin and with lineweights, each at its own place within its pixel. Every device shows each with a pixel at least,
// where it lies; a text far below a pixel only the pixels of its box, with the node cache and without.
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

/// Two points at opposite corners hold the drawing's extents to a square that spans the picture's pixels but one: a
/// unit of the drawing is a pixel, and a point (x, y) lies in the pixel whose middle is nearest.
constexpr int kPictureSide = 400;
constexpr double kFarCorner = kPictureSide - 1;
/// Things in a grid of this many a side, this many units apart, the first as far from the corner.
constexpr int kGridSide = 9;
constexpr double kSpacing = 40;
/// How far from where a thing lies its pixel may be: where it rounds, and a lineweight round it.
constexpr int kReach = 2;

/// The size of the thing in cell `index`, in pixels, and where it lies within its pixel: spread over a pixel without
/// a pattern, by the golden ratio's fractions.
struct Cell {
    double x, y, size;
};

Cell cellAt(int index)
{
    constexpr double kGolden = 0.6180339887498949;
    const auto fraction = [](double value) { return value - std::floor(value); };
    return {kSpacing * (1 + index % kGridSide) + fraction(index * kGolden),
            kSpacing * (1 + index / kGridSide) + fraction(index * kGolden * kGolden),
            0.05 + 0.4 * fraction(index * kGolden * 3)};
}

std::string withLineweight(const std::string& kind, int lineweight, const std::string& rest)
{
    return groups(0, kind, 8, 0, 100, "AcDbEntity", 370, lineweight) + rest;
}

/// A thing of that kind and size about (x, y).
struct Kind {
    const char* name;
    std::string (*of)(const Cell& cell, int lineweight);
};

const Kind kKinds[] = {
    {"circle",
     [](const Cell& c, int weight) {
         return withLineweight("CIRCLE", weight, groups(100, "AcDbCircle", 10, c.x, 20, c.y, 30, 0, 40, c.size / 2));
     }},
    {"arc",
     [](const Cell& c, int weight) {
         return withLineweight(
             "ARC", weight,
             groups(100, "AcDbCircle", 10, c.x, 20, c.y, 30, 0, 40, c.size / 2, 100, "AcDbArc", 50, 20, 51, 200));
     }},
    {"ellipse",
     [](const Cell& c, int weight) {
         return withLineweight("ELLIPSE", weight,
                               groups(100, "AcDbEllipse", 10, c.x, 20, c.y, 30, 0, 11, c.size / 2, 21, c.size / 4, 31,
                                      0, 40, 0.4, 41, 0, 42, 6.283185307179586));
     }},
    {"short line",
     [](const Cell& c, int weight) {
         return withLineweight(
             "LINE", weight,
             groups(100, "AcDbLine", 10, c.x, 20, c.y, 30, 0, 11, c.x + c.size, 21, c.y + c.size / 3, 31, 0));
     }},
    {"line of no length",
     [](const Cell& c, int weight) {
         return withLineweight("LINE", weight,
                               groups(100, "AcDbLine", 10, c.x, 20, c.y, 30, 0, 11, c.x, 21, c.y, 31, 0));
     }},
    {"point",
     [](const Cell& c, int weight) {
         return withLineweight("POINT", weight, groups(100, "AcDbPoint", 10, c.x, 20, c.y, 30, 0));
     }},
    {"text",
     [](const Cell& c, int weight) {
         return withLineweight("TEXT", weight,
                               groups(100, "AcDbText", 10, c.x, 20, c.y, 30, 0, 40, c.size, 1, "XH", 100, "AcDbText"));
     }},
};

/// Thin, one that rounds to a pixel at the screen's resolution, and one several pixels wide (2 mm is 7.6 of them).
constexpr int kLineweights[] = {0, 25, 200};

class SubpixelFamilies : public testing::Test
{
protected:
    TemporaryFolder folder;
};

bool hasInkNear(const LoadedPicture& picture, double x, double y)
{
    const int column = static_cast<int>(std::lround(x));
    const int row = static_cast<int>(std::lround(kFarCorner - y));
    for (int down = row - kReach; down <= row + kReach; ++down) {
        for (int across = column - kReach; across <= column + kReach; ++across) {
            if (down >= 0 && down < picture.height() && across >= 0 && across < picture.width() &&
                picture.pixel(across, down) != 0xFFFFFF)
                return true;
        }
    }
    return false;
}

/// The cells of the grid that the picture shows no ink near.
std::vector<int> cellsWithoutInk(const LoadedPicture& picture)
{
    std::vector<int> missing;
    for (int index = 0; index < kGridSide * kGridSide; ++index) {
        const Cell cell = cellAt(index);
        if (!hasInkNear(picture, cell.x, cell.y))
            missing.push_back(index);
    }
    return missing;
}

TEST_F(SubpixelFamilies, EachThingSmallerThanAPixelShowsAPixelOnEveryDevice)
{
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const Kind& kind : kKinds) {
            for (const int lineweight : kLineweights) {
                SCOPED_TRACE(testing::Message()
                             << PvString(device).toUtf8() << ", " << kind.name << "s, lineweight " << lineweight);
                std::string entities =
                    groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, 0, 20, 0, 30, 0, 0, "POINT", 8, 0,
                           100, "AcDbEntity", 100, "AcDbPoint", 10, kFarCorner, 20, kFarCorner, 30, 0);
                for (int index = 0; index < kGridSide * kGridSide; ++index)
                    entities += kind.of(cellAt(index), lineweight);
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                options.deviceModule = PvString(device);
                options.lineweights = lineweight > 0;
                const RecordingObserver heard = convertInto(folder, "drawing.dxf", dxfFile("", entities), options);
                ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
                ASSERT_EQ(drawn.width(), kPictureSide);
                ASSERT_EQ(drawn.height(), kPictureSide);
                EXPECT_THAT(cellsWithoutInk(drawn), testing::IsEmpty());
            }
        }
    }
}

/// A text of the standard style at (x, y), `height` high and turned by `rotation` degrees.
std::string textAt(double x, double y, double height, double rotation, const char* characters)
{
    return groups(0, "TEXT", 8, 0, 100, "AcDbEntity", 100, "AcDbText", 10, x, 20, y, 30, 0, 40, height, 1, characters,
                  50, rotation, 100, "AcDbText");
}

std::string standardStyleOf(const char* font)
{
    return groups(0, "TABLE", 2, "STYLE", 70, 1, 0, "STYLE", 100, "AcDbSymbolTableRecord", 100,
                  "AcDbTextStyleTableRecord", 2, "STANDARD", 70, 0, 40, 0, 41, 1, 50, 0, 71, 0, 42, 2.5, 3, font, 4, "",
                  0, "ENDTAB");
}

/// Heights in pixels: a text a few letters long of all but the last lies in a box less than a pixel across.
constexpr double kSubpixelTextHeights[] = {1e-6, 1e-3, 0.03, 0.2, 0.6};
constexpr const char* kTextFonts[] = {"arial.ttf", "txt"};

/// How a reference places the block of the texts, which it puts back into their cells.
struct Placing {
    const char* name;
    double xScale, yScale, rotation;

    bool isPlain() const { return xScale == 1 && yScale == 1 && rotation == 0; }
    /// Where the reference puts the point of its block back at (x, y).
    std::pair<double, double> inBlock(double x, double y) const
    {
        const double turn = -rotation * 3.141592653589793 / 180;
        return {(std::cos(turn) * x - std::sin(turn) * y) / xScale, (std::sin(turn) * x + std::cos(turn) * y) / yScale};
    }
};

const Placing kTextPlacings[] = {
    {"drawn in the model", 1, 1, 0},
    {"in a reference mirrored in x", -1, 1, 0},
    {"in a reference turned and halved", 0.5, 0.5, 30},
};

std::string cornerPoints()
{
    return groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, 0, 20, 0, 30, 0, 0, "POINT", 8, 0, 100,
                  "AcDbEntity", 100, "AcDbPoint", 10, kFarCorner, 20, kFarCorner, 30, 0);
}

/// The drawing converted on every device, with the node cache and without, with blocks shared and not, each picture
/// checked by `check` and each alike on its device.
void forEachRoad(const TemporaryFolder& folder, const std::string& drawing, bool isSavedView,
                 const std::function<void(const LoadedPicture&)>& check)
{
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        std::vector<std::uint32_t> first;
        for (const bool cache : {false, true}) {
            for (const bool shared : {false, true}) {
                SCOPED_TRACE(testing::Message() << "cache " << cache << ", shared blocks " << shared);
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                options.deviceModule = PvString(device);
                options.drawsThroughCache = cache;
                options.sharesBlocks = shared;
                if (isSavedView)
                    options.area = ExportArea::LastSavedView;
                const RecordingObserver heard = convertInto(folder, "drawing.dxf", drawing, options);
                ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
                check(drawn);
                std::vector<std::uint32_t> pixels;
                for (int row = 0; row < kPictureSide; ++row) {
                    for (int column = 0; column < kPictureSide; ++column)
                        pixels.push_back(drawn.pixel(column, row));
                }
                if (first.empty())
                    first = pixels;
                else
                    EXPECT_TRUE(pixels == first) << "the picture differs from the one without the cache";
            }
        }
    }
}

/// On every device, with the node cache and without, shared blocks or not: the texts about `cells` show ink about
/// each of them, within `reach` pixels, and nowhere else, and alike on every road.
void expectTextsShowAboutTheirCells(const TemporaryFolder& folder, const std::string& drawing,
                                    const std::vector<std::pair<double, double>>& cells, double reach, bool isSavedView)
{
    forEachRoad(folder, drawing, isSavedView, [&](const LoadedPicture& drawn) {
        std::vector<int> strays;
        for (int row = 0; row < kPictureSide; ++row) {
            for (int column = 0; column < kPictureSide; ++column) {
                if (drawn.pixel(column, row) == 0xFFFFFF)
                    continue;
                // Ink lies about a text, within the reach of the longest's box, or on a corner.
                const double x = column, y = kFarCorner - row;
                const bool isNear = std::any_of(cells.begin(), cells.end(), [&](const auto& at) {
                    return std::abs(at.first - x) <= reach && std::abs(at.second - y) <= reach;
                });
                if (!isNear && (x > 1 || y > 1) && (x < kFarCorner - 1 || y < kFarCorner - 1))
                    strays.push_back(row * kPictureSide + column);
            }
        }
        EXPECT_THAT(strays, testing::IsEmpty());
        std::vector<int> missing;
        for (std::size_t index = 0; index < cells.size(); ++index) {
            if (!hasInkNear(drawn, cells[index].first, cells[index].second))
                missing.push_back(static_cast<int>(index));
        }
        EXPECT_THAT(missing, testing::IsEmpty());
    });
}

TEST_F(SubpixelFamilies, ATextBelowAPixelShowsThePixelsOfItsBoxAloneAndAlikeOnEveryRoad)
{
    // The box of the highest, turned, reaches two pixels from where it stands.
    constexpr double kBoxReach = 3;
    for (const char* font : kTextFonts) {
        for (const Placing& placing : kTextPlacings) {
            SCOPED_TRACE(testing::Message() << font << ", " << placing.name);
            std::string texts;
            std::vector<std::pair<double, double>> cells;
            for (int index = 0; index < kGridSide * kGridSide; ++index) {
                const Cell cell = cellAt(index);
                const double height = kSubpixelTextHeights[index % std::size(kSubpixelTextHeights)];
                cells.emplace_back(cell.x, cell.y);
                const auto [x, y] = placing.inBlock(cell.x, cell.y);
                texts += textAt(x, y, height / std::abs(placing.xScale), 15 * (index % 7), "Wxy");
            }
            const std::string drawing = placing.isPlain()
                                            ? dxfFile("", cornerPoints() + texts, standardStyleOf(font))
                                            : dxfFile(block("TEXTS", texts),
                                                      cornerPoints() + insert("TEXTS", {.xScale = placing.xScale,
                                                                                        .yScale = placing.yScale,
                                                                                        .rotation = placing.rotation}),
                                                      standardStyleOf(font));
            expectTextsShowAboutTheirCells(folder, drawing, cells, kBoxReach, false);
        }
    }
}

/// In a perspective view from above the middle of the picture, whose plane of the target shows as a parallel view does,
/// texts far below it, at it and near the eye, each as large as it shows in pixels there: each of a box below a pixel
/// shows its pixels and no more, and each whose glyphs are below a pixel lights pixels about it, as the texts of a
/// parallel view do.
TEST_F(SubpixelFamilies, InPerspectiveATextBelowAPixelShowsThePixelsOfItsBoxAloneAndAlikeOnEveryRoad)
{
    constexpr double kBoxReach = 3;
    constexpr double kMiddle = kFarCorner / 2;
    // Of the view from above, through a 50 mm lens, of a field as wide and high as the picture: the eye's distance.
    const double focal = 50.0 / 42 * std::hypot(kPictureSide, kPictureSide);
    // Heights towards the eye: a hundred times as far, at the target, and three times as near.
    const double depths[] = {-99 * focal, 0, 2.0 / 3 * focal};
    for (const char* font : kTextFonts) {
        for (const Placing& placing : kTextPlacings) {
            SCOPED_TRACE(testing::Message() << font << ", " << placing.name);
            std::string blocks;
            std::string references;
            std::vector<std::pair<double, double>> cells;
            for (std::size_t depth = 0; depth < std::size(depths); ++depth) {
                // What the eye sees at this depth is shrunk by the distance's share.
                const double shrinks = (focal - depths[depth]) / focal;
                std::string texts;
                for (int index = static_cast<int>(depth); index < kGridSide * kGridSide;
                     index += static_cast<int>(std::size(depths))) {
                    const Cell cell = cellAt(index);
                    const double height = kSubpixelTextHeights[index % std::size(kSubpixelTextHeights)];
                    cells.emplace_back(cell.x, cell.y);
                    const auto [x, y] =
                        placing.inBlock(kMiddle + (cell.x - kMiddle) * shrinks, kMiddle + (cell.y - kMiddle) * shrinks);
                    texts += textAt(x, y, height * shrinks / std::abs(placing.xScale), 15 * (index % 7), "Wxy");
                }
                const std::string name = "TEXTS" + std::to_string(depth);
                blocks += block(name, texts);
                references += insert(name, {.z = depths[depth],
                                            .xScale = placing.xScale,
                                            .yScale = placing.yScale,
                                            .rotation = placing.rotation});
            }
            const std::string drawing = dxfFile(blocks, cornerPoints() + references,
                                                standardStyleOf(font) + perspectiveViewFromAbove(kPictureSide));
            expectTextsShowAboutTheirCells(folder, drawing, cells, kBoxReach, true);
        }
    }
}

/// Filled things smaller than a pixel about a cell, each `size` pixels across: faces, a solid hatch, a wide polyline
/// and the glyphs of a TrueType text.
const Kind kFilledKinds[] = {
    {"solid",
     [](const Cell& c, int) {
         return groups(0, "SOLID", 8, 0, 100, "AcDbEntity", 100, "AcDbTrace", 10, c.x, 20, c.y, 30, 0, 11, c.x + c.size,
                       21, c.y, 31, 0, 12, c.x, 22, c.y + c.size / 2, 32, 0, 13, c.x + c.size, 23, c.y + c.size / 2, 33,
                       0);
     }},
    {"solid hatch",
     [](const Cell& c, int) {
         return groups(0, "HATCH", 8, 0, 100, "AcDbEntity", 100, "AcDbHatch", 10, 0, 20, 0, 30, 0, 210, 0, 220, 0, 230,
                       1, 2, "SOLID", 70, 1, 71, 0, 91, 1, 92, 3, 72, 0, 73, 1, 93, 3, 10, c.x, 20, c.y, 10,
                       c.x + c.size, 20, c.y, 10, c.x, 20, c.y + c.size, 97, 0, 75, 0, 76, 1, 98, 0);
     }},
    {"wide polyline",
     [](const Cell& c, int) {
         return groups(0, "LWPOLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbPolyline", 90, 2, 70, 0, 43, c.size / 2, 10,
                       c.x, 20, c.y, 10, c.x + c.size, 20, c.y + c.size / 3);
     }},
    // From 0.075 to 0.675 pixels high: the lower ones lie in a box below a pixel, the higher draw their glyphs.
    {"TrueType text", [](const Cell& c, int) { return textAt(c.x, c.y, 1.5 * c.size, 0, "Wxy"); }},
};

/// In a parallel view, and in a perspective one a hundred times as far as its target, at it and three times as near,
/// each filled thing smaller than a pixel, as it shows there, lights a pixel where it lies on every device.
TEST_F(SubpixelFamilies, EachFilledThingSmallerThanAPixelShowsAPixelInEveryViewOnEveryDevice)
{
    constexpr double kMiddle = kFarCorner / 2;
    const double focal = 50.0 / 42 * std::hypot(kPictureSide, kPictureSide);
    const double inPerspective[] = {-99 * focal, 0, 2.0 / 3 * focal};
    const double inParallel[] = {0};
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const Kind& kind : kFilledKinds) {
            for (const bool perspective : {false, true}) {
                SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << ", " << kind.name << "s, "
                                                << (perspective ? "in perspective" : "in parallel"));
                const std::span<const double> depths =
                    perspective ? std::span<const double>(inPerspective) : std::span<const double>(inParallel);
                std::string blocks;
                std::string references;
                for (std::size_t depth = 0; depth < depths.size(); ++depth) {
                    const double shrinks = (focal - depths[depth]) / focal;
                    std::string entities;
                    for (int index = static_cast<int>(depth); index < kGridSide * kGridSide;
                         index += static_cast<int>(depths.size())) {
                        const Cell cell = cellAt(index);
                        entities += kind.of({kMiddle + (cell.x - kMiddle) * shrinks,
                                             kMiddle + (cell.y - kMiddle) * shrinks, cell.size * shrinks},
                                            0);
                    }
                    const std::string name = "FILLED" + std::to_string(depth);
                    blocks += block(name, entities);
                    references += insert(name, {.z = depths[depth]});
                }
                const std::string tables =
                    standardStyleOf("arial.ttf") + (perspective ? perspectiveViewFromAbove(kPictureSide) : "");
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                options.deviceModule = PvString(device);
                if (perspective)
                    options.area = ExportArea::LastSavedView;
                const RecordingObserver heard =
                    convertInto(folder, "drawing.dxf", dxfFile(blocks, cornerPoints() + references, tables), options);
                ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
                EXPECT_THAT(cellsWithoutInk(drawn), testing::IsEmpty());
            }
        }
    }
}

/// A block's texts below a pixel in one reference, and far above it in another that enlarges them, mirrored or not:
/// each reference shows its own, alike through the node cache, its recording made for one reference or shared by
/// both. The large ones show their characters: far more ink than the pixels of their boxes.
TEST_F(SubpixelFamilies, ABlocksTextsShowAsEachReferencePlacesThemOnEveryRoad)
{
    // A twentieth of a pixel high, and eight pixels, on GDI too as characters and not a filled box.
    constexpr double kHeight = 0.05;
    constexpr double kEnlarged = 160;
    constexpr int kLeastInkOfTheLarge = 100;
    std::string texts;
    for (int index = 0; index < 4; ++index)
        texts += textAt(0.1 + 0.5 * index, 0.6, kHeight, 30 * index, "Wxy");
    for (const char* font : kTextFonts) {
        for (const double xScale : {1.0, -1.0}) {
            const double left = xScale > 0 ? 20 : 380;
            const std::string drawing =
                dxfFile(block("TEXTS", texts),
                        cornerPoints() + insert("TEXTS", {.x = left, .y = 380, .xScale = xScale}) +
                            insert("TEXTS", {.x = left, .y = 20, .xScale = kEnlarged * xScale, .yScale = kEnlarged}),
                        standardStyleOf(font));
            SCOPED_TRACE(testing::Message() << font << ", x scale " << xScale);
            forEachRoad(folder, drawing, false, [&](const LoadedPicture& drawn) {
                int inkOfTheLarge = 0;
                for (int row = 51; row < kPictureSide; ++row) {
                    for (int column = 0; column < kPictureSide; ++column)
                        inkOfTheLarge += drawn.pixel(column, row) != 0xFFFFFF;
                }
                EXPECT_GE(inkOfTheLarge, kLeastInkOfTheLarge);
            });
        }
    }
}

/// A text of blanks has no ink, and draws none however high it stands, on every device and every road.
TEST_F(SubpixelFamilies, ATextOfBlanksDrawsNothing)
{
    constexpr double kHeights[] = {0.2, 3, 12};
    for (const char* font : kTextFonts) {
        std::string texts;
        for (int index = 0; index < kGridSide * kGridSide; ++index) {
            const Cell cell = cellAt(index);
            texts += textAt(cell.x, cell.y, kHeights[index % std::size(kHeights)], 15 * (index % 7),
                            index % 2 ? " " : "   ");
        }
        const std::string drawing = dxfFile("", cornerPoints() + texts, standardStyleOf(font));
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
            for (const bool cache : {false, true}) {
                SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << ", " << font << ", cache " << cache);
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                options.deviceModule = PvString(device);
                options.drawsThroughCache = cache;
                const RecordingObserver heard = convertInto(folder, "drawing.dxf", drawing, options);
                ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
                std::vector<int> inked;
                for (int row = 0; row < kPictureSide; ++row) {
                    for (int column = 0; column < kPictureSide; ++column) {
                        const bool isCorner =
                            (column <= 1 && row >= kFarCorner - 1) || (column >= kFarCorner - 1 && row <= 1);
                        if (!isCorner && drawn.pixel(column, row) != 0xFFFFFF)
                            inked.push_back(row * kPictureSide + column);
                    }
                }
                EXPECT_THAT(inked, testing::IsEmpty());
            }
        }
    }
}

} // namespace
