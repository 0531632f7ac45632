// The DWG fields of boundary edges and polyline loops, read back one by one in the order that the format gives them.
#include "kernel/db/entities/hatch/PvDbHatchLoop.h"
#include "kernel/db/entities/hatch/PvHatchXDataFiler.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/runtime/PvError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

/// A loop of the one edge, written and put back to its start, so that its fields can be read one by one.
void writeEdge(PvDbDwgCopyFiler& filer, const PvDbHatchEdge& edge, DwgVersion version = DwgVersion::Current)
{
    filer.setVersion(version);
    PvDbHatchLoop loop;
    loop.edges.push_back(edge);
    loop.writeDwgEdges(filer);
    filer.seek(0);
    EXPECT_EQ(filer.readInt32(), 1) << "the edge count";
}

PvDbHatchEdge readEdge(PvDbDwgCopyFiler& filer, std::uint8_t code)
{
    PvDbHatchLoop loop;
    loop.readDwgEdge(filer, code);
    EXPECT_EQ(loop.edges.size(), 1u);
    return loop.edges.empty() ? PvDbHatchEdge() : loop.edges.front();
}

bool isAtEnd(const PvDbDwgCopyFiler& filer)
{
    return filer.tell() == filer.bytes().size();
}

constexpr double kQuarter = std::numbers::pi / 2;

TEST(HatchEdgeFiling, AClockwiseArcIsFiledAsNotCounterClockwiseAndReadBackClockwise)
{
    const PvGeCircArc2d arc(PvGePoint2d(1, 2), 3, 0, kQuarter, PvGeVector2d::kXAxis, true);
    PvDbDwgCopyFiler filer;
    writeEdge(filer, arc);
    EXPECT_EQ(filer.readUInt8(), 2) << "the code of a circular arc";
    EXPECT_EQ(filer.readPoint2d(), PvGePoint2d(1, 2));
    EXPECT_EQ(filer.readDouble(), 3);
    const double start = filer.readDouble();
    const double end = filer.readDouble();
    EXPECT_FALSE(filer.readBool()) << "counter-clockwise";
    EXPECT_TRUE(isAtEnd(filer));

    filer.seek(0);
    filer.readInt32();
    const auto read = std::get<PvGeCircArc2d>(readEdge(filer, filer.readUInt8()));
    EXPECT_TRUE(read.isClockWise());
    EXPECT_DOUBLE_EQ(read.xAxisStartAng(), start);
    EXPECT_DOUBLE_EQ(read.xAxisEndAng(), end);
    EXPECT_TRUE(read.startPoint().isEqualTo(arc.startPoint()));
    EXPECT_TRUE(read.endPoint().isEqualTo(arc.endPoint()));
}

/// The minor axis is z cross the major axis when the flag says counter-clockwise, the major axis cross z otherwise.
/// The minor radius is the ratio times the major axis's length: a negative ratio reaches the other way along the
/// minor axis, so that the point at each parameter is centre + major × cos + ratio × |major| × minor axis × sin.
TEST(HatchEdgeFiling, AnEllipsesMinorAxisTurnsWithItsFlagAndItsRatio)
{
    const struct {
        bool counterClockwise;
        double ratio;
        PvGeVector2d minor;
    } cases[] = {{true, 0.5, {0, 1}}, {false, 0.5, {0, -1}}, {true, -0.5, {0, -1}}, {false, -0.5, {0, 1}}};
    for (const auto& [counterClockwise, ratio, minor] : cases) {
        SCOPED_TRACE(testing::Message() << counterClockwise << ", " << ratio);
        PvDbDwgCopyFiler filer;
        filer.writePoint2d(PvGePoint2d(5, 5));
        filer.writeVector2d(PvGeVector2d(2, 0));
        filer.writeDouble(ratio);
        filer.writeDouble(0);
        filer.writeDouble(kQuarter);
        filer.writeBool(counterClockwise);
        filer.seek(0);
        const auto ellipse = std::get<PvGeEllipArc2d>(readEdge(filer, 3));
        EXPECT_TRUE(ellipse.minorAxis().isEqualTo(minor));
        EXPECT_DOUBLE_EQ(ellipse.majorRadius(), 2);
        EXPECT_DOUBLE_EQ(ellipse.minorRadius(), 1);
        EXPECT_TRUE(ellipse.endPoint().isEqualTo(PvGePoint2d(5, 5) + minor));
        EXPECT_TRUE(isAtEnd(filer));
    }
}

