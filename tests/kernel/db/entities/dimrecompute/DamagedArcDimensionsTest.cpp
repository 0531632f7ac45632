// Angular, radial, jogged and arc-length dimensions whose files hold points that coincide, a jog along the dimension
// line or a text style that does not open, and no block.
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbDimensionRecomputePE.h"
#include "tests/kernel/db/entities/dimrecompute/ArcDimensionBuilds.h"
#include "tests/kernel/db/entities/dimrecompute/RecomputeDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

struct Point {
    double x, y;
};

/// One dimension in the form of the exporter that writes no blocks: no group 2.
struct Dimension {
    const char* subclass;
    int kind;
    /// Group 10, then the kind's points by their groups.
    Point definition;
    std::vector<std::pair<int, Point>> points;
    /// Group 50 in the overrides: DIMJOGANG.
    const char* jogAngle = nullptr;
};

/// The entities' DXF text, bars for line breaks.
std::string entitiesOf(const std::vector<Dimension>& dimensions)
{
    std::ostringstream out;
    int handle = 0x100;
    for (const Dimension& d : dimensions) {
        // Arc lengths and jogged radii have entity names of their own.
        const char* name = d.kind == 8 ? "ARC_DIMENSION" : d.kind == 9 ? "LARGE_RADIAL_DIMENSION" : "DIMENSION";
        out << "0|" << name << "|5|" << std::hex << handle++ << std::dec << "|100|AcDbEntity|8|0|100|AcDbDimension|";
        out << "10|" << d.definition.x << "|20|" << d.definition.y << "|30|0|";
        out << "11|0|21|0|31|0|70|" << d.kind << "|3|Standard|100|" << d.subclass << "|";
        for (const auto& [group, p] : d.points)
            out << group << "|" << p.x << "|" << group + 10 << "|" << p.y << "|" << group + 20 << "|0|";
        if (d.jogAngle)
            out << "1001|ACAD|1000|DSTYLE|1002|{|1070|50|1040|" << d.jogAngle << "|1002|}|";
    }
    return out.str();
}

bool blockIsFinite(const PvDbDimension& dimension)
{
    const auto block = dimension.dimBlockId().openObject<PvDbBlockTableRecord>();
    if (!block)
        return true;
    BuiltBlock built;
    for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step())
        built.entities.push_back(it.objectId().openObject<PvDbEntity>());
    return built.isFinite();
}

} // namespace

/// Each gets a block of numbers, or keeps no block and its measurement; none writes a NaN back.
TEST(DamagedArcDimensions, GetABlockOrStayAsTheyWere)
{
    const Point o{0, 0}, p{10, 0}, q{0, 10};
    const std::vector<Dimension> dimensions = {
        {"AcDb3PointAngularDimension", 5, o, {{13, o}, {14, o}, {15, o}}},
        {"AcDb3PointAngularDimension", 5, {5, 5}, {{13, p}, {14, p}, {15, o}}},
        {"AcDb2LineAngularDimension", 2, p, {{13, o}, {14, p}, {15, o}, {16, q}}},
        {"AcDb2LineAngularDimension", 2, o, {{13, o}, {14, o}, {15, o}, {16, o}}},
        {"AcDbRadialDimension", 4, o, {{15, o}}},
        {"AcDbDiametricDimension", 3, p, {{15, p}}},
        {"AcDbRadialDimensionLarge", 9, o, {{13, {60, 10}}, {14, {80, 5}}, {15, {100, 0}}}, "0.0"},
        {"AcDbRadialDimensionLarge", 9, o, {{13, {60, 10}}, {14, {80, 5}}, {15, {100, 0}}}, "3.141592653589793"},
        {"AcDbRadialDimensionLarge", 9, o, {{13, o}, {14, o}, {15, o}}},
        {"AcDbArcDimension", 8, {5, 5}, {{13, o}, {14, o}, {15, o}}},
        {"AcDbArcDimension", 8, {12, 0}, {{13, p}, {14, q}, {15, o}}},
    };
    RecomputeDrawing drawing;
    drawing.loadEntities(entitiesOf(dimensions));
    int seen = 0;
    for (const PvDbObjectId id : drawing.dimensions()) {
        const auto dimension = id.safeOpenObject<PvDbDimension>(PvDbOpenMode::Write);
        ++seen;
        SCOPED_TRACE(PvString(dimension->rxClass()->name()).toUtf8() + " " + id.getHandle().toString().toUtf8());
        const bool built = PvDbDimensionRecomputePE::cast(*dimension)->recomputeDimBlock(*dimension, nullptr);
        if (built) {
            EXPECT_TRUE(blockIsFinite(*dimension));
        }
        // A jog of 0 or π is taken at the nearer end of DIMJOGANG's range, where it meets the line.
        const auto* jogged = pvCast<PvDbRadialDimensionLarge>(dimension.get());
        if (jogged && !jogged->chordPoint().isEqualTo(jogged->center())) {
            EXPECT_TRUE(built);
        }
        EXPECT_TRUE(std::isfinite(dimension->measurement()));
        EXPECT_TRUE(dimension->textPosition().isFinite());
        for (int group : {10, 13, 14, 15, 16}) {
            if (const PvGePoint3d* point = dimension->dxfPoint(group)) {
                EXPECT_TRUE(point->isFinite()) << group;
            }
        }
    }
    EXPECT_EQ(seen, int(dimensions.size()));
}
