#include "kernel/db/entities/images/PvDbWipeout.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gtest/gtest.h>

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

TEST_F(ImageDxf, InvertedClipJoinsTheBoundaryToTheOutlineAtItsVertexNearestTheOutline)
{
    const auto image = loaded<PvDbRasterImage>("0|IMAGE|8|0|100|AcDbEntity|100|AcDbRasterImage|10|0|20|0|30|0|"
                                               "11|1|21|0|31|0|12|0|22|1|32|0|13|100|23|100|70|7|280|1|"
                                               "91|2|14|10|24|10|14|20|24|20|");
    ASSERT_TRUE(image);
    // (10, 10) lies 10.5 from the left and the bottom edge: the first edge, up the left side, wins.
    const std::vector<PvGePoint2d> expected = {{10, 10},     {-0.5, 10},   {-0.5, -0.5}, {99.5, -0.5},
                                               {99.5, 99.5}, {-0.5, 99.5}, {-0.5, 10},   {10, 10},
                                               {10, 20},     {20, 20},     {20, 10},     {10, 10}};
    const PvArray<PvGePoint2d> polygon = image->invertedClipPolygon();
    EXPECT_EQ(std::vector<PvGePoint2d>(polygon.begin(), polygon.end()), expected);
}

} // namespace
