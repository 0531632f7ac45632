// Zoom Fit in views turned from the world's axes: a plan twisted in its plane, and views from each corner of the model.
// The picture is fitted to what its ink spans across and up in the view, not to the world's box turned into the view,
// which reaches beyond whatever is round or slanting: a circle in a plan twisted by 45 degrees left 29% of the picture
// empty each way.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace {

/// The active viewport looks at the origin along (x, y, z), turned in its plane by `twist` degrees.
std::string activeViewAlong(double x, double y, double z, double twist)
{
    return groups("0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|"
                  "10|0|20|0|11|1|21|1|12|0|22|0|16",
                  x, "26", y, "36", z, "17|0|27|0|37|0|40|6|41|1.4|42|50|51", twist, "0|ENDTAB");
}

/// A solid half disc of radius 1.75 about (0.25, 0.5), above its diameter.
std::string halfDisc()
{
    return groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|"
                  "92|1|93|2|72|2|10|0.25|20|0.5|40|1.75|50|0|51|180|73|1|72|1|10|-1.5|20|0.5|11|2|21|0.5|97|0|75|0|"
                  "76|1|98|0");
}

std::string circle(double x, double y, double radius, double normalX = 0, double normalY = 0, double normalZ = 1)
{
    return groups("0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10", x, "20", y, "30|0|40", radius, "210", normalX, "220",
                  normalY, "230", normalZ);
}

std::string arc()
{
    return groups("0|ARC|8|0|100|AcDbEntity|100|AcDbCircle|10|0|20|0|30|0|40|2|100|AcDbArc|50|20|51|250");
}

std::string ellipse()
{
    return groups("0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|10|0.25|20|0.5|30|0|11|2.5|21|1|31|0|210|0|220|0|230|1|"
                  "40|0.5|41|0|42|6.283185307179586");
}

/// A cubic spline of six control points, clamped at both ends.
std::string spline()
{
    return groups("0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|210|0|220|0|230|1|70|8|71|3|72|10|73|6|74|0|40|0|40|0|"
                  "40|0|40|0|40|1|40|2|40|3|40|3|40|3|40|3|10|0|20|0|30|0|10|1|20|2|30|0|10|3|20|3|30|0|10|4|20|0|30|"
                  "0|10|6|20|-1|30|0|10|7|20|1|30|0");
}

std::string text()
{
    return groups("0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10|0|20|0|30|0|40|1|1|Twisted fit|50|30|100|AcDbText");
}

/// A face that rises from the plane of the model.
std::string face()
{
    return groups(
        "0|3DFACE|8|0|100|AcDbEntity|100|AcDbFace|10|0|20|0|30|0|11|4|21|0|31|1|12|4|22|3|32|2|13|0|23|3|33|0");
}

/// Graphics recorded for a class that the reader lacks: their records in order, each an opcode and its values.
class RecordedGraphics
{
public:
    RecordedGraphics& extents(const PvGePoint3d& low, const PvGePoint3d& high)
    {
        return record(kExtents, [&] {
            point(low);
            point(high);
        });
    }
    RecordedGraphics& circle(const PvGePoint3d& center, double radius)
    {
        return record(kCircle, [&] {
            point(center);
            real(radius);
            point({0, 0, 1});
        });
    }
    RecordedGraphics& polyline(std::initializer_list<PvGePoint3d> points)
    {
        return record(kPolyline, [&] {
            word(static_cast<std::int32_t>(points.size()));
            for (const PvGePoint3d& each : points)
                point(each);
        });
    }
    /// A proxy entity that draws them.
    std::string entity() const
    {
        std::string bytes;
        append(bytes, static_cast<std::int32_t>(kHeadSize + m_records.size()));
        append(bytes, m_count);
        bytes += m_records;
        std::string hex;
        for (const unsigned char byte : bytes) {
            constexpr char kDigits[] = "0123456789ABCDEF";
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0xF];
        }
        return groups("0|ACAD_PROXY_ENTITY|8|0|100|AcDbEntity|92", bytes.size(), "310", hex,
                      "100|AcDbProxyEntity|90|498|91|500");
    }

private:
    static constexpr std::int32_t kExtents = 1, kCircle = 2, kPolyline = 6;
    static constexpr std::size_t kHeadSize = 8;

    template <class T>
    static void append(std::string& bytes, T value)
    {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void word(std::int32_t value) { append(m_record, value); }
    void real(double value) { append(m_record, value); }
    void point(const PvGePoint3d& value)
    {
        real(value.x);
        real(value.y);
        real(value.z);
    }
    template <class Values>
    RecordedGraphics& record(std::int32_t opcode, const Values& values)
    {
        m_record.clear();
        values();
        append(m_records, static_cast<std::int32_t>(kHeadSize + m_record.size()));
        append(m_records, opcode);
        m_records += m_record;
        ++m_count;
        return *this;
    }

    std::string m_records, m_record;
    std::int32_t m_count = 0;
};

