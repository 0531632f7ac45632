#include "kernel/db/entities/surfaces/PvDbPolylineAcis.h"

#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <random>
#include <sstream>

namespace {

/// A spline-fit polyline with that many control vertices along a zigzag, and one fit vertex between each pair.
PvSmartPtr<PvDb3dPolyline> splineFit(PvDb3dPolyline::Type type, int controlCount)
{
    auto polyline = pvCreate<PvDb3dPolyline>();
    polyline->setPolyType(type);
    for (int i = 0; i < controlCount; ++i) {
        polyline->appendVertexAt({double(i), double(i % 2), 0})->setVertexType(PvDbVertexType::SplineControl);
        polyline->appendVertexAt({i + 0.5, 0.5, 0})->setVertexType(PvDbVertexType::SplineFit);
    }
    return polyline;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

/// The records of the text, each line that starts with its number: "-4 point ...".
std::vector<std::string> recordsOf(const std::string& text)
{
    std::vector<std::string> records;
    for (const std::string& line : linesOf(text)) {
        if (line.starts_with('-'))
            records.push_back(line);
    }
    return records;
}

} // namespace

TEST(PolylineSatText, AnOpenPolylineIsAWireOfStraightEdgesFromEachPointToTheNext)
{
    const std::optional<std::string> text = pvDbPolylineSatText(*polyline3d({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    ASSERT_TRUE(text);
    const std::vector<std::string> lines = linesOf(*text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "400 16 1 0 ");
    EXPECT_EQ(lines[1], "33 Plotvane solid writer version 1.0 12 ACIS 4.00 NT 24 Thu Sep 27 10:12:43 2007");
    EXPECT_EQ(lines[2], "1 9.9999999999999995e-007 1e-010 ");
    EXPECT_EQ(lines.back(), "End-of-ACIS-data #");
    const std::vector<std::string> records = recordsOf(*text);
    ASSERT_EQ(records.size(), 16u);
    EXPECT_EQ(records[3], "-3 wire $-1 $-1 $7 $2 $-1 out #");
    EXPECT_EQ(records[6], "-6 edge $-1 $5 $10 $7 $8 forward #");
    // The first coedge is its own previous, the last its own next.
    EXPECT_EQ(records[7], "-7 coedge $-1 $12 $7 $-1 $6 forward $3 $-1 #");
    EXPECT_EQ(records[12], "-12 coedge $-1 $12 $7 $-1 $11 forward $3 $-1 #");
    EXPECT_EQ(records[13], "-13 straight-curve $-1 1.00000000000000000 0.00000000000000000 0.00000000000000000 "
                           "0.00000000000000000 1.00000000000000000 0.00000000000000000 I I #");
    EXPECT_EQ(records[14], "-14 point $-1 1.00000000000000000 1.00000000000000000 0.00000000000000000 #");
    EXPECT_EQ(records[15], "-15 vertex $-1 $11 $14 #");
}

TEST(PolylineSatText, AClosedPolylineReturnsToItsFirstPoint)
{
    const std::optional<std::string> text = pvDbPolylineSatText(*polyline3d({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true));
    ASSERT_TRUE(text);
    EXPECT_EQ(linesOf(*text)[0], "400 21 1 0 ");
    const std::vector<std::string> records = recordsOf(*text);
    ASSERT_EQ(records.size(), 21u);
    EXPECT_EQ(records[19], "-19 point $-1 0.00000000000000000 0.00000000000000000 0.00000000000000000 #");
    // A polyline that repeats its first point is not closed again.
    const std::optional<std::string> repeated =
        pvDbPolylineSatText(*polyline3d({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, true));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(recordsOf(*repeated).size(), 21u);
    // A single point is its opening, its point and its vertex.
    const std::optional<std::string> single = pvDbPolylineSatText(*polyline3d({{2, 3, 4}}));
    ASSERT_TRUE(single);
    EXPECT_EQ(recordsOf(*single).size(), 6u);
}

TEST(PolylineSatText, ASplineFitPolylineIsOneEdgeOnABSplineOfItsControlVertices)
{
    struct Case {
        PvDb3dPolyline::Type type;
        int controlCount;
        const char* opening;
        const char* knots;
        std::vector<std::string> discontinuities;
    };
    const Case cases[] = {
        {PvDb3dPolyline::Type::CubicSpline,
         6,
         "-8 intcurve-curve $-1 forward { exactcur nubs 3 open 4 ",
         "0 3 1 1 2 1 3 3",
         {"0", "2 1 2 "}},
        {PvDb3dPolyline::Type::QuadraticSpline,
         4,
         "-8 intcurve-curve $-1 forward { exactcur nubs 2 open 3 ",
         "0 2 1 1 2 2",
         {"1 1 ", "0"}},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.knots);
        const std::optional<std::string> text = pvDbPolylineSatText(*splineFit(one.type, one.controlCount));
        ASSERT_TRUE(text);
        const std::vector<std::string> lines = linesOf(*text);
        EXPECT_EQ(lines[0], "400 11 1 0 ");
        const auto opening = std::ranges::find(lines, one.opening);
        ASSERT_NE(opening, lines.end());
        EXPECT_EQ(opening[1], one.knots);
        // The control vertices alone, the fit vertices left out.
        EXPECT_EQ(opening[2], "0.00000000000000000 0.00000000000000000 0.00000000000000000");
        EXPECT_EQ(opening[3], "1.00000000000000000 1.00000000000000000 0.00000000000000000");
        const auto fixed = opening + 2 + one.controlCount;
        const std::vector<std::string> expected = {"0 ", "null_surface ", "null_surface ", "nullbs ", "nullbs ", "I I ",
                                                   "0 "};
        EXPECT_EQ(std::vector<std::string>(fixed, fixed + 7), expected);
        EXPECT_EQ(std::vector<std::string>(fixed + 7, fixed + 9), one.discontinuities);
        EXPECT_EQ(fixed[9], "");
        EXPECT_EQ(fixed[10], "F 1 F 0 } I I #");
        const std::string lastPoint = one.controlCount % 2 == 0 ? "1" : "0";
        EXPECT_EQ(fixed[12], "-10 point $-1 " + std::to_string(one.controlCount - 1) + ".00000000000000000 " +
                                 lastPoint + ".00000000000000000 0.00000000000000000 #");
        EXPECT_EQ(lines.back(), "End-of-ACIS-data #");
    }
}

TEST(PolylineSatText, APolylineWithoutUsableVerticesLoadsNothing)
{
    auto empty = pvCreate<PvDummyModelerGeometry>();
    EXPECT_EQ(polylineToAcis(*polyline3d({}), *empty), PvResult::InvalidInput);
    EXPECT_TRUE(empty->isNull());
    // A cubic needs four control vertices.
    EXPECT_EQ(polylineToAcis(*splineFit(PvDb3dPolyline::Type::CubicSpline, 3), *empty), PvResult::InvalidInput);
    EXPECT_TRUE(empty->isNull());

    auto model = pvCreate<PvDummyModelerGeometry>();
    ASSERT_EQ(polylineToAcis(*polyline3d({{0, 0, 0}, {1, 0, 0}}), *model), PvResult::Ok);
    EXPECT_EQ(ACIS::TypeVersion::form(model->typeVersion()), ACIS::TypeVersion::kSat);
    EXPECT_EQ(ACIS::TypeVersion::version(model->typeVersion()), 400u);
}

TEST(PolylineFromSatSegments, CurvesAreChainedEndToEndWhereTheyCanBe)
{
    const PvGePoint3d p0{0, 0, 0}, p1{1, 0, 0}, p2{1, 1, 0}, p3{0, 1, 1};
    struct Case {
        const char* order;
        bool chains;
        std::vector<PvGePoint3d> starts;
    };
    // a runs from p0 to p1, b from p1 to p2, c from p2 to p3; a capital letter is a curve drawn backwards.
    const Case cases[] = {
        {"abc", true, {p0, p1, p2}},
        {"bac", true, {p0, p1, p2}},
        {"acb", true, {p0, p1, p2}},
        {"aCB", true, {p0, p1, p2}},
        {"bAc", true, {p0, p1, p2}},
        // A curve put before the chain makes the search skip the next place: these stay apart.
        {"cab", false, {p1, p2, p0}},
        {"Abc", false, {p2, p1, p2}},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.order);
        PolylineFromSATBuilder::Segments segments;
        for (const char* letter = one.order; *letter; ++letter) {
            const PvGePoint3d ends[][2] = {{p0, p1}, {p1, p2}, {p2, p3}};
            const int index = std::tolower(*letter) - 'a';
            const bool backwards = std::isupper(*letter);
            segments.add(std::make_unique<PvGeLineSeg3d>(ends[index][backwards], ends[index][!backwards]));
        }
        segments.chain();
        EXPECT_EQ(segments.isChained(), one.chains);
        ASSERT_EQ(segments.curves().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(*segments.curves()[i]->hasStartPoint(), one.starts[i]);
        EXPECT_EQ(segments.lineCount(), 3);
    }
}

namespace {

/// The chaining as it is written out step by step: each step looks through the curves after the chain in turn.
void chainOneByOne(std::vector<std::pair<PvGePoint3d, PvGePoint3d>>& curves)
{
    const auto moveTo = [&](std::size_t from, std::size_t to) {
        const auto curve = curves[from];
        curves.erase(curves.begin() + static_cast<std::ptrdiff_t>(from));
        curves.insert(curves.begin() + static_cast<std::ptrdiff_t>(to), curve);
    };
    for (std::size_t last = 0; last + 1 < curves.size(); ++last) {
        const PvGePoint3d start = curves.front().first, end = curves[last].second;
        for (std::size_t j = last + 1; j < curves.size(); ++j) {
            auto& [from, to] = curves[j];
            const bool fitsEnd = from == end || to == end;
            if (fitsEnd || to == start || from == start) {
                if (fitsEnd ? to == end && from != end : to != start)
                    std::swap(from, to);
                moveTo(j, fitsEnd ? last + 1 : 0);
                last += fitsEnd ? 0 : 1;
                break;
            }
        }
    }
}

} // namespace

TEST(PolylineFromSatSegments, ChainingAgreesWithTheStepByStepSearchOnSharedAndBranchingEnds)
{
    // Ends on a small grid meet often: loops, branches, curves that start and end at one point.
    std::mt19937 random(29);
    std::uniform_int_distribution<int> coordinate(0, 2);
    std::uniform_int_distribution<int> size(1, 9);
    const auto point = [&] { return PvGePoint3d(coordinate(random), coordinate(random), 0); };
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<std::pair<PvGePoint3d, PvGePoint3d>> expected(size(random));
        for (auto& curve : expected)
            curve = {point(), point()};
        PolylineFromSATBuilder::Segments segments;
        for (const auto& [from, to] : expected)
            segments.add(std::make_unique<PvGeLineSeg3d>(from, to));
        chainOneByOne(expected);
        segments.chain();
        ASSERT_EQ(segments.curves().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", curve " << i);
            ASSERT_EQ(*segments.curves()[i]->hasStartPoint(), expected[i].first);
            ASSERT_EQ(*segments.curves()[i]->hasEndPoint(), expected[i].second);
        }
    }
}

TEST(PolylineFromSatSegments, AHugeShuffledPolylineChainsInTimeLinearInItsEdges)
{
    // An open spiral of 100,000 edges, the first in place and the others shuffled and half of them reversed, as a
    // hostile file may give them: the search by end point puts each back after the one before.
    constexpr int kEdges = 100'000;
    std::vector<PvGePoint3d> points;
    for (int i = 0; i <= kEdges; ++i)
        points.emplace_back(std::cos(i * 0.01) * (1 + i), std::sin(i * 0.01) * (1 + i), i * 1e-3);
    std::vector<int> order(kEdges - 1);
    std::iota(order.begin(), order.end(), 1);
    std::mt19937 random(29);
    std::shuffle(order.begin(), order.end(), random);
    order.insert(order.begin(), 0);
    PolylineFromSATBuilder::Segments segments;
    for (const int edge : order) {
        const bool reversed = edge != 0 && random() % 2 == 0;
        segments.add(std::make_unique<PvGeLineSeg3d>(points[edge + reversed], points[edge + !reversed]));
    }
    const auto start = std::chrono::steady_clock::now();
    segments.chain();
    // A search through the curves left at each step takes minutes here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(segments.isChained());
    EXPECT_FALSE(segments.isClosed());
    ASSERT_EQ(segments.curves().size(), std::size_t(kEdges));
    for (int i = 0; i < kEdges; i += 997)
        EXPECT_EQ(*segments.curves()[i]->hasStartPoint(), points[i]);
    EXPECT_EQ(*segments.curves().back()->hasEndPoint(), points.back());
}
