#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/runtime/PvError.h"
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

/// The splines that a file may hold: fit points of each parameterization, with and without end tangents and closed,
/// and control points plain, weighted and periodic.
struct SplineCase {
    const char* name;
    PvGeNurbCurve3d curve;
    /// Whether a DWG record before R2013, and one from R2013, keeps the fit points: as other programs' files of the
    /// older versions do, where those alone give the curve back.
    bool keepsFitPointsBefore2013 = false;
    bool keepsFitPointsFrom2013 = false;
};

PvGeNurbCurve3d fitCurve(std::vector<PvGePoint3d> points, FitKnotParameterization parameterization,
                         std::optional<PvGeVector3d> start = {}, std::optional<PvGeVector3d> end = {})
{
    PvGeFitData fit{.points = PvArray<PvGePoint3d>(points.begin(), points.end()),
                    .startTangent = start,
                    .endTangent = end,
                    .parameterization = parameterization};
    return PvGeNurbCurve3d(std::move(fit));
}

std::vector<SplineCase> splineFamily()
{
    // Uneven steps between the points, so that each parameterization gives its own curve.
    const std::vector<PvGePoint3d> wave{{0, 0, 0}, {1, 2, 0}, {5, 1, 0}, {6, 4, 0}, {12, 3, 0}};
    const PvGeVector3d start(3, 8, 0), end(-1, 9, 0);
    using enum FitKnotParameterization;
    std::vector<SplineCase> cases{
        {"two fit points, tangents, uniform", fitCurve({{0, 0, 0}, {8, 10, 0}}, kFitUniform, start, end), false, true},
        {"fit points by chords, tangents", fitCurve(wave, kFitChord, start, end), true, true},
        {"fit points by chords, no tangents", fitCurve(wave, kFitChord), true, true},
        {"fit points by square roots of chords", fitCurve(wave, kFitSqrtChord, start, {}), false, true},
        {"fit points uniform, no tangents", fitCurve(wave, kFitUniform), false, true},
        {"fit points uniform, tangents", fitCurve(wave, kFitUniform, start, end), false, true},
    };
    PvGeNurbCurve3d loose = fitCurve(wave, kFitChord, start, end);
    loose.setFitTolerance(PvGeTolerance(0.5));
    cases.push_back({"fit points by chords within a tolerance", loose, true, true});
    PvGeNurbCurve3d closedFit = fitCurve(wave, kFitChord);
    closedFit.convertToPeriodic();
    cases.push_back({"fit points closed round", closedFit, false, true});
    std::vector<PvGePoint3d> back = wave;
    back.push_back(wave.front());
    cases.push_back({"fit points that come back to the first, open", fitCurve(back, kFitChord), true, true});
    const double w = std::sqrt(0.5);
    cases.push_back({"control points",
                     PvGeNurbCurve3d(3, PvGeKnotVector(std::vector<double>{0, 0, 0, 0, 1, 3, 3, 3, 3}),
                                     std::vector<PvGePoint3d>{{0, 0, 0}, {1, 3, 0}, {4, 4, 0}, {6, 0, 0}, {9, 2, 0}})});
    cases.push_back({"weighted control points",
                     PvGeNurbCurve3d(2, PvGeKnotVector(std::vector<double>{0, 0, 0, 1, 1, 2, 2, 2}),
                                     std::vector<PvGePoint3d>{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}},
                                     std::vector<double>{1, w, 1, w, 1})});
    PvGeNurbCurve3d periodic;
    periodic.set(3, PvGeKnotVector(uniformKnots(7)), ring(), {}, true);
    cases.push_back({"periodic control points", periodic});
    return cases;
}

/// Where the two curves part the most, at parameters spread over the first's range; infinite where the ranges differ.
double largestParting(const PvGeNurbCurve3d& expected, const PvGeNurbCurve3d& actual)
{
    constexpr int kSamples = 64;
    const double start = expected.startParam();
    const double end = expected.endParam();
    const double span = end - start;
    if (std::abs(actual.startParam() - start) > 1e-9 * span || std::abs(actual.endParam() - end) > 1e-9 * span)
        return std::numeric_limits<double>::infinity();
    double parting = 0;
    for (int i = 0; i <= kSamples; ++i) {
        const double param = start + span * i / kSamples;
        parting = std::max(parting, expected.evalPoint(param).distanceTo(actual.evalPoint(param)));
    }
    return parting;
}