/// A reference turned by 20 degrees to a block that holds an arc and a reference turned by 25 degrees to a block of a
/// circle and a half disc.
const std::string kNestedBlocks =
    block("IN", circle(1, 0, 1) + halfDisc()) +
    block("OUT", insert("IN", Placement{.x = 2, .rotation = 25}) +
                     groups("0|ARC|8|0|100|AcDbEntity|100|AcDbCircle|10|0|20|0|30|0|40|1|100|AcDbArc|50|0|51|90"));
const std::string kMirroredBlock = block("M", halfDisc() + ellipse());

const struct {
    const char* name;
    std::string blocks;
    std::string entities;
    /// A text measures the box of its cell, from its underline to its overline and as far as its pen goes: turned from
    /// the view's axes, the box reaches beyond its letters.
    bool isCell = false;
} kKinds[] = {
    {"a half disc", "", halfDisc()},
    {"circles", "", circle(0, 0, 1) + circle(5, 3, 1.5) + circle(-2, 4, 0.7)},
    {"an arc", "", arc()},
    {"an ellipse", "", ellipse()},
    {"a spline", "", spline()},
    {"a text", "", text(), true},
    {"nested turned blocks", kNestedBlocks, insert("OUT", Placement{.x = 1, .y = 1, .rotation = 20})},
    {"a mirrored block", kMirroredBlock, insert("M", Placement{.xScale = -1, .rotation = 30})},
    {"a tilted circle and a face", "", circle(0, 0, 2, 0.3, 0.2, 0.9) + face()},
    // The boxes that recorded graphics declare are those of the world's axes.
    {"a proxy's circle", "", RecordedGraphics().extents({-1, -1, 0}, {1, 1, 0}).circle({}, 1).entity()},
    {"a proxy's triangle", "",
     RecordedGraphics().extents({0, 0, 0}, {3, 2, 0}).polyline({{0, 0, 0}, {3, 0, 0}, {1, 2, 0}, {0, 0, 0}}).entity()},
};

const struct {
    const char* name;
    double x, y, z;
    double twist;
} kViews[] = {
    {"a plan twisted by 30 degrees", 0, 0, 1, 30},   {"a plan twisted by 45 degrees", 0, 0, 1, 45},
    {"a plan twisted by 217 degrees", 0, 0, 1, 217}, {"a plan seen from below, twisted by 100 degrees", 0, 0, -1, 100},
    {"a view from above a corner", 1, 0.7, 1.3, 0},  {"a view from below another corner, twisted", -1, 0.7, -1.3, 30},
    {"a view from behind", 1, -0.7, 1.3, 300},
};

/// The ink of a picture fitted to it leaves no more than this share of it, and two pixels, empty across and up.
constexpr double kMostEmptyShare = 0.03;
constexpr int kMostEmptyPixels = 2;

PictureInk pictureOf(ApplicationHost& host, const TemporaryFolder& folder, const ConversionOptions& options,
                     const std::string& dxf)
{
    const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", dxf));
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    return PictureInk::of(*renderCurrentLayout(*drawing, options));
}

/// The columns and rows of the picture that hold no ink before the first that does and after the last.
struct EmptyMargins {
    int across = 0;
    int up = 0;
};

EmptyMargins emptyMarginsOf(const PictureInk& picture)
{
    int left = picture.width, right = -1, bottom = picture.height, top = -1;
    for (int row = 0; row < picture.height; ++row) {
        for (int column = 0; column < picture.width; ++column) {
            if (picture.at(column, row)) {
                left = std::min(left, column);
                right = std::max(right, column);
                bottom = std::min(bottom, row);
                top = std::max(top, row);
            }
        }
    }
    if (right < left)
        return {picture.width, picture.height};
    return {picture.width - (right - left + 1), picture.height - (top - bottom + 1)};
}

} // namespace

