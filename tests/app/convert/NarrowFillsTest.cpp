// Filled entities narrower than a pixel, as each device draws them: every one leaves a line where it lies.

#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace {

constexpr PixelSize kSize{1000, 1000};
/// A frame of lines from (0, 0) to (kFrame, kFrame) is the drawing's extents, and fills the picture: Zoom Fit puts
/// its sides on the first and the last pixels, so that a drawing unit is about a pixel.
constexpr double kFrame = 1000;
/// Widths in drawing units, and so about in pixels.
constexpr double kWidths[] = {0.0001, 0.01, 0.1, 0.3, 0.5, 0.7, 1, 1.5, 2};
/// Each figure lies in a square of this side, and each stands this far from the next.
constexpr double kSpan = 70;
constexpr double kPitch = 100;
constexpr double kLeastShareInked = 0.9;

/// The blocks and the entities of a DXF file, group by group. Points and widths are given in the units of model
/// space, and written in those of the block being written.
class DxfEntities
{
public:
    DxfEntities()
    {
        m_blocks.precision(17);
        m_entities.precision(17);
    }

    DxfEntities& operator()(int code, int value)
    {
        *m_text << code << '\n' << value << '\n';
        return *this;
    }
    DxfEntities& operator()(int code, double value)
    {
        *m_text << code << '\n' << value << '\n';
        return *this;
    }
    DxfEntities& operator()(int code, const char* value)
    {
        *m_text << code << '\n' << value << '\n';
        return *this;
    }
    DxfEntities& entity(const char* name) { return (*this)(0, name)(8, "0"); }
    DxfEntities& point(int code, const PvGePoint2d& at)
    {
        return (*this)(code, at.x * m_unitsPerModelUnit)(code + 10, at.y * m_unitsPerModelUnit);
    }
    DxfEntities& width(int code, double value) { return (*this)(code, value * m_unitsPerModelUnit); }

    /// What follows goes into a block whose units are those of model space times `unitsPerModelUnit`.
    void beginBlock(const std::string& name, double unitsPerModelUnit)
    {
        m_text = &m_blocks;
        m_unitsPerModelUnit = unitsPerModelUnit;
        entity("BLOCK")(2, name.c_str())(70, 0).point(10, {});
    }
    void endBlock()
    {
        entity("ENDBLK");
        m_text = &m_entities;
        m_unitsPerModelUnit = 1;
    }

    std::string file() const
    {
        return "0\nSECTION\n2\nBLOCKS\n" + m_blocks.str() + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + m_entities.str() +
               "0\nENDSEC\n0\nEOF\n";
    }

private:
    std::ostringstream m_blocks;
    std::ostringstream m_entities;
    std::ostringstream* m_text = &m_entities;
    double m_unitsPerModelUnit = 1;
};

/// Where a figure's ink must be: the middle of its band, as points one unit or less apart.
using CentreLine = std::vector<PvGePoint2d>;

void appendSegment(CentreLine& line, const PvGePoint2d& from, const PvGePoint2d& to)
{
    const int steps = std::max(1, int(std::ceil(from.distanceTo(to))));
    for (int step = 0; step <= steps; ++step)
        line.push_back(from + (to - from) * (double(step) / steps));
}

CentreLine throughCorners(std::span<const PvGePoint2d> corners)
{
    CentreLine line;
    for (std::size_t i = 1; i < corners.size(); ++i)
        appendSegment(line, corners[i - 1], corners[i]);
    return line;
}

/// The part of the circle from `start` radians counter-clockwise through `sweep`.
CentreLine alongArc(const PvGePoint2d& centre, double radius, double start, double sweep)
{
    CentreLine line;
    const int steps = int(std::ceil(radius * std::abs(sweep)));
    for (int step = 0; step <= steps; ++step) {
        const double angle = start + sweep * step / steps;
        line.push_back(centre + PvGeVector2d(std::cos(angle), std::sin(angle)) * radius);
    }
    return line;
}

