#include "kernel/layout/rendering/ClippingBoundaryBuilder.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Loop = ClippingBoundaryBuilder::Loop;

/// Draws what it is given, in the pieces it is given.
class Pieces : public PvGiDrawable
{
public:
    explicit Pieces(std::function<void(PvGiWorldGeometry&)> draw) : m_draw(std::move(draw)) {}

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override
    {
        m_draw(draw.geometry());
        return true;
    }

private:
    std::function<void(PvGiWorldGeometry&)> m_draw;
};

class ClipBoundaries : public testing::Test, protected TestDatabase
{
protected:
    PvArray<Loop> loopsOf(const PvGiDrawable& entity)
    {
        ClippingBoundaryBuilder builder(context, nullptr);
        return builder.build(entity);
    }

    PvGiContextForDbDatabase context{database.get()};
};

const PvGePoint3d kSquare[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
const Loop kSquareLoop(std::begin(kSquare), std::end(kSquare) - 1);

TEST_F(ClipBoundaries, AnOutlineInPiecesIsOneLoopAndEachClosedOneALoopOfItsOwn)
{
    EXPECT_EQ(loopsOf(Pieces([](PvGiWorldGeometry& geometry) { geometry.polyline(kSquare); })),
              PvArray<Loop>{kSquareLoop});
    const Pieces bySegment([](PvGiWorldGeometry& geometry) {
        for (std::size_t i = 0; i + 1 < std::size(kSquare); ++i)
            geometry.polyline(std::span(kSquare).subspan(i, 2));
    });
    EXPECT_EQ(loopsOf(bySegment), PvArray<Loop>{kSquareLoop});

    const PvGePoint3d moved[] = {{20, 0, 0}, {30, 0, 0}, {30, 10, 0}, {20, 0, 0}};
    const Pieces twoSquares([&](PvGiWorldGeometry& geometry) {
        geometry.polyline(kSquare);
        geometry.polyline(moved);
    });
    const PvArray<Loop> loops = loopsOf(twoSquares);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[1], Loop(std::begin(moved), std::end(moved) - 1));
}

TEST_F(ClipBoundaries, AWidePolylineGivesItsCentreLine)
{
    const auto pline = pvCreate<PvDbPolyline>();
    for (std::size_t i = 0; i < 4; ++i)
        pline->addVertexAt(i, {kSquare[i].x, kSquare[i].y});
    pline->setClosed(true);
    pline->setConstantWidth(2);
    EXPECT_EQ(loopsOf(*pline), PvArray<Loop>{kSquareLoop});

    // A half circle on the left of the bottom side bulges down to y = -5.
    pline->setBulgeAt(0, 1);
    const PvArray<Loop> loops = loopsOf(*pline);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_GT(loops[0].size(), 6u);
    const auto lowest = std::ranges::min(loops[0], {}, &PvGePoint3d::y);
    EXPECT_NEAR(lowest.y, -5, 0.1);
    for (const PvGePoint3d& point : loops[0])
        if (point.y < 0) {
            EXPECT_NEAR(point.distanceTo({5, 0, 0}), 5, 1e-9);
        }
}

TEST_F(ClipBoundaries, AMeshGivesTheOutlineOfItsFirstCell)
{
    const PvGePoint3d grid[] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}};
    const Pieces mesh([&](PvGiWorldGeometry& geometry) { geometry.mesh({.rows = 2, .columns = 2, .vertices = grid}); });
    EXPECT_EQ(loopsOf(mesh), (PvArray<Loop>{Loop{grid[0], grid[1], grid[3], grid[2]}}));
}

} // namespace