TEST(TurnedViewFit, APictureFittedToAViewTurnedFromTheWorldsAxesIsSpannedByItsInk)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const PixelSize size : {PixelSize{400, 400}, PixelSize{37, 44}}) {
            ConversionOptions options;
            options.size = size;
            options.deviceModule = PvString(device);
            for (const auto& [kind, blocks, entities, isCell] : kKinds) {
                if (isCell)
                    continue;
                for (const auto& [view, x, y, z, twist] : kViews) {
                    SCOPED_TRACE(testing::Message() << kind << " in " << view << ", " << size.width << " by "
                                                    << size.height << " on " << PvString(device).toUtf8());
                    const PictureInk picture =
                        pictureOf(host, folder, options, dxfFile(blocks, entities, activeViewAlong(x, y, z, twist)));
                    const EmptyMargins empty = emptyMarginsOf(picture);
                    EXPECT_LE(empty.across, kMostEmptyShare * picture.width + kMostEmptyPixels);
                    EXPECT_LE(empty.up, kMostEmptyShare * picture.height + kMostEmptyPixels);
                }
            }
        }
    }
}

/// A grid of references too large to draw whole, which only the viewport draws in part, is fitted by the cells at its
/// corners where the view measures it along axes turned from those of its box: that box, turned, left 37% of the
/// picture empty. Its cells fill every pixel, so that the picture of the grid turned with the view shows a cut or a
/// slack by its shape.
TEST(TurnedViewFit, AGridTooLargeToDrawIsFittedByItsCornersInATurnedView)
{
    const auto grid = [](double rotation) {
        return groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2|G|10|0|20|0|30|0|50", rotation,
                      "70|1001|71|1000|44|150|45|100");
    };
    const std::string blocks = block("G", circle(0, 0, 40)) + block("K", grid(30));
    const TemporaryFolder folder;
    ApplicationHost host;
    ConversionOptions options;
    options.size = {120, 120};
    options.deviceModule = PvString(u"WinBitmap.pvd");
    const PictureInk unturned = pictureOf(host, folder, options, dxfFile(blocks, grid(0), activeViewAlong(0, 0, 1, 0)));
    // As wide as the picture, two thirds as high, and spanned by ink.
    ASSERT_EQ(unturned.width, 120);
    ASSERT_NEAR(unturned.height, 80, 1);
    ASSERT_EQ(emptyMarginsOf(unturned).across, 0);
    ASSERT_EQ(emptyMarginsOf(unturned).up, 0);
    const struct {
        const char* name;
        std::string entities;
        std::string view;
    } turnedWithTheView[] = {
        {"a grid turned by 30 degrees in a plan twisted by 150", grid(30), activeViewAlong(0, 0, 1, 150)},
        {"a mirrored reference to the grid turned by 30 degrees, in a plan twisted by 30",
         insert("K", Placement{.xScale = -1}), activeViewAlong(0, 0, 1, 30)},
    };
    for (const auto& [name, entities, view] : turnedWithTheView) {
        SCOPED_TRACE(name);
        const PictureInk turned = pictureOf(host, folder, options, dxfFile(blocks, entities, view));
        ASSERT_EQ(turned.width, unturned.width);
        ASSERT_EQ(turned.height, unturned.height);
        EXPECT_GE(turned.likeness(unturned), 0.99);
    }
    const PictureInk fromACorner =
        pictureOf(host, folder, options, dxfFile(blocks, grid(0), activeViewAlong(1, 0.7, 1.3, 0)));
    const EmptyMargins empty = emptyMarginsOf(fromACorner);
    EXPECT_LE(std::min(empty.across, empty.up), kMostEmptyPixels);
}

/// A drawing turned by a reference, seen in a plan twisted back by as much, looks as it looks unturned: the fit
/// measures along the view's axes, which are the drawing's own.
TEST(TurnedViewFit, ADrawingTurnedWithItsViewIsFittedAsItIsUnturned)
{
    constexpr double kLeastLikeness = 0.98;
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        ConversionOptions options;
        options.size = {400, 400};
        options.deviceModule = PvString(device);
        for (const auto& [kind, blocks, entities, isCell] : kKinds) {
            const std::string drawn = blocks + block("K", entities);
            const PictureInk unturned =
                pictureOf(host, folder, options, dxfFile(drawn, insert("K"), activeViewAlong(0, 0, 1, 0)));
            for (const double angle : {30.0, 45.0, 217.0, 300.0}) {
                SCOPED_TRACE(testing::Message()
                             << kind << " turned by " << angle << " degrees on " << PvString(device).toUtf8());
                const PictureInk turned = pictureOf(
                    host, folder, options,
                    dxfFile(drawn, insert("K", Placement{.rotation = angle}), activeViewAlong(0, 0, 1, -angle)));
                ASSERT_EQ(turned.width, unturned.width);
                ASSERT_EQ(turned.height, unturned.height);
                EXPECT_GE(turned.likeness(unturned), kLeastLikeness);
            }
        }
    }
}