constexpr PvGePoint2d kControlPoints[] = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
constexpr double kWeights[] = {1, 0.5, 0.5, 1};
constexpr PvGePoint2d kFitPoints[] = {{0, 0}, {2, 1.5}, {4, 0}};

PvGeNurbCurve2d bezier(bool rational)
{
    return PvGeNurbCurve2d(3, PvGeKnotVector{0, 0, 0, 0, 1, 1, 1, 1}, kControlPoints,
                           rational ? std::span<const double>(kWeights) : std::span<const double>());
}

/// Reads the fields of a spline up to its control points; answers whether a weight followed each point.
bool readSplineDefinition(PvDbDwgFiler& filer, bool rational)
{
    EXPECT_EQ(filer.readInt32(), 3) << "the degree, 32 bits";
    EXPECT_EQ(filer.readBool(), rational);
    EXPECT_FALSE(filer.readBool()) << "periodic";
    EXPECT_EQ(filer.readInt32(), 8) << "knots";
    EXPECT_EQ(filer.readInt32(), 4) << "control points";
    for (int i = 0; i < 8; ++i)
        filer.readDouble();
    bool hasWeights = true;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(filer.readPoint2d(), kControlPoints[i]);
        if (rational)
            hasWeights = hasWeights && filer.readDouble() == kWeights[i];
    }
    return hasWeights;
}

TEST(HatchEdgeFiling, ARationalSplineGivesAWeightBehindEachControlPointAndAPolynomialOneNone)
{
    for (const bool rational : {true, false}) {
        PvDbDwgCopyFiler filer;
        writeEdge(filer, bezier(rational), DwgVersion::R2007);
        EXPECT_EQ(filer.readUInt8(), 4);
        EXPECT_TRUE(readSplineDefinition(filer, rational));
        EXPECT_TRUE(isAtEnd(filer)) << rational;
    }
}

/// A spline edge whose weights sum to zero along it runs off to infinity and bounds nothing: it is left out, as a
/// broken edge is, in DWG and in DXF. With weights 1, w, w, 1 the sum along a cubic Bezier curve is least at its
/// middle, (1 + 3w) / 4: it touches zero at w = -1/3, to the last digit of w, and crosses it below.
TEST(HatchEdgeFiling, ASplineEdgeWhoseWeightsSumToZeroIsLeftOut)
{
    for (const double weight : {-1.0 / 3, -1.0}) {
        const double weights[] = {1, weight, weight, 1};
        const PvGeNurbCurve2d spline(3, PvGeKnotVector{0, 0, 0, 0, 1, 1, 1, 1}, kControlPoints, weights);
        PvDbHatchLoop loop;
        loop.edges.push_back(spline);

        PvDbDwgCopyFiler dwg;
        loop.writeDwgEdges(dwg);
        dwg.seek(0);
        PvDbHatchLoop fromDwg;
        fromDwg.readDwgEdges(dwg);
        EXPECT_TRUE(fromDwg.edges.empty()) << weight;

        PvBagFiler written;
        loop.writeDxfEdges(written);
        PvBagFiler dxf(nullptr, written.head());
        PvDbHatchLoop fromDxf;
        fromDxf.readDxfEdges(dxf);
        EXPECT_TRUE(fromDxf.edges.empty()) << weight;
    }
}

