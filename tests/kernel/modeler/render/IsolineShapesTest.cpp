#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/render/wrDrawBrep.h"
#include "tests/kernel/modeler/TestSolids.h"
#include "tests/kernel/modeler/render/RecordingDraw.h"

#include <gtest/gtest.h>

namespace {

using Kind = RecordedPrimitive::Kind;

} // namespace

/// The drawing's four isolines a direction, as each kind of surface has them: circles and arcs where the surface
/// turns, straight lines where it runs straight, none on a plane.
TEST(IsolineShapes, EachSurfaceDrawsItsIsolinesAsItsOwnCurves)
{
    struct Case {
        const char* what;
        std::string sat;
        std::size_t circles, arcs, lines;
    };
    const Case cases[] = {
        // Four circles round the tube, four round the axis.
        {"torus", TestSolids::torus(5, 1), 8, 0, 0},
        // Parallels at -45, 0 and 45 degrees; four meridians from pole to pole.
        {"sphere", TestSolids::sphere({0, 0, 0}, 2), 3, 4, 0},
        // Four lines along the axis, none across it.
        {"cylinder", TestSolids::cylinder(1, 3), 0, 0, 4},
        {"box", TestSolids::box({0, 0, 0}, 1, 1, 1), 0, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto model = TestSolids::read(test.sat);
        RecordingDraw drawn;
        EXPECT_TRUE(wrDrawBrep({4, 4, false}).draw(*model, drawn.vectorizer));
        EXPECT_EQ(drawn.of(Kind::Circle).size(), test.circles);
        EXPECT_EQ(drawn.of(Kind::Arc).size(), test.arcs);
        const std::vector<RecordedPrimitive> lines = drawn.of(Kind::Polyline);
        EXPECT_EQ(lines.size(), test.lines);
        for (const RecordedPrimitive& line : lines)
            EXPECT_EQ(line.points.size(), 2u);
    }
}

/// A cone's isolines run from its base circle to its apex.
TEST(IsolineShapes, AConesLinesMeetAtItsApex)
{
    const auto model = TestSolids::read(TestSolids::cone());
    RecordingDraw drawn;
    EXPECT_TRUE(wrDrawBrep({4, 4, false}).draw(*model, drawn.vectorizer));
    const std::vector<RecordedPrimitive> lines = drawn.of(Kind::Polyline);
    ASSERT_EQ(lines.size(), 4u);
    for (const RecordedPrimitive& line : lines) {
        ASSERT_EQ(line.points.size(), 2u);
        // The model is placed at (10, 10, 7.5): its apex at (10, 10, 15), its base 15 below.
        EXPECT_NEAR(line.points[1].distanceTo({10, 10, 15}), 0, 1e-6);
        EXPECT_NEAR(line.points[0].z, 0, 1e-6);
        EXPECT_NEAR(std::hypot(line.points[0].x - 10, line.points[0].y - 10), 5, 1e-6);
    }
}

/// Surfaces of no size draw no isolines, or few, and end.
TEST(IsolineShapes, SurfacesOfNoSizeDrawAtMostAFewPoints)
{
    const std::string cases[] = {TestSolids::sphere({1, 2, 3}, 0), TestSolids::torus(5, 0), TestSolids::torus(0, 0),
                                 TestSolids::cylinder(0, 3), TestSolids::cylinder(1, 0)};
    for (const std::string& sat : cases) {
        SCOPED_TRACE(sat.substr(sat.find("surface") - 8));
        const auto model = TestSolids::read(sat);
        RecordingDraw drawn;
        wrDrawBrep({4, 4, false}).draw(*model, drawn.vectorizer);
        EXPECT_LE(drawn.recording.primitives.size(), 16u);
    }
}