/// A file of any version that has a record for splines gives the curve back: where a version's record of fit points
/// cannot make the same curve again, it holds the control points.
TEST(PvDbSpline, EveryVersionsRecordGivesTheCurveBack)
{
    constexpr DwgVersion kVersions[] = {DwgVersion::R13,   DwgVersion::R14,   DwgVersion::R2000, DwgVersion::R2004,
                                        DwgVersion::R2007, DwgVersion::R2010, DwgVersion::R2013};
    for (const SplineCase& family : splineFamily()) {
        const auto spline = pvCreate<PvDbSpline>();
        spline->setGeometry(family.curve);
        const PvGeNurbCurve3d& expected = spline->geometry();
        ASSERT_FALSE(expected.isEmpty()) << family.name;
        for (const DwgVersion version : kVersions) {
            SCOPED_TRACE(std::string(family.name) + " at " + std::string(pvDwgVersionName(version)));
            for (const bool throughDxf : {false, true}) {
                const auto copy = pvCreate<PvDbSpline>();
                if (throughDxf)
                    copyThroughDxf(*spline, *copy, version);
                else
                    copyThroughDwg(*spline, *copy, version);
                EXPECT_LT(largestParting(expected, copy->geometry()), 1e-9) << (throughDxf ? "DXF" : "DWG");
                const bool keepsFitPoints = throughDxf                     ? expected.hasFitData()
                                            : version >= DwgVersion::R2013 ? family.keepsFitPointsFrom2013
                                                                           : family.keepsFitPointsBefore2013;
                EXPECT_EQ(copy->geometry().hasFitData(), keepsFitPoints) << (throughDxf ? "DXF" : "DWG");
            }
        }
    }
}

/// Fit points that make no curve, such as two that coincide, have no control points to be filed in their place: a
/// DWG record of any version keeps them, whatever their parameterization.
TEST(PvDbSpline, FitPointsThatMakeNoCurveAreKeptAtEveryVersion)
{
    using enum FitKnotParameterization;
    for (const FitKnotParameterization parameterization : {kFitChord, kFitSqrtChord}) {
        const auto spline = pvCreate<PvDbSpline>();
        spline->setGeometry(fitCurve({{1, 2, 3}, {1, 2, 3}}, parameterization));
        ASSERT_TRUE(spline->geometry().getDefinitionData().isEmpty());
        for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2000, DwgVersion::R2013}) {
            SCOPED_TRACE(std::string(pvDwgVersionName(version)) + " parameterization " +
                         std::to_string(static_cast<int>(parameterization)));
            const auto copy = pvCreate<PvDbSpline>();
            copyThroughDwg(*spline, *copy, version);
            EXPECT_EQ(copy->geometry().getFitData().points.size(), 2U);
        }
    }
}

/// Fit points whose start tangent is beyond any number give no curve, and a spline of them that nothing has read yet
/// files them as one that has been read does, in DWG records of any version and in DXF: the first read of its curve
/// failed the filing with "Degenerate geometry".
TEST(PvDbSpline, FitPointsOfNoCurveAreFiledBeforeTheyAreRead)
{
    const std::vector<PvGePoint3d> points = {{0, 0, 0}, {4, 1, 0}, {8, 0, 0}};
    const PvGeVector3d beyondAnyNumber(1.7e308, 0, 0);
    for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2000, DwgVersion::R2013}) {
        for (const bool throughDxf : {false, true}) {
            SCOPED_TRACE(std::string(pvDwgVersionName(version)) + (throughDxf ? " DXF" : " DWG"));
            const auto spline = pvCreate<PvDbSpline>();
            spline->setGeometry(fitCurve(points, FitKnotParameterization::kFitChord, beyondAnyNumber));
            const auto copy = pvCreate<PvDbSpline>();
            if (throughDxf)
                copyThroughDxf(*spline, *copy, version);
            else
                copyThroughDwg(*spline, *copy, version);
            EXPECT_EQ(copy->geometry().getFitData().points.size(), points.size());
            EXPECT_TRUE(spline->geometry().isEmpty());
        }
    }
}

} // namespace
