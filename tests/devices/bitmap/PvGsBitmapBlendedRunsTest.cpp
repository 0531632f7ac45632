// How many times each pixel of a row blends, as the triangles of one face put their runs on it.
#include "devices/bitmap/PvGsBitmapBlendedRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Part = PvGsBitmapBlendedRuns::Part;

/// A run of a triangle on the row: its rim on the left, then its core, as the scan converter puts them.
struct TriangleRun {
    int first;
    int coreFirst;
    int last;
};

/// The blends of the pixels of one row, as digits, after the runs of one face.
std::string blendsOf(const std::vector<TriangleRun>& runs, int width)
{
    PvGsBitmapBlendedRuns blended;
    blended.setRows(1);
    std::vector<int> counts(std::size_t(width), 0);
    const auto count = [&](int first, int last) {
        for (int x = first; x <= last; ++x)
            ++counts[std::size_t(x)];
    };
    blended.beginFace();
    for (const TriangleRun& run : runs) {
        if (run.first < run.coreFirst)
            blended.forEachNewPiece(0, run.first, run.coreFirst - 1, Part::Rim, count);
        if (run.coreFirst <= run.last)
            blended.forEachNewPiece(0, run.coreFirst, run.last, Part::Core, count);
    }
    blended.endFace();
    std::string digits;
    for (const int blends : counts)
        digits += char('0' + blends);
    return digits;
}

TEST(PvGsBitmapBlendedRuns, APixelBlendsOnceForEachTriangleThatLiesOverAnotherAndOnceWhereTheyMeet)
{
    const struct {
        const char* name;
        std::vector<TriangleRun> runs;
        std::string blends;
    } cases[] = {
        {"one triangle", {{2, 3, 6}}, "0011111000"},
        // The pixel on the edge is the first's core and the second's rim, in either order.
        {"two that share an edge", {{1, 2, 4}, {4, 5, 8}}, "0111111110"},
        {"two that share an edge, the right one first", {{4, 5, 8}, {1, 2, 4}}, "0111111110"},
        {"a row of a flat top, then its first run", {{2, 7, 6}, {2, 3, 6}}, "0011111000"},
        {"two over one another", {{1, 2, 6}, {1, 2, 6}}, "0122222000"},
        {"one over half of another", {{0, 1, 6}, {3, 4, 9}}, "1111222111"},
        {"one over two that share an edge", {{1, 2, 4}, {4, 5, 8}, {0, 1, 9}}, "1122222221"},
        // A corner on the edge of another, rounded a pixel into it: the cores meet by a pixel.
        {"two that meet by a pixel", {{1, 2, 5}, {4, 5, 8}}, "0111111110"},
        {"two that meet by a pixel, the right one first", {{4, 5, 8}, {1, 2, 5}}, "0111111110"},
        {"two that meet by two pixels", {{1, 2, 6}, {4, 5, 8}}, "0111111110"},
        {"two that overlap by three pixels", {{1, 2, 7}, {4, 5, 9}}, "0111122211"},
        {"a sliver over another", {{1, 2, 8}, {4, 5, 5}}, "0111111110"},
        {"a sliver of two pixels over another", {{1, 2, 8}, {4, 5, 6}}, "0111122110"},
        {"a sliver of two pixels at the end of another", {{1, 2, 5}, {3, 4, 5}}, "0111110000"},
        {"two pixels over a sliver", {{4, 5, 5}, {3, 4, 5}}, "0001110000"},
        {"rims alone", {{2, 5, 4}, {3, 6, 5}}, "0011110000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blendsOf(c.runs, 10), c.blends) << c.name;
}

TEST(PvGsBitmapBlendedRuns, EachFaceBlendsAfreshAndOutsideAFaceEveryRunBlends)
{
    PvGsBitmapBlendedRuns blended;
    blended.setRows(2);
    int pixels = 0;
    const auto count = [&](int first, int last) { pixels += last - first + 1; };
    for (int face = 0; face < 2; ++face) {
        blended.beginFace();
        blended.forEachNewPiece(1, 0, 4, Part::Rim, count);
        blended.forEachNewPiece(1, 0, 4, Part::Rim, count);
        blended.endFace();
    }
    EXPECT_EQ(pixels, 10);
    blended.forEachNewPiece(1, 0, 4, Part::Rim, count);
    blended.forEachNewPiece(1, 0, 4, Part::Rim, count);
    EXPECT_EQ(pixels, 20);
}

} // namespace
