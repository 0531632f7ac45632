#include "app/convert/LayoutRender.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Fit {
    PixelSize wanted;
    double fieldWidth, fieldHeight;
    PixelSize picture;
};

/// The side that limits the field spans its pixels but one, at a pixel of field / (pixels - 1); the other side has
/// ceil(its field / that pixel) + 1 pixels, or 1 where its field lies within a pixel.
constexpr Fit kFits[] = {
    {{800, 600}, 200, 100, {800, 401}}, // 100 / (200 / 799) = 399.5
    {{800, 600}, 100, 200, {301, 600}}, // 100 / (200 / 599) = 299.5
    {{800, 600}, 4, 3, {800, 600}},     // 4 / (3 / 599) = 798.7
    {{1200, 1200}, 3, 1, {1200, 401}},  // 1 / (3 / 1199) = 399.7
    {{1000, 1000}, 3, 2, {1000, 667}},  // 2 / (3 / 999) = 666, whole but for rounding
    {{400, 400}, 1000, 10, {400, 5}},   // 10 / (1000 / 399) = 3.99
    {{400, 400}, 1000, 3, {400, 3}},    // 3 / (1000 / 399) = 1.197
    {{400, 400}, 10, 1000, {5, 400}},
    // One line across or up the picture, or a field within a pixel of it, makes a picture one pixel thick.
    {{800, 600}, 50, 0, {800, 1}},
    {{800, 600}, 0, 50, {1, 600}},
    {{400, 400}, 1000, 2, {400, 1}}, // 2 / (1000 / 399) = 0.798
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

/// The size of a pixel at which the view shows a field in a picture: the larger of the two at which either side
/// spans the pixels but one.
double shownPixel(double fieldWidth, double fieldHeight, PixelSize picture)
{
    return std::max(fieldWidth / std::max(picture.width - 1, 1), fieldHeight / std::max(picture.height - 1, 1));
}

/// However thin or nearly square the field, the picture draws it as large as the wanted size does, and no row or
/// column of it could go without drawing it smaller.
TEST(PictureSize, DrawsTheFieldAsLargeAsTheWantedSizeWithTheFewestPixels)
{
    constexpr PixelSize kWanted{400, 400};
    for (double height = 1.5; height <= 1000; height *= 1.37) {
        const double width = 1000;
        const PixelSize picture = fittedPictureSize(kWanted, width, height);
        const double wantedPixel = shownPixel(width, height, kWanted);
        EXPECT_NEAR(shownPixel(width, height, picture), wantedPixel, wantedPixel * 1e-9) << height;
        if (picture.height > 1) {
            const PixelSize shorter{picture.width, picture.height - 1};
            EXPECT_GT(shownPixel(width, height, shorter), wantedPixel * (1 + 1e-9)) << height;
        }
    }
}

} // namespace
