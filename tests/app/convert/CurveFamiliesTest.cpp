// Families of curves at the limits of their numbers, each written by the test in both forms of DXF and converted
// whole: splines from a billionth of a unit across to a trillion units out, plain and weighted, and curves of every
// kind out to the largest numbers.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
/// Ink reaches within this many pixels of each edge of a picture that it fills.
constexpr int kEdgePixels = 2;

/// A cubic spline, clamped, through control points that zigzag from `origin`: the first at it, each next one `step`
/// further along x and, turn about, four steps up. Weighted where `weights` are given, one for each point. Its knots
/// are `knotStep` apart, as those of lengths along it would be with a knot step of the step.
std::string zigzagSpline(double origin, double step, const std::vector<double>& weights = {}, double knotStep = 1)
{
    constexpr int kPoints = 8;
    constexpr int kRise = 4;
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|70|" << (weights.empty() ? 8 : 12) << "|71|3|72|12|73|"
           << kPoints << "|74|0|";
    for (const double knot : {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5})
        groups << "40|" << knot * knotStep << '|';
    for (const double weight : weights)
        groups << "41|" << weight << '|';
    for (int i = 0; i < kPoints; ++i)
        groups << "10|" << origin + i * step << "|20|" << origin + (i % 2) * kRise * step << "|30|0|";
    return groups.str();
}

/// The step between the numbers next to `value`.
double unitInTheLastPlace(double value)
{
    return std::nextafter(value, INFINITY) - value;
}

/// A spline fills the picture, as its control points' box does, at any size and however far from the origin: a
/// trillion units out, where its points lie a few dozen units of the last place apart, it is evaluated in the digits of
/// its own size and no longer wanders from its points by those of its distance, which left a margin of a quarter of the
/// picture; its DWG records draw it as the DXF file does. The view's middle is a number of that place too, which moves
/// the picture by half a unit of it at most. Knots closer together than a ten-billionth, as those of the lengths along
/// a small curve are, are sampled as far apart as they are, where such a spline drew nothing.
TEST(CurveFamilies, SplinesOfEverySizeAndPlaceFillThePicture)
{
    constexpr double kTrillion = 1e12;
    constexpr double kUnitsApart = 16;
    const std::vector<double> weights = {1, 3, 0.5, 2, 1, 4, 0.25, 1};
    const struct {
        const char* name;
        std::string entity;
        std::string blocks;
    } kCases[] = {
        {"at the origin", zigzagSpline(0, 1)},
        {"a billionth of a unit across", zigzagSpline(0, 1e-10)},
        {"a hundred million units out", zigzagSpline(1e8, 1e-3)},
        {"a trillion units out, a hundred units of the last place across",
         zigzagSpline(kTrillion, kUnitsApart * unitInTheLastPlace(kTrillion))},
        {"weighted, a trillion units out",
         zigzagSpline(kTrillion, kUnitsApart * unitInTheLastPlace(kTrillion), weights)},
        {"a hundred-billionth across, knots of its lengths, in a reference a hundred billion times as large",
         insert("SMALL", "1e11"), block("SMALL", zigzagSpline(0, 1e-11, {}, 1e-11))},
        {"knots a hundred-billionth apart", zigzagSpline(0, 1, {}, 1e-11)},
    };
    const TemporaryFolder folder;
    for (const auto& [name, entity, blocks] : kCases) {
        for (const DxfForm& form : kDxfForms) {
            SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF");
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            const RecordingObserver heard =
                convertInto(folder, "drawing.dxf", form.of(dxfFile(blocks, entity)), options);
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
            const Ink ink = inkOf(drawn);
            EXPECT_GE(ink.width(), drawn.width() - 2 * kEdgePixels);
            EXPECT_GE(ink.height(), drawn.height() - 2 * kEdgePixels);
        }
    }
    // A batch runs in a kernel of its own; the records are refiled in this one.
    ApplicationHost host;
    for (const auto& [name, entity, blocks] : kCases) {
        const std::filesystem::path file = folder.write("twin.dxf", dxfFile(blocks, entity));
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, 0.99, name);
    }
}

/// A spline of these groups of its own, from its flags on, with its degree, knots and points as the groups give them.
std::string splineOf(const std::string& groups)
{
    return "0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|70|8|" + groups;
}

