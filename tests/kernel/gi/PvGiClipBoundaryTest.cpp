#include "kernel/gi/PvGiClipBoundary.h"

#include <gtest/gtest.h>

TEST(PvGiClipBoundary, TellsSimplePolygons)
{
    const struct {
        const char* name;
        std::vector<PvGePoint2d> points;
        bool isSimple;
    } cases[] = {
        {"closed square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true},
        {"concave", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, true},
        {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
        {"corner on an edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, false},
        {"two points, closed", {{0, 0}, {1, 1}, {0, 0}}, false},
        {"not a number", {{0, 0}, {1, 0}, {NAN, 1}}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pvGiIsSimplePolygon(c.points), c.isSimple) << c.name;
}
