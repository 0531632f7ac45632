#include "tests/app/convert/GeneratedDimensions.h"

#include "tests/app/convert/GeneratedDrawing.h"

namespace {

std::string line(double x1, double y1, double x2, double y2)
{
    return groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", x1, 20, y1, 30, 0, 11, x2, 21, y2, 31, 0);
}

std::string circle(double x, double y, double radius)
{
    return groups("0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10", x, 20, y, 30, 0, 40, radius);
}

} // namespace

std::string Dimension::operator()() const
{
    return ::groups("0", entity, "8|0|100|AcDbEntity|100|AcDbDimension") +
           (blockName.empty() ? "" : ::groups(2, blockName)) +
           ::groups(10, definition[0], 20, definition[1], 30, 0, 11, textAt[0], 21, textAt[1], 31, 0, 70, kind,
                    "3|Standard") +
           groups + overrides;
}

std::string dimensionPoint(int code, double x, double y)
{
    return groups(code, x, code + 10, y, code + 20, 0);
}

std::string styleOverrides(std::initializer_list<std::pair<int, double>> variables)
{
    // The variables of codes 60 to 99, 170 to 179 and 270 to 299 are integers; the others are reals.
    const auto isIntegerCode = [](int code) {
        return (code >= 60 && code < 100) || (code >= 170 && code < 180) || (code >= 270 && code < 300);
    };
    std::string data = "1001|ACAD|1000|DSTYLE|1002|{|";
    for (const auto& [code, value] : variables) {
        const bool isInteger = isIntegerCode(code);
        data += groups(1070, code, isInteger ? 1070 : 1040, value);
    }
    return data + "1002|}|";
}

std::string everyDimension(double s, const std::string& overrides, TextPlace place, double away)
{
    // The bits of group 70 above the kind: the block is the dimension's alone, and the text stands where it says.
    constexpr int kOwnBlock = 32;
    constexpr int kTextPlaced = 128;
    const int flags = kOwnBlock | (place == TextPlace::AsPlaced ? kTextPlaced : 0);
    const auto point = [away](int code, double x, double y) { return dimensionPoint(code, x + away, y + away); };
    const Dimension kinds[] = {
        {.definition = {10 * s, -3 * s},
         .textAt = {5 * s, -3 * s},
         .kind = 0 | flags,
         .groups =
             "100|AcDbAlignedDimension|" + point(13, 0, 0) + point(14, 10 * s, 0) + "50|0|100|AcDbRotatedDimension|"},
        {.definition = {10 * s, 10 * s},
         .textAt = {5 * s, 8.5 * s},
         .kind = 1 | flags,
         .groups = "100|AcDbAlignedDimension|" + point(13, 0, 5 * s) + point(14, 10 * s, 8 * s)},
        {.definition = {7 * s, 27 * s},
         .textAt = {6.5 * s, 23.5 * s},
         .kind = 2 | flags,
         .groups = "100|AcDb2LineAngularDimension|" + point(13, 0, 20 * s) + point(14, 10 * s, 20 * s) +
                   point(15, 0, 20 * s) + point(16, 6 * s, 23 * s)},
        {.definition = {26 * s, 26 * s},
         .textAt = {26 * s, 26 * s},
         .kind = 5 | flags,
         .groups = "100|AcDb3PointAngularDimension|" + point(13, 30 * s, 20 * s) + point(14, 20 * s, 30 * s) +
                   point(15, 20 * s, 20 * s)},
        {.definition = {20 * s, 0},
         .textAt = {21.2 * s, 1.2 * s},
         .kind = 4 | flags,
         .groups = "100|AcDbRadialDimension|" + point(15, 22.1213 * s, 2.1213 * s) + "40|0|"},
        {.definition = {23 * s, 10 * s},
         .textAt = {20 * s, 10 * s},
         .kind = 3 | flags,
         .groups = "100|AcDbDiametricDimension|" + point(15, 17 * s, 10 * s) + "40|0|"},
        {.definition = {0, 0},
         .textAt = {32 * s, 9 * s},
         .kind = 6 | 64 | flags,
         .groups = "100|AcDbOrdinateDimension|" + point(13, 30 * s, 5 * s) + point(14, 30 * s, 8 * s)},
        {.definition = {0, 0},
         .textAt = {34 * s, 5 * s},
         .kind = 6 | flags,
         .groups = "100|AcDbOrdinateDimension|" + point(13, 30 * s, 5 * s) + point(14, 33 * s, 5 * s)},
        {.entity = "ARC_DIMENSION",
         .definition = {44.5 * s, 4.5 * s},
         .textAt = {45 * s, 5 * s},
         .kind = 5 | flags,
         .groups = "100|AcDbArcDimension|" + point(13, 45 * s, 0) + point(14, 40 * s, 5 * s) + point(15, 40 * s, 0) +
                   point(16, 0, 0) + point(17, 0, 0) + "70|0|40|0|41|1.5707963267948966|71|0|"},
        {.entity = "LARGE_RADIAL_DIMENSION",
         .definition = {40 * s, 15 * s},
         .textAt = {42 * s, 17 * s},
         .kind = 9 | flags,
         .groups = "100|AcDbRadialDimensionLarge|" + point(13, 46 * s, 10 * s) + point(14, 44 * s, 13 * s) +
                   point(15, 42.1213 * s, 17.1213 * s)},
    };
    const double a = away;
    std::string entities = circle(20 * s + a, a, 3 * s) + circle(20 * s + a, 10 * s + a, 3 * s) +
                           line(a, 20 * s + a, 10 * s + a, 20 * s + a) + line(a, 20 * s + a, 7 * s + a, 27 * s + a) +
                           circle(40 * s + a, 15 * s + a, 3 * s);
    for (Dimension kind : kinds) {
        for (double* coordinate : {&kind.definition[0], &kind.definition[1], &kind.textAt[0], &kind.textAt[1]})
            *coordinate += away;
        kind.overrides = overrides;
        entities += kind();
    }
    return entities;
}