/// Splines whose data make no curve, each alone in its drawing, in both forms of DXF: each is named in a warning, and
/// the drawing has nothing to draw, where a spline of one fit point or of a knot vector of one value was left out
/// without a word and the second drew an empty picture as if it had succeeded, and one whose weights sum to zero along
/// it drew a piece of its way to infinity in a picture fitted to far larger extents.
TEST(CurveFamilies, SplinesOfNoCurveAreNamedInAWarning)
{
    const std::string fourPoints = "10|0|20|0|30|0|10|1|20|3|30|0|10|2|20|0|30|0|10|3|20|3|30|0|";
    const struct {
        const char* name;
        std::string entity;
    } kCases[] = {
        {"knots that decrease", splineOf("71|3|40|0|40|0|40|0|40|2|40|1|40|1|40|1|40|1|" + fourPoints)},
        {"a knot vector of one value", splineOf("71|3|40|1|40|1|40|1|40|1|40|1|40|1|40|1|40|1|" + fourPoints)},
        {"one control point", splineOf("71|3|40|0|40|0|40|0|40|0|40|1|10|1|20|1|30|0|")},
        {"one fit point", splineOf("71|3|11|1|21|1|31|0|")},
        {"a degree beyond the largest", splineOf("71|40|40|0|40|1|" + fourPoints)},
        // A basis function of these knots away from the ends peaks at 2/3: the sum there is 1 - 2 (2/3).
        {"a weight of -1 among ones", zigzagSpline(0, 1, {1, 1, 1, -1, 1, 1, 1, 1})},
        {"a first weight of zero, where the curve starts at no point", zigzagSpline(0, 1, {0, 1, 1, 1, 1, 1, 1, 1})},
    };
    const TemporaryFolder folder;
    for (const auto& [name, entity] : kCases) {
        for (const DxfForm& form : kDxfForms) {
            SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF");
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            const RecordingObserver heard = convertInto(folder, "drawing.dxf", form.of(dxfFile("", entity)), options);
            EXPECT_THAT(heard.failures, testing::ElementsAre(testing::HasSubstr("The drawing has nothing to draw")));
            EXPECT_THAT(heard.warnings, testing::ElementsAre(testing::HasSubstr("AcDbSpline")));
        }
    }
}

/// An open spline of fit points alone through `points`, without tolerance, with the start tangent (`tangent`, 0) where
/// that is not 0.
std::string fitPointSpline(const std::vector<PvGePoint2d>& points, double tangent)
{
    std::string spline = groups("0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|210|0|220|0|230|1|70|8|71|3|72|0|73|0|74",
                                points.size(), "42|1e-10|43|1e-10|44|0");
    if (tangent != 0)
        spline += groups(12, tangent, 22, 0, 32, 0, 13, 1, 23, 0, 33, 0);
    for (const PvGePoint2d& point : points)
        spline += groups(11, point.x, 21, point.y, 31, 0);
    return spline;
}

/// The open polyline through `points`.
std::string polylineThrough(const std::vector<PvGePoint2d>& points)
{
    std::string polyline =
        groups(0, "LWPOLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbPolyline", 90, points.size(), 70, 0);
    for (const PvGePoint2d& point : points)
        polyline += groups(10, point.x, 20, point.y);
    return polyline;
}