void lightweightPolyline(DxfEntities& dxf, std::span<const PvGePoint2d> corners, double width, bool closed,
                         double bulge = 0)
{
    dxf.entity("LWPOLYLINE")(90, int(corners.size()))(70, closed ? 1 : 0).width(43, width);
    for (const PvGePoint2d& corner : corners)
        dxf.point(10, corner)(42, bulge);
}

/// A TRACE or a SOLID over the band of that width from `from` to `to`. Their third and fourth corners are drawn in
/// turn, so the band's corners go across it at each end.
void band(DxfEntities& dxf, const char* kind, const PvGePoint2d& from, const PvGePoint2d& to, double width)
{
    const PvGeVector2d side = (to - from).perpVector().normal() * (width / 2);
    dxf.entity(kind).point(10, from - side).point(11, from + side).point(12, to - side).point(13, to + side);
}

/// One kind of entity: draws it with its lower left corner at `at`, and answers its centre line.
struct Figure {
    const char* name;
    std::function<CentreLine(DxfEntities&, const PvGePoint2d& at, double width)> draw;
};

const Figure kFigures[] = {
    {"closed LWPOLYLINE",
     [](DxfEntities& dxf, const PvGePoint2d& at, double width) {
         const PvGePoint2d square[] = {at, at + PvGeVector2d(kSpan, 0), at + PvGeVector2d(kSpan, kSpan),
                                       at + PvGeVector2d(0, kSpan), at};
         lightweightPolyline(dxf, std::span(square).first(4), width, true);
         return throughCorners(square);
     }},
    {"open LWPOLYLINE",
     [](DxfEntities& dxf, const PvGePoint2d& at, double width) {
         const PvGePoint2d zigzag[] = {at, at + PvGeVector2d(30, kSpan), at + PvGeVector2d(60, 0),
                                       at + PvGeVector2d(kSpan, kSpan)};
         lightweightPolyline(dxf, zigzag, width, false);
         return throughCorners(zigzag);
     }},
    {"wide arc",
     [](DxfEntities& dxf, const PvGePoint2d& at, double width) {
         // A bulge of 1 is a half circle, counter-clockwise from the first vertex: below the chord here.
         const PvGePoint2d chord[] = {at + PvGeVector2d(0, kSpan), at + PvGeVector2d(kSpan, kSpan)};
         lightweightPolyline(dxf, chord, width, false, 1);
         return alongArc(at + PvGeVector2d(kSpan / 2, kSpan), kSpan / 2, kPvPi, kPvPi);
     }},
    {"2D POLYLINE",
     [](DxfEntities& dxf, const PvGePoint2d& at, double width) {
         const PvGePoint2d zigzag[] = {at, at + PvGeVector2d(kSpan, 20), at + PvGeVector2d(0, 50),
                                       at + PvGeVector2d(kSpan, kSpan)};
         dxf.entity("POLYLINE")(66, 1).point(10, {})(70, 0).width(40, width).width(41, width);
         for (const PvGePoint2d& corner : zigzag)
             dxf.entity("VERTEX").point(10, corner).width(40, width).width(41, width);
         dxf.entity("SEQEND");
         return throughCorners(zigzag);
     }},
    {"TRACE",
     [](DxfEntities& dxf, const PvGePoint2d& at, double width) {
         const PvGePoint2d ends[] = {at, at + PvGeVector2d(kSpan, kSpan)};
         band(dxf, "TRACE", ends[0], ends[1], width);
         return throughCorners(ends);
     }},
    {"SOLID",
     [](DxfEntities& dxf, const PvGePoint2d& at, double width) {
         const PvGePoint2d ends[] = {at + PvGeVector2d(0, kSpan), at + PvGeVector2d(kSpan, 10)};
         band(dxf, "SOLID", ends[0], ends[1], width);
         return throughCorners(ends);
     }},
    {"donut",
     [](DxfEntities& dxf, const PvGePoint2d& at, double width) {
         const PvGePoint2d diameter[] = {at + PvGeVector2d(0, kSpan / 2), at + PvGeVector2d(kSpan, kSpan / 2)};
         lightweightPolyline(dxf, diameter, width, true, 1);
         return alongArc(at + PvGeVector2d(kSpan / 2, kSpan / 2), kSpan / 2, 0, kPvTwoPi);
     }},
};

