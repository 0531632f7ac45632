#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "tests/kernel/db/entities/dimrecompute/RecomputeDrawing.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

struct Ordinate {
    PvGePoint2d feature;
    PvGePoint2d leaderEnd;
    bool xType = true;
    /// Extra groups for the dimension, such as its text override, barred.
    std::string groups;
    /// Overrides of dimension variables as ACAD extended data, barred.
    std::string overrides;
};

/// Without group 2 and without a block, as the files of some exporters have them. Flag 128 says that the text stands
/// where group 11 puts it.
std::string ordinateDxf(const Ordinate& o)
{
    const int flags = 6 | (o.xType ? 64 : 0);
    std::string text = "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|" + dxfPoint(10, {0, 0}) +
                       dxfPoint(11, o.leaderEnd) + "70|" + std::to_string(flags) + "|" + o.groups +
                       "100|AcDbOrdinateDimension|" + dxfPoint(13, o.feature) + dxfPoint(14, o.leaderEnd);
    if (!o.overrides.empty())
        text += "1001|ACAD|1000|DSTYLE|1002|{|" + o.overrides + "1002|}|";
    return text;
}

struct OrdinateDrawing : RecomputeDrawing {
    void build(const Ordinate& ordinate)
    {
        loadEntities(ordinateDxf(ordinate));
        ASSERT_TRUE(dimension()->recomputeDimBlock(true));
    }
    std::vector<std::pair<PvGePoint3d, PvGePoint3d>> lines() const
    {
        std::vector<std::pair<PvGePoint3d, PvGePoint3d>> found;
        for (const auto& line : blockEntitiesOf<PvDbLine>())
            found.emplace_back(line->startPoint(), line->endPoint());
        return found;
    }
};

constexpr double kExo = 0.0625;   // DIMEXO of the imperial standard style
constexpr double kJog = 2 * 0.18; // twice its DIMASZ

MATCHER_P2(IsLine, start, end, "")
{
    return arg.first.isEqualTo(start, PvGeTolerance(1e-9, 1e-9)) &&
           arg.second.isEqualTo(end, PvGeTolerance(1e-9, 1e-9));
}

} // namespace

// The measurement is the distance along the dimension's axis, in the horizontal of its text.
TEST(OrdinateRecompute, MeasuresTheFeaturesDistanceAlongItsAxis)
{
    const struct {
        bool xType;
        double expected;
    } cases[] = {{true, 5.0}, {false, 3.0}};
    for (const auto& c : cases) {
        OrdinateDrawing drawing;
        drawing.build({.feature = {5, 3}, .leaderEnd = {5, 8}, .xType = c.xType});
        EXPECT_DOUBLE_EQ(drawing.dimension()->measurement(), c.expected);
    }
}

TEST(OrdinateRecompute, AStraightLeaderIsOneLineFromNearTheFeature)
{
    OrdinateDrawing drawing;
    drawing.build({.feature = {5, 3}, .leaderEnd = {5, 8}});
    EXPECT_THAT(drawing.lines(), testing::ElementsAre(IsLine(PvGePoint3d(5, 3 + kExo, 0), PvGePoint3d(5, 8, 0))));
}

// The jog lies one and two jog lengths from the leader's end, but never nearer the feature than one.
TEST(OrdinateRecompute, TheJogKeepsItsDistanceFromTheFeature)
{
    const struct {
        PvGePoint2d leaderEnd;
        double jogEndY;
    } cases[] = {{{7, 8}, 8 - 2 * kJog}, {{7, 3.5}, 3 + kJog}};
    for (const auto& c : cases) {
        OrdinateDrawing drawing;
        drawing.build({.feature = {5, 3}, .leaderEnd = c.leaderEnd});
        const double y = c.leaderEnd.y;
        EXPECT_THAT(drawing.lines(),
                    testing::ElementsAre(IsLine(PvGePoint3d(5, 3 + kExo, 0), PvGePoint3d(5, c.jogEndY, 0)),
                                         IsLine(PvGePoint3d(5, c.jogEndY, 0), PvGePoint3d(7, y - kJog, 0)),
                                         IsLine(PvGePoint3d(7, y - kJog, 0), PvGePoint3d(7, y, 0))));
    }
}