/// Splines whose fit points give no curve, alone or in a block placed four times, mirrored and turned, from a billionth
/// of a unit across to a trillion units out, in both forms of DXF and through the DWG records of every version: each
/// draws the lines between its points, as a polyline through them does, and one warning names it, however many times
/// it is drawn. The pass that measures the view read such a spline first and kept quiet, so that the picture showed
/// the lines without a word of why.
TEST(CurveFamilies, SplinesWhoseFitPointsGiveNoCurveDrawTheirLinesAndSaySo)
{
    constexpr double kBeyondAnyNumber = 1.7e308;
    // Fit points in a span that their size gives: a unit, a billionth of one, or a unit a trillion units out.
    const struct {
        const char* name;
        double size, out;
    } kSpans[] = {{"a unit across", 1, 0}, {"a billionth across", 1e-9, 0}, {"a trillion units out", 1, 1e12}};
    // A tangent beyond any number times the parameter step of a span a billionth across is a number again, and a DWG
    // record holds numbers up to 1e100, where the tangent gives a curve.
    const struct {
        const char* name;
        std::vector<PvGePoint2d> points;
        double tangent;
        bool isTinyToo, isFiledAsItIs;
    } kShapes[] = {
        {"all in one place", {{4, 1}, {4, 1}, {4, 1}}, 0, true, true},
        {"a start tangent beyond any number", {{0, 0}, {4, 1}, {8, 0}}, kBeyondAnyNumber, false, false},
    };
    // Copies turned by 30 degrees each, every other one mirrored, a span's width apart from `out` on.
    const auto placedFourTimes = [](double size, double out) {
        std::string inserts;
        for (int i = 0; i < 4; ++i)
            inserts += insert(
                "FITS",
                Placement{.x = out + 20 * size * i, .y = out, .xScale = i % 2 == 0 ? 1.0 : -1.0, .rotation = 30.0 * i});
        return inserts;
    };
    struct Case {
        std::string name, drawing, twin;
        bool isFiledAsItIs;
    };
    std::vector<Case> cases;
    for (const auto& [shape, shapePoints, tangent, isTinyToo, isFiledAsItIs] : kShapes) {
        for (const auto& [span, size, out] : kSpans) {
            if (size < 1 && !isTinyToo)
                continue;
            // The line beside the points gives the drawing its extents where they lie in one place.
            const auto entitiesAt = [&](double at, bool isSpline) {
                std::vector<PvGePoint2d> points;
                for (const PvGePoint2d& point : shapePoints)
                    points.push_back({at + size * point.x, at + size * point.y});
                return groups(0, "LINE", 8, 0, 10, at, 20, at - size, 30, 0, 11, at + 8 * size, 21, at - size, 31, 0) +
                       (isSpline ? fitPointSpline(points, tangent) : polylineThrough(points));
            };
            const std::string name = std::string(shape) + ", " + span;
            cases.push_back({name + ", alone", dxfFile("", entitiesAt(out, true)), dxfFile("", entitiesAt(out, false)),
                             isFiledAsItIs});
            cases.push_back({name + ", in a block placed four times, turned and mirrored",
                             dxfFile(block("FITS", entitiesAt(0, true)), placedFourTimes(size, out)),
                             dxfFile(block("FITS", entitiesAt(0, false)), placedFourTimes(size, out)), isFiledAsItIs});
        }
    }
    constexpr std::string_view kToldOf = "its fit points give no curve";
    const auto toldOf = [&](const std::vector<std::string>& warnings) {
        return std::ranges::count_if(warnings,
                                     [&](const std::string& warning) { return warning.find(kToldOf) != warning.npos; });
    };
    const TemporaryFolder folder;
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    for (const Case& c : cases) {
        const RecordingObserver twin = convertInto(folder, "drawing.dxf", c.twin, options);
        ASSERT_EQ(twin.log.back(), "Finish.") << testing::PrintToString(twin.failures);
        const LoadedPicture expected(folder.path() / "out" / "drawing-Model.bmp");
        for (const DxfForm& form : kDxfForms) {
            SCOPED_TRACE(testing::Message() << c.name << ", in " << form.name << " DXF");
            const RecordingObserver heard = convertInto(folder, "drawing.dxf", form.of(c.drawing), options);
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            EXPECT_EQ(toldOf(heard.warnings), 1) << testing::PrintToString(heard.warnings);
            const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
            EXPECT_EQ(shareOfInkNear(drawn, expected, false, 0), 1.0);
            EXPECT_EQ(shareOfInkNear(expected, drawn, false, 0), 1.0);
        }
    }
    // A batch runs in a kernel of its own; the records are refiled in this one.
    ApplicationHost host;
    for (const Case& c : cases) {
        if (!c.isFiledAsItIs)
            continue;
        const PictureInk expected = modelPicture(*readDrawing(host, folder.write("twin.dxf", c.twin)), kPictureSide);
        const std::filesystem::path file = folder.write("drawing.dxf", c.drawing);
        for (const DwgVersion version : kDwgObjectVersions) {
            SCOPED_TRACE(testing::Message() << c.name << ", in version " << static_cast<int>(version));
            RecordingObserver heard;
            host.serve(&heard, {});
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refileThroughDwg(*drawing, version);
            EXPECT_GE(modelPicture(*drawing, kPictureSide).likeness(expected), 0.99);
            host.serve(nullptr, {});
            EXPECT_EQ(toldOf(heard.warnings), 1) << testing::PrintToString(heard.warnings);
        }
    }
}

/// How far the red ink of a picture that the square from -`frame` to `frame` fills strays from the circle of `radius`
/// about the origin, in pixels, and the widest gap along the circle that it leaves, in whole degrees.
struct RedOnCircle {
    double mostPixelsOff = 0;
    double widestGapDegrees = 0;
};

RedOnCircle redOnCircle(const LoadedPicture& drawn, double frame, double radius)
{
    constexpr std::uint32_t kRed = 0xFF0000;
    const double pixelsPerUnit = (drawn.width() - 1) / (2 * frame);
    const double middleX = (drawn.width() - 1) / 2.0;
    const double middleY = (drawn.height() - 1) / 2.0;
    RedOnCircle found;
    std::vector<bool> angleHasInk(360, false);
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != kRed)
                continue;
            const double dx = x - middleX;
            const double dy = middleY - y;
            found.mostPixelsOff = std::max(found.mostPixelsOff, std::abs(std::hypot(dx, dy) - radius * pixelsPerUnit));
            const double degrees = std::atan2(dy, dx) * 180 / std::numbers::pi + 180;
            angleHasInk[static_cast<std::size_t>(degrees) % angleHasInk.size()] = true;
        }
    }
    int gap = 0;
    // Twice round, so that a gap across 0 degrees counts whole.
    for (std::size_t i = 0; i < 2 * angleHasInk.size(); ++i) {
        gap = angleHasInk[i % angleHasInk.size()] ? 0 : gap + 1;
        found.widestGapDegrees = std::max(found.widestGapDegrees, double(std::min<int>(gap, 360)));
    }
    return found;
}

