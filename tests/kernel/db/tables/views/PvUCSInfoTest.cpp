#include "kernel/db/tables/views/PvUCSInfo.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using enum PvDbOrthographicView;

// Each side has a header variable of its own in each space; the point that each one holds tells them apart.
TEST(PvUCSInfo, EachSideOfEachSpaceHasTheOriginOfItsOwnHeaderVariable)
{
    TestDatabase drawing;
    PvDbHeader& header = drawing.database->header();
    header.setUCSORGTOP({1, 0, 0});
    header.setUCSORGBOTTOM({2, 0, 0});
    header.setUCSORGFRONT({3, 0, 0});
    header.setUCSORGBACK({4, 0, 0});
    header.setUCSORGLEFT({5, 0, 0});
    header.setUCSORGRIGHT({6, 0, 0});
    header.setPUCSORGTOP({0, 1, 0});
    header.setPUCSORGBOTTOM({0, 2, 0});
    header.setPUCSORGFRONT({0, 3, 0});
    header.setPUCSORGBACK({0, 4, 0});
    header.setPUCSORGLEFT({0, 5, 0});
    header.setPUCSORGRIGHT({0, 6, 0});

    const PvDbOrthographicView sides[] = {Top, Bottom, Front, Back, Left, Right};
    for (std::size_t i = 0; i < std::size(sides); ++i) {
        SCOPED_TRACE(i);
        const double number = static_cast<double>(i + 1);
        EXPECT_EQ(pvDbUcsOriginOfView(*drawing.database, PvDbSpace::Model, sides[i]), PvGePoint3d(number, 0, 0));
        EXPECT_EQ(pvDbUcsOriginOfView(*drawing.database, PvDbSpace::Paper, sides[i]), PvGePoint3d(0, number, 0));
    }
    for (const auto notASide : {None, static_cast<PvDbOrthographicView>(7)}) {
        for (const PvDbSpace space : {PvDbSpace::Model, PvDbSpace::Paper})
            EXPECT_EQ(errorOf([&] { pvDbUcsOriginOfView(*drawing.database, space, notASide); }),
                      PvResult::InvalidInput);
    }
}

// Without a base UCS record the sides are those of the world, each at the origin that the header keeps for it.
TEST(PvUCSInfo, AnOrthographicUcsTurnsTheBaseAxesToItsSide)
{
    TestDatabase drawing;
    drawing.database->header().setUCSORGFRONT({0, -5, 0});
    const PvGeVector3d x = PvGeVector3d::kXAxis;
    const PvGeVector3d y = PvGeVector3d::kYAxis;
    const PvGeVector3d z = PvGeVector3d::kZAxis;
    const struct {
        PvDbOrthographicView side;
        PvGeVector3d xAxis;
        PvGeVector3d yAxis;
    } cases[] = {{Top, x, y}, {Bottom, -x, y}, {Front, x, z}, {Back, -x, z}, {Left, -y, z}, {Right, y, z}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.side));
        const PvUCSInfo ucs = PvUCSInfo{}.withOrthographic(c.side, drawing.database.get(), PvDbSpace::Model);
        EXPECT_EQ(ucs.axes.xAxis, c.xAxis);
        EXPECT_EQ(ucs.axes.yAxis, c.yAxis);
        EXPECT_EQ(ucs.axes.origin, pvDbUcsOriginOfView(*drawing.database, PvDbSpace::Model, c.side));
        EXPECT_EQ(ucs.orthographicIn(drawing.database.get(), PvDbSpace::Model), c.side);
    }
    EXPECT_EQ(PvUCSInfo{}.withOrthographic(Front, drawing.database.get(), PvDbSpace::Model).axes.origin,
              PvGePoint3d(0, -5, 0));
    EXPECT_EQ(errorOf([&] { pvDbOrthoUcs(nullptr, PvDbSpace::Model, Front); }), PvResult::NoDatabase);
    EXPECT_EQ(errorOf([&] { pvDbOrthoUcsAxes(static_cast<PvDbOrthographicView>(7), {}); }), PvResult::InvalidInput);
}

} // namespace