/// Where a figure of the table lies: a row for each kind, a column for each width.
struct PlacedFigure {
    const Figure* figure;
    double width;
    CentreLine centreLine;
};

/// How the figures reach model space.
enum class Placement {
    InModelSpace,
    /// In a block a thousand times as large, inserted at a thousandth, mirrored and turned half round, which turns the
    /// figures upside down in the frame.
    InMirroredBlock,
};

constexpr double kBlockUnitsPerModelUnit = 1000;

std::vector<PlacedFigure> drawFigures(DxfEntities& dxf, Placement placement)
{
    const PvGePoint2d frame[] = {{0, 0}, {kFrame, 0}, {kFrame, kFrame}, {0, kFrame}, {0, 0}};
    for (std::size_t side = 0; side < 4; ++side)
        dxf.entity("LINE").point(10, frame[side]).point(11, frame[side + 1]);

    const bool inBlock = placement == Placement::InMirroredBlock;
    if (inBlock)
        dxf.beginBlock("FIGURES", kBlockUnitsPerModelUnit);
    std::vector<PlacedFigure> placed;
    for (std::size_t row = 0; row < std::size(kFigures); ++row) {
        for (std::size_t column = 0; column < std::size(kWidths); ++column) {
            const PvGePoint2d at(40 + kPitch * double(column), 40 + kPitch * double(row) * 1.3);
            placed.push_back({&kFigures[row], kWidths[column], kFigures[row].draw(dxf, at, kWidths[column])});
        }
    }
    if (!inBlock)
        return placed;

    dxf.endBlock();
    const double scale = 1 / kBlockUnitsPerModelUnit;
    dxf.entity("INSERT")(2, "FIGURES").point(10, {0, kFrame})(41, -scale)(42, scale)(50, 180.0);
    for (PlacedFigure& figure : placed) {
        for (PvGePoint2d& point : figure.centreLine)
            point.y = kFrame - point.y;
    }
    return placed;
}

double shareInked(const PictureInk& ink, const CentreLine& line)
{
    const double pixelsPerUnit = (kSize.width - 1) / kFrame;
    std::size_t inked = 0;
    for (const PvGePoint2d& point : line)
        inked += ink.near(int(std::lround(point.x * pixelsPerUnit)), int(std::lround(point.y * pixelsPerUnit)));
    return double(inked) / double(line.size());
}

/// "0.1 wide", in place of the seventeen digits that a test's message gives a double.
std::string measured(double value, const char* what)
{
    std::ostringstream text;
    text << value << ' ' << what;
    return text.str();
}

struct DeviceCase {
    const char* name;
    PvStringView module;
};

enum class Drawn { Directly, ThroughTheCache, WithSharedBlocks };

using NarrowFillCase = std::tuple<DeviceCase, Placement, Drawn>;

class NarrowFills : public testing::TestWithParam<NarrowFillCase>
{};

/// Bands of every width, down to a ten-thousandth of a pixel, draw at least their centre lines a pixel wide, as a
/// plot draws a fill at its smallest width.
TEST_P(NarrowFills, LeaveInkAlongTheirWholeCentreLine)
{
    const auto& [device, placement, drawn] = GetParam();
    DxfEntities dxf;
    const std::vector<PlacedFigure> figures = drawFigures(dxf, placement);
    const TemporaryFolder folder;
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, folder.write("narrow.dxf", dxf.file()));

    ConversionOptions options;
    options.size = kSize;
    options.deviceModule = PvString(device.module);
    options.drawsThroughCache = drawn != Drawn::Directly;
    options.sharesBlocks = drawn == Drawn::WithSharedBlocks;
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    const PictureInk ink = PictureInk::of(*renderCurrentLayout(*drawing, options));
    ASSERT_EQ(ink.width, kSize.width);
    ASSERT_EQ(ink.height, kSize.height);

    for (const PlacedFigure& placed : figures)
        EXPECT_GE(shareInked(ink, placed.centreLine), kLeastShareInked)
            << placed.figure->name << " " << measured(placed.width, "wide");
}