/// A spline of fit points alone whose record says that it is closed, in both forms of DXF and through the DWG records
/// of every version, runs in one smooth loop through its points, whether they end where they start or not: eight
/// points on a circle give the circle. It was fitted as an open curve: one through points that do not come back to the
/// first left out the arc between the last and the first, and one through points that do met itself in a corner,
/// the curve straightening towards it.
TEST(CurveFamilies, AClosedSplineOfFitPointsAloneRunsInOneSmoothLoop)
{
    constexpr double kRadius = 100;
    constexpr double kFrame = 110;
    constexpr int kPoints = 8;
    const auto fitPoint = [&](int i) {
        const double angle = 2 * std::numbers::pi * i / kPoints + 0.3;
        return groups(11, kRadius * std::cos(angle), 21, kRadius * std::sin(angle), 31, 0);
    };
    std::string fitPoints;
    for (int i = 0; i < kPoints; ++i)
        fitPoints += fitPoint(i);
    const std::string frame =
        groups(0, "LWPOLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbPolyline", 90, 4, 70, 1, 10, -kFrame, 20, -kFrame,
               10, kFrame, 20, -kFrame, 10, kFrame, 20, kFrame, 10, -kFrame, 20, kFrame);
    // Group 70: closed, planar; closed, periodic, planar.
    const struct {
        const char* name;
        int flags;
        std::string points;
    } kCases[] = {
        {"closed, points that do not come back", 9, fitPoints},
        {"closed, points that come back to the first", 9, fitPoints + fitPoint(0)},
        {"closed and periodic", 11, fitPoints},
    };
    constexpr double kMostPixelsOff = 1.5;
    const auto drawingOf = [&](int flags, const std::string& points) {
        return dxfFile(
            "", frame +
                    groups(0, "SPLINE", 8, 0, 62, 1, 100, "AcDbEntity", 100, "AcDbSpline", 70, flags, 71, 3, 44, 0) +
                    points);
    };
    const TemporaryFolder folder;
    for (const auto& [name, flags, points] : kCases) {
        for (const DxfForm& form : kDxfForms) {
            SCOPED_TRACE(testing::Message() << name << " in " << form.name << " DXF");
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            const RecordingObserver heard =
                convertInto(folder, "drawing.dxf", form.of(drawingOf(flags, points)), options);
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            const RedOnCircle found =
                redOnCircle(LoadedPicture(folder.path() / "out" / "drawing-Model.bmp"), kFrame, kRadius);
            EXPECT_LE(found.mostPixelsOff, kMostPixelsOff);
            EXPECT_LE(found.widestGapDegrees, 1);
        }
    }
    // A batch runs in a kernel of its own; the records are refiled in this one.
    ApplicationHost host;
    for (const auto& [name, flags, points] : kCases) {
        const std::filesystem::path file = folder.write("twin.dxf", drawingOf(flags, points));
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, 0.99, name);
    }
}

/// A number as a group's value, to its last digit.
std::string exactly(double value)
{
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

/// Circles, ellipses and splines an eighth of their distance across, from a quadrillion units out to the largest
/// numbers, each alone in its drawing, in both forms of DXF: within the coordinate limit each fills its picture as it
/// does near the origin; beyond it, where no view can place it, the drawing fails with that reason, where it gave a
/// blank picture of the default view as if it had succeeded.
TEST(CurveFamilies, CurvesFarOutFillThePictureOrFailWithTheReason)
{
    constexpr double kMagnitudes[] = {1e15, 1e19, 1e20, 1e25, 1e100, 1e300};
    const auto circle = [](double at) {
        return "0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10|" + exactly(at) + "|20|" + exactly(at) + "|30|0|40|" +
               exactly(at / 8) + '|';
    };
    const auto ellipse = [](double at) {
        return "0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|10|" + exactly(at) + "|20|" + exactly(at) + "|30|0|11|" +
               exactly(at / 8) + "|21|0|31|0|210|0|220|0|230|1|40|0.5|41|0|42|6.283185307179586|";
    };
    const auto spline = [](double at) { return zigzagSpline(at, at / 64); };
    const struct {
        const char* name;
        std::string (*of)(double);
    } kKinds[] = {{"a circle", +circle}, {"an ellipse", +ellipse}, {"a spline", +spline}};
    const TemporaryFolder folder;
    for (const double magnitude : kMagnitudes) {
        for (const auto& [name, of] : kKinds) {
            for (const DxfForm& form : kDxfForms) {
                SCOPED_TRACE(testing::Message() << name << " at " << magnitude << " in " << form.name << " DXF");
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                const RecordingObserver heard =
                    convertInto(folder, "drawing.dxf", form.of(dxfFile("", of(magnitude))), options);
                if (magnitude < kPvCoordinateLimit) {
                    ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                    const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
                    const Ink ink = inkOf(drawn);
                    EXPECT_GE(std::max(ink.width() - drawn.width(), ink.height() - drawn.height()), -2 * kEdgePixels);
                } else {
                    EXPECT_THAT(heard.failures, testing::ElementsAre(testing::HasSubstr("too far out to draw")));
                }
            }
        }
    }
}

} // namespace

namespace {

/// The point of the rational quadratic span through `points` with `weights` at `t`.
PvGePoint2d rationalQuadraticAt(const PvGePoint2d (&points)[3], const double (&weights)[3], double t)
{
    const double basis[] = {(1 - t) * (1 - t), 2 * t * (1 - t), t * t};
    double x = 0, y = 0, sum = 0;
    for (int i = 0; i < 3; ++i) {
        sum += basis[i] * weights[i];
        x += basis[i] * weights[i] * points[i].x;
        y += basis[i] * weights[i] * points[i].y;
    }
    return {x / sum, y / sum};
}

/// The distance in pixels from the middle of the picture to its nearest ink.
double pixelsFromTheMiddleToInk(const LoadedPicture& drawn)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    const double middleX = (drawn.width() - 1) / 2.0;
    const double middleY = (drawn.height() - 1) / 2.0;
    double nearest = INFINITY;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != kWhite)
                nearest = std::min(nearest, std::hypot(x - middleX, y - middleY));
        }
    }
    return nearest;
}

} // namespace