/// Fit data follow from version 28 on; a spline read with them keeps its control points, and the fit data beside.
TEST(HatchEdgeFiling, FitDataFollowTheDefinitionFromVersion28On)
{
    PvGeNurbCurve2d spline = bezier(false);
    PvGeNurbDefinition definition = spline.getDefinitionData();
    PvGeFitData fit;
    for (const PvGePoint2d& point : kFitPoints)
        fit.points.push_back(PvGePoint3d(point));
    fit.startTangent = PvGeVector3d(1, 1, 0);
    spline.setDefinitionAndFitData(definition, fit);

    PvDbDwgCopyFiler before;
    writeEdge(before, spline, DwgVersion::R2007);
    before.readUInt8();
    readSplineDefinition(before, false);
    EXPECT_TRUE(isAtEnd(before)) << "no fit data in version 27";

    PvDbDwgCopyFiler filer;
    writeEdge(filer, spline, DwgVersion::R2010Beta);
    filer.readUInt8();
    readSplineDefinition(filer, false);
    EXPECT_EQ(filer.readInt32(), 3) << "fit points";
    for (const PvGePoint2d& point : kFitPoints)
        EXPECT_EQ(filer.readPoint2d(), point);
    EXPECT_EQ(filer.readVector2d(), PvGeVector2d(1, 1));
    EXPECT_EQ(filer.readVector2d(), PvGeVector2d(0, 0)) << "an end without a tangent";
    EXPECT_TRUE(isAtEnd(filer));

    filer.seek(0);
    filer.readInt32();
    const auto read = std::get<PvGeNurbCurve2d>(readEdge(filer, filer.readUInt8()));
    ASSERT_EQ(read.numControlPoints(), 4);
    EXPECT_EQ(read.controlPointAt(1), kControlPoints[1]) << "the definition holds";
    ASSERT_EQ(read.numFitPoints(), 3);
    EXPECT_EQ(read.getFitPointAt(1), kFitPoints[1]);
    EXPECT_EQ(read.getFitData().startTangent, PvGeVector3d(1, 1, 0));
    EXPECT_FALSE(read.getFitData().endTangent.has_value());

    // A spline without fit data gives a count of 0 and nothing after it.
    PvDbDwgCopyFiler plain;
    writeEdge(plain, bezier(false), DwgVersion::R2010Beta);
    plain.readUInt8();
    readSplineDefinition(plain, false);
    EXPECT_EQ(plain.readInt32(), 0);
    EXPECT_TRUE(isAtEnd(plain));
}

/// DXF groups: 97 the count, 11 each fit point, 12 and 13 the tangents.
TEST(HatchEdgeFiling, DxfGroupsCarryTheFitDataToo)
{
    PvGeNurbCurve2d spline = bezier(false);
    PvGeFitData fit;
    for (const PvGePoint2d& point : kFitPoints)
        fit.points.push_back(PvGePoint3d(point));
    fit.endTangent = PvGeVector3d(0, -1, 0);
    spline.setDefinitionAndFitData(spline.getDefinitionData(), fit);
    PvDbHatchLoop loop;
    loop.edges.push_back(spline);

    PvBagFiler written;
    written.setVersion(DwgVersion::R2010);
    loop.writeDxfEdges(written);
    std::vector<int> codes;
    for (const PvResBuf& item : PvResBufChain(written.head()))
        codes.push_back(item.restype());
    EXPECT_EQ(std::vector(codes.end() - 6, codes.end()), (std::vector{97, 11, 11, 11, 12, 13}));

    PvBagFiler filer(nullptr, written.head());
    filer.setVersion(DwgVersion::R2010);
    PvDbHatchLoop read;
    read.readDxfEdges(filer);
    ASSERT_EQ(read.edges.size(), 1u);
    const auto& curve = std::get<PvGeNurbCurve2d>(read.edges.front());
    EXPECT_EQ(curve.numFitPoints(), 3);
    EXPECT_EQ(curve.controlPointAt(2), kControlPoints[2]);
    EXPECT_FALSE(curve.getFitData().startTangent.has_value());
    EXPECT_EQ(curve.getFitData().endTangent, PvGeVector3d(0, -1, 0));
}

