#include "kernel/db/entities/images/PvDbWipeout.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace {

/// What a wipeout draws: the filled figure and its frame, with the colour that the fill had.
class WipeoutRecorder : public PvGiNullDraw
{
public:
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
    {
        frames.emplace_back(points.begin(), points.end());
    }
    void polygon(std::span<const PvGePoint3d> points) override
    {
        polygons.emplace_back(points.begin(), points.end());
        fillColor = subEntityTraits().trueColor();
    }
    void shell(const PvGiShell& shell) override
    {
        shellFaces.emplace_back(shell.faceList.begin(), shell.faceList.end());
        fillColor = subEntityTraits().trueColor();
    }

    std::vector<std::vector<PvGePoint3d>> frames;
    std::vector<std::vector<PvGePoint3d>> polygons;
    std::vector<std::vector<std::int32_t>> shellFaces;
    PvCmEntityColor fillColor;
};

struct ImageDxf : testing::Test, DxfLoad {
    template <class T>
    PvSmartPtr<T> loaded(std::string_view entity)
    {
        EXPECT_EQ(load(newerFile(std::string("0|SECTION|2|ENTITIES|") + std::string(entity) + "0|ENDSEC|")),
                  PvResult::Ok);
        const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        for (const auto& entity : space->entities())
            if (auto found = pvCast<T>(entity))
                return found;
        return nullptr;
    }
};

/// A wipeout of one pixel, 10 drawing units a side, in which the figures lie.
struct WipeoutDraw : ImageDxf {
    PvSmartPtr<PvDbWipeout> wipeout = loaded<PvDbWipeout>(
        "0|WIPEOUT|8|0|100|AcDbEntity|100|AcDbWipeout|10|-5|20|-5|30|0|11|10|21|0|31|0|12|0|22|10|32|0|"
        "13|1|23|1|70|7|280|1|");
    PvGiContextForDbDatabase context;

    WipeoutDraw()
    {
        EXPECT_EQ(wipeout->upgradeToWrite(), PvResult::Ok);
        context.setDatabase(database.get());
    }

    WipeoutRecorder drawn(bool plotting = false)
    {
        context.setPlotGeneration(plotting);
        WipeoutRecorder draw;
        draw.setGiContext(&context);
        EXPECT_TRUE(wipeout->worldDraw(draw));
        return draw;
    }
};

TEST_F(WipeoutDraw, FillsAConvexFigureAsOnePolygonInTheBackgroundColour)
{
    constexpr PvGePoint2d kSquare[] = {{-0.4, -0.4}, {0.4, -0.4}, {0.4, 0.4}, {-0.4, 0.4}, {-0.4, -0.4}};
    wipeout->setClipBoundary(kSquare);
    context.setPaletteBackground(pvColorRef(0x10, 0x20, 0x30));
    const WipeoutRecorder draw = drawn();
    ASSERT_EQ(draw.polygons.size(), 1U);
    EXPECT_EQ(draw.polygons[0].size(), 4U) << "the polygon leaves out the closing point";
    EXPECT_TRUE(draw.shellFaces.empty());
    EXPECT_EQ(draw.fillColor, PvCmEntityColor::fromRgb(0x102030));
}

TEST_F(WipeoutDraw, FillsAFigureWhoseEdgesCrossAsTriangles)
{
    constexpr PvGePoint2d kBowTie[] = {{-0.4, -0.4}, {0.4, 0.4}, {0.4, -0.4}, {-0.4, 0.4}, {-0.5, 0}, {-0.4, -0.4}};
    wipeout->setClipBoundary(kBowTie);
    const WipeoutRecorder draw = drawn();
    EXPECT_TRUE(draw.polygons.empty());
    ASSERT_EQ(draw.shellFaces.size(), 1U);
    EXPECT_FALSE(draw.shellFaces[0].empty());
    EXPECT_EQ(draw.shellFaces[0].size() % 4, 0U) << "three corners a face, each after its count";
}