/// A spline of a thousand to a trillion units across, seen through a saved view ten units high centred on a point of
/// it, passes through the middle of the picture on every device, drawn straight and in a block turned and mirrored, in
/// both forms of DXF: one a hundred million units across drew a hundred pixels off, and one a billion across not at
/// all, where the view cut it no more finely than a hundred-millionth of its size.
TEST(CurveFamilies, AHugeSplineShowsWhereItPassesThroughASmallView)
{
    constexpr double kSizes[] = {1e3, 1e6, 1e8, 1e9, 1e12};
    constexpr double kViewHeight = 10;
    constexpr double kMostPixelsOff = 2.5;
    // Along the first span, away from the points that halving its range reaches first.
    constexpr double kAlongTheSpan = 0.3;
    constexpr double kTurn = 30;
    const double weights[] = {1, std::numbers::sqrt2 / 2, 1};
    const TemporaryFolder folder;
    for (const double radius : kSizes) {
        // Half a circle of that radius whose top is the origin, as two rational quadratic spans.
        const PvGePoint2d points[] = {{-radius, -radius}, {-radius, 0}, {0, 0}, {radius, 0}, {radius, -radius}};
        const auto splineThrough = [&](double angle, double xScale) {
            const double turn = angle * std::numbers::pi / 180;
            std::string spline = groups(0, "SPLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbSpline", 70, 12, 71, 2, 72, 8,
                                        73, 5, 74, 0, 40, 0, 40, 0, 40, 0, 40, 1, 40, 1, 40, 2, 40, 2, 40, 2);
            for (int i = 0; i < 5; ++i) {
                const PvGePoint2d& at = points[i];
                spline += groups(41, i % 2 == 1 ? weights[1] : 1, 10,
                                 xScale * (at.x * std::cos(turn) - at.y * std::sin(turn)), 20,
                                 at.x * std::sin(turn) + at.y * std::cos(turn), 30, 0);
            }
            return spline;
        };
        const PvGePoint2d middle = rationalQuadraticAt({points[0], points[1], points[2]}, weights, kAlongTheSpan);
        const std::string view =
            groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100,
                   "AcDbViewportTableRecord", 2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, middle.x, 22,
                   middle.y, 16, 0, 26, 0, 36, 1, 17, 0, 27, 0, 37, 0, 40, kViewHeight, 41, 1, 42, 50, 0, "ENDTAB");
        const struct {
            const char* name;
            std::string blocks;
            std::string entities;
        } kWays[] = {
            {"drawn straight", "", splineThrough(0, 1)},
            {"in a block turned and mirrored", block("S", splineThrough(-kTurn, -1)),
             insert("S", Placement{.xScale = -1, .rotation = kTurn})},
        };
        for (const auto& way : kWays) {
            for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
                for (const DxfForm& form : kDxfForms) {
                    SCOPED_TRACE(testing::Message() << "a spline " << 2 * radius << " across " << way.name << " on "
                                                    << PvString(device).toUtf8() << " in " << form.name << " DXF");
                    ConversionOptions options;
                    options.size = {kPictureSide, kPictureSide};
                    options.area = ExportArea::LastSavedView;
                    options.deviceModule = PvString(device);
                    const RecordingObserver heard =
                        convertInto(folder, "drawing.dxf", form.of(dxfFile(way.blocks, way.entities, view)), options);
                    ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                    const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
                    EXPECT_LE(pixelsFromTheMiddleToInk(drawn), kMostPixelsOff);
                }
            }
        }
    }
}

namespace {

/// How many pixels of the picture are not white.
int inkedPixels(const LoadedPicture& drawn)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            inked += drawn.pixel(x, y) != kWhite ? 1 : 0;
    }
    return inked;
}

/// A hatch of one loop, `loop` in its groups, filled as `fill` gives: solid, a pattern or a gradient.
std::string hatchOf(const std::string& loop, const std::string& fill)
{
    const bool solid = fill != "ANSI31";
    std::string hatch = groups(0, "HATCH", 8, 0, 100, "AcDbEntity", 100, "AcDbHatch", 10, 0, 20, 0, 30, 0, 210, 0, 220,
                               0, 230, 1, 2, solid ? "SOLID" : "ANSI31", 70, solid ? 1 : 0, 71, 0, 91, 1) +
                        loop + groups(97, 0, 75, 0, 76, 1);
    if (!solid)
        hatch += groups(52, 0, 41, 1, 77, 0, 78, 1, 53, 45, 43, 0, 44, 0, 45, -0.35, 46, 0.35, 79, 0);
    hatch += groups(98, 0);
    if (fill == "GRADIENT")
        hatch += groups(450, 1, 451, 0, 452, 0, 453, 2, 460, 0, 461, 0, 462, 0, 463, 0, 421, 255, 463, 1, 421, 16711680,
                        470, "LINEAR");
    return hatch;
}

} // namespace