TEST(OrdinateRecompute, AFixedLengthLeaderEndsAtTheJog)
{
    OrdinateDrawing drawing;
    // DIMFXLON (290) on, DIMFXL (49) 1.
    drawing.build({.feature = {5, 0}, .leaderEnd = {7, 8}, .overrides = "1070|290|1070|1|1070|49|1040|1.0|"});
    const auto lines = drawing.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(lines[0].first.distanceTo(lines[0].second), 1.0, 1e-9);
    EXPECT_TRUE(lines[0].second.isEqualTo(lines[1].first));
}

// Above the leader the text stands clear of it, and the leader runs on under the whole text.
TEST(OrdinateRecompute, TextAboveTheLeaderHasTheLeaderRunUnderIt)
{
    OrdinateDrawing drawing;
    // DIMTAD (77) 1.
    drawing.build({.feature = {5, 0}, .leaderEnd = {5, 8}, .overrides = "1070|77|1070|1|"});
    const auto texts = drawing.blockEntitiesOf<PvDbMText>();
    ASSERT_EQ(texts.size(), 1u);
    const auto box = texts[0]->getGeomExtents();
    ASSERT_TRUE(box);
    const auto lines = drawing.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The text reads upwards, left of the leader, and starts a gap beyond its end; the leader reaches its far end.
    EXPECT_LT(box->maxPoint().x, 5.0);
    EXPECT_NEAR(box->minPoint().y, 8.0 + 0.09, 1e-6);
    EXPECT_NEAR(lines[0].second.y, box->maxPoint().y, 1e-6);
}

// A text that the user placed draws the leader's end to the edge of its box nearest the feature, unless DIMTMOVE 2
// leaves the leader alone. Without a text, or with one that has no size, the leader keeps its end.
TEST(OrdinateRecompute, TheLeaderFollowsAPlacedText)
{
    const struct {
        std::string overrides;
        std::string text;
        bool follows;
    } cases[] = {
        {"", "", true}, {"1070|279|1070|2|", "", false}, {"", "1| |", false}, {"1070|147|1040|0.0|", "1|{}|", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overrides + c.text);
        OrdinateDrawing drawing;
        drawing.loadEntities(
            ordinateDxf({.feature = {5, 0}, .leaderEnd = {5, 6}, .groups = c.text, .overrides = c.overrides}));
        {
            const auto dimension = drawing.dimension();
            dimension->setTextPosition({9, 10, 0});
            dimension->useSetTextPosition();
            ASSERT_TRUE(dimension->recomputeDimBlock(true));
        }
        const auto ordinate = pvStrictCast<PvDbOrdinateDimension>(drawing.dimension(0, PvDbOpenMode::Read));
        const PvGePoint3d end = ordinate->leaderEndPoint();
        EXPECT_TRUE(end.isFinite());
        if (c.follows) {
            EXPECT_NEAR(end.x, 9.0, 1e-9);
            EXPECT_LT(end.y, 10.0);
        } else {
            EXPECT_TRUE(end.isEqualTo(PvGePoint3d(5, 6, 0))) << end.x << ", " << end.y;
        }
    }
}

TEST(OrdinateRecompute, TheOverrideOfASpaceShowsNoText)
{
    OrdinateDrawing drawing;
    drawing.build({.feature = {5, 3}, .leaderEnd = {5, 8}, .groups = "1| |"});
    EXPECT_TRUE(drawing.blockEntitiesOf<PvDbMText>().empty());
    EXPECT_EQ(drawing.lines().size(), 1u);
}

// The feature, the leader's end and the origin, on "Defpoints" whatever the dimension's layer, last in the block.
TEST(OrdinateRecompute, TheDefinitionPointsGoToDefpointsLast)
{
    OrdinateDrawing drawing;
    drawing.loadEntities(ordinateDxf({.feature = {5, 3}, .leaderEnd = {5, 8}}));
    {
        const auto dimension = drawing.dimension();
        dimension->setLayer(drawing.database->getLayerDefpointsId(true));
        dimension->setLayer(drawing.database->getLayerZeroId());
        ASSERT_TRUE(dimension->recomputeDimBlock(true));
    }
    const auto entities = drawing.blockEntities();
    ASSERT_GE(entities.size(), 3u);
    const PvGePoint3d expected[] = {{5, 3, 0}, {5, 8, 0}, {0, 0, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto mark = pvCast<PvDbPoint>(entities[entities.size() - 3 + i]);
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->position(), expected[i]);
        EXPECT_EQ(mark->layer(), PvDbSymbolName::kDefpoints);
    }
    EXPECT_EQ(entities.front()->layer(), u"0");
}
