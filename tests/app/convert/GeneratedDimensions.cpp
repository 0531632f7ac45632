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

std::string tagBlock()
{
    return "0|BLOCK|330|40|8|0|100|AcDbEntity|100|AcDbBlockBegin|2|TAG|70|2|10|0|20|0|30|0|3|TAG|" + circle(0, 0, 1.5) +
           "0|ATTDEF|5|41|330|40|8|0|100|AcDbEntity|100|AcDbText|10|-0.5|20|-0.4|30|0|40|0.8|1|X|"
           "100|AcDbAttributeDefinition|3|Number|2|NUM|70|0|0|ENDBLK|8|0|100|AcDbEntity|100|AcDbBlockEnd|";
}

std::string multileader(double x, double y, int lines, const std::string& value)
{
    const bool isBlock = !value.empty();
    std::string content =
        isBlock
            ? groups("290|0|296|1|341|40|14|0|24|0|34|1|15", x + 10, 25, y + 5,
                     "35|0|16|1|26|1|36|1|46|0|93|-1056964608")
            : groups("290|1|304|Note {\\C1;red}\\Pon two\\~lines|11|0|21|0|31|1|340|11|12", x + 10, 22, y + 5,
                     "32|0|13|1|23|0|33|0|42|0|43|5|44|0|45|1|170|1|90|-1073741824|171|1|172|5|91|-1073741824|141|0|"
                     "92|0|291|0|292|0|173|0|293|0|142|0|143|0|294|0|295|0|296|0");
    std::string roots;
    if (lines > 0) {
        roots = groups("302|LEADER{|290|1|291|1|10", x + 8.5, 20, y + 5, "30|0|11|1|21|0|31|0|90|0|40|0.36");
        for (int i = 0; i < lines; ++i)
            roots += groups("304|LEADER_LINE{|10", x - 8 + 0.8 * i, 20, y - 6 + 0.3 * i, "30|0|91", i, "305|}");
        roots += "271|0|303|}|";
    }
    return groups("0|MULTILEADER|8|0|100|AcDbEntity|100|AcDbMLeader|300|CONTEXT_DATA{|40|1|10", x + 10, 20, y + 5,
                  "30|0|41|0.5|140|0.36|145|0.09|174|1|175|1|176|0|177|0") +
           content + "110|0|120|0|130|0|111|1|121|0|131|0|112|0|122|1|132|0|297|0|" + roots +
           "272|9|273|9|301|}|90|0|170|1|91|-1056964608|171|-2|290|1|291|1|41|0.36|42|0.18|172|" +
           (isBlock ? "1|344|40|10|1|20|1|30|1|43|0|" : "2|343|11|") + "176|0|293|0|" +
           (isBlock ? "330|41|177|1|44|0|302|" + value + "|" : "") + "294|0|178|0|179|1|45|1|";
}