/// A filled disc, half disc, ellipse, bulged polyline or spline of a thousand to a trillion units across, whose top
/// passes through the middle of a saved view ten units high, fills the half of the picture below it on every device,
/// with and without the node cache, drawn straight and in a block turned and mirrored: its loop is cut as finely as the
/// view asks where the view shows it, where it kept to a thousand chords a circle, and a disc of a million units drew a
/// ninth of that half, and one of a billion nothing.
TEST(CurveFamilies, AHugeHatchFillsWhereItsBoundaryPassesThroughASmallView)
{
    constexpr double kRadii[] = {1e3, 1e5, 1e6, 1e9, 1e12};
    constexpr double kViewHeight = 10;
    constexpr double kTurn = 30;
    constexpr double kMostPixelsOff = 2.5;
    // The half below the middle, give or take two rows of a picture whose middle row is half filled.
    constexpr int kHalf = kPictureSide * kPictureSide / 2;
    constexpr int kRowsOff = 2;
    // Beyond this a pattern's lines outnumber the strokes that a hatch may have, and it is left out.
    constexpr double kLargestPatterned = 1e5;
    const std::string view =
        groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100, "AcDbViewportTableRecord",
               2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 0, 22, 0, 16, 0, 26, 0, 36, 1, 17, 0, 27, 0, 37, 0,
               40, kViewHeight, 41, 1, 42, 50, 0, "ENDTAB");
    const TemporaryFolder folder;
    for (const double radius : kRadii) {
        // Turned by `angle` and then, where `xScale` is -1, mirrored across the y axis.
        const auto loopOf = [&](const char* kind, double angle, double xScale) {
            const double turn = angle * std::numbers::pi / 180;
            const auto placed = [&](double x, double y) {
                return PvGePoint2d(xScale * (x * std::cos(turn) - y * std::sin(turn)),
                                   x * std::sin(turn) + y * std::cos(turn));
            };
            const PvGePoint2d centre = placed(0, -radius);
            if (std::string_view(kind) == "a circle")
                return groups(92, 1, 93, 1, 72, 2, 10, centre.x, 20, centre.y, 40, radius, 50, 0, 51, 360, 73, 1);
            if (std::string_view(kind) == "a half disc") {
                // The upper half, from the arc's end along its chord; mirrored, the arc runs the other way.
                const PvGePoint2d left = placed(-radius, -radius);
                const PvGePoint2d right = placed(radius, -radius);
                return groups(92, 1, 93, 2, 72, 2, 10, centre.x, 20, centre.y, 40, radius, 50,
                              xScale > 0 ? angle : 180 - angle - 180, 51, xScale > 0 ? 180 + angle : 180 - angle, 73, 1,
                              72, 1, 10, left.x, 20, left.y, 11, right.x, 21, right.y);
            }
            if (std::string_view(kind) == "an ellipse") {
                // Twice as wide as high, its top where the circle's is.
                const PvGePoint2d major = placed(2 * radius, 0);
                return groups(92, 1, 93, 1, 72, 3, 10, centre.x, 20, centre.y, 11, major.x, 21, major.y, 40, 0.5, 50, 0,
                              51, 360, 73, 1);
            }
            if (std::string_view(kind) == "a spline") {
                // The circle as four rational quadratic spans.
                const double corner = std::numbers::sqrt2 / 2;
                const double around[][3] = {{1, 0, 1},       {1, 1, corner},  {0, 1, 1},
                                            {-1, 1, corner}, {-1, 0, 1},      {-1, -1, corner},
                                            {0, -1, 1},      {1, -1, corner}, {1, 0, 1}};
                std::string spline = groups(92, 1, 93, 1, 72, 4, 94, 2, 73, 1, 74, 0, 95, 12, 96, 9);
                for (const double knot : {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4})
                    spline += groups(40, knot);
                for (const auto& [x, y, weight] : around) {
                    const PvGePoint2d at = placed(x * radius, (y - 1) * radius);
                    spline += groups(10, at.x, 20, at.y, 42, weight);
                }
                return spline;
            }
            const PvGePoint2d right = placed(radius, -radius);
            const PvGePoint2d left = placed(-radius, -radius);
            return groups(92, 3, 72, 1, 73, 1, 93, 2, 10, right.x, 20, right.y, 42, xScale, 10, left.x, 20, left.y, 42,
                          xScale);
        };
        for (const char* kind : {"a circle", "a half disc", "an ellipse", "a bulged polyline", "a spline"}) {
            for (const char* fill : {"SOLID", "GRADIENT", "ANSI31"}) {
                if (std::string_view(fill) == "ANSI31" && radius > kLargestPatterned)
                    continue;
                const struct {
                    const char* name;
                    std::string blocks;
                    std::string entities;
                } kWays[] = {
                    {"drawn straight", "", hatchOf(loopOf(kind, 0, 1), fill)},
                    {"in a block turned and mirrored", block("H", hatchOf(loopOf(kind, -kTurn, -1), fill)),
                     insert("H", Placement{.xScale = -1, .rotation = kTurn})},
                };
                for (const auto& way : kWays) {
                    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
                        for (const bool cache : {false, true}) {
                            SCOPED_TRACE(testing::Message()
                                         << fill << " " << kind << " of radius " << radius << " " << way.name << " on "
                                         << PvString(device).toUtf8() << (cache ? " through the cache" : ""));
                            ConversionOptions options;
                            options.size = {kPictureSide, kPictureSide};
                            options.area = ExportArea::LastSavedView;
                            options.deviceModule = PvString(device);
                            options.drawsThroughCache = cache;
                            const RecordingObserver heard =
                                convertInto(folder, "drawing.dxf", dxfFile(way.blocks, way.entities, view), options);
                            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                            const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
                            EXPECT_LE(pixelsFromTheMiddleToInk(drawn), kMostPixelsOff);
                            // A pattern's lines leave most of the half white.
                            if (std::string_view(fill) != "ANSI31") {
                                EXPECT_NEAR(inkedPixels(drawn), kHalf, kRowsOff * kPictureSide);
                            }
                        }
                    }
                }
            }
        }
    }
}