/// The polar angles of a DXF ellipse edge under a negative ratio are those of its points about the minor axis that
/// the flag names, each point being centre + major × cos p + ratio × |major| × minor axis × sin p.
TEST(HatchEdgeFiling, DxfAnglesOfANegativeRatioAreThoseOfItsPoints)
{
    const PvGePoint2d center(5, 5);
    const struct {
        const char* what;
        double endAngle;
        PvGePoint2d middle;
        PvGePoint2d end;
    } cases[] = {
        // p = pi/2: (5, 5) + (-0.5 × 2) × (0, 1); p = pi: (5, 5) - (2, 0).
        {"half", kPvPi, {5, 4}, {3, 5}},
        {"whole", kPvTwoPi, {3, 5}, {7, 5}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        PvBagFiler written;
        written.writeInt32(93, 1);
        written.writeInt16(72, 3);
        written.writePoint2d(10, center);
        written.writePoint2d(11, PvGePoint2d(2, 0));
        written.writeDouble(40, -0.5);
        written.writeAngle(50, 0);
        written.writeAngle(51, test.endAngle);
        written.writeInt16(73, 1);
        PvBagFiler filer(nullptr, written.head());
        PvDbHatchLoop read;
        read.readDxfEdges(filer);
        ASSERT_EQ(read.edges.size(), 1u);
        const auto& ellipse = std::get<PvGeEllipArc2d>(read.edges.front());
        const double middle = (ellipse.startAng() + ellipse.endAng()) / 2;
        EXPECT_TRUE(ellipse.startPoint().isEqualTo(PvGePoint2d(7, 5)));
        EXPECT_TRUE(ellipse.evalPoint(middle).isEqualTo(test.middle));
        EXPECT_TRUE(ellipse.endPoint().isEqualTo(test.end));
    }
}

TEST(HatchEdgeFiling, ExtendedDataHoldNoFitDataWhateverTheirVersion)
{
    PvGeNurbCurve2d spline = bezier(false);
    PvGeFitData fit;
    for (const PvGePoint2d& point : kFitPoints)
        fit.points.push_back(PvGePoint3d(point));
    spline.setDefinitionAndFitData(spline.getDefinitionData(), fit);
    PvDbHatchLoop loop;
    loop.edges.push_back(spline);

    const PvResBufPtr start = PvResBuf::create(1001, u"APP");
    PvHatchXDataFiler xdata(start);
    xdata.setVersion(DwgVersion::Current);
    loop.writeDwgEdges(xdata);
    int items = 0;
    for (const PvResBuf& item : PvResBufChain(start))
        items += item.restype() != 1001;
    // The edge count (a code is a byte, which extended data do not keep), the degree, rational and periodic, the two
    // counts, 8 knots and 4 points of two reals.
    EXPECT_EQ(items, 1 + 5 + 8 + 4 * 2);
}

TEST(HatchPolylineFiling, BulgesNearerZeroThanTheToleranceAreNotFiled)
{
    PvDbHatchLoop loop;
    loop.type = PvHatchLoopType::kPolyline;
    loop.vertices = {{0, 0}, {1, 0}, {1, 1}};
    loop.bulges = {1e-11, -1e-11, 0};
    PvDbDwgCopyFiler filer;
    loop.writeDwgPolyline(filer);
    filer.seek(0);
    EXPECT_FALSE(filer.readBool()) << "has bulges";
    EXPECT_TRUE(filer.readBool()) << "closed";
    EXPECT_EQ(filer.readInt32(), 3);
    for (const PvGePoint2d& vertex : loop.vertices)
        EXPECT_EQ(filer.readPoint2d(), vertex);
    EXPECT_TRUE(isAtEnd(filer));
}

TEST(HatchPolylineFiling, OnlyAClosedLoopLosesALastVertexThatRepeatsItsFirst)
{
    for (const auto& [closed, count] : {std::pair{true, 3u}, std::pair{false, 4u}}) {
        PvDbDwgCopyFiler filer;
        filer.writeBool(true);
        filer.writeBool(closed);
        filer.writeInt32(4);
        for (const PvGePoint2d& vertex : {PvGePoint2d(0, 0), PvGePoint2d(1, 0), PvGePoint2d(1, 1), PvGePoint2d(0, 0)}) {
            filer.writePoint2d(vertex);
            filer.writeDouble(0.25);
        }
        filer.seek(0);
        PvDbHatchLoop loop;
        loop.type = PvHatchLoopType::kPolyline;
        loop.readDwgPolyline(filer);
        EXPECT_EQ(loop.vertices.size(), count) << closed;
        EXPECT_EQ(loop.bulges.size(), count) << closed;
        EXPECT_EQ(loop.isClosed, closed);

        PvDbDwgCopyFiler written;
        loop.writeDwgPolyline(written);
        written.seek(0);
        written.readBool();
        EXPECT_EQ(written.readBool(), closed) << "the flag goes out as it came in";
    }
}

} // namespace

/// The edges of a square of side `side` with its lower left corner at `corner`, out of order and the right one
/// reversed, the last ending `slip` short of the first's start.
PvArray<PvDbHatchEdge> shuffledSquare(double side, double corner, double slip)
{
    const PvGePoint2d a(corner, corner), b(corner + side, corner), c(corner + side, corner + side),
        d(corner, corner + side);
    PvArray<PvDbHatchEdge> edges;
    edges.push_back(PvGeLineSeg2d(a, b));
    edges.push_back(PvGeLineSeg2d(d, PvGePoint2d(a.x, a.y + slip)));
    edges.push_back(PvGeLineSeg2d(c, b));
    edges.push_back(PvGeLineSeg2d(c, d));
    return edges;
}

