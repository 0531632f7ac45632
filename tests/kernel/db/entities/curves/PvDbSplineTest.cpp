#include "kernel/db/entities/curves/PvDbSpline.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

namespace {

/// Six points on a hexagon's corners.
std::vector<PvGePoint3d> ring()
{
    std::vector<PvGePoint3d> points;
    for (int i = 0; i < 6; ++i)
        points.emplace_back(std::cos(i * std::numbers::pi / 3), std::sin(i * std::numbers::pi / 3), 0);
    return points;
}

std::vector<double> uniformKnots(int count)
{
    std::vector<double> knots(static_cast<std::size_t>(count));
    std::iota(knots.begin(), knots.end(), 0.0);
    return knots;
}

/// The knots that a curve of the degree starting and ending at its end points has.
bool isClamped(const PvDbSpline::NurbsData& data)
{
    const auto degree = static_cast<std::size_t>(data.degree);
    const std::span<const double> knots = data.knots;
    if (knots.size() != data.controlPoints.size() + degree + 1)
        return false;
    for (std::size_t i = 1; i <= degree; ++i) {
        if (knots[i] != knots[0] || knots[knots.size() - 1 - i] != knots.back())
            return false;
    }
    return true;
}

TEST(PvDbSpline, APeriodicSplineGivesItsNurbsDataClamped)
{
    constexpr int kDegree = 3;
    const std::vector<PvGePoint3d> points = ring();
    const struct {
        const char* name;
        std::vector<double> knots;
    } forms[] = {
        {"one knot more than points, as a ring", uniformKnots(7)},
        {"the whole uniform knot vector", uniformKnots(10)},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const auto spline = pvCreate<PvDbSpline>();
        spline->setNurbsData(kDegree, false, true, true, points, form.knots, {});
        const PvDbSpline::NurbsData data = spline->getNurbsData();
        EXPECT_TRUE(isClamped(data));
        ASSERT_FALSE(data.controlPoints.empty());
        EXPECT_TRUE(spline->getPointAtParam(data.knots.front())->isEqualTo(data.controlPoints.front()));
        EXPECT_TRUE(spline->getPointAtParam(data.knots.back())->isEqualTo(data.controlPoints.back()));

        const auto again = pvCreate<PvDbSpline>();
        again->setNurbsData(data.degree, data.rational, data.closed, data.periodic, data.controlPoints, data.knots,
                            data.weights);
        EXPECT_EQ(again->getNurbsData().knots, data.knots) << "the clamped data come back as they went";
    }
}

} // namespace