namespace {

/// A hatch of one square loop from `low` to `high`, with a dashed pattern of lines a little over a pixel apart in a
/// view ten units high, whose dashes and gaps are a few pixels long.
std::string dashedSquareHatch(const PvGePoint2d& low, const PvGePoint2d& high)
{
    return groups(0, "HATCH", 8, 0, 100, "AcDbEntity", 100, "AcDbHatch", 10, 0, 20, 0, 30, 0, 210, 0, 220, 0, 230, 1, 2,
                  "DASHED", 70, 0, 71, 0, 91, 1, 92, 3, 72, 0, 73, 1, 93, 4, 10, low.x, 20, low.y, 10, high.x, 20,
                  low.y, 10, high.x, 20, high.y, 10, low.x, 20, high.y, 97, 0, 75, 0, 76, 2, 52, 0, 41, 1, 77, 0, 78, 1,
                  53, 45, 43, 0, 44, 0, 45, -0.35, 46, 0.35, 79, 2, 49, 0.5, 49, -0.25, 98, 0);
}

} // namespace

/// A dashed pattern over a square far larger than a saved view ten units high, with far more dashes than a hatch may
/// have, shows its dashes where the view looks, on every device, with and without the node cache, drawn straight and
/// in blocks mirrored, turned and scaled twice along x, one inside the other: only the strokes that the view shows are
/// made. It was filled solid from a square of a thousand units. A square whose corner lies in the middle of the view
/// shows the strokes stop at its edges.
TEST(CurveFamilies, AHugeDashedHatchShowsItsDashesThroughASmallView)
{
    constexpr double kViewHeight = 10;
    const std::string view =
        groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100, "AcDbViewportTableRecord",
               2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 0, 22, 0, 16, 0, 26, 0, 36, 1, 17, 0, 27, 0, 37, 0,
               40, kViewHeight, 41, 1, 42, 50, 0, "ENDTAB");
    // Dashes two thirds of each period, on lines about three pixels apart, ink a fifth of the area or less.
    constexpr double kMostInked = 0.3;
    constexpr double kLeastInked = 0.02;
    const TemporaryFolder folder;
    for (const double half : {1e3, 1e5}) {
        const std::string around = dashedSquareHatch({-half, -half}, {half, half});
        const std::string nested = block("A", around) + block("B", insert("A", Placement{.xScale = -1})) +
                                   block("C", insert("B", Placement{.rotation = 30}));
        const struct {
            const char* name;
            std::string blocks;
            std::string entities;
            bool cornerInTheMiddle;
        } kWays[] = {
            {"around the view", "", around, false},
            {"around the view in nested blocks", nested, insert("C", Placement{.xScale = 2}), false},
            {"with its corner in the middle", "", dashedSquareHatch({-half, -half}, {0, 0}), true},
        };
        for (const auto& way : kWays) {
            for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
                for (const bool cache : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << "a square of " << 2 * half << " " << way.name << " on " << PvString(device).toUtf8()
                                 << (cache ? " through the cache" : ""));
                    ConversionOptions options;
                    options.size = {kPictureSide, kPictureSide};
                    options.area = ExportArea::LastSavedView;
                    options.deviceModule = PvString(device);
                    options.drawsThroughCache = cache;
                    const RecordingObserver heard =
                        convertInto(folder, "drawing.dxf", dxfFile(way.blocks, way.entities, view), options);
                    ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                    const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
                    constexpr std::uint32_t kWhite = 0xFFFFFF;
                    // Inked pixels in the lower left quarter, and elsewhere, a row or column off the middle.
                    int inside = 0, outside = 0;
                    const int middle = kPictureSide / 2;
                    for (int y = 0; y < drawn.height(); ++y) {
                        for (int x = 0; x < drawn.width(); ++x) {
                            const bool inked = drawn.pixel(x, y) != kWhite;
                            if (!way.cornerInTheMiddle || (x < middle - 1 && y > middle + 1))
                                inside += inked ? 1 : 0;
                            else if (x > middle + 1 || y < middle - 1)
                                outside += inked ? 1 : 0;
                        }
                    }
                    const double area =
                        way.cornerInTheMiddle ? kPictureSide * kPictureSide / 4.0 : double(kPictureSide) * kPictureSide;
                    EXPECT_GT(inside, kLeastInked * area);
                    EXPECT_LT(inside, kMostInked * area);
                    EXPECT_EQ(outside, 0);
                }
            }
        }
    }
}