/// A round figure of many points: one polygon, however many; with two neighbouring points swapped, its edges cross
/// there and it fills as triangles. A draw of two hundred thousand points tested each pair of edges, for minutes.
TEST_F(WipeoutDraw, TellsWhetherAFigureOfManyPointsCrossesItself)
{
    const auto round = [](std::size_t points, std::optional<std::size_t> swapped) {
        std::vector<PvGePoint2d> ring;
        for (std::size_t i = 0; i < points; ++i) {
            const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(points);
            ring.emplace_back(0.4 * std::cos(angle), 0.4 * std::sin(angle));
        }
        if (swapped)
            std::swap(ring[*swapped], ring[*swapped + 1]);
        ring.push_back(ring.front());
        return ring;
    };
    wipeout->setClipBoundary(round(200'000, std::nullopt));
    WipeoutRecorder draw = drawn();
    EXPECT_EQ(draw.polygons.size(), 1U);
    EXPECT_TRUE(draw.shellFaces.empty());
    for (const std::size_t swapped : {std::size_t{1}, std::size_t{500}, std::size_t{997}}) {
        SCOPED_TRACE(swapped);
        wipeout->setClipBoundary(round(1'000, swapped));
        draw = drawn();
        EXPECT_TRUE(draw.polygons.empty());
        EXPECT_EQ(draw.shellFaces.size(), 1U);
    }
}

/// A figure that crosses itself too often to be cut fills nothing, where its outline filled again as a polygon, and
/// tells the host so once, however often it is drawn; its frame still shows.
TEST_F(WipeoutDraw, FillsNothingOfAFigureTooTangledToCutAndTellsTheHostOnce)
{
    std::vector<PvGePoint2d> star;
    for (const PvGePoint2d& corner : starRing(kTooTangledStarCorners))
        star.push_back(PvGePoint2d::kOrigin + corner.asVector() * 0.4e-3);
    star.push_back(star.front());
    wipeout->setClipBoundary(star);
    for (int time = 0; time < 2; ++time) {
        const WipeoutRecorder draw = drawn();
        EXPECT_TRUE(draw.polygons.empty());
        EXPECT_TRUE(draw.shellFaces.empty());
        EXPECT_EQ(draw.frames.size(), 1U);
    }
    EXPECT_THAT(host.warnings, testing::ElementsAre(testing::HasSubstr("crosses itself too often to be filled")));
}

TEST_F(WipeoutDraw, FramesAsWipeoutFrameSaysOnScreenAndInPlots)
{
    constexpr PvGePoint2d kSquare[] = {{-0.4, -0.4}, {0.4, -0.4}, {0.4, 0.4}, {-0.4, 0.4}, {-0.4, -0.4}};
    wipeout->setClipBoundary(kSquare);
    struct Case {
        std::int16_t setting;
        bool plotting;
        bool framed;
    };
    for (const Case& c : {Case{0, false, false}, Case{0, true, false}, Case{1, false, true}, Case{1, true, true},
                          Case{2, false, true}, Case{2, true, false}}) {
        database->header().setWIPEOUTFRAME(c.setting);
        const WipeoutRecorder draw = drawn(c.plotting);
        EXPECT_EQ(draw.frames.size(), c.framed ? 1U : 0U) << c.setting << (c.plotting ? " plotting" : "");
        EXPECT_EQ(draw.polygons.size(), 1U) << "the fill is drawn whatever the frame";
    }
}

TEST_F(ImageDxf, TakesAWipeoutSizeBelowHalfAPixelAsOnePixel)
{
    const auto wipeout = loaded<PvDbWipeout>("0|WIPEOUT|8|0|100|AcDbEntity|100|AcDbWipeout|10|0|20|0|30|0|"
                                             "11|1|21|0|31|0|12|0|22|1|32|0|13|0|23|0.25|70|7|");
    ASSERT_TRUE(wipeout);
    EXPECT_EQ(wipeout->imageSize(), PvGeVector2d(1.0, 1.0));
}

/// An inverted clip's polygon, used as an ordinary clip, shows the image outside its boundary and nothing inside it,
/// also where the boundary runs along the image's outline, (-0.5, -0.5) to (99.5, 99.5).
TEST_F(ImageDxf, TheInvertedClipPolygonShowsWhatLiesOutsideTheBoundaryWithinTheOutline)
{
    const auto image = loaded<PvDbRasterImage>("0|IMAGE|8|0|100|AcDbEntity|100|AcDbRasterImage|10|0|20|0|30|0|"
                                               "11|1|21|0|31|0|12|0|22|1|32|0|13|100|23|100|70|7|280|1|");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->upgradeToWrite(), PvResult::Ok);
    const struct {
        const char* what;
        PvArray<PvGePoint2d> boundary;
        std::vector<PvGePoint2d> shown;
        std::vector<PvGePoint2d> hidden;
    } cases[] = {
        {"a rectangle inside", {{10, 10}, {20, 20}}, {{5, 5}, {50, 50}, {15, 25}}, {{15, 15}, {19, 11}}},
        {"a rectangle by its other corners", {{20, 10}, {10, 20}}, {{5, 5}, {50, 50}}, {{15, 15}}},
        {"a closed triangle", {{30, 30}, {70, 30}, {50, 70}, {30, 30}}, {{10, 10}, {50, 80}}, {{50, 40}}},
        {"the whole outline", {{-0.5, -0.5}, {99.5, 99.5}}, {}, {{0, 0}, {50, 50}, {99, 99}}},
        {"a rectangle along the left side", {{-0.5, 10}, {20, 20}}, {{50, 50}, {5, 5}}, {{0, 15}, {10, 15}}},
    };
    for (const auto& clipped : cases) {
        SCOPED_TRACE(clipped.what);
        image->setClipBoundary(clipped.boundary);
        const PvArray<PvGePoint2d> polygon = image->invertedClipPolygon();
        ASSERT_GT(polygon.size(), clipped.boundary.size()) << "a keyhole, not the boundary it falls back to";
        for (const PvGePoint2d& point : clipped.shown)
            EXPECT_EQ(pvgePointInPolygon(point, polygon), PvGeContainment::Inside) << point.x << "," << point.y;
        for (const PvGePoint2d& point : clipped.hidden)
            EXPECT_EQ(pvgePointInPolygon(point, polygon), PvGeContainment::Outside) << point.x << "," << point.y;
    }
}

} // namespace
