#include "kernel/layout/rendering/PvLineweightPixels.h"

#include <gmock/gmock.h>

namespace {

using testing::Each;
using testing::ElementsAre;

TEST(PvLineweightPixels, GrowWithTheDisplayScale)
{
    const PvLineweightPixelTable atOne = pvLineweightPixelTable(1.0);
    EXPECT_THAT(std::vector(atOne.begin(), atOne.begin() + 8), Each(2)) << "up to 0.25 mm";
    EXPECT_THAT(std::vector(atOne.end() - 2, atOne.end()), ElementsAre(30, 30)) << "2.00 and 2.11 mm";
    EXPECT_THAT(pvLineweightPixelTable(0.55),
                ElementsAre(1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 4, 6, 6, 7, 8, 9, 10, 11, 11, 13, 14, 15, 17, 17))
        << "the host's default scale, rounded half up";
    EXPECT_THAT(pvLineweightPixelTable(10.0).back(), 44) << "300 pixels keep their low byte";
}

} // namespace