/// Two viewports of a sheet at one scale, side by side, look at the edge of a solid disc of a billion units at two
/// places a million units apart, through its middle: each is half filled, as the fill's loops are cut as finely as the
/// view asks where each viewport shows them, and not once for both, whose own chords lie hundreds of units off the
/// edge where the other viewport looks. So is a perspective viewport that looks down at the edge, which cut the loops
/// into their own chords and drew no fill. A parallel viewport after a perspective one that sees the horizon, and so
/// no window in the plane, is half filled as well, where the perspective's loops served it at the same deviation.
TEST(CurveFamilies, AHugeHatchFillsTheViewportsThatShowItAtOneScaleApart)
{
    constexpr double kRadius = 1e9;
    constexpr double kApart = 1e6;
    // Where the edge passes at that distance from its top.
    const double apartY = std::sqrt(kRadius * kRadius - kApart * kApart) - kRadius;
    const auto discAt = [&](double x, double y) {
        return hatchOf(groups(92, 1, 93, 1, 72, 2, 10, x, 20, y, 40, kRadius, 50, 0, 51, 360, 73, 1), "SOLID");
    };
    // The sheet's own viewport, 60 by 30, and two of 20 by 10 at its left and right.
    const auto sheetOf = [&](const std::string& disc, const std::string& left, const std::string& right) {
        std::string sheet = dxfFile("", disc);
        std::string viewports = sheetViewport(1, 30, 60, 30, 15, 0) + left + right;
        std::replace(viewports.begin(), viewports.end(), '|', '\n');
        std::replace(sheet.begin(), sheet.end(), '|', '\n');
        sheet.insert(sheet.rfind("0\nENDSEC"), viewports);
        sheet.insert(sheet.find("0\nENDSEC"), "9\n$TILEMODE\n70\n0\n");
        return sheet;
    };
    // The viewport with the value of a group replaced.
    const auto withGroup = [](std::string viewport, int code, const std::string& value) {
        const std::size_t at = viewport.rfind("|" + std::to_string(code) + "|") + std::to_string(code).size() + 2;
        return viewport.replace(at, viewport.find('|', at) - at, value);
    };
    // The first bit of the viewport's status, group 90.
    constexpr int kPerspective = 1;
    const auto inPerspective = [&](const std::string& viewport) {
        const std::size_t status = viewport.rfind("|90|") + 4;
        return withGroup(viewport, 90, std::to_string(std::stoi(viewport.substr(status)) | kPerspective));
    };
    const std::string rightApart = sheetViewport(3, 45, 20, kApart, apartY, 0);
    const std::string apart = sheetOf(discAt(0, -kRadius), sheetViewport(2, 15, 20, 0, 0, 0), rightApart);
    const std::string lookingDown =
        sheetOf(discAt(0, -kRadius), inPerspective(sheetViewport(2, 15, 20, kApart, apartY, 0)), rightApart);
    // The same place of the edge at the origin, seen from beside the plane, along it, and from above.
    const std::string alongThePlane = withGroup(inPerspective(sheetViewport(2, 15, 20, 0, 0, 0)), 26, "-1");
    const std::string afterTheHorizon = sheetOf(discAt(-kApart, -kRadius - apartY), withGroup(alongThePlane, 36, "0.1"),
                                                sheetViewport(3, 45, 20, 0, 0, 0));

    const TemporaryFolder folder;
    ApplicationHost host;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        // The ink of the sheet's left and right halves.
        const auto halvesOf = [&](const std::string& sheet) {
            const PvDbDatabasePtr drawing = readDrawing(host, folder.write("sheet.dxf", sheet));
            const PictureInk ink = PictureInk::of(*firstSheetPicture(*drawing, kPictureSide, device));
            std::pair<int, int> halves;
            for (int y = 0; y < ink.height; ++y) {
                for (int x = 0; x < ink.width; ++x)
                    (x < ink.width / 2 ? halves.first : halves.second) += ink.at(x, y) ? 1 : 0;
            }
            return std::pair(halves, ink.width * ink.height);
        };
        // The sheet lies symmetric about its middle column, each viewport's half filled and its border drawn.
        const auto [halves, area] = halvesOf(apart);
        EXPECT_GT(halves.first, area / 8);
        EXPECT_NEAR(halves.second, halves.first, halves.first / 20);
        const std::pair<int, int> down = halvesOf(lookingDown).first;
        EXPECT_NEAR(down.first, halves.first, halves.first / 20);
        EXPECT_NEAR(down.second, halves.second, halves.second / 20);
        EXPECT_NEAR(halvesOf(afterTheHorizon).first.second, halves.second, halves.second / 20);
    }
}