/// A loop chains its edges end to start, each turned to follow the last, and closes within the millionth of its
/// size or the rounding of its coordinates. A square a hundred-billionth across took the left edge for the one after
/// the bottom, all of its corners within the millionth of a unit; one of a unit a trillion units away failed to close
/// by the rounding of its last point.
TEST(HatchLoopChaining, EdgesFollowEachOtherInLoopsOfEverySizeAndPlace)
{
    const struct {
        double side, corner, slip;
    } kCases[] = {
        {1, 0, 0}, {1e-11, 0, 0}, {1e-11, 1e-11, 0}, {1e11, -1e11, 0}, {1, 1e12, std::nextafter(1e12, 2e12) - 1e12},
    };
    for (const auto& [side, corner, slip] : kCases) {
        SCOPED_TRACE(testing::Message() << side << " across at " << corner);
        PvDbHatchLoop loop;
        loop.edges = shuffledSquare(side, corner, slip);
        ASSERT_NO_THROW(loop.makeClosedChain());
        const PvGePoint2d corners[] = {
            {corner, corner}, {corner + side, corner}, {corner + side, corner + side}, {corner, corner + side}};
        for (std::size_t i = 0; i < std::size(corners); ++i) {
            const auto& edge = std::get<PvGeLineSeg2d>(loop.edges[i]);
            EXPECT_EQ(edge.startPoint().x, corners[i].x) << "edge " << i;
            EXPECT_EQ(edge.startPoint().y, corners[i].y) << "edge " << i;
        }
    }
    // A gap of a hundred-thousandth of the size stays open.
    PvDbHatchLoop open;
    open.edges = shuffledSquare(1e-11, 0, 1e-16);
    EXPECT_THROW(open.makeClosedChain(), PvError);
}

/// A loop far larger than a window is cut within the deviation where it meets the window, and into few chords
/// elsewhere, whether its arc is a circle's, an ellipse's or a bulge's: a circle of a trillion units makes no more
/// chords than one of a thousand would for a window of its size.
TEST(HatchLoopTessellation, AHugeLoopIsCutFinelyOnlyWhereItMeetsTheWindow)
{
    constexpr double kDeviation = 0.01;
    constexpr std::size_t kMostEdges = 10'000;
    // Ten units about the top of each loop, which passes through the origin.
    const PvGeExtents2d window(PvGePoint2d(-5, -5), PvGePoint2d(5, 5));
    for (const double radius : {1e4, 1e6, 1e9, 1e12}) {
        const PvGePoint2d centre(0, -radius);
        PvDbHatchLoop circle;
        circle.edges.push_back(PvGeCircArc2d(centre, radius, 0, 2 * std::numbers::pi));
        PvDbHatchLoop ellipse;
        // Twice as wide as high, whose top is the end of its minor axis.
        ellipse.edges.push_back(PvGeEllipArc2d(centre, PvGeVector2d::kXAxis, PvGeVector2d::kYAxis, 2 * radius, radius,
                                               0, 2 * std::numbers::pi));
        PvDbHatchLoop bulged;
        bulged.type.set(PvHatchLoopType::kPolyline);
        bulged.isClosed = true;
        bulged.vertices = {{radius, -radius}, {-radius, -radius}};
        bulged.bulges = {1, 1};
        const struct {
            const char* name;
            const PvDbHatchLoop& loop;
            // The radius of the loop's curvature at its top.
            double curvatureRadius;
        } kLoops[] = {
            {"a circle", circle, radius}, {"an ellipse", ellipse, 4 * radius}, {"a bulged polyline", bulged, radius}};
        for (const auto& [name, loop, curvature] : kLoops) {
            SCOPED_TRACE(testing::Message() << name << " of radius " << radius);
            bool followsWindow = false;
            const PvGeHatchLoop cut = loop.tessellated(kDeviation, window, &followsWindow);
            EXPECT_TRUE(followsWindow);
            EXPECT_LE(cut.edges.size(), kMostEdges);
            // The middle of each chord that meets the window lies within the deviation of the loop, which so near its
            // top is its osculating circle there to far below the deviation.
            int inWindow = 0;
            for (const PvGeEdge2d& edge : cut.edges) {
                PvGeExtents2d box;
                box.addPoint(edge.start);
                box.addPoint(edge.end);
                if (box.isDisjoint(window))
                    continue;
                ++inWindow;
                const PvGePoint2d middle((edge.start.x + edge.end.x) / 2, (edge.start.y + edge.end.y) / 2);
                EXPECT_NEAR(middle.y, -middle.x * middle.x / (2 * curvature), kDeviation);
            }
            EXPECT_GT(inWindow, 0);
        }
    }
}
