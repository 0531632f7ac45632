#include "app/convert/LayoutRender.h"

#include <gtest/gtest.h>

namespace {

struct Fit {
    PixelSize wanted;
    double fieldWidth, fieldHeight;
    PixelSize picture;
};

/// The largest picture within the wanted size that keeps the field's proportions, truncated toward zero.
constexpr Fit kFits[] = {
    {{800, 600}, 200, 100, {800, 400}},
    {{800, 600}, 100, 200, {300, 600}},
    {{800, 600}, 4, 3, {800, 600}},
    {{1200, 1200}, 3, 1, {1200, 400}},
    {{1000, 1000}, 3, 2, {1000, 666}},
    // One line across or up the picture still makes a picture one pixel thick.
    {{800, 600}, 50, 0, {800, 1}},
    {{800, 600}, 0, 50, {1, 600}},
    {{800, 600}, 1e9, 1, {800, 1}},
    // Nothing to fit keeps the wanted size.
    {{800, 600}, 0, 0, {800, 600}},
};

TEST(PictureSize, FitsTheFieldInsideTheWantedSize)
{
    for (const Fit& fit : kFits)
        EXPECT_EQ(fittedPictureSize(fit.wanted, fit.fieldWidth, fit.fieldHeight), fit.picture)
            << fit.fieldWidth << " x " << fit.fieldHeight;
}

} // namespace