/// A whole figure smaller than a pixel, which its block draws at a width of a seventh of its size, leaves a dot.
class FillSpecks : public testing::TestWithParam<DeviceCase>
{};

TEST_P(FillSpecks, LeaveADot)
{
    constexpr double kSizes[] = {0.05, 0.2, 0.5, 0.9};
    DxfEntities dxf;
    const PvGePoint2d frame[] = {{0, 0}, {kFrame, 0}, {kFrame, kFrame}, {0, kFrame}, {0, 0}};
    for (std::size_t side = 0; side < 4; ++side)
        dxf.entity("LINE").point(10, frame[side]).point(11, frame[side + 1]);
    const auto blockName = [](std::size_t kind) { return "FIGURE" + std::to_string(kind); };
    for (std::size_t kind = 0; kind < std::size(kFigures); ++kind) {
        dxf.beginBlock(blockName(kind), 1);
        kFigures[kind].draw(dxf, {}, kSpan / 7);
        dxf.endBlock();
    }
    struct Speck {
        const Figure* figure;
        double size;
        PvGePoint2d middle;
    };
    std::vector<Speck> specks;
    for (std::size_t kind = 0; kind < std::size(kFigures); ++kind) {
        for (std::size_t column = 0; column < std::size(kSizes); ++column) {
            const PvGePoint2d at(100 + kPitch * double(column), 100 + kPitch * double(kind));
            const double scale = kSizes[column] / kSpan;
            dxf.entity("INSERT")(2, blockName(kind).c_str()).point(10, at)(41, scale)(42, scale);
            specks.push_back({&kFigures[kind], kSizes[column], at + PvGeVector2d(kSpan, kSpan) * (scale / 2)});
        }
    }
    const TemporaryFolder folder;
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, folder.write("specks.dxf", dxf.file()));

    ConversionOptions options;
    options.size = kSize;
    options.deviceModule = PvString(GetParam().module);
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    const PictureInk ink = PictureInk::of(*renderCurrentLayout(*drawing, options));
    for (const Speck& speck : specks)
        EXPECT_EQ(shareInked(ink, {speck.middle}), 1) << speck.figure->name << " " << measured(speck.size, "across");
}

INSTANTIATE_TEST_SUITE_P(EachDevice, FillSpecks,
                         testing::Values(DeviceCase{"OpenGL", WinOpenGLModule::kName},
                                         DeviceCase{"GDI", WinGDIModule::kName},
                                         DeviceCase{"Software", BitmapModule::kName}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string caseName(const testing::TestParamInfo<NarrowFillCase>& info)
{
    const auto& [device, placement, drawn] = info.param;
    return std::string(device.name) + (placement == Placement::InMirroredBlock ? "InMirroredBlock" : "") +
           (drawn == Drawn::ThroughTheCache    ? "ThroughTheCache"
            : drawn == Drawn::WithSharedBlocks ? "WithSharedBlocks"
                                               : "");
}

INSTANTIATE_TEST_SUITE_P(EachDevice, NarrowFills,
                         testing::Combine(testing::Values(DeviceCase{"OpenGL", WinOpenGLModule::kName},
                                                          DeviceCase{"GDI", WinGDIModule::kName},
                                                          DeviceCase{"Software", BitmapModule::kName}),
                                          testing::Values(Placement::InModelSpace, Placement::InMirroredBlock),
                                          testing::Values(Drawn::Directly, Drawn::ThroughTheCache,
                                                          Drawn::WithSharedBlocks)),
                         caseName);

} // namespace
